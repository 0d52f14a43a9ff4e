#include "MaxDumpHandOff.h"

#include "MaxOscOutput.h"
#include "MaxStartup.h"
#include "utils/KelScopedLock.h"

#include <mutex>
#include <unordered_map>

namespace maxmsp
{
namespace
{
/** The hand-offs alive, by number: a deferred call names its hand-off by number, never by
    address, so that one freed meanwhile (or a new one at the same address) is never reached. */
struct Registry
{
    std::mutex lock;
    std::unordered_map<t_atom_long, DumpHandOff*> handOffs;
    t_atom_long lastId = 0;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

t_atom_long enter(DumpHandOff* handOff)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.lock);
    const t_atom_long id = ++r.lastId;
    r.handOffs[id] = handOff;
    return id;
}
} // namespace

DumpHandOff::DumpHandOff(t_object* object) : object(object), id(enter(this))
{
}

DumpHandOff::~DumpHandOff()
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.lock);
    r.handOffs.erase(id);
}

void DumpHandOff::Dump(const kel::OscBundle& bundle)
{
    if (IsMainThread())
    {
        DumpFullPacket(object, bundle, false);
        return;
    }
    {
        const kel::ScopedLock lock(pendingLock);
        pending.PushBack(bundle);
    }
    t_atom number;
    atom_setlong(&number, id);
    defer_low(object, reinterpret_cast<method>(&DumpHandOff::deliver), nullptr, 1, &number);
}

void DumpHandOff::Dump(const kel::OscMessage& message)
{
    kel::OscBundle bundle;
    bundle.Add(message);
    Dump(bundle);
}

unsigned long DumpHandOff::GetNumPending() const
{
    const kel::ScopedLock lock(pendingLock);
    return pending.Size();
}

void DumpHandOff::deliver(t_object* object, t_symbol* selector, long argc, t_atom* argv)
{
    (void)selector;
    if (argc != 1 || argv == nullptr)
        return;
    DumpHandOff* handOff = nullptr;
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> lock(r.lock);
        const auto found = r.handOffs.find(atom_getlong(argv));
        if (found != r.handOffs.end() && found->second->object == object)
            handOff = found->second;
    }
    // Hand-offs are destroyed on the main thread, where this runs too.
    if (handOff != nullptr)
        handOff->sendPending();
}

void DumpHandOff::sendPending()
{
    kel::Vector<kel::OscBundle> packets;
    {
        const kel::ScopedLock lock(pendingLock);
        packets.SwapWith(pending);
    }
    for (const kel::OscBundle& packet : packets)
        DumpFullPacket(object, packet, false);
}
} // namespace maxmsp
