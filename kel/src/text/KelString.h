#pragma once

#include "text/KelCase.h"
#include "text/KelCharPointer_UTF8.h"

#include <iosfwd>
#include <locale.h>
#include <string>

namespace kel
{
template <typename T>
class Vector;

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
    int CompareLexicographically(const String& other, const Case& caseMode) const noexcept;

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
    // Searching. Positions are bytes, -1 when nothing is found; an empty pattern is never found.
    // Insensitive searches fold ASCII letters only.

    bool Contains(char c) const noexcept;
    bool Contains(const String& part) const noexcept;
    bool ContainsLetter() const noexcept;
    /** False for the empty text. */
    bool ContainsNonWhitespaceCharacters() const noexcept;
    /** True when every byte occurs in allowed (the empty text is true). */
    bool ContainsOnly(const String& allowed) const noexcept;
    bool ContainsAnyOf(const char* candidates) const noexcept;

    long long IndexOfFirstOccurence(char c, const Case& caseMode) const noexcept;
    long long IndexOfLastOccurence(char c, const Case& caseMode) const noexcept;
    long long IndexOfFirstOccurence(const String& part, const Case& caseMode) const;
    /** Occurrences may overlap: the last "aa" of "aaa" starts at 1. */
    long long IndexOfLastOccurence(const String& part, const Case& caseMode) const;

    bool EndsWith(char c) const noexcept;
    bool EndsWith(const String& suffix) const noexcept;
    unsigned long CountOccurence(char c, const Case& caseMode) const noexcept;
    /** Every start position, overlapping occurrences included (needs containers/KelVector.h). */
    Vector<unsigned long> GetAllOccurences(const String& part, const Case& caseMode) const;

    //==============================================================================
    // Extracting. A pattern that is not found gives the empty text, never the whole text.

    /** Bytes [start, min(end, length)). */
    String SubString(unsigned long start, unsigned long end) const;
    String SubString(unsigned long start) const;
    String FromFirstOccurrenceOf(const String& part, bool includePart, const Case& caseMode) const;
    String FromFirstOccurrenceOf(char c, bool includeChar, const Case& caseMode) const;
    String FromLastOccurrenceOf(const String& part, bool includePart, const Case& caseMode) const;
    String UpToFirstOccurrenceOf(const String& part, bool includePart, const Case& caseMode) const;
    String UpToLastOccurrenceOf(const String& part, bool includePart, const Case& caseMode) const;
    String UpToFirstOccurrenceOf(char c, bool includeChar, const Case& caseMode) const;
    /** From the first quote byte up to and including the second; empty with fewer than two. */
    String GetFirstQuotedSubString(char quote) const;

    //==============================================================================
    // Trimming, removing and replacing.

    /** Removes at most one trailing byte equal to c. */
    String TrimCharactersAtEnd(char c) const;
    /** Removes suffix from the end as many times as it ends the text. */
    String TrimCharactersAtEnd(const String& suffix) const;
    /** Nothing on the empty text. */
    void RemoveLastCharacter() noexcept;
    void RemoveFirstCharacters(unsigned int n) noexcept;
    void RemoveLastCharacters(unsigned int n) noexcept;
    /** The first byte, then the last one; a text shorter than two bytes becomes empty. */
    void RemoveFirstAndLastCharacter() noexcept;
    void RemoveLastOccurence(const String& part, const Case& caseMode);
    void RemoveAllOccurence(char c);
    void RemoveLeadingSpaces();
    void RemoveTrailingSpaces() noexcept;
    void RemoveLeadingAndTrailingSpaces();
    /** Every occurrence of from, left to right; the search resumes after the inserted text. */
    void Replace(const String& from, const String& to);
    String Replacing(const String& from, const String& to) const;
    void Replace(char from, char to) noexcept;
    String Replacing(char from, char to) const;

    //==============================================================================
    /** Followed by as many whole copies of pad as fit in width; nothing is cut. */
    String PaddedWith(unsigned long width, const String& pad) const;
    /** Trimmed, then blanks on both sides up to width (an odd blank goes behind). */
    String Centered(unsigned long width) const;
    void MakeLowerCase() noexcept;
    String ToLowerCase() const;

    //==============================================================================
    // Reading numbers and booleans; the readers never throw.

    /** Base 10 with leading white space and a sign, up to the first non-digit; 0 when nothing
        is read or the value leaves the 32-bit range. */
    int GetIntValue() const noexcept;
    /** Decimal or hexadecimal floating text, "inf", "nan"; 0 when nothing is read or out of range. */
    double GetDoubleValue() const noexcept;
    /** "true" ignoring ASCII case, or "1". */
    bool GetBooleanValue() const noexcept;

    /** Two lower-case digits per byte, one blank after every groupSize bytes but the last. */
    static String ToHexString(const void* data, int numBytes, int groupSize);
    /** As "%X" or "%x" (negative values as their 32-bit two's complement). */
    static String Int2Hexa(int value, bool upperCase);

    /** Decimal number ("1e5", "-.5", "1-2") or "0x" followed by hexadecimal digits. */
    bool IsNumber() const noexcept;
    /** A number whose value has no fractional part and fits in 64 bits. */
    bool IsInt() const noexcept;
    /** Whether IsInt takes a number of this value (GetDoubleValue) as an integer. */
    static bool IsIntegral(double value) noexcept;
    /** A number made of ASCII digits only. */
    bool IsDigit() const noexcept;
    /** "true" or "false" ignoring ASCII case, "0" or "1". */
    bool IsBoolean() const noexcept;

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
/** The "C" locale in which every number is written and read, made on first use and kept. */
locale_t ClassicLocale();
} // namespace StringHelper
} // namespace kel
