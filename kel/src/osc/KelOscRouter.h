#pragma once

#include "containers/KelOwnedVector.h"
#include "containers/KelVector.h"
#include "osc/KelOscAddressPattern.h"
#include "text/KelStringArray.h"

namespace kel
{
class OscMessage;

/**
    Tells which of a list of address prefixes (wildcards allowed) lead a message's address,
    whole word by whole word, and tells its listeners about each match.
*/
class OscRouter
{
public:
    /** Told about each match of Route. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The prefix at prefixIndex matched and the address is longer: rest is the message
            without the prefix's words. */
        virtual void PrefixMatched(const OscMessage& rest, unsigned int prefixIndex) = 0;
        /** The prefix at prefixIndex matched the whole address. */
        virtual void AddressMatched(const OscMessage& message, unsigned int prefixIndex) = 0;
        virtual void NothingMatched(const OscMessage& message) = 0;
    };

    OscRouter() = default;
    OscRouter(const OscRouter&) = delete;
    OscRouter& operator=(const OscRouter&) = delete;

    /** Replaces the prefixes, one pattern per text in order; an invalid text raises the pattern
        error and the prefixes built before it stay. */
    void SetPrefixes(const StringArray& prefixes);

    /** Listeners are not owned; null or present: nothing. */
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    /**
        Tries every prefix, from the last to the first, and tells the listeners about each one
        that matches; NothingMatched when none did. True when one matched.
    */
    bool Route(const OscMessage& message) const;

private:
    OwnedVector<OscAddressPattern> prefixes;
    Vector<Listener*> listeners;
};
} // namespace kel
