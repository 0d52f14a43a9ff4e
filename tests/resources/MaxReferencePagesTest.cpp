/*
 * Exports the reference pages of an object as Max XML, Markdown and LaTeX, then checks them by
 * exact text, by XPath queries and by running xmllint and pdflatex. RealPage drives the whole
 * export through GenerateXmlReferencePage, while smallDocumentation feeds the single generators
 * with a few chosen entries. The file tests work in differently named folders under the temporary
 * folder, because a page left from an earlier export would start the replacement path that
 * ExportingTwice tests. The last two tests call the text conversions and attribute tables directly
 * and write nothing.
 */
#include "common/KelException.h"
#include "files/KelFile.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscDocumentation.h"
#include "osc/KelOscInterface.h"
#include "text/KelStringArray.h"
#include "utils/KelMaxReferencePages.h"
#include "xml/KelXmlElement.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using kel::MaxReferencePages;
using kel::String;

namespace
{
// The final '~' stays in the names of the XML and Markdown pages but becomes "_tilda" in the LaTeX
// page's name. The part before the first dot, "vorn5", is expected as the module.
const char* const className = "vorn5.vavozuzov.ovize~";
const char* const texName = "vorn5.vavozuzov.ovize_tilda.tex";

kel::StringArray stringArray(const std::vector<std::string>& texts)
{
    kel::StringArray array;
    for (const auto& text : texts)
        array.PushBack(String(text));
    return array;
}

/** A documentation with the cases the pages treat apart. */
kel::OscDocumentation smallDocumentation()
{
    // The first entry has no argument types but carries mark-up, the second has one integer and a
    // "Possible values" sentence, and the third has two floats, characters special to LaTeX and no
    // short text. In the pages "i" turns into [int] and "ff" into [number][number].
    kel::OscDocumentation documentation;
    documentation.Add(kel::OscAddressPattern("/start"), "", "start the <m> calibration </m>", "start");
    documentation.Add(kel::OscAddressPattern("/sweep/order"), "i",
                      "sweep order. Possible values: 14 to 18.", "sweep order");
    documentation.Add(kel::OscAddressPattern("/gain"), "ff", "gain_in & out", "");
    return documentation;
}

bool isWellFormed(const std::string& file)
{
    // Stays a failure unless the program reports an exit status. With --noout xmllint does not
    // print the document, so the status carries the answer.
    int status = -1;
    kel_test::RunProgram({"xmllint", "--noout", file}, &status, {}, true);
    return status == 0;
}

/** A fresh folder under the test's home. */
std::string freshFolder(const std::string& name)
{
    const std::string folder = kel_test::TemporaryFolder() + "/" + name;
    // Makes one level only, so the temporary folder has to exist already. A name used twice would
    // lead to the same folder with its old pages, so a new test needs a name of its own.
    mkdir(folder.c_str(), 0777);
    return folder;
}

/** The object's real texts: the family's common messages and its three attributes. */
struct RealPage
{
    // Three of the six names are hidden ones (annotation, patching_rect, _parameter_range), which
    // leaves initwith, mc and speakers on the page. The caller may pass an array to receive the
    // paths of text pages that could not be written.
    bool Generate(const std::string& folder, kel::StringArray* unwritten = nullptr) const
    {
        return MaxReferencePages::GenerateXmlReferencePage(
            kel::File(String(folder)), String(className), String("Loudspeaker delay calibration"),
            String("<o>vorn5.vavozuzov.ovize~</o> measures how late each loudspeaker arrives at the microphone."),
            String("vorn5.rvk~, vorn5.delay~"),
            stringArray({"annotation", "initwith", "mc", "patching_rect", "speakers", "_parameter_range"}),
            kel::OscInterface().GetOscDocumentation(true), unwritten);
    }
};
} // namespace

TEST(MaxReferencePages, ExportWritesThreeWellFormedPagesNamedAfterTheClass)
{
    ASSERT_TRUE(kel_test::HasProgram("xmllint"));
    const std::string folder = freshFolder("export");
    kel::StringArray unwritten;
    ASSERT_TRUE(RealPage().Generate(folder, &unwritten));
    // The return value alone does not prove that the text pages exist: it is also true when they
    // could not be opened, and then their paths are in this list.
    EXPECT_TRUE(unwritten.IsEmpty());

    const std::string maxref = folder + "/" + className + ".maxref.xml";
    EXPECT_FALSE(kel_test::ReadFileBytes(folder + "/" + texName).empty());
    EXPECT_FALSE(kel_test::ReadFileBytes(folder + "/" + className + ".md").empty());
    // Fatal, since the queries below mean nothing on a file that does not parse.
    ASSERT_TRUE(isWellFormed(maxref));

    EXPECT_EQ(kel_test::XPath(maxref, "string(/c74object/@name)"), className);
    EXPECT_EQ(kel_test::XPath(maxref, "string(/c74object/@module)"), "vorn5");
    EXPECT_EQ(kel_test::XPath(maxref, "string(/c74object/digest)"), "Loudspeaker delay calibration");
    // The mark-up of the description is an element again; the class name is wrapped once more.
    EXPECT_EQ(kel_test::XPath(maxref, "count(/c74object/description/o)"), "1");
    EXPECT_EQ(kel_test::XPath(maxref, "string(/c74object/description/o/o)"), className);
    // The star counts child elements and skips comments and text, so this number has to change
    // when a section is added to the page or removed.
    EXPECT_EQ(kel_test::XPath(maxref, "count(/c74object/*)"), "8");
    EXPECT_EQ(kel_test::XPath(maxref, "count(/c74object/inletlist/*)"), "0");

    // Hidden names are left out; the others keep their order and their table texts.
    EXPECT_EQ(kel_test::XPath(maxref, "count(//attributelist/attribute)"), "3");
    // XPath counts from 1. The first name passed in, annotation, is hidden, so initwith moves up
    // to the first place.
    EXPECT_EQ(kel_test::XPath(maxref, "string(//attributelist/attribute[1]/@name)"), "initwith");
    EXPECT_EQ(kel_test::XPath(maxref, "string(//attribute[@name='speakers']/@type)"), "int");
    EXPECT_EQ(kel_test::XPath(maxref, "string(//attribute[@name='speakers']/digest)"), "number of output channels");
    // The blanks belong to the element's text, as the tables write the name with a space on both
    // sides inside the tag.
    EXPECT_EQ(kel_test::XPath(maxref, "string(//attribute[@name='mc']/description/m)"), " mc ");
    EXPECT_EQ(kel_test::XPath(maxref, "string(//attribute[@name='initwith']/description/i)"), "vorn5.tuto-osc-3.maxpat");

    // One method per documentation entry, in order.
    const kel::OscDocumentation documentation = kel::OscInterface().GetOscDocumentation(true);
    // Compared with a documentation built the same way as in RealPage, so a new OSC message does
    // not need a new number here.
    EXPECT_EQ(kel_test::XPath(maxref, "count(//methodlist/method)"), std::to_string(documentation.GetNumEntries()));
    EXPECT_EQ(kel_test::XPath(maxref, "string(//methodlist/method[1]/@name)"),
              documentation.GetEntry(0).GetPattenAsString().GetStdString());
    EXPECT_EQ(kel_test::XPath(maxref, "string(//method[@name='/preset/export']/digest)"), "export preset");

    // The first two come from the comma-separated text in RealPage, and the generator appends
    // vorn5.overview. With no such text the list stays empty, as
    // EmptyInputsGiveEmptyListsAndNoSections shows.
    const std::vector<std::string> seeAlso = {"vorn5.rvk~", "vorn5.delay~", "vorn5.overview"};
    EXPECT_EQ(kel_test::XPath(maxref, "count(//seealsolist/seealso)"), "3");
    for (size_t i = 0; i < seeAlso.size(); ++i)
        EXPECT_EQ(kel_test::XPath(maxref, "string(//seealsolist/seealso[" + std::to_string(i + 1) + "]/@name)"), seeAlso[i]);
}

TEST(MaxReferencePages, MaxrefDocumentLayout)
{
    const std::string folder = freshFolder("layout");
    ASSERT_TRUE(RealPage().Generate(folder));
    const std::string text = kel_test::ReadFileBytes(folder + "/" + className + ".maxref.xml");

    // Line ends are part of the layout: the header uses CR LF, while two bare LFs follow the
    // stylesheet instruction. The comment's text after "created by" is not compared.
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n\r\n<!-- created by ";
    ASSERT_EQ(text.compare(0, header.size(), header), 0) << text.substr(0, 200);
    // Searched for rather than expected at a fixed offset, because its position depends on the
    // length of the comment before it.
    const std::string afterComment =
        "-->\r\n\r\n<?xml-stylesheet href=\"./_c74_ref.xsl\" type=\"text/xsl\"?>\n\n\r\n<c74object name=\"";
    EXPECT_NE(text.find(afterComment), std::string::npos);
    // Sixteen characters: two line ends of two characters and the closing tag of twelve. The
    // header check above has already shown that the text is longer than that.
    EXPECT_EQ(text.substr(text.size() - 16), "\r\n</c74object>\r\n");
}

TEST(MaxReferencePages, MethodElements)
{
    // The generator hands over a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<kel::XmlElement> methods(MaxReferencePages::generateMethodsElement(smallDocumentation()));
    const std::string folder = freshFolder("methods");
    const std::string file = folder + "/methods.xml";
    // The stream is a temporary that is flushed and closed at the end of this statement, so
    // xmllint finds a complete file. Binary mode keeps the line ends as generated.
    std::ofstream(file, std::ios::binary)
        << methods->CreateDocument(String(), false, true, String("UTF-8"), 200).GetStdString();
    ASSERT_TRUE(isWellFormed(file));

    // No types: no arglist; a description gets its final '.' once.
    EXPECT_EQ(kel_test::XPath(file, "count(/methodlist/method[1]/arglist)"), "0");
    // The m tags come back as plain characters, so a method's description is stored as escaped
    // text. In the page's main description the tags are real elements.
    EXPECT_EQ(kel_test::XPath(file, "string(/methodlist/method[1]/description)"), "start the <m> calibration </m>.");
    EXPECT_EQ(kel_test::XPath(file, "string(/methodlist/method[1]/digest)"), "start");

    EXPECT_EQ(kel_test::XPath(file, "string(/methodlist/method[2]/arglist/arg/@type)"), "int");
    // The blank before "Possible values" is replaced by a break, again stored as text. The
    // sentence already ends in '.', so no second one is added.
    EXPECT_EQ(kel_test::XPath(file, "string(/methodlist/method[2]/description)"), "sweep order.<br/>Possible values: 14 to 18.");

    // Only the outermost brackets go.
    EXPECT_EQ(kel_test::XPath(file, "string(/methodlist/method[3]/arglist/arg/@type)"), "number][number");
    // The '&' has to be an entity in the file for it to parse, and the query gives it back
    // decoded. The '_' needs no escape here, unlike in LaTeX.
    EXPECT_EQ(kel_test::XPath(file, "string(/methodlist/method[3]/description)"), "gain_in & out.");
}

TEST(MaxReferencePages, MarkdownPage)
{
    const std::string folder = freshFolder("markdown");
    // Covers several cases in one call: keywords with blanks around them, which are trimmed to "a"
    // and "b", a hidden attribute, and one the tables do not know.
    ASSERT_TRUE(MaxReferencePages::generateMarkdownReferencePage(
        kel::File(String(folder)), String(className), String("digest"),
        String("The vorn5.vavozuzov.ovize~ object <m>x</m>"), String(" a , b "),
        stringArray({"speakers", "annotation", "unknown"}), smallDocumentation()));

    // Compared byte for byte, so double blanks and empty lines count. An unknown attribute keeps
    // its heading with empty brackets and no text, and /start, having no types, leaves three
    // blanks before the colon. Method texts get no final '.' here, unlike in the XML page.
    const std::string expected = "# vorn5.vavozuzov.ovize~ : digest\n"
                                 "\n"
                                 "## description\n"
                                 "The __vorn5.vavozuzov.ovize~__ object <m>x</m>\n"
                                 "\n"
                                 "## attributes\n"
                                 "\n"
                                 "\n"
                                 "###@speakers     [int]\n"
                                 "The *speakers* attribute represents the number of output channels of the object. "
                                 "This  attribute must be set in the object box, when the object is instantiated; it "
                                 "can not be later set with a message (or *attrui* or inspector), since  the number "
                                 "of signal inlets or outlets can not be changed dynamically.\n"
                                 "\n"
                                 "###@unknown     []\n"
                                 "\n"
                                 "\n"
                                 "## methods\n"
                                 "\n"
                                 "/start   :  start the *calibration*</br>\n"
                                 "/sweep/order  [int]  :  sweep order. Possible values: 14 to 18.</br>\n"
                                 "/gain  [number][number]  :  gain_in & out</br>\n"
                                 "\n"
                                 "## see also\n"
                                 "\n"
                                 "* a\n"
                                 "* b\n";
    EXPECT_EQ(kel_test::ReadFileBytes(folder + "/" + className + ".md"), expected);
}

TEST(MaxReferencePages, LaTeXPage)
{
    const std::string folder = freshFolder("latex");
    ASSERT_TRUE(MaxReferencePages::generateLaTeXReferencePage(
        kel::File(String(folder)), String(className), String("a_digest"), String("The vorn5.vavozuzov.ovize~ object"),
        String("a, b_c"), stringArray({"mc"}), smallDocumentation()));

    // Appears twice because a starred section does not enter itself in the table of contents, so
    // the page adds that line with the same text. The '~' is written as a maths symbol and the '_'
    // of the digest is escaped.
    const std::string title = "vorn5.vavozuzov.ovize$\\sim$\\xspace \\hspace{1cm} a\\_digest";
    // Emphasis keeps the inner blanks, as in "{ calibration }", where the Markdown page removes
    // them. Characters of the documentation such as '_' and '&' are escaped, while the commands
    // made from the mark-up stay intact.
    const std::string expected =
        "\\section*{" + title + "}\n"
        "\\addcontentsline{toc}{section}{" + title + "}\n"
        "\n"
        "\\subsection*{description}\n"
        "The \\textbf{vorn5.vavozuzov.ovize$\\sim$\\xspace} object\n"
        "\n"
        "\\subsection*{attributes}\n"
        "\n"
        "\n"
        "\\subsubsection*{@mc     [int]}\n"
        "The \\textit{ mc } attribute enables multichannel patch-cord for this object (compatible with Max8 or "
        "higher). Note that the \\textit{ mc } attribute cannot be set via message, \\textit{attrui} or inspector; it "
        "must be typed directly within the object box.\n"
        "\n"
        "\\subsection*{methods}\n"
        "\n"
        "/start   :  start the \\textit{ calibration }\\newline\n"
        "/sweep/order  [int]  :  sweep order. Possible values: 14 to 18.\\newline\n"
        "/gain  [number][number]  :  gain\\_in \\& out\\newline\n"
        "\\subsection*{see also}\n"
        "\n"
        "\\begin{itemize}\n"
        "\\setlength{\\parskip}{0pt}\n"
        "\\setlength{\\itemsep}{0pt plus 1pt}\n"
        "\\item a\n"
        "\\item b\\_c\n"
        "\\end{itemize}\n";
    EXPECT_EQ(kel_test::ReadFileBytes(folder + "/" + texName), expected);
}

TEST(MaxReferencePages, RealLaTeXPageCompiles)
{
    ASSERT_TRUE(kel_test::HasProgram("pdflatex"));
    const std::string folder = freshFolder("compile");
    ASSERT_TRUE(RealPage().Generate(folder));
    // The exported page is a fragment without a preamble, so this wrapper supplies the document
    // class, the encodings and the xspace package behind the command that follows a '~'. The
    // temporary stream is closed before pdflatex starts.
    std::ofstream(folder + "/wrapper.tex") << "\\documentclass{article}\n"
                                              "\\usepackage[utf8]{inputenc}\n"
                                              "\\usepackage[T1]{fontenc}\n"
                                              "\\usepackage{xspace}\n"
                                              "\\begin{document}\n"
                                              "\\input{" << texName << "}\n"
                                              "\\end{document}\n";
    int status = -1;
    // These modes make pdflatex stop with an error status at the first mistake instead of waiting
    // for input. The output directory is also searched for input files, which is how the bare name
    // in the wrapper is found.
    const std::string log = kel_test::RunProgram({"pdflatex", "-interaction=nonstopmode", "-halt-on-error",
                                                  "-no-shell-escape", "-output-directory=" + folder,
                                                  folder + "/wrapper.tex"},
                                                 &status, {}, true);
    EXPECT_EQ(status, 0) << log;
    // Checked apart from the status, because a run that typesets no page can end without an error
    // and without a PDF.
    EXPECT_FALSE(kel_test::ReadFileBytes(folder + "/wrapper.pdf").empty());
}

TEST(MaxReferencePages, EmptyInputsGiveEmptyListsAndNoSections)
{
    const std::string folder = freshFolder("empty");
    // Braces are needed: with round brackets this line would declare a function taking a String.
    const kel::File destination{String(folder)};
    // The array is not empty, but its three names are hidden, so the attribute lists must come out
    // empty through the filter.
    const kel::StringArray hidden = stringArray({"annotation", "patching_rect", "_parameter_initial"});
    ASSERT_TRUE(MaxReferencePages::GenerateXmlReferencePage(destination, String("plain"), String("d"), String(),
                                                            String(), hidden, kel::OscDocumentation()));

    const std::string maxref = folder + "/plain.maxref.xml";
    ASSERT_TRUE(isWellFormed(maxref));
    EXPECT_EQ(kel_test::XPath(maxref, "count(//attributelist/*)"), "0");
    EXPECT_EQ(kel_test::XPath(maxref, "count(//methodlist/*)"), "0");
    EXPECT_EQ(kel_test::XPath(maxref, "count(//seealsolist/*)"), "0");

    // Headings are written even when nothing follows them, so the page keeps its structure.
    EXPECT_EQ(kel_test::ReadFileBytes(folder + "/plain.md"),
              "# plain : d\n\n## description\n\n\n## attributes\n\n\n## methods\n\n\n## see also\n\n");
    const std::string latex = kel_test::ReadFileBytes(folder + "/plain.tex");
    EXPECT_EQ(latex.find("subsubsection"), std::string::npos);
    // An itemize environment without an item is an error in LaTeX, so it has to be left out
    // altogether when there are no keywords.
    EXPECT_EQ(latex.find("itemize"), std::string::npos);
    // The heading has 22 characters and the two line ends make 24, so nothing may follow the empty
    // section.
    EXPECT_EQ(latex.substr(latex.size() - 24), "\\subsection*{see also}\n\n");
}

TEST(MaxReferencePages, ExportingTwiceTrashesTheOldPagesAndDeletesTheOldMaxref)
{
    const std::string folder = freshFolder("twice");
    // Puts the three pages in place that the second export has to replace.
    ASSERT_TRUE(RealPage().Generate(folder));
    const std::string maxref = folder + "/" + className + ".maxref.xml";
    const std::string first = kel_test::ReadFileBytes(maxref);
    ASSERT_TRUE(RealPage().Generate(folder));

    const std::vector<std::string> trashed = kel_test::TrashListedPaths();
    // Two entries for three replaced pages: the LaTeX and Markdown files are moved to the trash,
    // while the old maxref file does not appear there.
    EXPECT_EQ(trashed.size(), 2u);
    for (const std::string& name : {std::string(texName), std::string(className) + ".md"})
        EXPECT_NE(std::find(trashed.begin(), trashed.end(), folder + "/" + name), trashed.end()) << name;

    const std::string second = kel_test::ReadFileBytes(maxref);
    // An equal length shows that the file was replaced and not appended to. The contents
    // themselves are not compared.
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(isWellFormed(maxref));
}

TEST(MaxReferencePages, PagesThatCannotBeWrittenAreReported)
{
    // A missing folder: the text pages cannot be opened; the maxref writer creates the folder.
    const std::string folder = kel_test::TemporaryFolder() + "/missing/deeper";
    kel::StringArray unwritten;
    // The export still succeeds, and the list is what tells of the two lost pages. This depends on
    // the order of writing: had the maxref writer created the folder first, the text pages could
    // have been opened.
    EXPECT_TRUE(RealPage().Generate(folder, &unwritten));
    // The order is compared too: the LaTeX path comes before the Markdown path.
    EXPECT_EQ(kel_test::TextsOf(unwritten),
              (std::vector<std::string>{folder + "/" + texName, folder + "/" + className + ".md"}));

    // A folder in place of the LaTeX page: the overwrite guard raises and nothing is written.
    const std::string blocked = freshFolder("blocked");
    // A folder now has the very path that the LaTeX page needs.
    mkdir((blocked + "/" + texName).c_str(), 0777);
    EXPECT_THROW(RealPage().Generate(blocked), kel::Exception);
    // The LaTeX page comes first, so its exception ends the export before the Markdown page is
    // written.
    EXPECT_TRUE(kel_test::ReadFileBytes(blocked + "/" + className + ".md").empty());

    // A file in place of the folder: the maxref writer cannot make it.
    const std::string plainFile = kel_test::TemporaryFolder() + "/not-a-folder";
    // Closed at once, so an ordinary file stands where the path below needs a folder.
    std::ofstream(plainFile) << "x";
    // Caught by hand instead of with EXPECT_THROW, because the message is checked as well. FAIL is
    // reached only if the export returns normally.
    try
    {
        RealPage().Generate(plainFile + "/pages");
        FAIL() << "no exception";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_EQ(std::string(e.what()), "Couldn't create or write in folder \"" + plainFile + "/pages\"");
    }
}

TEST(MaxReferencePages, MarkupConversions)
{
    // One input with the result expected from cleanForLaTeX and from cleanForMarkdown.
    struct Row
    {
        const char* text;
        const char* latex;
        const char* markdown;
    };
    // Markdown drops the blanks inside the tags because an asterisk next to a blank does not start
    // emphasis, while LaTeX keeps them. The '~' row shows that the dollar signs and backslashes
    // inserted for it are not escaped again by the '_' and '&' steps. A break tag is left as it is
    // in Markdown.
    const Row rows[] = {
        {"<m> /start </m>", "\\textit{ /start }", "*/start*"},
        {"<o>attrui</o><i> x </i>", "\\textit{attrui}\\textit{ x }", "*attrui**x*"},
        {"a<br/>b", "a\\newline b", "a<br/>b"},
        {"~_&", "$\\sim$\\xspace\\_\\&", "~_&"},
        {"\xC3\xA4\xC3\xB6", "\\\"a\\\"o", "\xC3\xA4\xC3\xB6"},
        // The replacements run in order: the '_' of an earlier step is escaped by a later one.
        {"<m>a_b</m>", "\\textit{a\\_b}", "*a_b*"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(MaxReferencePages::cleanForLaTeX(String(row.text)).GetStdString(), row.latex);
        EXPECT_EQ(MaxReferencePages::cleanForMarkdown(String(row.text)).GetStdString(), row.markdown);
    }
}

TEST(MaxReferencePages, AttributeTables)
{
    for (const char* name : {"annotation", "varname", "##parameter_minmax##", "_parameter_longname"})
        EXPECT_TRUE(MaxReferencePages::attributeShouldBeHidden(String(name))) << name;
    // Near misses: the match depends on case, so "Annotation" is shown, and containing or
    // resembling a hidden name is not enough, as "x_parameter_" and "parameter_enable" show.
    for (const char* name : {"speakers", "Annotation", "x_parameter_", "parameter_enable"})
        EXPECT_FALSE(MaxReferencePages::attributeShouldBeHidden(String(name))) << name;

    // Filled beforehand so that an output left untouched would be noticed. "Speakers" is unknown
    // because of its capital letter, and an unknown name has to clear the three outputs.
    String type("x"), description("x"), digest("x");
    MaxReferencePages::getAttributeDescription(type, description, digest, String("Speakers"));
    EXPECT_TRUE(type.IsEmpty() && description.IsEmpty() && digest.IsEmpty());

    // The same three strings are passed again, so a lookup has to overwrite what the previous one
    // left.
    MaxReferencePages::getAttributeDescription(type, description, digest, String("channels"));
    EXPECT_EQ(type.GetStdString(), "int");
    EXPECT_EQ(digest.GetStdString(), "number of input and output channels");

    MaxReferencePages::getAttributeDescription(type, description, digest, String("mode"));
    EXPECT_EQ(type.GetStdString(), "string");
    const std::string mode = description.GetStdString();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(mode.rfind("The <m> mode </m> attribute is used to specify the \"input type\" of each source. ", 0), 0u);
    EXPECT_NE(mode.find("<br/><br/> Note that the <m> mode </m> attribute cannot be set via message, <o>attrui</o> "
                        "or inspector; it must be typed directly within the object box.<br/><br/>Possible syntax:"),
              std::string::npos);
    // The expected ending is 26 characters long, quotation marks included, so the syntax examples
    // must close the text with nothing after them.
    EXPECT_EQ(mode.substr(mode.size() - 26), "notation : @mode \"m 2 s 1\"");

    MaxReferencePages::getAttributeDescription(type, description, digest, String("internals"));
    // The trailing blank is part of the table text, so trimming the descriptions would break this
    // check.
    EXPECT_EQ(description.GetStdString().back(), ' ');
    EXPECT_NE(description.GetStdString().find("The <m> internals </m> attributes represents"), std::string::npos);
}
