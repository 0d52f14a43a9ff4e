#include "osc/KelOscAddressData.h"

#include "common/KelExceptionTranslation.h"
#include "osc/KelOscAddressDataBlocks.h"

#include <utility>

namespace kel
{
void* OscAddressData::operator new(std::size_t bytes)
{
    return OscAddressDataBlocks::Allocate(bytes);
}

void OscAddressData::operator delete(void* instance) noexcept
{
    OscAddressDataBlocks::Free(instance);
}

const OscAddressData& OscAddressData::Empty()
{
    static const auto* empty = new OscAddressData();
    return *empty;
}

OscAddressData::Ref& OscAddressData::Ref::operator=(const Ref& other) noexcept
{
    other.retain();
    release();
    data = other.data;
    return *this;
}

OscAddressData::Ref& OscAddressData::Ref::operator=(Ref&& other) noexcept
{
    if (this != &other)
    {
        release();
        data = other.data;
        other.data = nullptr;
    }
    return *this;
}

void OscAddressData::Ref::retain() const noexcept
{
    if (data != nullptr)
        data->references.fetch_add(1, std::memory_order_relaxed);
}

void OscAddressData::Ref::release() noexcept
{
    // The last reference deletes; acquire-release so that every use through the other references
    // happens before the deletion.
    if (data != nullptr && data->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete data;
    data = nullptr;
}

void OscAddressData::Ref::Reset() noexcept
{
    release();
}

OscAddressData& OscAddressData::Ref::Unshared()
{
    if (data == nullptr || data->references.load(std::memory_order_acquire) != 1)
    {
        OscAddressData* copy = nullptr;
        // The null reference stands for a default instance: nothing to copy.
        TranslateAllocation([&] { copy = data == nullptr ? new OscAddressData() : new OscAddressData(*data); },
                            "KelOscAddress", 0);
        *this = Ref(copy);
    }
    return *data;
}
} // namespace kel
