#include "utils/KelSystemInfos.h"

#include "files/KelFile.h"
#include "utils/KelSystemCommand.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kel
{
namespace
{
/** The password-database entry of the real user id; false when there is none. */
bool readAccount(String& name, String& gecos)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd entry;
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr)
        return false;
    name = String(entry.pw_name);
    gecos = String(entry.pw_gecos);
    return true;
}

const char* const localtimePath = "/etc/localtime";
const char* const productNamePath = "/sys/class/dmi/id/product_name";
} // namespace

//==============================================================================
String SystemInfos::GetHostName()
{
    char buffer[512] = {};
    if (gethostname(buffer, 511) != 0)
        return String();
    return cutLocalDomain(String(buffer));
}

String SystemInfos::cutLocalDomain(const String& hostName)
{
    const long long at = hostName.IndexOfLastOccurence(String(".local"), Case::Insensitive);
    return at < 0 ? hostName : hostName.SubString(0, static_cast<unsigned long>(at));
}

String SystemInfos::GetLogonName()
{
    if (const char* user = std::getenv("USER"))
        return String(user);
    String name, gecos;
    return readAccount(name, gecos) ? name : String();
}

String SystemInfos::GetFullUserName()
{
    String name, gecos;
    if (!readAccount(name, gecos))
        return String();
    const long long comma = gecos.IndexOfFirstOccurence(',', Case::Sensitive);
    return comma < 0 ? gecos : gecos.SubString(0, static_cast<unsigned long>(comma));
}

//==============================================================================
String SystemInfos::GetMacOsxVersion()
{
    struct utsname names;
    if (uname(&names) != 0)
        return String();
    return String(names.release);
}

void SystemInfos::parseVersion(const String& version, int numbers[3])
{
    int major = 0, minor = 0, bugFix = 0;
    if (std::sscanf(version.GetChars(), "%d.%d.%d", &major, &minor, &bugFix) == 3)
    {
        numbers[0] = major;
        numbers[1] = minor;
        numbers[2] = bugFix;
    }
    else
    {
        numbers[0] = numbers[1] = numbers[2] = -1;
    }
}

int SystemInfos::GetMacOSMajorVersionNumber()
{
    int numbers[3];
    parseVersion(GetMacOsxVersion(), numbers);
    return numbers[0];
}

int SystemInfos::GetMacOSMinorVersionNumber()
{
    int numbers[3];
    parseVersion(GetMacOsxVersion(), numbers);
    return numbers[1];
}

int SystemInfos::GetMacOSBugFixVersionNumber()
{
    int numbers[3];
    parseVersion(GetMacOsxVersion(), numbers);
    return numbers[2];
}

String SystemInfos::operatingSystemName(const String& version)
{
    int numbers[3];
    parseVersion(version, numbers);
    return String("Mac OS ") << String(numbers[0]) << "." << String(numbers[1]) << "." << String(numbers[2]);
}

String SystemInfos::GetOperatingSystemName()
{
    return operatingSystemName(GetMacOsxVersion());
}

//==============================================================================
String SystemInfos::GetComputerModel()
{
    std::ifstream in(productNamePath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return String(std::move(text));
}

String SystemInfos::GetCPUType()
{
#if defined(__x86_64__) || defined(__i386__)
    if (static_cast<unsigned int>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000004u)
        return String();
    unsigned int brand[16] = {};
    for (unsigned int i = 0; i < 3; ++i)
        __get_cpuid(0x80000002u + i, &brand[4 * i], &brand[4 * i + 1], &brand[4 * i + 2], &brand[4 * i + 3]);
    char text[64] = {};
    std::memcpy(text, brand, 48);
    return String(text);
#else
    return String();
#endif
}

String SystemInfos::GetCurrentTimeZone()
{
    struct stat info;
    if (lstat(localtimePath, &info) != 0 || !S_ISLNK(info.st_mode))
        return String();
    char target[8193];
    const ssize_t n = readlink(localtimePath, target, 8192);
    if (n <= 0)
        return String();
    return zoneOfLinkTarget(String(std::string(target, static_cast<size_t>(n))));
}

String SystemInfos::zoneOfLinkTarget(const String& target)
{
    return target.FromLastOccurrenceOf(String("zoneinfo/"), false, Case::Sensitive);
}

bool SystemInfos::SupportsAVX()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(1, 0, eax, ebx, ecx, edx);
    return (ecx & (1u << 28)) != 0;
#else
    return false;
#endif
}

//==============================================================================
String SystemInfos::GetMaxMspVersion()
{
    return File::GetSpecialLocation(SpecialLocation::HostApplication).GetVersion();
}

String SystemInfos::GetFullpathOfTheCurrentProcess()
{
    return SystemCommand::Execute(String("ps -p ") << String(static_cast<long>(getpid())) << " -o comm=");
}

bool SystemInfos::IsRunningInsideAbletonLive()
{
    String path = GetFullpathOfTheCurrentProcess();
    while (path.EndsWith('\n') || path.EndsWith('\r'))
        path.RemoveLastCharacter();
    return isAbletonLive(path);
}

bool SystemInfos::isAbletonLive(const String& processPath)
{
    return processPath.Contains(String("Ableton Live")) || processPath.EndsWith(String("Live"))
           || processPath.Contains(String("Ableton")) || processPath.EndsWith(String("Suite"));
}
} // namespace kel
