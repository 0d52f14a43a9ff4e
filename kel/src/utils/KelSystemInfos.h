#pragma once

#include "text/KelString.h"

namespace kel
{
/** Questions about the machine, the user and the host application; every call asks the system again. */
class SystemInfos
{
public:
    /** Nothing to prepare; called by the library initialisation. */
    static void InitializeSystemInfos() {}

    /** The host name before its last ".local" (case ignored); the empty text on failure. */
    static String GetHostName();
    /** $USER, else the account name of the real user id, else the empty text. */
    static String GetLogonName();
    /** The first field of the account's full-name entry; empty when there is none. */
    static String GetFullUserName();

    /** The version text of the running system (the kernel release here). */
    static String GetMacOsxVersion();
    /** The numbers of GetMacOsxVersion(); -1 unless all three could be read. */
    static int GetMacOSMajorVersionNumber();
    static int GetMacOSMinorVersionNumber();
    static int GetMacOSBugFixVersionNumber();
    /** "Mac OS " + major.minor.bugfix. */
    static String GetOperatingSystemName();

    /** The machine's product name; empty when unknown. */
    static String GetComputerModel();
    /** The processor's brand text; empty when the processor gives none. */
    static String GetCPUType();
    /** The zone name /etc/localtime links to ("Europe/Paris"); empty when it is not a link into
        a zoneinfo folder. */
    static String GetCurrentTimeZone();
    static bool SupportsAVX();

    /** The host application's version text, "???" when it has none. */
    static String GetMaxMspVersion();
    /** What `ps` tells of this process's command, followed by a line end. */
    static String GetFullpathOfTheCurrentProcess();
    static bool IsRunningInsideAbletonLive();

private:
    friend class SystemInfosTestAccess;

    static String cutLocalDomain(const String& hostName);
    /** The three numbers of a version text, all -1 unless three were read. */
    static void parseVersion(const String& version, int numbers[3]);
    static String operatingSystemName(const String& version);
    static String zoneOfLinkTarget(const String& target);
    /** Decides from the process text, without its line end. */
    static bool isAbletonLive(const String& processPath);
};
} // namespace kel
