#pragma once

#include "common/OlmaDocumentWindow.h"
#include "osc/KelOscInterface.h"

#include <memory>

namespace olma
{
/**
    An inspector window: a document window, hidden on the desktop, that owns one content view
    built on the inspected object's interface and takes its size, centred on the screen (its
    frame kept in the work area once shown).
*/
template <typename Content>
class MaxMspOscWindow : public DocumentWindow
{
public:
    /** The name is the first title. What building the content raises passes on. */
    MaxMspOscWindow(kel::OscInterface& inspected, const char* name) : DocumentWindow(nullptr)
    {
        auto made = std::make_unique<Content>(inspected);
        SetTitle(name);
        content = made.get();
        setContentOwned(made.release(), true);
        centreOnScreen();
    }

    /** The content goes first. */
    ~MaxMspOscWindow() override { clearContentComponent(); }

    Content& GetContent() noexcept { return *content; }

private:
    Content* content = nullptr; ///< owned as the window's content
};
} // namespace olma
