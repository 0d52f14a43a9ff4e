/*
 * Gives the OSC interface tests their instruments: access to the queue lock, a recorder of console
 * lines and two interfaces that answer a small set of messages. ProbeInterface journals a message
 * on arrival, before the common dispatch, so refused, throwing and redispatched messages show up.
 * Mixer journals after success and lists just its own messages, which makes its journal a record
 * of the state changes made. Its state bundle uses the addresses its handler accepts, so the state
 * can be sent back to restore it.
 */
#pragma once

#include "OscTestSupport.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "osc/KelOscInterface.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kel
{
/** Holds an interface's queue lock from the test thread. */
class OscInterfaceTestAccess
{
public:
    // Locks for as long as it lives. It keeps a reference to the interface's own mutex, so the
    // interface must outlive it.
    class HeldQueueLock
    {
    public:
        explicit HeldQueueLock(OscInterface& interface) : lock(interface.queueMutex) { lock.Lock(); }
        ~HeldQueueLock() { lock.Unlock(); }

    private:
        CriticalSection& lock;
    };

    static const CriticalSection& QueueLock(OscInterface& interface) { return interface.queueMutex; }

    /** Whether another thread can take the queue lock right now. */
    static bool QueueLockIsFree(OscInterface& interface)
    {
        // Written by the other thread and read after the join, which orders the two accesses.
        bool free = false;
        std::thread other([&] {
            // A successful try is undone on the same thread at once; otherwise the queue would
            // stay locked after the thread ends.
            free = interface.queueMutex.TryLock();
            if (free)
                interface.queueMutex.Unlock();
        });
        other.join();
        return free;
    }
};
} // namespace kel

namespace osc_test
{
/** Records the console lines of one notifier as "kind:text". */
class ConsoleJournal : public kel::MaxConsoleNotifier::Listener
{
public:
    // The journal registers itself by address and withdraws in its destructor, so it must be
    // declared after the notifier it listens to.
    explicit ConsoleJournal(kel::MaxConsoleNotifier& notifier) : source(notifier) { source.AddMaxConsoleListener(this); }
    ~ConsoleJournal() override { source.RemoveMaxConsoleListener(this); }

    void Post(const kel::MaxConsoleNotifier&, const kel::MaxConsoleNotifier::Notification& kind,
              const kel::String& text) override
    {
        // The kind is written as its number, so a line reads like "1:when processing ...".
        lines.push_back(std::to_string(static_cast<int>(kind)) + ":" + text.GetStdString());
    }

    std::vector<std::string> lines;

private:
    kel::MaxConsoleNotifier& source;
};

/** The console lines of the message given to the interface in a bundle, as a packet's
    messages are handled. */
inline std::vector<std::string> LinesOf(kel::OscInterface& interface, const kel::OscMessage& message)
{
    // A bundle is used because its failures become console lines; a message passed alone would let
    // an exception through to the test.
    ConsoleJournal console(interface);
    kel::OscBundle bundle;
    bundle.Add(message);
    interface.ProcessMessageOrBundle(bundle, 0);
    return console.lines;
}

/**
    An interface that journals every message it is given ("text #flag") and answers: "/ok",
    the common messages, "/requeue" (queues "/ok 99"), and "/throw/..." that raise.
*/
class ProbeInterface : public kel::OscInterface
{
public:
    bool ProcessMessage(const kel::OscMessage& m, const kel::MessageFlag& flag) override
    {
        // Comes before the common dispatch, which calls this method again for "/set/...". "/set/ok
        // 1" therefore leaves two entries, the outer one first.
        handled.push_back(m.ToString().GetStdString() + " #" + std::to_string(flag.value));
        if (ProcessCommonMessage(m, flag))
            return true;
        if (m.PatternMatches("/ok"))
            return true;
        if (m.PatternMatches("/requeue"))
        {
            // Tried from another thread while the drain is still running this handler; it gives
            // false if the drain kept the queue locked during handling.
            requeueSawLockFree = kel::OscInterfaceTestAccess::QueueLockIsFree(*this);
            kel::OscMessage later{kel::OscAddressPattern("/ok")};
            later.Add(99);
            AddToQueue(later);
            return true;
        }
        if (m.PatternMatches("/throw/warning"))
            throw kel::exceptions::ExceptionalWarning(kel::String("careful"), KEL_LOCATION("Probe", 1));
        if (m.PatternMatches("/throw/error"))
            KEL_THROW(kel::String("broken"), "Probe", 2);
        if (m.PatternMatches("/throw/context"))
            KEL_THROW(kel::String("when processing \"/inner\". Reason: already told"), "Probe", 3);
        // An empty text tests the console line that has no reason to show.
        if (m.PatternMatches("/throw/empty"))
            throw std::runtime_error("");
        if (m.PatternMatches("/throw/standard"))
            throw std::runtime_error("standard failure");
        // An int falls outside the std::exception family, so handlers for that type do not catch
        // it.
        if (m.PatternMatches("/throw/int"))
            throw 42;
        return false;
    }

    kel::OscBundle GetStateAsOscBundle() const override
    {
        // Built to test prefix filtering: "/dsp/inner" sits in a nested bundle, and "/dspx" shares
        // its first letters with "/dsp" but is a different address part.
        kel::OscBundle state;
        state.AddNewMessage("/dsp/mute", 0);
        state.AddNewMessage("/dsp/bypass", 1);
        kel::OscBundle nested;
        nested.AddNewMessage("/dsp/inner", 3);
        state.Add(nested);
        state.AddNewMessage("/dspx", 2);
        state.AddNewMessage("/gain", 0.5f);
        return state;
    }

    std::vector<std::string> handled;
    bool requeueSawLockFree = false;
};
} // namespace osc_test

namespace osc_test
{
/**
    An object with a little state that its own messages restore: "/gain" (number), "/mute"
    (boolean), "/label" (string) and "/count" (integer); it answers the common messages and
    journals every message it handled itself.
*/
class Mixer : public kel::OscInterface
{
public:
    bool ProcessMessage(const kel::OscMessage& m, const kel::MessageFlag& flag) override
    {
        // Common messages go first and are not journaled here. "/set/gain" returns through this
        // method as "/gain" and is then listed once, under the shorter address.
        if (ProcessCommonMessage(m, flag))
            return true;
        bool handled = true;
        // The address is tested first, so the argument format is checked just for the message
        // meant. The number is read as a double and narrowed to float.
        if (m.PatternMatches("/gain") && m.CheckArgumentsFormat("n", true))
            gain = static_cast<float>(m.GetArgument(0).GetDoubleValue());
        else if (m.PatternMatches("/mute") && m.CheckArgumentsFormat("b", true))
            mute = m.GetArgument(0).GetBooleanValue();
        else if (m.PatternMatches("/label") && m.CheckArgumentsFormat("s", true))
            label = m.GetArgument(0).GetStringValue();
        else if (m.PatternMatches("/count") && m.CheckArgumentsFormat("i", true))
            count = m.GetArgument(0).GetInt64Value();
        else
            handled = false;
        if (handled)
        {
            journal.push_back(m.ToString().GetStdString());
            // Grows together with the journal: the entry at an index tells whether a preset was
            // loading when the message at that index was handled.
            loadingSeen.push_back(GetPresetManager().IsLoading());
        }
        return handled;
    }

    kel::OscBundle GetStateAsOscBundle() const override
    {
        kel::OscBundle state;
        state.AddNewMessage("/gain", gain);
        state.AddNewMessage("/mute", mute);
        state.AddNewMessage("/label", label);
        state.AddNewMessage("/count", static_cast<long long>(count));
        return state;
    }

    kel::OscDocumentation GetOscDocumentation(bool withCommonMessages) const override
    {
        kel::OscDocumentation doc;
        doc.Add(kel::OscAddressPattern("/gain"), 'n', kel::String("set the gain"), kel::String());
        // The base's entries follow its own, and the caller's choice about the common messages is
        // passed on.
        doc.Add(kel::OscInterface::GetOscDocumentation(withCommonMessages));
        return doc;
    }

    float gain = 0.0f;
    bool mute = false;
    kel::String label;
    long long count = 0;
    std::vector<std::string> journal;
    std::vector<bool> loadingSeen;
};
} // namespace osc_test
