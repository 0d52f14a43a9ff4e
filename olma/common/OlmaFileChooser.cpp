/*
 * Gets a save path from one replaceable handler kept for the whole process or, while that is
 * empty, from JUCE's native dialog, with texts converted between the two string types on the way.
 */
#include "common/OlmaFileChooser.h"

#include "common/OlmaGuiFunctions.h"

namespace olma
{
namespace
{
FileChooser::Handler& handler()
{
    // Made on the first call, so a handler can be set even while other static objects are being
    // constructed.
    static FileChooser::Handler instance;
    return instance;
}
} // namespace

kel::File FileChooser::BrowseForFileToSave(const kel::String& title, const kel::File& initialFolder,
                                           const kel::String& filters, bool warnAboutOverwriting)
{
    if (handler())
        return handler()(title, initialFolder, filters, warnAboutOverwriting);

    juce::FileChooser chooser(ToJuceString(title), juce::File(ToJuceString(initialFolder.GetFullPathName())),
                              ToJuceString(filters), true, false, nullptr);
    if (!chooser.browseForFileToSave(warnAboutOverwriting))
        return {};
    return kel::File(ToKelString(chooser.getResult().getFullPathName()));
}

void FileChooser::SetHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}
} // namespace olma
