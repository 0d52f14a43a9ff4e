// JUCE declares its X window system only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "BareFrame.h"

// Puts the window into a plain X window of the given bounds, at offset inside it. Without a
// display or a native peer it returns before creating anything, so the component must already be
// on the desktop.
gui_test::BareFrame::BareFrame(juce::Component& window, juce::Rectangle<int> frameBounds, juce::Point<int> offset)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return;
    const auto native = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from decorating or placing the frame.
    attributes.override_redirect = True;
    frame = XCreateWindow(display, DefaultRootWindow(display), frameBounds.getX(), frameBounds.getY(),
                          static_cast<unsigned int>(frameBounds.getWidth()),
                          static_cast<unsigned int>(frameBounds.getHeight()), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect, &attributes);
    XReparentWindow(display, native, frame, offset.x, offset.y);
    XMapWindow(display, frame);
    // Xlib buffers requests; the flush sends them now.
    XFlush(display);
}

gui_test::BareFrame::~BareFrame()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || frame == 0)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Subwindows are destroyed with the frame, so a window still inside goes too.
    XDestroyWindow(display, frame);
    XFlush(display);
}
