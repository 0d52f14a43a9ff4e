#pragma once

namespace kel
{
/** The well-known folders of File::GetSpecialLocation. Any other value names no folder. */
enum class SpecialLocation : int
{
    WorkingDirectory = 0,
    UserHome = 1,
    UserDocuments = 2,
    UserDesktop = 3,
    UserMusic = 4,
    UserMovies = 5,
    UserPictures = 6,
    UserDownloads = 7,
    /** Created, with its parents, when missing. */
    ApplicationCaches = 8,
    Applications = 9,
    HostApplication = 10,
    HostExecutable = 11,
    TarnoApplicationSupport = 12,
    TarnoDocuments = 13,
    VornDocuments = 14,
    TervalionDocuments = 15,
    VornPresets = 16,
    SofaDocuments = 17,
    RvkDocuments = 18,
    DravinelDocuments = 19
};
} // namespace kel
