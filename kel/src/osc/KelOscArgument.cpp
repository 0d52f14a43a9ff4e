#include "osc/KelOscArgument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace kel
{
namespace
{
/** Truncated toward zero, then its low 32 bits; 0 when the truncation is <= 0 or leaves the
    signed 64-bit range (checked before converting: such a conversion is undefined). */
uint32_t unsignedFromFloating(double v) noexcept
{
    if (!(v >= 1.0) || v >= 9223372036854775808.0)
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

/** Truncated toward zero; 0 when that is <= 0 or NaN, the largest value from 2^64 on. */
uint64_t unsigned64FromFloating(double v) noexcept
{
    if (!(v >= 1.0))
        return 0;
    if (v >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

String numberText(double v)
{
    String text(v);
    if (text.ContainsLetter())
        return String(v, String("%.6f"));
    return text;
}

/**
    The text of an 's' argument made from the first numBytes bytes of its text: in double quotes
    (the closing one only when the whole text is taken), a double quote as a blank, a line feed or
    carriage return as a backslash and n or r. Each of the three is searched for once up to its
    next occurrence (memchr), so the text is copied in runs in time linear in its size.
*/
String stringText(const std::string& text, size_t numBytes)
{
    std::string shown;
    shown.reserve(numBytes + 2);
    shown.push_back('"');
    const char specials[3] = {'"', '\n', '\r'};
    const char* const begin = text.data();
    const char* const end = begin + numBytes;
    const char* next[3] = {nullptr, nullptr, nullptr};
    for (const char* from = begin;;)
    {
        const char* at = end;
        for (int k = 0; k < 3; ++k)
        {
            if (next[k] == nullptr || (next[k] < from && next[k] != end))
            {
                const void* found = std::memchr(from, specials[k], static_cast<size_t>(end - from));
                next[k] = found != nullptr ? static_cast<const char*>(found) : end;
            }
            at = std::min(at, next[k]);
        }
        shown.append(from, at);
        if (at == end)
            break;
        shown.append(*at == '"' ? " " : *at == '\n' ? "\\n" : "\\r");
        from = at + 1;
    }
    if (numBytes == text.size())
        shown.push_back('"');
    return String(std::move(shown));
}

/** How many of the bytes are c. */
size_t countOf(const std::string& text, char c) noexcept
{
    size_t count = 0;
    for (const char* at = text.data(), *end = at + text.size();
         (at = static_cast<const char*>(std::memchr(at, c, static_cast<size_t>(end - at)))) != nullptr; ++at)
        ++count;
    return count;
}
} // namespace

OscArgument::OscArgument(const OscArgument& other)
{
    copyFrom(other);
}

OscArgument& OscArgument::operator=(const OscArgument& other)
{
    if (this != &other)
    {
        OscArgument copy(other);
        *this = std::move(copy);
    }
    return *this;
}

OscArgument& OscArgument::operator=(OscArgument&& other) noexcept
{
    if (this != &other)
    {
        releasePayload();
        moveFrom(other);
    }
    return *this;
}

void OscArgument::copyFrom(const OscArgument& other)
{
    value = other.value;
    if (other.kind == 's')
        new (&payload.text) String(other.payload.text);
    else if (other.kind == 'b')
        new (&payload.blob) MemoryBlock(other.payload.blob);
    kind = other.kind;
}

void OscArgument::moveFrom(OscArgument& other) noexcept
{
    value = other.value;
    kind = other.kind;
    movePayload(other);
}

void OscArgument::movePayload(OscArgument& other) noexcept
{
    if (kind == 's')
        new (&payload.text) String(std::move(other.payload.text));
    else if (kind == 'b')
        new (&payload.blob) MemoryBlock(std::move(other.payload.blob));
}

void OscArgument::releasePayload() noexcept
{
    if (kind == 's')
        payload.text.~String();
    else if (kind == 'b')
        payload.blob.~MemoryBlock();
    kind = 0;
}

void OscArgument::setText(String&& newText) noexcept
{
    releasePayload();
    new (&payload.text) String(std::move(newText));
    kind = 's';
    value.h = 0;
}

void OscArgument::setText(std::string_view bytes)
{
    if (kind == 's' || kind == 'b')
        releasePayload();
    // Made in place: the bytes are copied once.
    new (&payload.text) String(CharPointer_UTF8(bytes.data()), bytes.size());
    kind = 's';
    value.h = 0;
}

void OscArgument::setBlob(MemoryBlock&& newBlob) noexcept
{
    releasePayload();
    new (&payload.blob) MemoryBlock(std::move(newBlob));
    kind = 'b';
    value.h = 0;
}

bool OscArgument::GetBooleanValue() const noexcept
{
    switch (kind)
    {
    case 'T':
    case 'F': return value.flag != 0;
    case 'i': return value.i != 0;
    case 'h': return value.h != 0;
    case 'f': return value.f >= 1.0f;
    case 'd': return static_cast<float>(value.d) >= 1.0f;
    default: return false;
    }
}

int32_t OscArgument::GetIntValue() const noexcept
{
    switch (kind)
    {
    case 'i': return value.i;
    case 'h': return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.h)));
    default: return 0;
    }
}

int64_t OscArgument::GetInt64Value() const noexcept
{
    switch (kind)
    {
    case 'i': return value.i;
    case 'h': return value.h;
    default: return 0;
    }
}

uint32_t OscArgument::GetUnsignedIntValue() const noexcept
{
    switch (kind)
    {
    case 'i': return value.i < 0 ? 0u : static_cast<uint32_t>(value.i);
    case 'h': return value.h <= 0 ? 0u : static_cast<uint32_t>(static_cast<uint64_t>(value.h));
    case 'f': return unsignedFromFloating(static_cast<double>(value.f));
    case 'd': return unsignedFromFloating(value.d);
    default: return 0;
    }
}

uint64_t OscArgument::GetUnsignedInt64Value() const noexcept
{
    switch (kind)
    {
    case 'i': return value.i < 0 ? 0u : static_cast<uint64_t>(value.i);
    case 'h': return value.h < 0 ? 0u : static_cast<uint64_t>(value.h);
    case 'f': return unsigned64FromFloating(static_cast<double>(value.f));
    case 'd': return unsigned64FromFloating(value.d);
    default: return 0;
    }
}

double OscArgument::GetDoubleValue() const noexcept
{
    switch (kind)
    {
    case 'i': return static_cast<double>(value.i);
    case 'h': return static_cast<double>(value.h);
    case 'f': return static_cast<double>(value.f);
    case 'd': return value.d;
    default: return 0.0;
    }
}

const String& OscArgument::GetStringValue() const noexcept
{
    return kind == 's' ? payload.text : String::Empty();
}

const MemoryBlock& OscArgument::GetBlob() const noexcept
{
    static const MemoryBlock empty;
    return kind == 'b' ? payload.blob : empty;
}

unsigned long OscArgument::GetTextSize() const
{
    if (kind != 's')
        return ToString().GetLength();
    const std::string& text = payload.text.GetStdString();
    return static_cast<unsigned long>(text.size() + 2 + countOf(text, '\n') + countOf(text, '\r'));
}

String OscArgument::ToStringHead(unsigned long count) const
{
    if (kind != 's' || count + 2 >= payload.text.GetLength())
        return ToString();
    // Each byte of the text gives at least one of the head's.
    return stringText(payload.text.GetStdString(), count);
}

String OscArgument::ToString() const
{
    switch (kind)
    {
    case 'T':
    case 'F': return String(value.flag != 0 ? "1" : "0");
    case 'i': return String(value.i);
    case 'h': return String(static_cast<long long>(value.h));
    case 'f': return numberText(static_cast<double>(value.f));
    case 'd': return numberText(value.d);
    case 's': return stringText(payload.text.GetStdString(), payload.text.GetLength());
    default: return String();
    }
}
} // namespace kel
