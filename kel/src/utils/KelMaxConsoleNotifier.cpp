#include "utils/KelMaxConsoleNotifier.h"

#include "osc/KelOscReplayGuard.h"
#include "text/KelStringArray.h"
#include "utils/KelScopedLock.h"

namespace kel
{
void MaxConsoleNotifier::AddMaxConsoleListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    const ScopedLock lock(listenersLock);
    if (!listeners.Contains(listener))
        listeners.PushBack(listener);
}

void MaxConsoleNotifier::RemoveMaxConsoleListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    const ScopedLock lock(listenersLock);
    listeners.RemoveAt(listeners.IndexOf(listener));
}

void MaxConsoleNotifier::AttachMaxConsoleListenerTo(MaxConsoleNotifier& other) const
{
    // The other's lock is taken outside this one, so two notifiers never wait on each other.
    for (Listener* listener : GetMaxConsoleListeners())
        other.AddMaxConsoleListener(listener);
}

Vector<MaxConsoleNotifier::Listener*> MaxConsoleNotifier::GetMaxConsoleListeners() const
{
    const ScopedLock lock(listenersLock);
    return listeners;
}

void MaxConsoleNotifier::Send(const Notification& kind, const String& text) const
{
    // A replay of presets and snapshots posts a bounded number of lines.
    if (!OscReplayGuard::MayPostLine())
        return;
    // By index: a listener may remove itself (or another) from its Post.
    const ScopedLock lock(listenersLock);
    for (unsigned long i = 0; i < listeners.Size(); ++i)
        listeners[i]->Post(*this, kind, text);
}

void MaxConsoleNotifier::SendMessage(const StringArray& lines) const
{
    const ScopedLock lock(listenersLock);
    for (unsigned long i = 0; i < lines.Size() && OscReplayGuard::MayPostLine(); ++i)
        for (unsigned long j = 0; j < listeners.Size(); ++j)
            listeners[j]->Post(*this, Notification::message, lines[i]);
}
} // namespace kel
