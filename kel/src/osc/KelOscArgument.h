#pragma once

#include "memory/KelMemoryBlock.h"
#include "text/KelString.h"

#include <cstdint>
#include <string_view>

namespace kel
{
template <typename T, unsigned long N>
class SmallVector;

/**
    One OSC argument: its kind (the OSC type-tag letter), the value of the numeric and boolean
    kinds, the text of an 's' argument and the bytes of a 'b' argument.

    Kinds: 'i' signed 32-bit, 'h' signed 64-bit, 'f' 32-bit float, 'd' 64-bit double, 's' text,
    'b' blob, 'T' / 'F' true / false. Arguments are made by kel::OscMessage and the packet
    reader. The readers never throw; each gives a neutral value for the kinds it does not read.
*/
class OscArgument
{
public:
    OscArgument(const OscArgument& other);
    OscArgument(OscArgument&& other) noexcept : kind(other.kind), value(other.value)
    {
        if (kind == 's' || kind == 'b')
            movePayload(other);
    }
    OscArgument& operator=(const OscArgument& other);
    OscArgument& operator=(OscArgument&& other) noexcept;
    ~OscArgument()
    {
        if (kind == 's' || kind == 'b')
            releasePayload();
    }

    char GetTypeTag() const noexcept { return kind; }

    /** The flag of 'T' / 'F'; integers when not 0; floats and doubles (narrowed) when >= 1. */
    bool GetBooleanValue() const noexcept;
    /** 'i' as is, the low 32 bits of 'h'; 0 for every other kind. */
    int32_t GetIntValue() const noexcept;
    /** 'h' as is, 'i' widened; 0 for every other kind. */
    int64_t GetInt64Value() const noexcept;
    /**
        'i' (0 when negative); 'h' (0 when <= 0, else its low 32 bits); 'f' and 'd' truncated
        toward zero to 64 bits (0 when <= 0, NaN or beyond the signed 64-bit range, else the
        low 32 bits); 0 for every other kind.
    */
    uint32_t GetUnsignedIntValue() const noexcept;
    /** The whole value, not narrowed, of what the format letter 'u' accepts (a count as given):
        'i' and 'h' (0 when negative); 'f' and 'd' truncated toward zero (0 when <= 0 or NaN,
        2^64 - 1 from 2^64 on); 0 for every other kind. */
    uint64_t GetUnsignedInt64Value() const noexcept;
    /** Every numeric kind as a double; 0 for every other kind. */
    double GetDoubleValue() const noexcept;
    /** The text of 's'; the empty text for every other kind. */
    const String& GetStringValue() const noexcept;
    /** The bytes of 'b'; an empty block for every other kind. */
    const MemoryBlock& GetBlob() const noexcept;

    /**
        'T' / 'F' as "1" / "0"; integers in decimal; 'f' and 'd' as "%g", or "%.6f" when that
        text holds a letter; 's' in double quotes, its own double quotes turned into blanks and
        its line feeds and carriage returns into backslash and 'n' or 'r' (so that a
        text line never breaks); the empty text for 'b'.
    */
    String ToString() const;
    /** The size of ToString() in bytes, without making it. */
    unsigned long GetTextSize() const;
    /** The first bytes of ToString(), at least count of them when it holds that many, made from
        as few of the argument's bytes as that takes. */
    String ToStringHead(unsigned long count) const;

private:
    friend class OscMessage;
    friend class OscInputStream;
    friend class OscOutputStream;
    friend class OscArgumentTestAccess;
    // A message's list makes its arguments in place.
    template <typename, unsigned long>
    friend class SmallVector;

    OscArgument() noexcept { value.h = 0; }

    /** Makes this an 's' argument holding the text. */
    void setText(String&& newText) noexcept;
    void setText(std::string_view bytes);
    /** Makes this a 'b' argument holding the bytes. */
    void setBlob(MemoryBlock&& newBlob) noexcept;
    /** Frees the text or the blob, if any; the kind is then one that carries neither. */
    void releasePayload() noexcept;
    /** Copies or moves the other's kind, value and payload into this argument, which holds none. */
    void copyFrom(const OscArgument& other);
    void moveFrom(OscArgument& other) noexcept;
    /** Moves the other's text or blob into this argument, of the same kind, which holds none yet. */
    void movePayload(OscArgument& other) noexcept;

    union Value
    {
        int32_t i;
        int64_t h;
        float f;
        double d;
        uint8_t flag;
    };

    /** The text of 's' or the bytes of 'b'; nothing for the other kinds. */
    union Payload
    {
        Payload() noexcept {}
        ~Payload() {}
        String text;
        MemoryBlock blob;
    };

    char kind = 0;
    Value value;
    Payload payload;
};
} // namespace kel
