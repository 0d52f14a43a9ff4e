#include "utils/KelSystemClipboard.h"

#include <mutex>

namespace kel
{
namespace
{
struct Clipboard
{
    std::mutex lock;
    String text;
    SystemClipboard::Forwarder forwarder;
};

Clipboard& clipboard()
{
    static Clipboard instance;
    return instance;
}
} // namespace

void SystemClipboard::CopyTextToClipboard(const String& text)
{
    try
    {
        Forwarder forwarder;
        {
            auto& c = clipboard();
            std::lock_guard<std::mutex> guard(c.lock);
            c.text = text;
            forwarder = c.forwarder;
        }
        // Called without the lock: the forwarder may read the clipboard back.
        if (forwarder)
            forwarder(text);
    }
    catch (...)
    {
    }
}

String SystemClipboard::GetTextFromClipboard()
{
    auto& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.text;
}

void SystemClipboard::SetForwarder(Forwarder forwarder)
{
    auto& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    c.forwarder = std::move(forwarder);
}
} // namespace kel
