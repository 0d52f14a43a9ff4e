/*
 * Implements a tree of OSC messages: a bundle holds an ordered list of elements, and an element
 * keeps either a message built in place in a union or a pointer to a nested bundle on the heap.
 * The holdsMessage flag and the bundle pointer tell which, so construction, transfer and release
 * must keep them in step with the storage. Transfers rest on take, which expects an empty target,
 * and on release, which empties one. Bundle assignment builds the new content aside and swaps it
 * in. Flattening, prepending and text output recurse into nested bundles, while replacing changes
 * top-level messages only.
 */
#include "osc/KelOscBundle.h"

#include "common/KelExceptionTranslation.h"
#include "osc/KelOscAddressMap.h"
#include "utils/KelSystemClipboard.h"

#include <utility>

namespace kel
{
namespace
{
/** Allocation failures raise "out of memory" located at the name of the operation that asked. */
template <typename T, typename Source>
__attribute__((noinline)) T* allocateCopy(Source&& source)
{
    T* result = nullptr;
    TranslateAllocation([&] { result = new T(std::forward<Source>(source)); }, "KelOscBundle", 0);
    return result;
}

/** Calls step on every message of the bundle, depth first. */
template <typename F>
void forEachMessage(const OscBundle& bundle, F&& step)
{
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        // An element emptied by a transfer has neither pointer set and is passed over.
        const OscBundle::Element& element = bundle[i];
        if (element.GetMessage() != nullptr)
            step(*element.GetMessage());
        else if (element.GetBundle() != nullptr)
            forEachMessage(*element.GetBundle(), step);
    }
}
} // namespace

//==============================================================================
OscBundle::Element::Element(const OscBundle& other) : bundle(allocateCopy<OscBundle>(other)) {}

OscBundle::Element::Element(OscBundle&& other) : bundle(allocateCopy<OscBundle>(std::move(other))) {}

OscBundle::Element::Element(OscMessage&& message) noexcept : holdsMessage(true)
{
    new (&storage.message) OscMessage(std::move(message));
}

// The delegated constructor moves the content out first; the heap object left behind is then
// deleted, so the caller must not use the pointer again.
OscBundle::Element::Element(OscMessage* ownedMessage) noexcept : Element(std::move(*ownedMessage))
{
    delete ownedMessage;
}

OscMessage& OscBundle::Element::emplaceMessage(OscAddressPattern&& pattern) noexcept
{
    // The old content is destroyed before the pattern is read, so the pattern must not belong to
    // the message this element holds.
    release();
    new (&storage.message) OscMessage(std::move(pattern));
    holdsMessage = true;
    return storage.message;
}

OscBundle::Element::Element(const Element& other)
{
    if (other.holdsMessage)
    {
        // The flag is set only once the message exists, since the union neither constructs nor
        // destroys it by itself.
        new (&storage.message) OscMessage(other.storage.message);
        holdsMessage = true;
    }
    else if (other.bundle != nullptr)
    {
        bundle = allocateCopy<OscBundle>(*other.bundle);
    }
}

// Overload resolution picks this for a non-const lvalue, so initialising from a plain named
// element empties it; a deep copy needs a const source.
OscBundle::Element::Element(Element& other) noexcept
{
    take(other);
}

OscBundle::Element::Element(Element&& other) noexcept
{
    take(other);
}

OscBundle::Element& OscBundle::Element::operator=(Element&& other) noexcept
{
    if (this != &other)
    {
        // Taken before deleting: the other may live inside what this element held.
        Element taken(other);
        release();
        take(taken);
    }
    return *this;
}

void OscBundle::Element::take(Element& other) noexcept
{
    // Precondition: this element holds nothing, or its old bundle pointer would be overwritten and
    // leaked. The moved-from message is destroyed here because clearing the other's flag stops its
    // destructor from doing so.
    if (other.holdsMessage)
    {
        new (&storage.message) OscMessage(std::move(other.storage.message));
        holdsMessage = true;
        other.storage.message.~OscMessage();
        other.holdsMessage = false;
    }
    bundle = other.bundle;
    other.bundle = nullptr;
}

void OscBundle::Element::release() noexcept
{
    if (holdsMessage)
    {
        storage.message.~OscMessage();
        holdsMessage = false;
    }
    // Deleting null does nothing, so this also serves message and empty elements. Resetting the
    // pointer keeps the destructor from deleting the bundle twice.
    delete bundle;
    bundle = nullptr;
}

//==============================================================================
OscBundle::OscBundle(const OscBundle& other) : timeTag(other.timeTag)
{
    elements.Reserve(other.elements.Size());
    // The const reference selects the deep copy; through a non-const one the source's elements
    // would be emptied.
    for (const Element& element : other.elements)
        elements.EmplaceBack(Element(element));
}

OscBundle::OscBundle(OscBundle&& other) noexcept : elements(std::move(other.elements)), timeTag(other.timeTag)
{
    other.elements.Clear();
}

// An empty element gives an empty bundle. A nested bundle's messages are copied, so the element
// still owns that bundle afterwards.
OscBundle::OscBundle(Element&& element)
{
    if (element.holdsMessage)
        elements.EmplaceBack(std::move(element));
    else if (element.bundle != nullptr)
        AddFlattening(*element.bundle);
}

OscBundle& OscBundle::operator=(const OscBundle& other)
{
    // Copied first: the other may be this bundle or lie inside it.
    if (this != &other)
    {
        // If copying throws, this bundle is still unchanged, as the swap comes last; the old
        // elements go when the copy leaves scope.
        OscBundle copy(other);
        SwapWith(copy);
    }
    return *this;
}

OscBundle& OscBundle::operator=(OscBundle&& other) noexcept
{
    if (this != &other)
    {
        // The content is taken out before the old elements are destroyed, so the other may be
        // nested inside this bundle.
        OscBundle taken(std::move(other));
        SwapWith(taken);
    }
    return *this;
}

void OscBundle::SwapWith(OscBundle& other) noexcept
{
    elements.SwapWith(other.elements);
    std::swap(timeTag, other.timeTag);
}

//==============================================================================
void OscBundle::Add(const OscMessage& message)
{
    // Copied before the elements may move: the message may be one of this bundle's own.
    elements.EmplaceBack(Element(OscMessage(message)));
}

void OscBundle::Add(OscMessage&& message)
{
    elements.EmplaceBack(Element(std::move(message)));
}

void OscBundle::Add(const OscBundle& bundle)
{
    elements.EmplaceBack(Element(bundle));
}

void OscBundle::AddFlattening(const OscBundle& other)
{
    // By index with the count taken first: the other may be this bundle.
    const unsigned long count = other.elements.Size();
    for (unsigned long i = 0; i < count; ++i)
    {
        // Add may move the elements and leave this reference dangling, so it is not used after the
        // call. A nested bundle stays at its heap address meanwhile. Flattening a bundle of two
        // messages into itself ends with four.
        const Element& element = other.elements[i];
        if (element.holdsMessage)
            Add(element.storage.message);
        else if (element.bundle != nullptr)
            AddFlattening(*element.bundle);
    }
}

void OscBundle::AddFlattening(OscBundle&& other)
{
    AddFlattening(static_cast<const OscBundle&>(other));
}

OscBundle OscBundle::Flattened() const
{
    // One nested bundle is enough to choose the flattened form, whose fresh bundle has time tag 1
    // instead of this one's.
    for (const Element& element : elements)
    {
        if (element.bundle != nullptr)
        {
            OscBundle flat;
            flat.AddFlattening(*this);
            return flat;
        }
    }
    return OscBundle(*this);
}

OscAddressPattern OscBundle::patternOf(const char* text)
{
    return OscAddressPattern(OscAddressMap::GetGlobalSymbols()[text]);
}

OscAddressPattern OscBundle::patternOf(const String& text)
{
    return OscAddressPattern(OscAddressMap::GetGlobalSymbols()[text]);
}

//==============================================================================
bool OscBundle::Replace(const OscMessage& message)
{
    // A copy first: the message may be one of this bundle's own.
    OscMessage replacement(message);

    // The address is looked up once, when there is a message to test it against.
    const OscAddress* address = nullptr;
    bool replaced = false;
    for (unsigned long i = 0; i < elements.Size(); ++i)
    {
        OscMessage* current = elements[i].GetMessage();
        if (current == nullptr)
            continue;
        // The null pointer doubles as the "not looked up yet" mark, so a bundle without message
        // elements skips this lookup.
        if (address == nullptr)
            address = &OscAddressMap::GetGlobalSymbols()[replacement.GetPattern().GetText()];
        if (current->PatternMatches(*address))
        {
            Replace(i, replacement);
            replaced = true;
        }
    }
    // The loop does not stop at the first match, so several elements may become copies; the local
    // copy is given away only when none did.
    if (!replaced)
        Add(std::move(replacement));
    return replaced;
}

void OscBundle::Replace(unsigned long index, const OscMessage& message)
{
    // Built before the assignment, because the message may be the one stored at this index. The
    // braces keep the line from being parsed as a function declaration.
    Element replacement{OscMessage(message)};
    elements[index] = std::move(replacement);
}

unsigned long OscBundle::Replace(const OscBundle& other)
{
    if (&other == this)
    {
        // Replacing destroys and appends elements during the walk, so a bundle applied to itself
        // is walked through a copy.
        const OscBundle copy(other);
        return Replace(copy);
    }
    unsigned long count = 0;
    forEachMessage(other, [&](const OscMessage& message) {
        // Messages appended earlier in the walk can be matched later: two messages with the plain
        // address "/a" put into an empty bundle append one, replace it, and return 1.
        if (Replace(message))
            ++count;
    });
    return count;
}

//==============================================================================
void OscBundle::PrependPattern(const OscAddress& address)
{
    callMethodForEach([&](OscMessage& message) { message.pattern.Prepend(address); });
}

void OscBundle::PrependPattern(const OscAddressPattern& pattern)
{
    callMethodForEach([&](OscMessage& message) { message.pattern.Prepend(pattern); });
}

OscBundle OscBundle::WithPatternPrepended(const OscAddress& address) const
{
    // The prefix goes into a deep copy, nested bundles included, so this bundle keeps its
    // patterns.
    OscBundle copy(*this);
    copy.PrependPattern(address);
    return copy;
}

OscBundle OscBundle::WithPatternPrepended(const char* text) const
{
    const OscAddress prefix(text);
    return WithPatternPrepended(prefix);
}

//==============================================================================
StringArray OscBundle::ToStringArray() const
{
    StringArray lines;
    for (const Element& element : elements)
    {
        // An empty element still gives an empty entry, so entry i belongs to element i. Nested
        // bundles are joined by line breaks whatever separator the outer ToString was given.
        if (element.holdsMessage)
            lines.PushBack(element.storage.message.ToString());
        else if (element.bundle != nullptr)
            lines.PushBack(element.bundle->ToString(String::NewLine()));
        else
            lines.PushBack(String());
    }
    return lines;
}

String OscBundle::ToString(const String& separator) const
{
    return ToStringArray().Flattened(separator);
}

StringPairArray OscBundle::ToStringPairArray() const
{
    StringPairArray pairs;
    forEachMessage(*this, [&](const OscMessage& message) {
        // Set overwrites the value of a key already there, so the result can hold fewer pairs than
        // the bundle has messages: "/a 1" and "/a 2" leave one pair with the value 2.
        pairs.Set(message.GetPattern().GetText(), message.StringRepresentationWithoutPattern());
    });
    return pairs;
}

void OscBundle::CopyToClipboard(const String& separator) const
{
    SystemClipboard::CopyTextToClipboard(ToString(separator));
}
} // namespace kel
