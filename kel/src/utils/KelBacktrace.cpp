#include "utils/KelBacktrace.h"

#include "text/KelStringArray.h"
#include "utils/KelDemangling.h"

#include <algorithm>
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
/** Steps 1 to 4 of the line rule: the pieces between blanks, empty ones dropped; exactly six or none. */
StringArray framePieces(const String& line)
{
    StringArray pieces = StringArray::SplitString(line, ' ', false);
    pieces.RemoveEmptyStrings(false);
    if (pieces.Size() != 6)
        return StringArray();
    return pieces;
}

String readableSymbol(const String& symbol)
{
    if (symbol == "main")
        return String("main()");
    if (symbol == "start")
        return String("start()");
    return Demangling::Demangle(symbol);
}
} // namespace

String Backtrace::getFunctionNameFromBacktraceSymbol(const String& line)
{
    const StringArray pieces = framePieces(line);
    return pieces.IsEmpty() ? String() : readableSymbol(pieces[3]);
}

String Backtrace::demangleBacktraceSymbol(const String& line)
{
    StringArray pieces = framePieces(line);
    if (pieces.IsEmpty())
        return String();
    pieces[3] = readableSymbol(pieces[3]);
    return pieces.Flattened(String(" "));
}

String Backtrace::symbolLine(int frameNumber, void* address)
{
    Dl_info info;
    std::memset(&info, 0, sizeof(info));
    const bool found = dladdr(address, &info) != 0;

    const char* imagePath = found ? info.dli_fname : nullptr;
    const char* symbol = nullptr;
    std::uintptr_t offset = 0;
    if (found && info.dli_sname != nullptr && *info.dli_sname != 0)
    {
        symbol = info.dli_sname;
        offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    }
    return frameLine(frameNumber, imagePath, address, symbol, offset);
}

String Backtrace::frameLine(int frameNumber, const char* imagePath, const void* address, const char* symbol,
                            std::uintptr_t offset)
{
    std::string image = "???";
    if (imagePath != nullptr && *imagePath != 0)
    {
        const char* slash = std::strrchr(imagePath, '/');
        image = slash != nullptr ? slash + 1 : imagePath;
        // The image name must stay one piece of the line.
        for (char& c : image)
            if (c == ' ')
                c = '_';
    }

    char head[32];
    std::snprintf(head, sizeof(head), "%-4d", frameNumber);
    char tail[64];
    std::snprintf(tail, sizeof(tail), "0x%016" PRIxPTR " ", reinterpret_cast<std::uintptr_t>(address));

    std::string line(head);
    line += image;
    line += (image.size() < 36 ? std::string(36 - image.size(), ' ') : std::string(" "));
    line += tail;
    line += (symbol != nullptr && *symbol != 0) ? symbol : "???";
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

StringArray Backtrace::GetStack(int maximumDepth, bool namesOnly)
{
    StringArray stack;
    if (maximumDepth <= 0)
        return stack;

    try
    {
        // Our caller's frame holds our return address: the frame before it is our own, whatever
        // interceptor frames a sanitizer puts in front. The room grows with the stack's depth,
        // with a few frames to spare for those interceptors and for our caller.
        const long wanted = static_cast<long>(maximumDepth) + 8;
        std::vector<void*> frames(64);
        int count = 0;
        for (;;)
        {
            count = backtrace(frames.data(), static_cast<int>(frames.size()));
            if (count < static_cast<int>(frames.size()) || static_cast<long>(frames.size()) >= wanted)
                break;
            frames.resize(std::min<long>(wanted, static_cast<long>(frames.size()) * 2));
        }
        if (count <= 0)
            return stack;

        int own = findFrame(frames.data(), count, __builtin_return_address(0)) - 1;
        if (own < 0)
            own = 0;

        for (int i = own; i < count && i - own < maximumDepth; ++i)
        {
            const String line = symbolLine(i - own, frames[static_cast<size_t>(i)]);
            if (line.Contains(String("???")))
                stack.PushBack(String("???"));
            else
                stack.PushBack(namesOnly ? getFunctionNameFromBacktraceSymbol(line) : demangleBacktraceSymbol(line));
        }
    }
    catch (...)
    {
    }
    return stack;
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
    if (line.Contains(String("???")))
        return String("???");
    return getFunctionNameFromBacktraceSymbol(line);
}
} // namespace kel
