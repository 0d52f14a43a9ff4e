#pragma once

#include "common/OlmaComponentWithOscInterface.h"
#include "common/OlmaDocumentWindow.h"
#include "osc/KelOscDocumentation.h"
#include "osc/KelOscInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/**
    A document window that documents the messages about itself under "/window". Only its
    documentation is part of this library: the help view shows it for an inspected component
    placed directly in such a window.
*/
class MaxMspWindowManager : public DocumentWindow, public kel::OscInterface, public juce::ComponentListener
{
public:
    /** The content, when given, is owned by the window. */
    explicit MaxMspWindowManager(ComponentWithOscInterface* content);
    ~MaxMspWindowManager() override;

    /** The content's documentation, the "/window" messages, then the window's own common ones. */
    kel::OscDocumentation GetOscDocumentation(bool withCommonMessages) const override;

    /** The "/window" entries alone, in their order. */
    static kel::OscDocumentation GetWindowDocumentation();
};
} // namespace olma
