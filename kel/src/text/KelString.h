#pragma once

#include "text/KelCase.h"
#include "text/KelCharPointer_UTF8.h"

#include <iosfwd>
#include <string>

namespace kel
{
/**
    The library's one text type: a UTF-8 byte string.

    Every length, position and count is in bytes. Nothing validates or normalises the bytes.
    Numbers are written without locale (point as decimal separator, no grouping).
*/
class String
{
public:
    //==============================================================================
    String() = default;
    String(const String&) = default;
    String(String&&) noexcept = default;
    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;
    ~String() = default;

    /** The bytes of a NUL-terminated text; a null pointer gives the empty text. */
    String(const char* text);
    explicit String(const std::string& text) : text(text) {}
    explicit String(std::string&& text) noexcept : text(std::move(text)) {}

    /** The bytes from begin up to, not including, end. */
    String(CharPointer_UTF8 begin, CharPointer_UTF8 end);
    /** Exactly numBytes bytes from start (NUL bytes included). */
    String(CharPointer_UTF8 start, unsigned long numBytes);
    /** The whole NUL-terminated text at the pointer. */
    explicit String(CharPointer_UTF8 text);

    /** Decimal text of an integer. */
    explicit String(int value);
    explicit String(unsigned int value);
    explicit String(long value);
    explicit String(unsigned long value);
    explicit String(long long value);
    explicit String(unsigned long long value);

    /** 6 significant digits, as printf's %g in the C locale ("nan", "inf", "1e-05"). */
    explicit String(double value);
    explicit String(float value);
    /** Fixed notation with numDecimals decimals (0: as the one-argument form). */
    String(double value, unsigned int numDecimals);
    String(float value, unsigned int numDecimals);

    explicit String(bool value);

    /** The value through a printf-style format, in the C locale whatever the process locale. */
    String(double value, const String& format);
    String(float value, const String& format);
    String(int value, const String& format);
    String(unsigned int value, const String& format);

    //==============================================================================
    const char* GetChars() const noexcept { return text.c_str(); }
    const std::string& GetStdString() const noexcept { return text; }
    std::string& GetStdString() noexcept { return text; }
    CharPointer_UTF8 GetCharPointer() const noexcept { return CharPointer_UTF8(text.c_str()); }
    unsigned long GetLength() const noexcept { return text.size(); }
    bool IsEmpty() const noexcept { return text.empty(); }
    bool IsNotEmpty() const noexcept { return !text.empty(); }
    char operator[](unsigned long index) const noexcept { return text[index]; }

    //==============================================================================
    void Append(char c) { text.push_back(c); }
    /** Appends the character's low 8 bits. */
    void Append(wchar_t c) { text.push_back(static_cast<char>(c)); }
    void Append(const String& other) { text.append(other.text); }
    void AppendCharPointer(CharPointer_UTF8 pointer);
    void Prepend(char c) { text.insert(text.begin(), c); }
    void Prepend(const String& other) { text.insert(0, other.text); }
    void Clear() noexcept { text.clear(); }
    /** Truncates, or extends with NUL bytes. */
    void Resize(unsigned long numBytes);

    //==============================================================================
    /** False when the byte lengths differ; otherwise compares as C texts. */
    bool IsEqual(const String& other, const Case& caseMode) const noexcept;
    /** Case-insensitive compare as C texts, without a length test. */
    bool EqualsIgnoreCase(const char* other) const noexcept;
    /** Both texts lowered, then compared as unsigned bytes; the shorter text is smaller on a tie. */
    int CompareIgnoreCase(const String& other) const noexcept;
    /** The sort order: leading non-alphanumeric bytes ignored. */
    int CompareLexicographically(const String& other, const Case& caseMode) const;

    bool operator==(const String& other) const noexcept { return text == other.text; }
    bool operator!=(const String& other) const noexcept { return text != other.text; }
    bool operator<(const String& other) const noexcept { return text < other.text; }
    bool operator==(const char* other) const noexcept { return other != nullptr && text == other; }
    bool operator!=(const char* other) const noexcept { return !operator==(other); }

    //==============================================================================
    /** True when the first and last bytes are both '"' or both '\''; one quote byte counts. */
    bool IsQuoted() const noexcept;
    String Quoted(char quote = '"') const;
    void Unquote();
    String Unquoted() const;

    //==============================================================================
    static const String& NewLine();
    static const String& Empty();
    static const String& Slash();
    static const String& SeparationLine();

private:
    std::string text;
};

//==============================================================================
std::ostream& operator<<(std::ostream& stream, const String& text);
String& operator<<(String& left, const String& right);
String& operator<<(String& left, const char* right);
String& operator<<(String& left, const std::string& right);
String&& operator<<(String&& left, const String& right);
String&& operator<<(String&& left, const char* right);
String&& operator<<(String&& left, const std::string& right);

/** Number to text as the String constructors write it. */
namespace StringHelper
{
String createFromDouble(double value, unsigned int numDecimals);
} // namespace StringHelper
} // namespace kel
