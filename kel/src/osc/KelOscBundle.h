#pragma once

#include "containers/KelVector.h"
#include "files/KelOverwrite.h"
#include "osc/KelOscAddress.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscMessage.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"

#include <cstdint>
#include <type_traits>

namespace kel
{
class File;

/**
    An OSC bundle: a time tag and an ordered list of elements, each holding one message or one
    nested bundle. Every bundle made here starts with the time tag 1 ("immediately"); a bundle
    read from a packet keeps the packet's. A bundle is flat when it holds no nested bundle.
*/
class OscBundle
{
public:
    /**
        One element: owns a message or a nested bundle (an element emptied by a transfer holds
        neither). The message lives inside the element, so a pointer to it is valid until the
        element changes or moves (the bundle's elements move when the bundle grows); a nested
        bundle lives on the heap.
    */
    class Element
    {
    public:
        /** Holds a deep copy of the bundle, its time tag included. */
        explicit Element(const OscBundle& bundle);
        /** Holds a new bundle that takes over the given bundle's elements and time tag. */
        explicit Element(OscBundle&& bundle);
        /** A deep copy of what the other holds. */
        Element(const Element& other);
        /** A transfer: takes what the other holds and leaves it empty. */
        Element(Element& other) noexcept;
        Element(Element&& other) noexcept;
        /** Deletes what this element held, then takes what the other holds. */
        Element& operator=(Element&& other) noexcept;
        Element& operator=(const Element&) = delete;
        ~Element()
        {
            if (holdsMessage)
                storage.message.~OscMessage();
            delete bundle;
        }

        /** The message held, null when the element holds a bundle or nothing. */
        OscMessage* GetMessage() const noexcept { return holdsMessage ? &storage.message : nullptr; }
        /** The nested bundle held, null when the element holds a message or nothing. */
        OscBundle* GetBundle() const noexcept { return bundle; }

    private:
        friend class OscBundle;
        friend class OscInputStream;

        /** Holds nothing. */
        Element() noexcept = default;
        /** Holds the message, taken over. */
        explicit Element(OscMessage&& message) noexcept;
        /** Takes ownership of the message (its content moves into the element). */
        explicit Element(OscMessage* ownedMessage) noexcept;
        /** Makes this element hold a new message of the pattern, without arguments, and returns it. */
        OscMessage& emplaceMessage(OscAddressPattern&& pattern) noexcept;
        /** Takes what the other holds; this element holds nothing. */
        void take(Element& other) noexcept;
        void release() noexcept;

        union Storage
        {
            Storage() noexcept {}
            ~Storage() {}
            OscMessage message;
        };

        // A message held may be changed through a const element, as a pointed-to one could.
        mutable Storage storage;
        OscBundle* bundle = nullptr;
        bool holdsMessage = false;
    };

    //==============================================================================
    OscBundle() noexcept = default;
    OscBundle(const OscBundle& other);
    OscBundle(OscBundle&& other) noexcept;
    /**
        Time tag 1. A message element is moved in as the only element; a nested bundle's messages
        are added flattened (its time tag is not kept).
    */
    explicit OscBundle(Element&& element);
    /** Takes the other's time tag and copies of its elements (assigning a bundle to itself keeps it). */
    OscBundle& operator=(const OscBundle& other);
    OscBundle& operator=(OscBundle&& other) noexcept;
    ~OscBundle() = default;

    /** Removes every element; the time tag is unchanged. */
    void Clear() noexcept { elements.Clear(); }
    bool IsEmpty() const noexcept { return elements.IsEmpty(); }
    bool IsNotEmpty() const noexcept { return elements.IsNotEmpty(); }
    unsigned long GetNumElements() const noexcept { return elements.Size(); }
    /** No bounds check. */
    const Element& operator[](unsigned long index) const noexcept { return elements[index]; }

    uint64_t GetTimeTag() const noexcept { return timeTag; }
    void SetTimeTag(uint64_t newTimeTag) noexcept { timeTag = newTimeTag; }

    /** Exchanges the elements and the time tags. */
    void SwapWith(OscBundle& other) noexcept;
    /** Room for numElements elements in all, so that appending that many moves none. */
    void Reserve(unsigned long numElements) { elements.Reserve(numElements); }

    //==============================================================================
    /** Appends a deep copy. */
    void Add(const OscMessage& message);
    /** Appends a message that takes over the given one's pattern and arguments. */
    void Add(OscMessage&& message);
    /** Appends a deep copy of the bundle, nested, with its own time tag. */
    void Add(const OscBundle& bundle);

    /** Appends a copy of every message of the other, depth first; nested bundles and their time
        tags are not kept. The rvalue form copies as well. */
    void AddFlattening(const OscBundle& other);
    void AddFlattening(OscBundle&& other);

    /** A flat bundle: a copy (same time tag) when this one is flat, else time tag 1 and the
        messages flattened. */
    OscBundle Flattened() const;

    /**
        Appends a message made of the address and one value (always appends; never replaces).
        Address: a C text or a kel::String (looked up in the process-wide address cache; an
        invalid address raises the format error and adds nothing) or a kel::OscAddressPattern
        (copied). Value: bool ('T' / 'F'), int and unsigned int ('i'), long long ('h'), float
        and double ('f', narrowed), a C text or a kel::String ('s'), a kel::Vector of doubles
        (one 'f' each) or of unsigned ints (one 'i' each).
    */
    template <typename Address, typename Value>
    void AddNewMessage(const Address& address, const Value& value);
    template <typename T, typename Address>
    void AddNewMessage(const Address& address, const Vector<T>& values);

    //==============================================================================
    // Replacing. Only message elements of this bundle are compared and replaced; nested bundles
    // are left as they are. The other bundle's messages are taken depth first.

    /**
        Every message whose pattern matches the new message's address (looked up in the cache)
        becomes a copy of it; true when one was replaced, otherwise a copy is appended and the
        result is false.
    */
    bool Replace(const OscMessage& message);
    /** The element at index (no bounds check) is replaced by a copy of the message. */
    void Replace(unsigned long index, const OscMessage& message);
    /** Replace(message) for each message of the other; returns how many replaced one. */
    unsigned long Replace(const OscBundle& other);

    //==============================================================================
    /** In front of every message's pattern, nested bundles included. */
    void PrependPattern(const OscAddress& address);
    void PrependPattern(const OscAddressPattern& pattern);
    OscBundle WithPatternPrepended(const OscAddress& address) const;
    /** The text is tokenised as an address of its own (an invalid text raises the format error);
        "/" leaves the copy unchanged. */
    OscBundle WithPatternPrepended(const char* text) const;

    //==============================================================================
    /** One entry per element: a message's text, or a nested bundle's messages one per line. */
    StringArray ToStringArray() const;
    /** The entries joined by the separator (nothing after the last). */
    String ToString(const String& separator) const;
    /** (pattern text, arguments text) of every message, depth first, keys compared ignoring
        ASCII case: a repeated key keeps its first position and its last value. */
    StringPairArray ToStringPairArray() const;
    void CopyToClipboard(const String& separator) const;

    //==============================================================================
    // File forms: OSC text (".txt" and any other extension), binary OSC (".osc"), coll (".coll").

    /** The readers of kel::OscHelper. */
    static OscBundle CreateFromText(const StringArray& lines);
    static OscBundle CreateFromTextFile(const File& file);
    static OscBundle CreateFromCollFile(const File& file);
    /** The whole file as one packet. */
    static OscBundle CreateFromBinaryFile(const File& file);
    static OscBundle CreateFrom(const File& file);

    /**
        By extension, ignoring case: ".coll", ".osc", else text with line feeds.

        Every form is written under a temporary name beside the file, flushed to disk and moved
        over it once complete (kel::TemporaryFile), so a failure leaves an earlier file where it
        was and nothing else behind. The overwrite policy applies to the earlier file just before
        the move. A file that cannot be opened raises exceptions::UnsupportedFile, one that cannot
        be written in full exceptions::ErrorWritingFile, both naming the file and the system's
        reason; true otherwise.
    */
    bool SaveAs(const File& file, const Overwrite& overwrite) const;
    /**
        Three "# " header lines (the path as given, with its carriage returns and line feeds as
        blanks; who exported it; the date), then one line per message, lines separated by endOfLine
        and a line feed (one line feed when endOfLine is one), nothing after the last. ".txt" is
        added to a name without extension and the folder is created.
    */
    bool SaveAsTextFile(const File& file, const Overwrite& overwrite, const String& endOfLine) const;
    /** "i, message;" and a line feed per message, i from 1, nested bundles flattened; no
        extension is added and no folder made. */
    bool SaveAsCollFile(const File& file, const Overwrite& overwrite) const;
    /** One bundle packet (also for a single message); the folder is created. */
    bool SaveAsBinaryFile(const File& file, const Overwrite& overwrite) const;

private:
    friend class OscInputStream;

    static OscAddressPattern patternOf(const char* text);
    static OscAddressPattern patternOf(const String& text);
    static const OscAddressPattern& patternOf(const OscAddressPattern& pattern) noexcept { return pattern; }

    static void addValue(OscMessage& message, bool value) { message.Add(value); }
    static void addValue(OscMessage& message, int value) { message.Add(value); }
    static void addValue(OscMessage& message, unsigned int value) { message.Add(value); }
    static void addValue(OscMessage& message, long long value) { message.Add(value); }
    static void addValue(OscMessage& message, float value) { message.Add(value); }
    static void addValue(OscMessage& message, double value) { message.Add(value); }
    static void addValue(OscMessage& message, const char* text) { message.Add(String(text)); }
    static void addValue(OscMessage& message, const String& text) { message.Add(text); }
    static void addValue(OscMessage& message, const Vector<double>& values) { message.Add(values); }
    static void addValue(OscMessage& message, const Vector<unsigned int>& values) { message.Add(values); }

    template <typename Value>
    static constexpr bool isMessageValue()
    {
        using V = std::remove_cv_t<std::decay_t<Value>>;
        return std::is_same<V, bool>::value || std::is_same<V, int>::value || std::is_same<V, unsigned int>::value
               || std::is_same<V, long long>::value || std::is_same<V, float>::value
               || std::is_same<V, double>::value || std::is_same<V, const char*>::value
               || std::is_same<V, char*>::value || std::is_same<V, String>::value;
    }

    /** Applies step to every message, depth first. */
    template <typename F>
    void callMethodForEach(F&& step);

    Vector<Element> elements;
    uint64_t timeTag = 1;
};

//==============================================================================
template <typename Address, typename Value>
void OscBundle::AddNewMessage(const Address& address, const Value& value)
{
    static_assert(isMessageValue<Value>(), "AddNewMessage takes bool, int, unsigned int, long long, float, double, "
                                           "a text, or a vector of doubles or of unsigned ints");
    OscMessage message(patternOf(address));
    addValue(message, value);
    Add(std::move(message));
}

template <typename T, typename Address>
void OscBundle::AddNewMessage(const Address& address, const Vector<T>& values)
{
    static_assert(std::is_same<T, double>::value || std::is_same<T, unsigned int>::value,
                  "AddNewMessage takes a vector of doubles or of unsigned ints");
    OscMessage message(patternOf(address));
    addValue(message, values);
    Add(std::move(message));
}

template <typename F>
void OscBundle::callMethodForEach(F&& step)
{
    for (Element& element : elements)
    {
        if (element.holdsMessage)
            step(element.storage.message);
        else if (element.bundle != nullptr)
            element.bundle->callMethodForEach(step);
    }
}
} // namespace kel
