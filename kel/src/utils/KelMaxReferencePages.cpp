#include "utils/KelMaxReferencePages.h"

#include "files/KelFile.h"
#include "files/KelFileWriter.h"
#include "osc/KelOscDocumentation.h"
#include "text/KelStringArray.h"
#include "xml/KelXmlElement.h"

#include <memory>

namespace kel
{
namespace
{
/** The names of a comma-separated list, blanks around each trimmed; none for the empty text. */
StringArray splitSeeAlso(const String& seeAlso)
{
    StringArray pieces = StringArray::SplitString(seeAlso, ',', false);
    for (unsigned long i = 0; i < pieces.Size(); ++i)
        pieces[i].RemoveLeadingAndTrailingSpaces();
    return pieces;
}

/** The argument-types text without its outermost '[' and ']': "[int]" gives "int". */
String typesWithoutBrackets(const String& types)
{
    String stripped(types);
    if (stripped.IsNotEmpty() && stripped.GetStdString().front() == '[')
        stripped.RemoveFirstCharacters(1);
    if (stripped.EndsWith(']'))
        stripped.RemoveLastCharacter();
    return stripped;
}

/** The part of a Markdown or LaTeX method line between the pattern and the description. */
String typesColumn(const OscDocumentation::Entry& entry)
{
    const String types = typesWithoutBrackets(entry.types);
    if (types.IsEmpty())
        return String("   :  ");
    return String("  [") << types << "]  :  ";
}

XmlElement* newTextElement(const char* tagName, const String& text)
{
    auto* element = new XmlElement(tagName);
    element->AddTextElement(text);
    return element;
}

/** Adds the text and a line end. */
void addLine(String& page, const String& line)
{
    page << line << String::NewLine();
}

File latexPageFile(const File& folder, const String& name)
{
    return File::Combine(folder, name.Replacing("~", "_tilda") << ".tex");
}

File markdownPageFile(const File& folder, const String& name)
{
    return File::Combine(folder, String(name) << ".md");
}

/** Replaces an older page through the Trash, then writes the page's bytes. */
bool writePage(const File& file, const String& page)
{
    file.OverwriteIfNeeded(Overwrite::Yes);
    return file.WriteString(page, false);
}

/** What sets the LaTeX and the Markdown pages' attribute sections and method lines apart. */
struct TextPageStyle
{
    String (*clean)(const String&);
    const char* attributeHeading;
    bool cleanAttributeName;
    const char* attributeHeadingEnd;
    const char* methodLineEnd;
};

const TextPageStyle latexStyle = {&MaxReferencePages::cleanForLaTeX, "\\subsubsection*{@", true, "]}", "\\newline"};
const TextPageStyle markdownStyle = {&MaxReferencePages::cleanForMarkdown, "###@", false, "]", "</br>"};

/** For each shown attribute: an empty line, the heading with the type word, the description. */
void addAttributeSections(String& page, const StringArray& attributeNames, const TextPageStyle& style)
{
    for (unsigned long i = 0; i < attributeNames.Size(); ++i)
    {
        const String& attribute = attributeNames[i];
        if (MaxReferencePages::attributeShouldBeHidden(attribute))
            continue;
        String type, description, digest;
        MaxReferencePages::getAttributeDescription(type, description, digest, attribute);
        addLine(page, String());
        addLine(page, String(style.attributeHeading)
                          << (style.cleanAttributeName ? style.clean(attribute) : attribute) << "     [" << type
                          << style.attributeHeadingEnd);
        addLine(page, style.clean(description));
    }
}

/** One line per documentation entry: pattern, types, description. */
void addMethodLines(String& page, const OscDocumentation& documentation, const TextPageStyle& style)
{
    for (unsigned long i = 0; i < documentation.GetNumEntries(); ++i)
    {
        const OscDocumentation::Entry& entry = documentation.GetEntry(i);
        addLine(page, String(entry.GetPattenAsString())
                          << typesColumn(entry) << style.clean(entry.description) << style.methodLineEnd);
    }
}

const char* const overviewPage = "vorn5.overview";
const char* const styleSheet = "<?xml-stylesheet href=\"./_c74_ref.xsl\" type=\"text/xsl\"?>\n\n";
} // namespace

//==============================================================================
bool MaxReferencePages::GenerateXmlReferencePage(const File& folder, const String& name, const String& digest,
                                                 const String& description, const String& seeAlso,
                                                 const StringArray& attributeNames,
                                                 const OscDocumentation& documentation, StringArray* unwrittenPages)
{
    const auto noteUnwritten = [unwrittenPages](bool written, const File& page)
    {
        if (!written && unwrittenPages != nullptr)
            unwrittenPages->PushBack(page.GetFullPathName());
    };

    const bool latex = generateLaTeXReferencePage(folder, name, digest, description, seeAlso, attributeNames,
                                                  documentation);
    noteUnwritten(latex, latexPageFile(folder, name));
    const bool markdown = generateMarkdownReferencePage(folder, name, digest, description, seeAlso,
                                                        attributeNames, documentation);
    noteUnwritten(markdown, markdownPageFile(folder, name));

    std::unique_ptr<XmlElement> tree(
        GenerateXmlReferencePage(name, digest, description, seeAlso, attributeNames, documentation));

    const File file(File::Combine(folder, String(name) << ".maxref.xml"));
    if (file.ExistsAsFile())
        file.DeleteFile();

    String text = tree->CreateDocument(String(styleSheet), false, true, String("UTF-8"), 200);
    // The writer escapes the descriptions' mark-up and every non-ASCII character; the mark-up
    // becomes elements again, and the two umlauts the texts use are written as themselves.
    text.Replace(String("&lt;"), String("<"));
    text.Replace(String("&gt;"), String(">"));
    text.Replace(String("&#246;"), String("\xC3\xB6"));
    text.Replace(String("&#228;"), String("\xC3\xA4"));

    bool written = false;
    if (text.IsNotEmpty())
    {
        FileWriter writer(file);
        written = writer.Write(text.GetChars(), text.GetLength());
        written = writer.Close() && written;
    }
    noteUnwritten(written, file);
    return written;
}

XmlElement* MaxReferencePages::GenerateXmlReferencePage(const String& name, const String& digest,
                                                        const String& description, const String& seeAlso,
                                                        const StringArray& attributeNames,
                                                        const OscDocumentation& documentation)
{
    std::unique_ptr<XmlElement> root(new XmlElement("c74object"));
    root->SetAttribute(String("name"), name);
    root->SetAttribute(String("module"), String("vorn5"));

    root->AddChildElement(newTextElement("digest", digest));
    root->AddChildElement(
        newTextElement("description", description.Replacing(name, String("<o>") << name << "</o>")));
    root->AddChildElement(new XmlElement("inletlist"));
    root->AddChildElement(new XmlElement("outletlist"));
    root->AddChildElement(new XmlElement("objarglist"));
    root->AddChildElement(generateAttributesElement(attributeNames));
    root->AddChildElement(generateMethodsElement(documentation));
    root->AddChildElement(generateSeeAlsoElement(seeAlso));
    return root.release();
}

//==============================================================================
bool MaxReferencePages::generateLaTeXReferencePage(const File& folder, const String& name, const String& digest,
                                                   const String& description, const String& seeAlso,
                                                   const StringArray& attributeNames,
                                                   const OscDocumentation& documentation)
{
    const File file = latexPageFile(folder, name);
    const String title = cleanForLaTeX(name) << " \\hspace{1cm} " << cleanForLaTeX(digest);

    String page;
    addLine(page, String("\\section*{") << title << "}");
    addLine(page, String("\\addcontentsline{toc}{section}{") << title << "}");
    addLine(page, String());
    addLine(page, String("\\subsection*{description}"));
    addLine(page, cleanForLaTeX(description.Replacing(name, String("\\textbf{") << name << "}")));
    addLine(page, String());
    addLine(page, String("\\subsection*{attributes}"));
    addLine(page, String());

    addAttributeSections(page, attributeNames, latexStyle);
    addLine(page, String());
    addLine(page, String("\\subsection*{methods}"));
    addLine(page, String());
    addMethodLines(page, documentation, latexStyle);

    addLine(page, String("\\subsection*{see also}"));
    addLine(page, String());
    const StringArray pieces = splitSeeAlso(seeAlso);
    if (!pieces.IsEmpty())
    {
        addLine(page, String("\\begin{itemize}"));
        addLine(page, String("\\setlength{\\parskip}{0pt}"));
        addLine(page, String("\\setlength{\\itemsep}{0pt plus 1pt}"));
        for (unsigned long i = 0; i < pieces.Size(); ++i)
            addLine(page, String("\\item ") << cleanForLaTeX(pieces[i]));
        addLine(page, String("\\end{itemize}"));
    }
    return writePage(file, page);
}

bool MaxReferencePages::generateMarkdownReferencePage(const File& folder, const String& name, const String& digest,
                                                      const String& description, const String& seeAlso,
                                                      const StringArray& attributeNames,
                                                      const OscDocumentation& documentation)
{
    const File file = markdownPageFile(folder, name);

    String page;
    addLine(page, String("# ") << name << " : " << digest);
    addLine(page, String());
    addLine(page, String("## description"));
    addLine(page, description.Replacing(name, String("__") << name << "__"));
    addLine(page, String());
    addLine(page, String("## attributes"));
    addLine(page, String());

    addAttributeSections(page, attributeNames, markdownStyle);
    addLine(page, String());
    addLine(page, String("## methods"));
    addLine(page, String());
    addMethodLines(page, documentation, markdownStyle);

    addLine(page, String());
    addLine(page, String("## see also"));
    addLine(page, String());
    const StringArray pieces = splitSeeAlso(seeAlso);
    for (unsigned long i = 0; i < pieces.Size(); ++i)
        addLine(page, String("* ") << cleanForMarkdown(pieces[i]));
    return writePage(file, page);
}

//==============================================================================
XmlElement* MaxReferencePages::generateAttributesElement(const StringArray& attributeNames)
{
    auto* list = new XmlElement("attributelist");
    for (unsigned long i = 0; i < attributeNames.Size(); ++i)
    {
        const String& name = attributeNames[i];
        if (attributeShouldBeHidden(name))
            continue;
        String type, description, digest;
        getAttributeDescription(type, description, digest, name);

        auto* attribute = new XmlElement("attribute");
        list->AddChildElement(attribute);
        attribute->SetAttribute(String("name"), name);
        attribute->SetAttribute(String("type"), type);
        attribute->SetAttribute(String("set"), String("1"));
        attribute->SetAttribute(String("get"), String("1"));
        attribute->SetAttribute(String("size"), String("1"));
        attribute->AddChildElement(newTextElement("description", description));
        attribute->AddChildElement(newTextElement("digest", digest));
    }
    return list;
}

XmlElement* MaxReferencePages::generateMethodsElement(const OscDocumentation& documentation)
{
    auto* list = new XmlElement("methodlist");
    for (unsigned long i = 0; i < documentation.GetNumEntries(); ++i)
    {
        const OscDocumentation::Entry& entry = documentation.GetEntry(i);
        auto* method = new XmlElement("method");
        list->AddChildElement(method);
        method->SetAttribute(String("name"), entry.GetPattenAsString());

        const String types = typesWithoutBrackets(entry.types);
        if (types.IsNotEmpty())
        {
            auto* arguments = new XmlElement("arglist");
            method->AddChildElement(arguments);
            auto* argument = new XmlElement("arg");
            argument->SetAttribute(String("type"), types);
            arguments->AddChildElement(argument);
        }

        String description = entry.description.Replacing(String(" Possible values: "), String("<br/>Possible values: "));
        if (description.IsNotEmpty() && !description.EndsWith('.'))
            description.Append('.');
        method->AddChildElement(newTextElement("description", description));
        if (entry.shortDescription.IsNotEmpty())
            method->AddChildElement(newTextElement("digest", entry.shortDescription));
    }
    return list;
}

XmlElement* MaxReferencePages::generateSeeAlsoElement(const String& seeAlso)
{
    auto* list = new XmlElement("seealsolist");
    if (seeAlso.IsEmpty())
        return list;

    const StringArray pieces = splitSeeAlso(seeAlso);
    for (unsigned long i = 0; i <= pieces.Size(); ++i)
    {
        auto* entry = new XmlElement("seealso");
        entry->SetAttribute(String("name"), i < pieces.Size() ? pieces[i] : String(overviewPage));
        list->AddChildElement(entry);
    }
    return list;
}

//==============================================================================
String MaxReferencePages::cleanForLaTeX(const String& text)
{
    static const char* const replacements[][2] = {
        {"<br/>", "\\newline "}, {"<m>", "\\textit{"}, {"</m>", "}"},        {"<o>", "\\textit{"},
        {"</o>", "}"},           {"<i>", "\\textit{"}, {"</i>", "}"},         {"~", "$\\sim$\\xspace"},
        {"_", "\\_"},            {"\xC3\xA4", "\\\"a"}, {"\xC3\xB6", "\\\"o"}, {"&", "\\&"},
    };
    String clean(text);
    for (const auto& replacement : replacements)
        clean.Replace(String(replacement[0]), String(replacement[1]));
    return clean;
}

String MaxReferencePages::cleanForMarkdown(const String& text)
{
    static const char* const tags[] = {"<m> ", " </m>", "<m>", "</m>", "<o> ", " </o>",
                                       "<o>",  "</o>",  "<i> ", " </i>", "<i>", "</i>"};
    String clean(text);
    for (const char* tag : tags)
        clean.Replace(String(tag), String("*"));
    return clean;
}
} // namespace kel
