/*
 * Checks the table of 70 literature citations that ReferencePublications::Get hands out as text.
 * Entries are addressed by casting an int to Type, so the tests can walk the indices and also pass
 * values that no enumerator has. Some tests look at known entries and at the ends of the range,
 * while the others sweep the whole list through allCitations. Wording is judged by text search in
 * C++; UTF-8 validity and name order are left to a Python script fed through standard input.
 */
#include "utils/KelReferencePublications.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using kel::ReferencePublications;
using Type = kel::ReferencePublications::Type;

namespace
{
std::string citation(int index)
{
    return ReferencePublications::Get(static_cast<Type>(index)).GetStdString();
}

std::vector<std::string> allCitations()
{
    std::vector<std::string> texts;
    for (int i = 0; i < ReferencePublications::numPublications; ++i)
        texts.push_back(citation(i));
    return texts;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The bytes e2 80 93 are the en dash, U+2013, in UTF-8; the spaces around it belong to the match.
const std::string enDashRange = " \xe2\x80\x93 ";

/** The form of a citation's place of publication, told by how that place is written. */
std::string formOf(const std::string& text)
{
    // A title ending with a question mark keeps it in place of the full stop.
    for (const char* prefix : {"In Proc. of the ", "In Proc of the ", "In Proc. of ", "Proc. "})
        if (contains(text, std::string(". ") + prefix) || contains(text, std::string("? ") + prefix))
            return "conference";
    if (contains(text, ". PhD thesis, "))
        return "thesis";
    if (contains(text, ". Technical report, "))
        return "report";
    // Volume, optional issue, then a page range: "45(6):456 -- 466" or "20(5):1421 – 1448".
    const auto colon = text.rfind("):");
    // The last "):" is used, so an earlier one in the title does not count. For "45(6):456 -- 466"
    // the remainder is "):456 -- 466", which holds the range.
    if (colon != std::string::npos && (contains(text.substr(colon), " -- ") || contains(text.substr(colon), enDashRange)))
        return "journal";
    return "book";
}
} // namespace

TEST(ReferencePublications, SweptSineMeasurementIsEntry24)
{
    EXPECT_EQ(static_cast<int>(Type::Farina2000SweptSine), 24);
    const std::string text = ReferencePublications::Get(Type::Farina2000SweptSine).GetStdString();
    EXPECT_EQ(text, citation(24));
    EXPECT_TRUE(startsWith(text, "A. Farina. ")) << text;
    EXPECT_TRUE(contains(text, "Simultaneous measurement of impulse response and distortion with a swept-sine "
                               "technique. "))
        << text;
    EXPECT_TRUE(contains(text, "108th Convention of the Audio Engineering Society")) << text;
    // The size is tested first because size() - 29 would wrap around for a shorter text; 29 is the
    // length of the expected ending.
    EXPECT_TRUE(text.size() >= 29 && text.compare(text.size() - 29, 29, "Paris, France, February 2000.") == 0)
        << text;
}

TEST(ReferencePublications, ValuesOutsideTheTableGiveEmptyTexts)
{
    // 70 is the first value past the last entry, 69. The negative values and the int limits catch
    // a look-up that checks only one bound.
    for (int value : {70, 71, 100, 1000, INT_MAX, -1, -70, INT_MIN})
        EXPECT_TRUE(ReferencePublications::Get(static_cast<Type>(value)).IsEmpty()) << value;
    EXPECT_FALSE(ReferencePublications::Get(Type::Abel2006SpringReverb).IsEmpty());
    EXPECT_FALSE(ReferencePublications::Get(Type::Zotter2010ModeMatching).IsEmpty());
    EXPECT_EQ(static_cast<int>(Type::Zotter2010ModeMatching), 69);
}

TEST(ReferencePublications, EveryTextEndsWithAFullStop)
{
    const auto texts = allCitations();
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // Must stop the test here, since back() on an empty string is undefined.
        ASSERT_FALSE(texts[i].empty()) << i;
        EXPECT_EQ(texts[i].back(), '.') << i << ": " << texts[i];
        EXPECT_EQ(texts[i].find('\n'), std::string::npos) << i;
    }
}

TEST(ReferencePublications, TableFollowsTheCitationForm)
{
    const auto texts = allCitations();
    std::map<std::string, int> forms;
    size_t shortest = SIZE_MAX, longest = 0;
    int enDashJournals = 0;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const std::string& text = texts[i];
        const std::string form = formOf(text);
        ++forms[form];
        shortest = std::min(shortest, text.size());
        longest = std::max(longest, text.size());

        // Authors, title and place, each closed by ". ".
        EXPECT_GE(std::count(text.begin(), text.end(), '.'), 3) << i << ": " << text;
        EXPECT_EQ(text.find("  "), std::string::npos) << i << ": " << text;
        if (contains(text, enDashRange))
        {
            EXPECT_EQ(form, "journal") << i << ": " << text;
            ++enDashJournals;
        }
        if (form == "journal")
        {
            // Comparing the two results for inequality demands exactly one dash style: a journal
            // entry with both fails, as does one with neither.
            EXPECT_NE(contains(text, " -- "), contains(text, enDashRange)) << i << ": " << text;
        }
        else if (form != "conference")
        {
            // Conference texts are exempt and may hold " -- "; the en dash was already refused
            // above for every form but journal.
            EXPECT_EQ(text.find(" -- "), std::string::npos) << i << ": " << text;
        }
    }
    // The five totals add up to 70 (51 + 15 + 2 + 1 + 1), so a new entry must raise one of them.
    EXPECT_EQ(forms["conference"], 51);
    EXPECT_EQ(forms["journal"], 15);
    EXPECT_EQ(forms["thesis"], 2);
    EXPECT_EQ(forms["report"], 1);
    EXPECT_EQ(forms["book"], 1);
    EXPECT_EQ(enDashJournals, 4);
    EXPECT_GE(shortest, 86u);
    EXPECT_LE(longest, 357u);
}

// Python's own UTF-8 decoder and Unicode tables judge the bytes and the order of first authors.
TEST(ReferencePublications, TextsAreValidUtf8InFirstAuthorOrder)
{
    // Each text is closed by a NUL, so the script's split leaves one empty last piece, which [:-1]
    // drops.
    std::string input;
    for (const auto& text : allCitations())
        input += text + '\0';
    // The raw string passes the backslashes on to Python untouched. For "A. Farina. " the word
    // "A." counts as an initial and "Farina." ends the name, giving "farina". Strict decoding
    // raises on malformed bytes, which shows up as a non-zero exit status.
    const char* script = R"(
import re, sys, unicodedata
texts = [t.decode('utf-8', errors='strict') for t in sys.stdin.buffer.read().split(b'\0')[:-1]]
print('count', len(texts))
print('nonascii', sum(1 for t in texts if any(ord(c) > 127 for c in t)))
def surname(text):
    # Initials, then the surname (particles included); a first name written in full is dropped.
    words, initials = [], 0
    for word in text.split(' '):
        if not words and re.fullmatch(r'[A-Z]\.(-[A-Z]\.)?', word):
            initials += 1
            continue
        if word == 'and':
            break
        words.append(word.rstrip(',.'))
        if word.endswith((',', '.')):
            break
    name = ' '.join(words) if initials else words[-1]
    folded = unicodedata.normalize('NFKD', name)
    return ''.join(c for c in folded if not unicodedata.combining(c)).lower()
keys = [surname(t) for t in texts]
print('sorted', keys == sorted(keys))
print('before', sum(1 for k in keys if k < keys[24]))
print('first', keys[24])
)";
    int status = -1;
    const std::string out = kel_test::RunProgram({"/usr/bin/python3", "-c", script}, &status, input, true);
    ASSERT_EQ(status, 0) << out;
    // "before 24" says that entry 24 is the first with its surname: an equal key earlier in the
    // list would lower the count.
    EXPECT_EQ(out, "count 70\nnonascii 6\nsorted True\nbefore 24\nfirst farina\n");
}
