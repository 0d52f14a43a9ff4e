#include "utils/KelBacktrace.h"

#include "utils/KelDemangling.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <string>
#include <vector>

namespace kel
{
namespace
{
/** Steps 1 to 4 of the line rule: blanks collapsed, split, exactly six pieces or nothing. */
std::vector<std::string> splitFrameLine(const std::string& line)
{
    std::vector<std::string> pieces;
    std::string current;
    for (char c : line)
    {
        if (c == ' ')
        {
            if (!current.empty())
                pieces.push_back(std::move(current));
            current.clear();
        }
        else
        {
            current.push_back(c);
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

String readableSymbol(const std::string& symbol)
{
    if (symbol == "main")
        return String("main()");
    if (symbol == "start")
        return String("start()");
    return Demangling::Demangle(String(symbol));
}
} // namespace

String Backtrace::getFunctionNameFromBacktraceSymbol(const String& line)
{
    if (line.IsEmpty())
        return String();
    const auto pieces = splitFrameLine(line.GetStdString());
    if (pieces.size() != 6)
        return String();
    return readableSymbol(pieces[3]);
}

String Backtrace::symbolLine(int frameNumber, void* address)
{
    Dl_info info;
    std::memset(&info, 0, sizeof(info));
    const bool found = dladdr(address, &info) != 0;

    std::string image = "???";
    if (found && info.dli_fname != nullptr && *info.dli_fname != 0)
    {
        const char* slash = std::strrchr(info.dli_fname, '/');
        image = slash != nullptr ? slash + 1 : info.dli_fname;
    }

    std::string symbol = "???";
    std::uintptr_t offset = 0;
    if (found && info.dli_sname != nullptr && *info.dli_sname != 0)
    {
        symbol = info.dli_sname;
        offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    }

    char head[96];
    std::snprintf(head, sizeof(head), "%-4d", frameNumber);
    char tail[64];
    std::snprintf(tail, sizeof(tail), "0x%016" PRIxPTR " ", reinterpret_cast<std::uintptr_t>(address));

    std::string line(head);
    line += image;
    line += (image.size() < 36 ? std::string(36 - image.size(), ' ') : std::string(" "));
    line += tail;
    line += symbol;
    line += " + ";
    line += std::to_string(offset);
    return String(std::move(line));
}

int Backtrace::findFrame(void* const* frames, int count, const void* returnAddress) noexcept
{
    for (int i = 0; i < count; ++i)
        if (frames[i] == returnAddress)
            return i;
    return -1;
}

String Backtrace::GetCallerFunctionName()
{
    // The frame holding our own return address belongs to the translation helper that asks;
    // the next one is the allocating operation and the one after that its caller, the name
    // wanted. Searching for it skips any frame a sanitizer's interceptor puts in front.
    void* frames[12];
    const int count = backtrace(frames, 12);
    int asking = findFrame(frames, count, __builtin_return_address(0));
    if (asking < 0)
        asking = 1;
    const int wanted = asking + 2;
    if (wanted >= count)
        return String();

    const String line = symbolLine(3, frames[wanted]);
    if (line.GetStdString().find("???") != std::string::npos)
        return String("???");
    return getFunctionNameFromBacktraceSymbol(line);
}
} // namespace kel
