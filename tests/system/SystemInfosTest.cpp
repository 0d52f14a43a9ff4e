/*
 * Compares what SystemInfos tells of the machine, the user and the process with what system tools,
 * /proc and /sys say of them. Where an answer is cut out of a longer text, the cutting step is
 * also called directly through SystemInfosTestAccess, with texts that this machine would not give.
 * The last test starts a small probe program under several names, since the answer about the host
 * depends on how the process was started.
 */
#include "utils/KelSystemInfos.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using kel::String;
using kel::SystemInfos;

namespace kel
{
// Opens the text-handling steps of SystemInfos to the tests, taking C strings so that the case
// tables can stay plain literals.
class SystemInfosTestAccess
{
public:
    static String cutLocalDomain(const char* name) { return SystemInfos::cutLocalDomain(String(name)); }
    static String operatingSystemName(const char* version) { return SystemInfos::operatingSystemName(String(version)); }
    static String zoneOfLinkTarget(const char* target) { return SystemInfos::zoneOfLinkTarget(String(target)); }
    static bool isAbletonLive(const char* path) { return SystemInfos::isAbletonLive(String(path)); }
};
} // namespace kel

using Access = kel::SystemInfosTestAccess;

namespace
{
// Gives an empty text for an empty one, so a tool that printed nothing leads to a failed
// comparison, not to a read past the end.
std::string firstLine(const std::string& text)
{
    const auto lines = kel_test::SplitLines(text);
    return lines.empty() ? std::string() : lines[0];
}

std::string trimmed(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\n");
    // Without this check a text of blanks only would reach substr with npos, which throws.
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\n") - begin + 1);
}

// Reads up to the end of the stream instead of asking for a size first, as files in /proc report a
// size of 0. A file that cannot be opened gives an empty text.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/** The value of the first /proc/cpuinfo line whose key is key. */
std::string cpuInfo(const std::string& key)
{
    for (const auto& line : kel_test::SplitLines(readAll("/proc/cpuinfo")))
    {
        // Splits at the first colon, so a value may hold colons itself. The tabs that pad the key
        // go in trimmed().
        const auto colon = line.find(':');
        if (colon != std::string::npos && trimmed(line.substr(0, colon)) == key)
            return trimmed(line.substr(colon + 1));
    }
    return {};
}

} // namespace

TEST(SystemInfos, HostNameWithoutItsLocalDomain)
{
    // The last ".local" in any case is cut with all that follows it: "mac.localdomain" becomes
    // "mac", and "a.local.b.local" keeps its first one.
    const std::string expected = firstLine(kel_test::RunPython(
        "import socket\n"
        "h = socket.gethostname()\n"
        "i = h.lower().rfind('.local')\n"
        "print(h if i < 0 else h[:i])\n"));
    EXPECT_EQ(SystemInfos::GetHostName().GetStdString(), expected);
    // rfind from position 0 can match only at the start, so this asks whether hostname's text
    // begins with the expected name.
    EXPECT_EQ(firstLine(kel_test::RunProgram({"hostname"})).rfind(expected, 0), 0u);

    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"studio.local", "studio"},   {"Studio.LOCAL", "Studio"},        {"plain", "plain"},
        {"a.local.b.local", "a.local.b"}, {"mac.localdomain", "mac"}, {".local", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Access::cutLocalDomain(c.name).GetStdString(), c.expected) << c.name;
}

TEST(SystemInfos, UserNames)
{
    {
        const kel_test::ScopedEnvironment user("USER", "someone");
        EXPECT_EQ(SystemInfos::GetLogonName().GetStdString(), "someone");
    }
    {
        // Without USER the name has to come from the user's account, as id gives it.
        const kel_test::ScopedEnvironment user("USER", nullptr);
        EXPECT_EQ(SystemInfos::GetLogonName().GetStdString(), firstLine(kel_test::RunProgram({"id", "-un"})));
    }

    // getent passwd: name:password:uid:gid:gecos:home:shell; the full name is the gecos text up to its first ','.
    const std::string entry = firstLine(kel_test::RunProgram({"getent", "passwd", std::to_string(getuid())}));
    std::string gecos = entry;
    // Each pass drops one field and its colon: "u:x:1:1:Full,Room:/h:/s" becomes "Full,Room:/h:/s"
    // after four. The next statement leaves "Full,Room", of which "Full" is compared.
    for (int field = 0; field < 4; ++field)
        gecos = gecos.substr(gecos.find(':') + 1);
    gecos = gecos.substr(0, gecos.find(':'));
    EXPECT_EQ(SystemInfos::GetFullUserName().GetStdString(), gecos.substr(0, gecos.find(',')));
}

TEST(SystemInfos, OperatingSystemVersion)
{
    const std::string release = firstLine(kel_test::RunProgram({"uname", "-r"}));
    EXPECT_EQ(SystemInfos::GetMacOsxVersion().GetStdString(), release);

    // Needs three numbers at the very start and ignores what follows: "6.1.0-18-amd64" gives
    // 6.1.0, while "10.15" gives -1 for all three.
    const std::string expected = firstLine(kel_test::RunPython(
        "import re, sys\n"
        "m = re.match(r'(\\d+)\\.(\\d+)\\.(\\d+)', sys.argv[1])\n"
        "print('Mac OS ' + ('.'.join(m.groups()) if m else '-1.-1.-1'))\n",
        {release}));
    EXPECT_EQ(SystemInfos::GetOperatingSystemName().GetStdString(), expected);
    // substr(7) drops "Mac OS ", which leaves the three numbers to compare, the -1 values
    // included.
    EXPECT_EQ(std::to_string(SystemInfos::GetMacOSMajorVersionNumber()) + "." +
                  std::to_string(SystemInfos::GetMacOSMinorVersionNumber()) + "." +
                  std::to_string(SystemInfos::GetMacOSBugFixVersionNumber()),
              expected.substr(7));

    const struct
    {
        const char* version;
        const char* name;
    } cases[] = {
        {"10.15.7", "Mac OS 10.15.7"}, {"10.15", "Mac OS -1.-1.-1"}, {"", "Mac OS -1.-1.-1"},
        {"6.1.0-18-amd64", "Mac OS 6.1.0"}, {"x.1.2", "Mac OS -1.-1.-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Access::operatingSystemName(c.version).GetStdString(), c.name) << c.version;
}

TEST(SystemInfos, MachineAndProcessor)
{
    // A machine without this file gives an empty text here, and the model is then expected to be
    // empty too.
    const std::string product = readAll("/sys/class/dmi/id/product_name");
    EXPECT_EQ(SystemInfos::GetComputerModel().GetStdString(), trimmed(product));

    // Blanks on both sides make the search match whole flags: " avx " finds the first or last flag
    // but not avx2.
    const std::string flags = " " + cpuInfo("flags") + " ";
    EXPECT_EQ(SystemInfos::SupportsAVX(), flags.find(" avx ") != std::string::npos);

    // cpuid prints the processor's brand text as the instruction gives it, blanks included.
    const std::string brand = SystemInfos::GetCPUType().GetStdString();
    const std::string report = kel_test::RunProgram({"cpuid", "-1"});
    const auto at = report.find("brand = \"");
    ASSERT_NE(at, std::string::npos) << report;
    // 9 is the length of the searched text, so begin is the first character after the opening
    // quote.
    const auto begin = at + 9;
    EXPECT_EQ(brand, report.substr(begin, report.find('"', begin) - begin));
    // The processor gives its brand text in three parts of 16 bytes.
    EXPECT_LE(brand.size(), 48u);

    // A guest kernel may show the name its hypervisor gives instead.
    if (flags.find(" hypervisor ") == std::string::npos)
    {
        EXPECT_EQ(trimmed(brand), cpuInfo("model name"));
    }
}

TEST(SystemInfos, TimeZoneFromTheLocaltimeLink)
{
    int status = -1;
    const std::string target = firstLine(kel_test::RunProgram({"readlink", "/etc/localtime"}, &status));
    const auto at = target.rfind("zoneinfo/");
    // An /etc/localtime that is no link, or that leads elsewhere, means an empty zone. Otherwise
    // the 9 characters of "zoneinfo/" are skipped: in "/usr/share/zoneinfo/Europe/Paris" it is
    // found at 11 and the zone starts at 20.
    const std::string expected = status != 0 || at == std::string::npos ? std::string() : target.substr(at + 9);
    EXPECT_EQ(SystemInfos::GetCurrentTimeZone().GetStdString(), expected);

    const struct
    {
        const char* target;
        const char* zone;
    } cases[] = {
        {"/usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},
        {"../usr/share/zoneinfo/posix/zoneinfo/Etc/UTC", "Etc/UTC"},
        {"/etc/zones/UTC", ""},
        {"zoneinfo/", ""},
    };
    // With "zoneinfo/" twice in a target the last one counts, which gives "Etc/UTC" and not
    // "posix/zoneinfo/Etc/UTC".
    for (const auto& c : cases)
        EXPECT_EQ(Access::zoneOfLinkTarget(c.target).GetStdString(), c.zone) << c.target;
}

TEST(SystemInfos, HostApplication)
{
    EXPECT_EQ(SystemInfos::GetMaxMspVersion().GetStdString(), "???");
    // ps reports the command name, as the kernel keeps it for the process.
    EXPECT_EQ(SystemInfos::GetFullpathOfTheCurrentProcess().GetStdString(), readAll("/proc/self/comm"));
    EXPECT_FALSE(SystemInfos::IsRunningInsideAbletonLive());
}

TEST(SystemInfos, AbletonLiveIsToldFromTheProcessPath)
{
    // The last part of the path need not be Live: the two Helper rows and "/opt/Producer Suite"
    // are accepted as well.
    const struct
    {
        const char* path;
        bool live;
    } cases[] = {
        {"/Applications/Ableton Live 10 Suite.app/Contents/MacOS/Live", true},
        {"/Applications/Live.app/Contents/MacOS/Live", true},
        {"/Applications/Max.app/Contents/MacOS/Max", false},
        {"/Applications/Ableton Live 11 Beta.app/Contents/MacOS/Helper", true},
        {"/opt/Ableton/Helper", true},
        {"/opt/Producer Suite", true},
        {"/Applications/Max.app/Contents/MacOS/live", false}, // case matters
        {"/opt/Live/Max", false},                              // only the end of the path counts
        {"Lively", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Access::isAbletonLive(c.path), c.live) << c.path;
}

TEST(SystemInfos, AProcessStartedAsLiveTakesItselfForLive)
{
    const std::string folder = kel_test::TemporaryFolder() + "/hosts";
    mkdir(folder.c_str(), 0755);
    const struct
    {
        const char* name;
        const char* output;
    } cases[] = {
        {"Live", "1\nLive\n"},
        {"Ableton Live 10", "1\nAbleton Live 10\n"}, // the kernel keeps 15 bytes of the name
        {"Max", "0\nMax\n"},
    };
    for (const auto& c : cases)
    {
        const std::string link = folder + "/" + c.name;
        // The kernel names a process after the last part of the path it was started by, so the
        // link's name, not the probe's, is what it sees. symlink fails on an existing name, so the
        // names in the table must differ.
        ASSERT_EQ(symlink(SYSTEM_LIVE_PROBE, link.c_str()), 0);
        int status = -1;
        EXPECT_EQ(kel_test::RunProgram({link}, &status), c.output);
        EXPECT_EQ(status, 0);
    }
}
