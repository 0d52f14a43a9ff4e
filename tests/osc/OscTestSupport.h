#pragma once

#include "TestSupport.h"

#include "common/KelConsoleLog.h"
#include "common/KelException.h"
#include "files/KelFile.h"
#include "osc/KelOscArgument.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscHelper.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscOutputStream.h"
#include "text/KelStringArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kel
{
/** Arguments of the kinds no operation of the library stores ('d', or an unknown letter). */
class OscArgumentTestAccess
{
public:
    static OscArgument Double(double value)
    {
        OscArgument argument;
        argument.kind = 'd';
        argument.value.d = value;
        return argument;
    }

    static OscArgument Blob(const std::string& bytes)
    {
        MemoryBlock blob(bytes.size(), false);
        blob.CopyFrom(bytes.data(), 0, bytes.size());
        OscArgument argument;
        argument.setBlob(std::move(blob));
        return argument;
    }

    static OscArgument OfKind(char kind)
    {
        OscArgument argument;
        argument.kind = kind;
        return argument;
    }
};
} // namespace kel

namespace osc_test
{
/** The text, unit and line of the kel::Exception fn raises ("<none>" when it raises nothing). */
struct Failure
{
    std::string message;
    std::string unit;
    unsigned long line = 0;
};

template <typename Fn>
Failure FailureOf(Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const kel::Exception& e)
    {
        return {e.GetMessage().GetStdString(), e.GetLocation().GetFile().GetStdString(), e.GetLocation().GetLine()};
    }
    return {"<none>", "", 0};
}

/** Expects fn to raise the address format error message, located at KelOscAddress, line. */
template <typename Fn>
void ExpectAddressError(Fn&& fn, const std::string& message, unsigned long line)
{
    const Failure failure = FailureOf(fn);
    EXPECT_EQ(failure.message, message);
    EXPECT_EQ(failure.unit, "KelOscAddress");
    EXPECT_EQ(failure.line, line);
}

/** The words of an address or a pattern. */
template <typename AddressOrPattern>
std::vector<std::string> WordsOf(const AddressOrPattern& address)
{
    return kel_test::TextsOf(address.GetComponents());
}

/** Silences the library log for the scope (exceptions log themselves when they are made). */
class QuietLog
{
public:
    QuietLog() : saved(kel::ConsoleLog::type) { kel::ConsoleLog::type = 3; }
    ~QuietLog() { kel::ConsoleLog::type = saved; }

private:
    int32_t saved;
};

/** A message of the values, in order (texts become 's'). */
inline void AddValue(kel::OscMessage& message, const char* text)
{
    message.Add(kel::String(text));
}

inline void AddValue(kel::OscMessage& message, const std::string& text)
{
    message.Add(kel::String(text.c_str()));
}

template <typename Value>
void AddValue(kel::OscMessage& message, const Value& value)
{
    message.Add(value);
}

template <typename... Values>
kel::OscMessage MessageOf(const char* address, const Values&... values)
{
    kel::OscMessage message{kel::OscAddressPattern(address)};
    (AddValue(message, values), ...);
    return message;
}

inline kel::StringArray StringArrayOf(std::initializer_list<const char*> texts)
{
    kel::StringArray array;
    for (const char* text : texts)
        array.PushBack(kel::String(text));
    return array;
}

/** Writes the bytes into a new file, its folder made first. */
inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    kel::File(kel::String(path.c_str())).CreateDirectoryFor();
    std::ofstream(path, std::ios::binary) << bytes;
}

/** The text line of a preset that loads the file (its path quoted). */
inline std::string LoadLine(const std::string& path)
{
    return "/preset/load \"" + path + "\"\n";
}

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (const int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

/** The text, its zero byte and zero bytes up to a multiple of four. */
inline std::string oscString(const std::string& text)
{
    std::string bytes = text;
    bytes.push_back('\0');
    while (bytes.size() % 4 != 0)
        bytes.push_back('\0');
    return bytes;
}

inline std::string int32(uint32_t v)
{
    return Bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)});
}

/** The content after its size. */
inline std::string withSize(const std::string& content)
{
    return int32(static_cast<uint32_t>(content.size())) + content;
}

inline std::string bundleOf(const std::string& elements, uint32_t timeTagLow = 1)
{
    return oscString("#bundle") + int32(0) + int32(timeTagLow) + elements;
}

/** The packet the writer makes of the bundle (the writer must succeed). */
inline std::string Written(const kel::OscBundle& bundle)
{
    kel::OscOutputStream stream;
    if (!stream.WriteBundle(bundle))
        return "<write failed>";
    return std::string(stream.GetData(), stream.GetDataSize());
}

inline kel::OscBundle Read(const std::string& packet)
{
    return kel::OscHelper::CreateFromData(packet.data(), packet.size());
}

/** Every message of the bundle as text, depth first, nested bundles marked by braces. */
inline std::string Describe(const kel::OscBundle& bundle)
{
    std::string text = "[" + std::to_string(bundle.GetTimeTag()) + "]";
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        const auto& element = bundle[i];
        if (element.GetMessage() != nullptr)
        {
            const kel::OscMessage& m = *element.GetMessage();
            text += " <" + m.ToString().GetStdString() + " :";
            for (unsigned long a = 0; a < m.GetNumArguments(); ++a)
                text.push_back(m.GetArgument(a).GetTypeTag());
            text += ">";
        }
        else if (element.GetBundle() != nullptr)
        {
            text += " {" + Describe(*element.GetBundle()) + "}";
        }
    }
    return text;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes)
    {
        const auto b = static_cast<unsigned char>(c);
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}
} // namespace osc_test
