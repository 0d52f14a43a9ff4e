/*
 * Checks how documentation entries are normalised when made, how a collection drops useless or
 * repeated ones, and how it is sorted and laid out as text. Normalising comes first and matters
 * for the rest: types are expanded and a short description is derived before entries are compared,
 * so different spellings of one entry count as the same. The last test covers the separate text
 * assembly for Max/MSP documentation.
 */
#include "OscTestSupport.h"

#include "osc/KelMaxMspDocumentation.h"
#include "osc/KelOscDocumentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kel::MaxMspDocumentation;
using kel::OscAddressPattern;
using kel::OscDocumentation;
using kel::String;
using kel_test::TextsOf;

namespace
{
using Entry = OscDocumentation::Entry;

// Leaving out the short description passes an empty one, which lets the entry derive it from the
// description.
Entry entryOf(const char* pattern, const char* types, const std::string& description, const char* shortDescription = "")
{
    return Entry(OscAddressPattern(pattern), String(types), String(description.c_str()), String(shortDescription));
}
} // namespace

TEST(OscDocumentationEntry, TypesAreExpandedOnlyWhenMadeOfTypeLetters)
{
    // Expansion is all or nothing: one unknown letter, as in "sx", leaves the whole text as it is.
    // Text that is already expanded, such as "[int]", therefore passes through unchanged.
    const struct
    {
        const char* types;
        const char* shown;
    } rows[] = {
        {"ss", "[string][string]"},
        {"iin", "[int][int][number]"},
        {"bfu", "[boolean][number][int]"},
        {"", ""},
        {"x", "x"},
        {"sx", "sx"},
        {"[int]", "[int]"},
    };
    for (const auto& row : rows)
    {
        const Entry entry = entryOf("/a", row.types, "d");
        EXPECT_EQ(entry.types, row.shown) << row.types;
    }
    EXPECT_EQ(Entry::expandType('q'), "");
    EXPECT_EQ(entryOf("/a", "ss", "d").ToString(), "/a [string][string] : d");
    // Without types no extra blank appears before the colon.
    EXPECT_EQ(entryOf("/a", "", "d").ToString(), "/a : d");
    EXPECT_EQ(entryOf("/a/b", "", "d").GetPattenAsString(), "/a/b");
}

TEST(OscDocumentationEntry, ShortDescriptionRule)
{
    // The limit lies between 199 and 200 characters: a description of 199 is reused as the short
    // one, one more character leaves it empty.
    const std::string of199(199, 'x');
    EXPECT_EQ(entryOf("/a", "", of199).shortDescription, of199.c_str());
    EXPECT_EQ(entryOf("/a", "", of199 + "y").shortDescription, "");
    EXPECT_EQ(entryOf("/a", "", "print it.").shortDescription, "print it");
    EXPECT_EQ(entryOf("/a", "", "d", "post version.").shortDescription, "post version");
    // Just one final point is removed, also when the short description is given explicitly.
    EXPECT_EQ(entryOf("/a", "", "d", "two..").shortDescription, "two.");
    EXPECT_EQ(entryOf("/a", "", "d", "given").shortDescription, "given");
    // The description itself keeps its point.
    EXPECT_EQ(entryOf("/a", "", "print it.").description, "print it.");
}

TEST(OscDocumentation, AddSkipsEmptyAndRepeatedEntries)
{
    OscDocumentation doc;
    doc.Add(OscAddressPattern("/a"), String("s"), String("d"), String());
    doc.Add(OscAddressPattern("/a"), 's', String("d"), String());
    doc.Add(OscAddressPattern("/a"), String("[string]"), String("d"), String()); // expands to the same
    doc.Add(OscAddressPattern("/"), String(), String("root"), String());
    doc.Add(OscAddressPattern("/b"), String(), String(), String("short"));
    doc.Add(OscAddressPattern("/a"), String("s"), String("d"), String("other short"));
    // The first three calls yield the same "/a [string]" entry and count once. The root address is
    // skipped, and so is "/b", whose description is empty even though it has a short one. The last
    // differs in its short description alone and is kept: two entries.
    EXPECT_EQ(doc.GetNumEntries(), 2u);
    EXPECT_EQ(doc.GetEntry(1).shortDescription, "other short");

    OscDocumentation other;
    other.Add(OscAddressPattern("/c"), 'b', String("c"), String());
    other.Add(OscAddressPattern("/a"), 's', String("d"), String());
    doc.Add(other);
    // Adding the collection to itself changes nothing, since its entries are all repeats. From
    // other only "/c" was new.
    doc.Add(doc);
    EXPECT_EQ(TextsOf(doc.GetAllPatterns()), (std::vector<std::string>{"/a", "/a", "/c"}));

    const OscDocumentation copy(doc);
    ASSERT_EQ(copy.GetNumEntries(), 3u);
    EXPECT_TRUE(copy.GetEntry(2) == doc.GetEntry(2));
    EXPECT_TRUE(copy.GetEntry(0) != copy.GetEntry(1));
    EXPECT_TRUE(OscDocumentation().IsEmpty());
}

TEST(OscDocumentation, AlignedLinesPutEverySeparatorInOneColumn)
{
    OscDocumentation doc;
    EXPECT_EQ(doc.getMaximumPatternAndArgsLength(), 0u);
    doc.Add(OscAddressPattern("/a"), String(), String("first"), String());
    doc.Add(OscAddressPattern("/bb"), 's', String("second"), String());
    // "/bb" has 3 characters, the blank 1 and "[string]" 8, together 12; "/a" is padded with 10
    // blanks to reach the same width.
    EXPECT_EQ(doc.getMaximumPatternAndArgsLength(), 12u);
    EXPECT_EQ(TextsOf(doc.ToStringArray(true)),
              (std::vector<std::string>{"/a" + std::string(10, ' ') + " : first", "/bb [string] : second"}));
    EXPECT_EQ(TextsOf(doc.ToStringArray(false)), (std::vector<std::string>{"/a : first", "/bb [string] : second"}));

    // The blank counts even without types: a lone long pattern pads by one.
    OscDocumentation alone;
    alone.Add(OscAddressPattern("/abc"), String(), String("x"), String());
    // "/abc" is 4 long and the blank makes the width 5, hence one blank of padding before " : ".
    EXPECT_EQ(TextsOf(alone.ToStringArray(true)), (std::vector<std::string>{"/abc  : x"}));
}

TEST(OscDocumentation, SortsIgnoringCase)
{
    OscDocumentation doc;
    doc.Add(OscAddressPattern("/preset"), String(), String("p"), String());
    doc.Add(OscAddressPattern("/post"), String(), String("lower"), String());
    doc.Add(OscAddressPattern("/Post"), String(), String("upper"), String());
    doc.Add(OscAddressPattern("/a"), String(), String("a"), String());
    const OscDocumentation sorted = doc.SortedAlphabeticallyByPattern();
    const std::vector<std::string> patterns = TextsOf(sorted.GetAllPatterns());
    ASSERT_EQ(patterns.size(), 4u);
    EXPECT_EQ(patterns[0], "/a");
    // "/post" and "/Post" are equal when case is ignored, so either may come first and the test
    // leaves their order open.
    EXPECT_TRUE(String(patterns[1].c_str()).EqualsIgnoreCase("/post"));
    EXPECT_TRUE(String(patterns[2].c_str()).EqualsIgnoreCase("/post"));
    EXPECT_EQ(patterns[3], "/preset");
    // Sorting returns a new collection; the original still has its four entries.
    EXPECT_EQ(doc.GetNumEntries(), 4u);
}

TEST(MaxMspDocumentation, CompleteDescription)
{
    MaxMspDocumentation doc;
    doc.description = "abc";
    // A missing final point is added, while "abc." below does not get a second one.
    EXPECT_EQ(doc.GetCompleteDescription(), "abc.<br/><br/>");
    doc.description = "abc.";
    doc.references = "ref";
    EXPECT_EQ(doc.GetCompleteDescription(), "abc.<br/><br/>Reference(s) : <br/>ref.<br/><br/>");
    doc.description = "";
    // An empty description gets no point but keeps its line breaks, so the text starts with them.
    EXPECT_EQ(doc.GetCompleteDescription(), "<br/><br/>Reference(s) : <br/>ref.<br/><br/>");
}
