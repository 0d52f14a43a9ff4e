#pragma once

#include "text/KelString.h"

namespace kel
{
class File;
class OscDocumentation;
class StringArray;
class XmlElement;

/**
    Writes the reference documentation of one Max object class in three forms made from the
    same inputs: the host's reference page (".maxref.xml", root "c74object"), a Markdown page
    (".md") and a LaTeX page (".tex").

    Description texts carry a small inline mark-up written as plain text: "<m>" ... "</m>" around
    a message or attribute name, "<o>" ... "</o>" around an object name, "<i>" ... "</i>" for
    italics and "<br/>" for a line break. The maxref page keeps it as elements; the Markdown and
    LaTeX pages convert it (cleanForMarkdown, cleanForLaTeX).

    Stateless: every operation builds its texts from its arguments alone.
*/
class MaxReferencePages
{
public:
    /**
        Writes the LaTeX, the Markdown and the maxref page into the folder, in that order. The
        ".tex" and ".md" pages replace older ones through the Trash (File::OverwriteIfNeeded
        with Overwrite::Yes, which raises when that fails: then nothing further is written); an
        older maxref page is deleted plainly. True when every byte of the maxref page was
        written. With unwrittenPages, the path of every page that could not be written in full
        is appended to it, in writing order.
    */
    static bool GenerateXmlReferencePage(const File& folder, const String& name, const String& digest,
                                         const String& description, const String& seeAlso,
                                         const StringArray& attributeNames, const OscDocumentation& documentation,
                                         StringArray* unwrittenPages = nullptr);

    /** The maxref tree, root "c74object"; the caller owns it. */
    static XmlElement* GenerateXmlReferencePage(const String& name, const String& digest, const String& description,
                                                const String& seeAlso, const StringArray& attributeNames,
                                                const OscDocumentation& documentation);

    /** Writes name (each '~' as "_tilda") + ".tex"; true when the whole page was written. */
    static bool generateLaTeXReferencePage(const File& folder, const String& name, const String& digest,
                                           const String& description, const String& seeAlso,
                                           const StringArray& attributeNames, const OscDocumentation& documentation);

    /** Writes name + ".md"; true when the whole page was written. */
    static bool generateMarkdownReferencePage(const File& folder, const String& name, const String& digest,
                                              const String& description, const String& seeAlso,
                                              const StringArray& attributeNames,
                                              const OscDocumentation& documentation);

    /** A new "attributelist" element: one "attribute" per shown name, in order. */
    static XmlElement* generateAttributesElement(const StringArray& attributeNames);
    /** A new "methodlist" element: one "method" per documentation entry, in order. */
    static XmlElement* generateMethodsElement(const OscDocumentation& documentation);
    /** A new "seealsolist" element: one "seealso" per listed name, then the family's overview page. */
    static XmlElement* generateSeeAlsoElement(const String& seeAlso);

    /** The mark-up as LaTeX, with '~', '_', 'ä', 'ö' and '&' escaped. */
    static String cleanForLaTeX(const String& text);
    /** Every "<m>", "<o>" and "<i>" tag (with the blank inside it, when there is one) as '*'. */
    static String cleanForMarkdown(const String& text);

    /** True for the host's own box attributes (and names beginning with "_parameter_"), which no page lists. */
    static bool attributeShouldBeHidden(const String& attributeName);

    /**
        The type word ("int", "string", "boolean"), the description (with mark-up) and the digest
        of a known attribute; all three empty for any other name.
    */
    static void getAttributeDescription(String& type, String& description, String& digest,
                                        const String& attributeName);
};
} // namespace kel
