#pragma once

#include "files/KelFile.h"
#include "text/KelString.h"

#include <functional>

namespace olma
{
/**
    The save dialog of the GUI library: JUCE's native file chooser, run modally without a
    parent window. Tests replace the dialog with a handler of their own.
*/
class FileChooser
{
public:
    using Handler = std::function<kel::File(const kel::String& title, const kel::File& initialFolder,
                                            const kel::String& filters, bool warnAboutOverwriting)>;

    /** The chosen file, or an empty File when the dialog was cancelled. Message thread only. */
    static kel::File BrowseForFileToSave(const kel::String& title, const kel::File& initialFolder,
                                         const kel::String& filters, bool warnAboutOverwriting);

    /** Replaces the dialog with the handler (an empty handler puts the dialog back). */
    static void SetHandler(Handler handler);
};
} // namespace olma
