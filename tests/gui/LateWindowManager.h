#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gui_test
{
/**
    Stands between the GUI library and the X server for two calls, which the test program
    defines itself: XMoveWindow (the frame moves the library asks for) and XTranslateCoordinates
    (how it asks where a window is); the late moves and resizes are the X server's own calls. JUCE calls the X library through pointers it looked up, so
    only the library's own calls pass here. Message thread only.
*/
class LateWindowManager
{
public:
    /** Frame moves asked of the X server so far. */
    static int MovesAsked();

    /** Plays a window manager that moves a window again late: after the next frame move
        asked, once the window manager has put the frame there and the library is told so,
        the frame is moved by the offset (and that move is waited for) before the library
        goes on. */
    static void MoveAgainAfterNext(juce::Point<int> offset);

    /** The same after every frame move asked, until StopMovingAgain: a window manager that
        will not leave the window at the place asked. */
    static void MoveAgainAfterEach(juce::Point<int> offset);
    static void StopMovingAgain();

    /** Whether that late move has been made (it is made once). */
    static bool HasMovedAgain();

    /** Plays a window manager that resizes a window late, as icewm taking windows over after a
        restart makes them 1x1: after the next frame move asked, once the window manager has
        put the frame there and the library is told so, the window is asked to take the size
        (the window manager may keep a larger minimum: openbox) and the change is waited for
        before the library goes on. */
    static void ResizeAfterNext(juce::Point<int> size);

    /** Whether that late resize has been made and the X server had the window at another size
        (it is made once). */
    static bool HasResized();
};
} // namespace gui_test
