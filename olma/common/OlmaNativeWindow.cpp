// JUCE declares its X window system only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "common/OlmaNativeWindow.h"

#include <map>

namespace olma
{
namespace
{
// Message thread only, like every peer.
std::map<const void*, bool>& recordedHidesOnDeactivate()
{
    static std::map<const void*, bool> values;
    return values;
}

::Display* displayOf(const juce::ComponentPeer& peer)
{
    // Null covers both a peer without a native window and a missing X window system, so callers
    // test only the display before they use windowOf.
    if (peer.getNativeHandle() == nullptr)
        return nullptr;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

::Window windowOf(const juce::ComponentPeer& peer)
{
    // On X11 the handle is the window's numeric ID carried in a pointer, not an address to follow.
    return static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer.getNativeHandle()));
}
} // namespace

NativeWindow::Placement NativeWindow::GetPlacement(const juce::ComponentPeer& peer)
{
    Placement placement;
    auto* display = displayOf(peer);
    if (display == nullptr)
        return placement;
    const auto window = windowOf(peer);
    juce::XWindowSystemUtilities::ScopedXLock lock;

    XWindowAttributes attributes;
    // Zero means that the query failed; the placement then goes back with its defaults.
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return placement;
    placement.viewable = attributes.map_state == IsViewable;
    XWindowAttributes rootAttributes;
    // The X server lets one client at a time select substructure redirection on the root window,
    // and a window manager does so. The mask read here joins the selections of all clients, so it
    // shows that one without naming it.
    placement.windowManager = XGetWindowAttributes(display, attributes.root, &rootAttributes) != 0 &&
                              (rootAttributes.all_event_masks & SubstructureRedirectMask) != 0;

    ::Window root = 0, parent = 0, child = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0)
    {
        // Xlib allocates the list of children, which must be freed even though only the parent is
        // of interest.
        if (children != nullptr)
            XFree(children);
        placement.reparented = parent != root;
    }
    placement.frame = juce::XWindowSystem::getInstance()->getBorderSize(window);

    int x = 0, y = 0;
    // Translates the window's own corner to root coordinates, because the position in its
    // attributes is relative to its parent. A frame at (100, 50) with 4 pixels on the left and 24
    // on top gives (104, 74).
    if (XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child) != 0)
        placement.content = {x, y, attributes.width, attributes.height};
    XSizeHints hints{};
    long supplied = 0;
    // Position and size must both be present, each set by the user or the program; with only one
    // of them, asked stays empty.
    if (XGetWMNormalHints(display, window, &hints, &supplied) != 0 && (hints.flags & (USPosition | PPosition)) != 0 &&
        (hints.flags & (USSize | PSize)) != 0)
        placement.asked = juce::Rectangle<int>(hints.x, hints.y, hints.width, hints.height);
    // Taken last, since waiting for the replies above can itself bring events into the queue.
    placement.eventsWaiting = XQLength(display) > 0;
    return placement;
}

void NativeWindow::MoveFrameTo(const juce::ComponentPeer& peer, juce::Point<int> frameTopLeft)
{
    if (auto* display = displayOf(peer))
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XMoveWindow(display, windowOf(peer), frameTopLeft.x, frameTopLeft.y);
        // Xlib buffers requests; without the flush the move could wait until some later call sends
        // it.
        XFlush(display);
    }
}

void NativeWindow::ResizeTo(const juce::ComponentPeer& peer, juce::Point<int> size)
{
    // X rejects a window size of zero, and a negative one would turn into a huge number in the
    // unsigned casts below.
    if (auto* display = displayOf(peer); display != nullptr && size.x > 0 && size.y > 0)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XResizeWindow(display, windowOf(peer), static_cast<unsigned int>(size.x), static_cast<unsigned int>(size.y));
        XFlush(display);
    }
}

void NativeWindow::RereadPlace(const juce::ComponentPeer& peer)
{
    if (auto* display = displayOf(peer))
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.display = display;
        event.xconfigure.event = event.xconfigure.window = windowOf(peer);
        event.xconfigure.above = None;
        // To the window's maker only (an empty event mask): its made-up geometry, heard by a
        // window manager that follows its windows' notifications, would become the window's
        // (icewm resized the window to 1x1 at its next move).
        XSendEvent(display, windowOf(peer), False, NoEventMask, &event);
        XFlush(display);
    }
}

bool NativeWindow::HasWindow(const juce::ComponentPeer* peer)
{
    return peer != nullptr && peer->getNativeHandle() != nullptr;
}

void NativeWindow::ReleaseLeftovers(const juce::ComponentPeer& peer)
{
    // Done before the display is looked up, so the record goes even when there is none. Handles
    // can be used again, and a later window with the same one would otherwise inherit this value.
    recordedHidesOnDeactivate().erase(peer.getNativeHandle());
    auto* display = displayOf(peer);
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes;
    // The screen's default colormap is shared by other windows and must stay; only one of the
    // window's own is freed.
    if (XGetWindowAttributes(display, windowOf(peer), &attributes) == 0 || attributes.colormap == None ||
        attributes.colormap == DefaultColormapOfScreen(attributes.screen))
        return;
    // The window's colormap becomes None, which it keeps until it is destroyed.
    XFreeColormap(display, attributes.colormap);
}

void NativeWindow::SetHidesOnDeactivate(const juce::ComponentPeer& peer, bool shouldHide)
{
    // Adds the record or overwrites the earlier one. A null handle is kept out, as it would be one
    // key shared by all peers without a window.
    if (HasWindow(&peer))
        recordedHidesOnDeactivate()[peer.getNativeHandle()] = shouldHide;
}

int NativeWindow::GetHidesOnDeactivate(const juce::ComponentPeer& peer)
{
    const auto& values = recordedHidesOnDeactivate();
    const auto found = values.find(peer.getNativeHandle());
    if (!HasWindow(&peer) || found == values.end())
        return -1;
    return found->second ? 1 : 0;
}
} // namespace olma
