/*
 * Does the type-independent work behind the messages that report on an object, so the handler
 * templates in the header only fetch the processor and pass its texts or interface here. Failures
 * take two routes: a page that was not written or an atom of the wrong type is posted on the
 * object at once, while a malformed prefix is raised for the handler's catch to post.
 * GetDumpPrefixes finishes before the handler takes the state lock, so a refused "/dump" never
 * holds it.
 */
#include "MaxInfoMessages.h"

#include "MaxConsole.h"
#include "common/KelException.h"
#include "common/KelLocation.h"
#include "files/KelFile.h"
#include "osc/KelOscDocumentation.h"
#include "text/KelErrorText.h"
#include "utils/KelMaxReferencePages.h"

#include <algorithm>
#include <cstring>

namespace maxmsp
{
void WriteAssistText(char* buffer, const kel::String& text)
{
    // One byte is kept for the terminator: a text of 600 characters is cut to 511, and the zero
    // goes to index 511, the last of the buffer.
    const unsigned long length = std::min(text.GetLength(), assistTextSize - 1);
    std::memcpy(buffer, text.GetChars(), length);
    buffer[length] = '\0';
}

kel::StringArray GetListOfAttributeNames(t_object* object)
{
    kel::StringArray names;
    long count = 0;
    t_symbol** symbols = nullptr;
    if (object_attr_getnames(object, &count, &symbols) != MAX_ERR_NONE || symbols == nullptr)
        return names;
    symbolarray_sort(count, symbols);
    try
    {
        for (long i = 0; i < count; ++i)
            names.PushBack(kel::String(symbols[i]->s_name));
    }
    catch (...)
    {
        // Max allocated the array for the caller, so it is freed here too before the exception
        // goes on.
        sysmem_freeptr(symbols);
        throw;
    }
    sysmem_freeptr(symbols);
    return names;
}

void ExportReferencePages(t_object* object, const kel::OscInterface* info, const kel::OscInterface* doc)
{
    if (info == nullptr || doc == nullptr)
        return;
    const kel::String className(object_classname(object)->s_name);
    kel::StringArray unwritten;
    kel::MaxReferencePages::GenerateXmlReferencePage(
        kel::File::GetUserHomeDirectory(), className, info->GetMaxMspDigest(), info->GetMaxMspCompleteDescription(),
        info->GetMaxMspSeeAlso(), GetListOfAttributeNames(object), doc->GetOscDocumentation(true), &unwritten);
    for (unsigned long i = 0; i < unwritten.Size(); ++i)
        Console::postError(object, kel::String("couldn't write the reference page ") << unwritten[i].Quoted('"'));
}

bool GetDumpPrefixes(t_object* object, long argc, const t_atom* argv, kel::StringArray& prefixes)
{
    // Without atoms the loop is skipped and the result is true with no prefixes, which the handler
    // takes as the whole state.
    for (long i = 0; i < argc && argv != nullptr; ++i)
    {
        if (argv[i].a_type != A_SYM || argv[i].a_w.w_sym == nullptr)
        {
            post_error_message(object, argc, argv, "invalid message: /dump");
            return false;
        }
        const kel::String prefix(argv[i].a_w.w_sym->s_name);
        if (prefix.IsEmpty() || prefix[0] != '/')
            KEL_THROW(kel::String("prefix must start with '/' : ") << kel::ErrorText::Quoted(prefix), "MaxMspGenericMethods", 212);
        prefixes.PushBack(prefix);
    }
    return true;
}
} // namespace maxmsp
