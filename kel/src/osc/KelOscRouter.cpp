/*
 * Matches an address against a list of owned prefix patterns and reports each match by the
 * prefix's place in the list. Several prefixes can match one message, so listeners may be called
 * more than once for it.
 */
#include "osc/KelOscRouter.h"

#include "osc/KelOscMessage.h"

namespace kel
{
void OscRouter::SetPrefixes(const StringArray& texts)
{
    prefixes.Clear();
    for (unsigned long i = 0; i < texts.Size(); ++i)
        prefixes.PushBack(new OscAddressPattern(texts[i]));
}

void OscRouter::AddListener(Listener* listener)
{
    if (listener != nullptr && !listeners.Contains(listener))
        listeners.PushBack(listener);
}

void OscRouter::RemoveListener(Listener* listener)
{
    listeners.RemoveAt(listeners.IndexOf(listener));
}

bool OscRouter::Route(const OscMessage& message) const
{
    const OscAddressPattern& pattern = message.GetPattern();
    const unsigned long numWords = pattern.GetNumComponents();
    bool matched = false;

    for (unsigned long k = prefixes.Size(); k-- > 0;)
    {
        const OscAddressPattern& prefix = *prefixes[k];
        const unsigned int routed = prefix.NumPatternRoute(pattern);
        // A prefix counts only when all its words were routed: one of 2 words that routes 1 is
        // skipped.
        if (routed < prefix.GetNumComponents())
            continue;
        matched = true;
        const auto index = static_cast<unsigned int>(k);
        if (routed == numWords)
        {
            for (Listener* listener : listeners)
                listener->AddressMatched(message, index);
        }
        else if (listeners.IsNotEmpty())
        {
            // With 2 of 3 words routed, the rest keeps the last one; it is built once per prefix
            // and shared by the listeners.
            const OscMessage rest = message.WithFirstPatternsTrimmed(routed);
            for (Listener* listener : listeners)
                listener->PrefixMatched(rest, index);
        }
    }

    if (!matched)
        for (Listener* listener : listeners)
            listener->NothingMatched(message);
    return matched;
}
} // namespace kel
