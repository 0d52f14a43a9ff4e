#include "osc/KelOscArgument.h"

#include <cstdint>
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
    case 's':
    {
        // One pass: a double quote becomes a blank, a line feed or carriage return a backslash and n or r.
        const std::string& text = payload.text.GetStdString();
        std::string shown;
        shown.reserve(text.size() + 2);
        shown.push_back('"');
        size_t from = 0;
        for (size_t at = text.find_first_of("\"\n\r"); at != std::string::npos; at = text.find_first_of("\"\n\r", from))
        {
            shown.append(text, from, at - from);
            shown.append(text[at] == '"' ? " " : text[at] == '\n' ? "\\n" : "\\r");
            from = at + 1;
        }
        shown.append(text, from, std::string::npos);
        shown.push_back('"');
        return String(std::move(shown));
    }
    default: return String();
    }
}
} // namespace kel
