/*
 * Answers geometry questions from the bounds last given to setBounds, and makes mouse moves from a
 * timer that setBounds starts.
 */
#include "common/OlmaMaxPeer.h"

namespace olma
{
MaxPeer::MaxPeer(juce::Component& component) : juce::ComponentPeer(component, 0), mouseWatcher(*this) {}

void MaxPeer::setBounds(const juce::Rectangle<int>& newBounds, bool)
{
    bounds = newBounds;
    if (mouseWatcher.bounds != bounds)
        mouseWatcher.bounds = bounds;
    // Restarts the interval, so bounds changing faster than every 250 ms put off the next check.
    mouseWatcher.startTimer(250);
}

juce::Point<float> MaxPeer::localToGlobal(juce::Point<float> relativePosition)
{
    return relativePosition + bounds.getPosition().toFloat();
}

juce::Point<float> MaxPeer::globalToLocal(juce::Point<float> screenPosition)
{
    return screenPosition - bounds.getPosition().toFloat();
}

bool MaxPeer::contains(juce::Point<int> localPosition, bool) const
{
    // The right and bottom edges are outside: a width of 100 accepts x from 0 to 99.
    return localPosition.x >= 0 && localPosition.y >= 0 && localPosition.x < bounds.getWidth() &&
           localPosition.y < bounds.getHeight();
}

void MaxPeer::MouseWatcher::timerCallback()
{
    const auto position = juce::Desktop::getMousePosition();
    if (!bounds.contains(position) || position == lastPosition)
        return;

    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    if (!mouse.getCurrentModifiers().isLeftButtonDown())
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal(position.toFloat()),
                               juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis(),
                               juce::PenDetails(), 0);
    // Recorded also while the left button is down, when nothing is sent, so a release without
    // movement sends no event either.
    lastPosition = position;
}
} // namespace olma
