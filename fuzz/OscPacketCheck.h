/*
 * Judges one packet by a round trip: CheckPacket reads the bytes into a bundle, Write serialises
 * it, the result is read again, and the Canonical texts of both bundles are compared. A
 * kel::Exception from the first reading passes if IsNamedError knows its text; once that reading
 * has succeeded, a kel::Exception is a violation whatever its text. The verdict is returned as a
 * string, which leaves the reporting to the caller.
 */
#pragma once

// The property the packet reader must keep on any input: it either reads the packet, and then
// the writer's form of what it read reads back to the same content, or it raises one of its
// named errors (or an address format error); nothing else, and never a crash.

#include "common/KelException.h"
#include "osc/KelOscHelper.h"
#include "osc/KelOscOutputStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace osc_check
{
// Fixed messages must match as a whole, so rewording one in the reader without changing it here
// turns a proper refusal into an "unexpected error".
inline bool IsNamedError(const std::string& text)
{
    static const char* const named[] = {
        "OSC input stream exhausted while reading int64",
        "OSC input stream exhausted while reading int32",
        "OSC input stream exhausted while reading float",
        "OSC input stream exhausted while reading double",
        "OSC input stream exhausted while reading string",
        "OSC input stream exhausted before finding null terminator of string",
        "OSC input stream exhausted while reading blob",
        "OSC input stream exhausted before reaching end of blob",
        "OSC input stream exhausted while reading time tag",
        "OSC input stream exhausted while reading type tag string",
        "OSC input stream format error: expected type tag string",
        "OSC input stream exhausted while reading bundle",
        "OSC input stream format error: bundle does not start with string '#bundle'",
        "OSC input stream exhausted while reading bundle element size",
        "OSC input stream format error: invalid bundle element size",
        "OSC input stream exhausted while reading bundle element content",
        "OSC input stream: invalid bundle element content",
        "OSC input stream format error: missing padding zeros",
        "OSC input stream format error: wrong element content size encountered while reading bundle",
        "OSC input stream format error: wrong element content size encountered while reading message",
        "OSC input stream format error: bundles nested too deeply",
    };
    for (const char* n : named)
        if (text == n)
            return true;
    for (const char tag : {'N', 'I', 'r'})
        if (text == std::string("OSC input stream: internal error while reading message argument (type tag '") + tag + "')")
            return true;
    // The tag itself, or a control byte as \xhh.
    const std::string unsupported = "OSC input stream format error: encountered unsupported type tag : ";
    // The length is tested first, which keeps the index of the backslash test in range: one
    // character after the prefix is the tag itself, four must start with a backslash, as in \x07.
    if ((text.size() == unsupported.size() + 1 || (text.size() == unsupported.size() + 4 && text[unsupported.size()] == '\\'))
        && text.compare(0, unsupported.size(), unsupported) == 0)
        return true;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of an address error is free.
    return text.rfind("OSC format error: ", 0) == 0;
}

/**
    What must survive writing and reading again: time tags, nesting, addresses (less trailing
    '/', of which every reading drops one), argument kinds and bits, with 'h' as its low 32 bits.
*/
inline std::string Canonical(const kel::OscBundle& bundle)
{
    // The braces keep nesting visible: time tag 1 around a message /a with the integer 5 gives
    // "#1{[/a i5]}".
    std::string text = "#" + std::to_string(bundle.GetTimeTag()) + "{";
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        if (const kel::OscBundle* nested = bundle[i].GetBundle())
        {
            text += Canonical(*nested);
            continue;
        }
        const kel::OscMessage& m = *bundle[i].GetMessage();
        std::string address = m.GetPattern().GetText().GetStdString();
        // A loop, because the two bundles compared have been through a different number of
        // readings: "/a//" and "/a/" both become "/a".
        while (!address.empty() && address.back() == '/')
            address.pop_back();
        text += "[" + address;
        for (unsigned long a = 0; a < m.GetNumArguments(); ++a)
        {
            const kel::OscArgument& argument = m.GetArgument(a);
            switch (argument.GetTypeTag())
            {
            case 'i':
            // Both tags share the label i, so an 'h' that comes back as an 'i' still compares
            // equal.
            case 'h': text += " i" + std::to_string(argument.GetIntValue()); break;
            case 'f':
            {
                // The bits are compared because decimal text would hide differences:
                // std::to_string prints 1e-9 and 2e-9 alike. 1.0 becomes " f1065353216".
                const float f = static_cast<float>(argument.GetDoubleValue());
                uint32_t bits;
                std::memcpy(&bits, &f, sizeof(bits));
                text += " f" + std::to_string(bits);
                break;
            }
            // The length in front keeps contents from posing as further arguments: the string "x
            // i5" gives " s4:x i5", but "x" followed by the integer 5 gives " s1:x i5".
            case 's': text += " s" + std::to_string(argument.GetStringValue().GetLength()) + ":" + argument.GetStringValue().GetStdString(); break;
            case 'b':
                // The explicit size keeps zero bytes inside the blob, and the empty literal stands
                // in for a null pointer, which std::string must not be given here.
                text += " b" + std::to_string(argument.GetBlob().GetSize()) + ":"
                        + std::string(argument.GetBlob().GetData() != nullptr ? argument.GetBlob().GetData() : "",
                                      argument.GetBlob().GetSize());
                break;
            // Only the letter is recorded, so a tag whose value must survive the round trip needs
            // a case of its own.
            default: text += std::string(" ") + argument.GetTypeTag(); break;
            }
        }
        text += "]";
    }
    return text + "}";
}

// Returns the stream's bytes even when writing failed, so test written before using them. The size
// is passed along because packets contain zero bytes.
inline std::string Write(const kel::OscBundle& bundle, bool& written)
{
    kel::OscOutputStream stream;
    written = stream.WriteBundle(bundle);
    return std::string(stream.GetData(), stream.GetDataSize());
}

/** The empty text when the property holds, else what went wrong. */
inline std::string CheckPacket(const char* data, std::size_t size)
{
    // Declared outside the try block because the round trip below still needs it.
    kel::OscBundle bundle;
    try
    {
        bundle = kel::OscHelper::CreateFromData(data, size);
    }
    catch (const kel::Exception& e)
    {
        const std::string text = e.GetMessage().GetStdString();
        return IsNamedError(text) ? std::string() : "unexpected error: " + text;
    }
    catch (...)
    {
        return "an exception that is no kel::Exception";
    }

    try
    {
        bool written = false;
        const std::string first = Write(bundle, written);
        if (!written)
            return "the writer refused what the reader read";
        const kel::OscBundle again = kel::OscHelper::CreateFromData(first.data(), first.size());
        // Contents are compared, not the written bytes with the input, since different bytes may
        // carry the same content.
        if (Canonical(again) != Canonical(bundle))
            return "the written form reads back as another bundle";
    }
    catch (const kel::Exception& e)
    {
        return "the written form does not read back: " + e.GetMessage().GetStdString();
    }
    return std::string();
}
} // namespace osc_check
