// JUCE declares its X window system only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "LateWindowManager.h"

#include "NextSymbol.h"

#include <chrono>
#include <thread>

namespace
{
using MoveWindow = int (*)(Display*, Window, int, int);
using TranslateCoordinates = Bool (*)(Display*, Window, Window, int, int, int*, int*, Window*);

MoveWindow realMoveWindow()
{
    static const auto function = kel_test::NextSymbol<MoveWindow>("XMoveWindow");
    return function;
}

TranslateCoordinates realTranslateCoordinates()
{
    static const auto function = kel_test::NextSymbol<TranslateCoordinates>("XTranslateCoordinates");
    return function;
}

int movesAsked = 0;
bool armed = false;
bool everyTime = false;
bool moveDue = false;
bool movedAgain = false;
juce::Point<int> offset;
Window movedWindow = 0;
juce::Point<int> frameTarget;
bool resizeArmed = false;
bool resizeDue = false;
bool resized = false;
juce::Point<int> lateSize;

/** The top-left of the window manager's frame around the window (the root's child that holds
    it: some window managers put the window in a window of their own inside the frame), or of
    the window itself. */
juce::Point<int> frameTopLeftOf(Display* display, Window window)
{
    Window root = 0, child = 0;
    Window frame = window;
    for (;;)
    {
        Window parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, frame, &root, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    int x = 0, y = 0;
    realTranslateCoordinates()(display, frame, root, 0, 0, &x, &y, &child);
    return {x, y};
}

/** The window's size as the X server has it; 0x0 when it cannot be read. */
juce::Point<int> sizeOf(Display* display, Window window)
{
    XSync(display, False);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return {};
    return {attributes.width, attributes.height};
}

/** Waits (at most a few seconds) until the X server has the window at another size. */
bool waitForSizeOtherThan(Display* display, Window window, juce::Point<int> size)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        const auto now = sizeOf(display, window);
        if (!now.isOrigin() && now != size)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

/** Waits (at most a few seconds) until the X server has the frame at the position. */
bool waitForFrameAt(Display* display, Window window, juce::Point<int> position)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        XSync(display, False);
        if (frameTopLeftOf(display, window) == position)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
} // namespace

extern "C" int XMoveWindow(Display* display, Window window, int x, int y)
{
    ++movesAsked;
    const int result = realMoveWindow()(display, window, x, y);
    if (resizeArmed)
    {
        resizeArmed = false;
        resizeDue = true;
        movedWindow = window;
        frameTarget = {x, y};
    }
    else if (armed || everyTime)
    {
        armed = false;
        moveDue = true;
        movedWindow = window;
        frameTarget = {x, y};
    }
    return result;
}

extern "C" Bool XTranslateCoordinates(Display* display, Window source, Window destination, int sourceX, int sourceY,
                                      int* destinationX, int* destinationY, Window* child)
{
    if (moveDue && source == movedWindow && waitForFrameAt(display, movedWindow, frameTarget))
    {
        // Where the library finds the window now (at its place) is answered as it is; the
        // window manager moves it right after.
        const Bool result =
            realTranslateCoordinates()(display, source, destination, sourceX, sourceY, destinationX, destinationY, child);
        moveDue = false;
        movedAgain = true;
        realMoveWindow()(display, movedWindow, frameTarget.x + offset.x, frameTarget.y + offset.y);
        waitForFrameAt(display, movedWindow, frameTarget + offset);
        return result;
    }
    if (resizeDue && source == movedWindow && waitForFrameAt(display, movedWindow, frameTarget))
    {
        // Found at its place; resized right after.
        const Bool result =
            realTranslateCoordinates()(display, source, destination, sourceX, sourceY, destinationX, destinationY, child);
        resizeDue = false;
        const auto before = sizeOf(display, movedWindow);
        XResizeWindow(display, movedWindow, static_cast<unsigned int>(lateSize.x), static_cast<unsigned int>(lateSize.y));
        resized = waitForSizeOtherThan(display, movedWindow, before);
        return result;
    }
    return realTranslateCoordinates()(display, source, destination, sourceX, sourceY, destinationX, destinationY, child);
}

int gui_test::LateWindowManager::MovesAsked()
{
    return movesAsked;
}

void gui_test::LateWindowManager::MoveAgainAfterNext(juce::Point<int> newOffset)
{
    offset = newOffset;
    armed = true;
    moveDue = false;
    movedAgain = false;
}

void gui_test::LateWindowManager::MoveAgainAfterEach(juce::Point<int> newOffset)
{
    MoveAgainAfterNext(newOffset);
    everyTime = true;
}

void gui_test::LateWindowManager::StopMovingAgain()
{
    armed = false;
    everyTime = false;
    moveDue = false;
}

bool gui_test::LateWindowManager::HasMovedAgain()
{
    return movedAgain;
}

void gui_test::LateWindowManager::ResizeAfterNext(juce::Point<int> size)
{
    lateSize = size;
    resizeArmed = true;
    resizeDue = false;
    resized = false;
}

bool gui_test::LateWindowManager::HasResized()
{
    return resized;
}
