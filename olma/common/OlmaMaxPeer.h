#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/**
    A component peer without a native window: it keeps the bounds it is given, converts
    coordinates by their top-left corner and ignores what would need a real window. Its mouse
    watcher turns movements of the global mouse pointer over its area into mouse-move events.
*/
class MaxPeer : public juce::ComponentPeer
{
public:
    /** Polls the global mouse position every 250 ms once the peer has bounds. */
    class MouseWatcher : public juce::Timer
    {
    public:
        explicit MouseWatcher(MaxPeer& owner) : peer(&owner) {}

        void timerCallback() override;

    private:
        friend class MaxPeer;

        MaxPeer* peer;
        juce::Rectangle<int> bounds;
        juce::Point<int> lastPosition;
    };

    explicit MaxPeer(juce::Component& component);
    ~MaxPeer() override = default;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& newBounds, bool isNowFullScreen) override;
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> relativePosition) override;
    juce::Point<float> globalToLocal(juce::Point<float> screenPosition) override;
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> localPosition, bool trueIfInAChildWindow) const override;
    OptionalBorderSize getFrameSizeIfPresent() const override { return OptionalBorderSize(juce::BorderSize<int>()); }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint(const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }

private:
    juce::Rectangle<int> bounds;
    MouseWatcher mouseWatcher;
};
} // namespace olma
