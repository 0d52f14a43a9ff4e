#pragma once

#include "text/KelString.h"
#include "text/KelStringArray.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>

namespace olma
{
/**
    The base of every component of the GUI library: its own V3 look-and-feel, an optional
    OpenGL context, a choice of peer (JUCE's native one, or the window-less MaxPeer) and a
    statistics overlay drawn over the children.
*/
class Component : public juce::Component
{
public:
    Component();
    ~Component() override;

    /** Empty without a peer; else the peer's rendering engines and "OpenGL Renderer". */
    kel::StringArray GetAvailableRenderingEngines() const;
    /** "OpenGL Renderer" while an OpenGL context is attached; else the peer's current engine (empty without a peer). */
    kel::String GetCurrentRenderingEngine() const;

    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;
    void paintOverChildren(juce::Graphics& g) override;

    /** A hook for subclasses; does nothing here. */
    virtual void disableTooltipWindow() {}

protected:
    enum PeerKind
    {
        nativePeer = 0,
        maxPeer = 1
    };

    std::unique_ptr<juce::OpenGLContext> openGLContext;
    int peerKind = nativePeer;
    juce::LookAndFeel_V3 lookAndFeel;
    bool showStatistics = false;
    double lastRenderTimeMs = 0.0;
    double framesPerSecond = 0.0;
};
} // namespace olma
