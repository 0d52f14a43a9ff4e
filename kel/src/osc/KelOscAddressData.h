#pragma once

#include "text/KelHashedString.h"
#include "text/KelPooledHashedStringArray.h"

#include <atomic>
#include <cstddef>

namespace kel
{
/**
    The tokenised form of an address or pattern text: its words, its stored text with the text's
    hash, and whether it holds wildcards. kel::OscAddress and kel::OscAddressPattern share one
    instance between copies through a thread-safe count (a copy costs one atomic increment and
    allocates nothing); a change is made on a private instance (copy on write).
*/
class OscAddressData
{
public:
    /**
        A counted reference. A null reference stands for the empty text (no words, the empty text
        and its hash, no wildcards), so empty and moved-from addresses own nothing.
    */
    class Ref
    {
    public:
        Ref() noexcept = default;
        /** Takes over a new instance (its count is one). */
        explicit Ref(OscAddressData* adopted) noexcept : data(adopted) {}
        Ref(const Ref& other) noexcept : data(other.data) { retain(); }
        Ref(Ref&& other) noexcept : data(other.data) { other.data = nullptr; }
        Ref& operator=(const Ref& other) noexcept;
        Ref& operator=(Ref&& other) noexcept;
        ~Ref()
        {
            if (data != nullptr)
                release();
        }

        const OscAddressData& operator*() const noexcept { return data != nullptr ? *data : Empty(); }
        const OscAddressData* operator->() const noexcept { return &**this; }

        /** The instance to change: this one when no other reference shares it, else a copy. */
        OscAddressData& Unshared();
        /** True when this reference holds an instance that no other reference shares. */
        bool HoldsUnshared() const noexcept
        {
            return data != nullptr && data->references.load(std::memory_order_acquire) == 1;
        }
        /** Back to the empty text. */
        void Reset() noexcept;

    private:
        void retain() const noexcept;
        void release() noexcept;

        OscAddressData* data = nullptr;
    };

    OscAddressData() = default;
    /** The words, text and flag of the other (the count starts at one). */
    OscAddressData(const OscAddressData& other) : words(other.words), text(other.text), hasWildcards(other.hasWildcards) {}
    OscAddressData& operator=(const OscAddressData&) = delete;

    /** Instances are made in blocks (OscAddressDataBlocks). */
    static void* operator new(std::size_t bytes);
    static void operator delete(void* instance) noexcept;

    /** The shared empty text (never destroyed). */
    static const OscAddressData& Empty();

    PooledHashedStringArray words;
    HashedString text;
    bool hasWildcards = false;

private:
    std::atomic<unsigned long> references{1};
};
} // namespace kel
