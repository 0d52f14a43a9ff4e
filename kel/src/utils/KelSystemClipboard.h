#pragma once

#include "text/KelString.h"

#include <functional>

namespace kel
{
/**
    The system clipboard: an in-process text store. A GUI layer that owns a real clipboard
    registers a forwarder, which receives every text put on the store.
*/
class SystemClipboard
{
public:
    using Forwarder = std::function<void(const String& text)>;

    /** Replaces the clipboard's text; every failure on the way is ignored. */
    static void CopyTextToClipboard(const String& text);

    /** The text last put on the clipboard in this process (empty at first). */
    static String GetTextFromClipboard();

    /** Installs the forwarder (an empty one removes it). */
    static void SetForwarder(Forwarder forwarder);
};
} // namespace kel
