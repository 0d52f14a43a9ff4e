#pragma once

#include "MaxBaseClass.h"
#include "MaxExceptions.h"
#include "MaxOscOutput.h"
#include "MaxSdk.h"
#include "MspObject.h"
#include "dsp/KelAudioProcessorBase.h"
#include "osc/KelOscInterface.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"
#include "utils/KelScopedLock.h"

// The messages that report on an object rather than drive it: "assist", "/info",
// "/post/version", "/exportref" and "/dump". All run on Max's main thread.

namespace maxmsp
{
/** The size of the text buffer Max gives to "assist". */
constexpr unsigned long assistTextSize = 512;

/** Copies the text into Max's assist buffer, cut to fit. */
void WriteAssistText(char* buffer, const kel::String& text);

/** The object's attribute names, sorted alphabetically. */
kel::StringArray GetListOfAttributeNames(t_object* object);

/**
    "/exportref": the class name, the digest, description and see-also texts of info, the full
    OSC documentation of doc and the attribute names, written as the reference pages of the
    class into the user's home folder (kel::MaxReferencePages). Each page that could not be
    written is posted as a console error. Nothing without an interface.
*/
void ExportReferencePages(t_object* object, const kel::OscInterface* info, const kel::OscInterface* doc);

/**
    The prefixes of "/dump": each atom a symbol beginning with '/'. The first atom that is not a
    symbol posts "invalid message: /dump" with all the atoms and gives false; a symbol without
    the leading '/' raises "prefix must start with '/' : " and the quoted text.
*/
bool GetDumpPrefixes(t_object* object, long argc, const t_atom* argv, kel::StringArray& prefixes);

//==============================================================================
/** "assist": kind 1 an inlet's help, kind 2 an outlet's, as the processor describes them for
    the object's cords (one multichannel cord with mc, else one per channel). */
template <typename M, typename T>
void AssistMethod(M* msp, const T* processor, long kind, long index, char* text)
{
    if (processor == nullptr || text == nullptr)
        return;
    const kel::PatchCordType cordType =
        msp->mc != 0 ? kel::PatchCordType::multichannel : kel::PatchCordType::oneCordPerChannel;
    if (kind == 1)
        WriteAssistText(text, processor->GetInletDescription(static_cast<int>(index), cordType));
    else if (kind == 2)
        WriteAssistText(text, processor->GetOutletDescription(static_cast<int>(index), cordType));
}

template <typename T>
void msp_assist_handler(t_object* object, void* box, long kind, long index, char* text)
{
    (void)box;
    MspObject<T>* msp = AsMspObject<T>(object);
    AssistMethod(msp, msp->processor, kind, index, text);
}

/** "/info": each non-empty line of the processor's text infos, posted with "%s". */
template <typename T>
void msp_info_handler(t_object* object)
{
    MspObject<T>* msp = AsMspObject<T>(object);
    if (msp->processor == nullptr)
        return;
    try
    {
        const kel::StringArray lines = msp->processor->GetTextInfos();
        for (unsigned long i = 0; i < lines.Size(); ++i)
            if (lines[i].IsNotEmpty())
                object_post(object, "%s", lines[i].GetChars());
    }
    catch (...)
    {
        PostThrownException(object);
    }
}

/** "/post/version". */
template <typename T>
void generic_version_handler(t_object* object)
{
    MaxBaseClass::PostVersion(object);
}

template <typename M>
void ExportXmlRefPages(M* msp, const kel::OscInterface* info, const kel::OscInterface* doc)
{
    ExportReferencePages(msp->GetObject(), info, doc);
}

/** "/exportref"; an exception is posted on the object. */
template <typename T>
void export_xml_refpages(t_object* object)
{
    MspObject<T>* msp = AsMspObject<T>(object);
    try
    {
        const kel::OscInterface* interface = msp->processor;
        ExportXmlRefPages(msp, interface, interface);
    }
    catch (...)
    {
        PostThrownException(object);
    }
}

/**
    "/dump": without atoms the processor's whole state, with prefixes (GetDumpPrefixes) only its
    messages under them, out of the dump outlet (one message goes out plain, more as one
    "FullPacket"). A wrong atom dumps nothing.
*/
template <typename T>
void generic_dump_method(t_object* object, t_symbol* selector, long argc, t_atom* argv)
{
    (void)selector;
    MspObject<T>* msp = AsMspObject<T>(object);
    if (msp->processor == nullptr)
        return;
    try
    {
        kel::StringArray prefixes;
        if (!GetDumpPrefixes(object, argc, argv, prefixes))
            return;
        kel::OscBundle state;
        {
            const kel::ScopedLock lock(msp->processor->GetStateLock());
            state = prefixes.IsEmpty() ? msp->processor->GetStateAsOscBundle()
                                       : msp->processor->GetPartialStateAsOscBundle(prefixes);
        }
        DumpFullPacket(object, state, false);
    }
    catch (...)
    {
        PostThrownException(object);
    }
}
} // namespace maxmsp
