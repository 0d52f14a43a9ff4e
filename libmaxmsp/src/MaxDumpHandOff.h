#pragma once

#include "MaxSdk.h"
#include "containers/KelVector.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "utils/KelCriticalSection.h"

namespace maxmsp
{
/**
    The road out of an object's dump outlet for output made on any thread. On the host's main
    thread a packet goes out at once; on another thread (the audio thread, a worker) a copy is
    queued and the host's main thread sends it later, each packet as one outlet call, in the
    order they were queued.

    Owned by the object; destroying it (on the main thread) cancels what is still queued, and a
    deferred call that arrives afterwards finds nothing. Whoever queues must be stopped before
    it is destroyed.
*/
class DumpHandOff
{
public:
    explicit DumpHandOff(t_object* object);
    ~DumpHandOff();
    DumpHandOff(const DumpHandOff&) = delete;
    DumpHandOff& operator=(const DumpHandOff&) = delete;

    /** DumpFullPacket(object, bundle, false), now or from the main thread. */
    void Dump(const kel::OscBundle& bundle);
    /** The message as a bundle of one message: it goes out as that plain message. */
    void Dump(const kel::OscMessage& message);

    /** The packets still waiting for the main thread. */
    unsigned long GetNumPending() const;

private:
    /** The deferred call: the hand-off of that object and number, when it still exists, sends
        what it holds. */
    static void deliver(t_object* object, t_symbol* selector, long argc, t_atom* argv);
    void sendPending();

    t_object* const object;
    const t_atom_long id;
    kel::CriticalSection pendingLock;
    kel::Vector<kel::OscBundle> pending;
};
} // namespace maxmsp
