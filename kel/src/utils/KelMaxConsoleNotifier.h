#pragma once

#include "containers/KelVector.h"
#include "text/KelString.h"
#include "utils/KelCriticalSection.h"

namespace kel
{
class StringArray;

/**
    A source of console notifications: every text it sends, with its kind, goes to each
    registered listener in registration order. Listeners are not owned; their owners add and
    remove them and keep them alive while registered.

    Edits of the listener list and sending are serialised by one recursive lock, so a listener
    may be removed on one thread while another posts; a listener may post again from Post.
*/
class MaxConsoleNotifier
{
public:
    /** The kind of a notification. */
    enum class Notification : int
    {
        message = 0,
        warning = 1,
        error = 2,
        bug = 3
    };

    /** Receives every notification of every notifier it is registered with, from whichever
        thread sends it (the host's main thread or the audio thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void Post(const MaxConsoleNotifier& sender, const Notification& kind, const String& text) = 0;
    };

    MaxConsoleNotifier() = default;
    /** Frees the list only, never a listener. */
    virtual ~MaxConsoleNotifier() = default;
    MaxConsoleNotifier(const MaxConsoleNotifier&) = delete;
    MaxConsoleNotifier& operator=(const MaxConsoleNotifier&) = delete;

    /** Appends the listener unless it is null or already registered (compared by address). */
    virtual void AddMaxConsoleListener(Listener* listener);
    /** Removes the listener, keeping the order of the others; null or absent: nothing. */
    virtual void RemoveMaxConsoleListener(Listener* listener);

    /** Registers each of this notifier's listeners, in order, with the other through its
        AddMaxConsoleListener. */
    void AttachMaxConsoleListenerTo(MaxConsoleNotifier& other) const;

    /** Post(*this, kind, text) on every listener in order; while a replay of presets and
        snapshots runs on this thread, only the lines its bound lets through (OscReplayGuard). */
    void Send(const Notification& kind, const String& text) const;
    void SendMessage(const String& text) const { Send(Notification::message, text); }
    /** Each line in order, as a message, to every listener (line by line), bounded as Send is. */
    void SendMessage(const StringArray& lines) const;
    void SendError(const String& text) const { Send(Notification::error, text); }

    /** A copy of the list, in registration order. */
    Vector<Listener*> GetMaxConsoleListeners() const;

private:
    CriticalSection listenersLock;
    Vector<Listener*> listeners;
};
} // namespace kel
