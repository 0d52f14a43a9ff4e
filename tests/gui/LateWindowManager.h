#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gui_test
{
/**
    Stands between the GUI library and the X server for two calls, which the test program
    defines itself: XMoveWindow (the frame moves the library asks for) and XTranslateCoordinates
    (how it asks where a window is). JUCE calls the X library through pointers it looked up, so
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
};
} // namespace gui_test
