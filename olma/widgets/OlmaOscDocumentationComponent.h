#pragma once

#include "widgets/OlmaOscInformationComponent.h"

namespace widgets
{
/** The help view: one line per documented message of the object, optionally sorted by pattern. */
class OscDocumentationComponent : public OscInformationComponent
{
public:
    explicit OscDocumentationComponent(kel::OscInterface& inspected);

    /**
        The documentation of the window manager that holds the inspected component directly,
        else the interface's own (common messages included); sorted when the toggle is on.
    */
    void updateContent() override;
};
} // namespace widgets
