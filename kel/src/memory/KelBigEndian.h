#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kel
{
/**
    The bytes of a 32- or 64-bit value, most significant first. Floats go through their bits: a
    value conversion could change a NaN.
*/
class BigEndian
{
public:
    template <typename Value>
    static Value Decode(const unsigned char* bytes) noexcept
    {
        using Bits = typename BitsOf<Value>::Type;
        Bits bits = 0;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(&bits, bytes, sizeof(bits));
        bits = swapped(bits);
#else
        for (size_t i = 0; i < sizeof(Bits); ++i)
            bits = static_cast<Bits>(bits << 8) | bytes[i];
#endif
        Value value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    template <typename Value>
    static void Encode(Value value, unsigned char* bytes) noexcept
    {
        using Bits = typename BitsOf<Value>::Type;
        Bits bits;
        std::memcpy(&bits, &value, sizeof(bits));
        for (size_t i = sizeof(Bits); i-- > 0;)
        {
            bytes[i] = static_cast<unsigned char>(bits & 0xff);
            bits = static_cast<Bits>(bits >> 8);
        }
    }

private:
#if defined(__GNUC__)
    static uint32_t swapped(uint32_t bits) noexcept { return __builtin_bswap32(bits); }
    static uint64_t swapped(uint64_t bits) noexcept { return __builtin_bswap64(bits); }
#endif

    template <typename Value>
    struct BitsOf
    {
        static_assert(sizeof(Value) == 4 || sizeof(Value) == 8, "32- or 64-bit values");
        using Type = std::conditional_t<sizeof(Value) == 4, uint32_t, uint64_t>;
    };
};
} // namespace kel
