#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/** The keyboard shortcuts that widgets test their key presses against. */
class ShortCuts
{
public:
    enum class Type : int
    {
        CloseWindow = 0,   // ctrl+W, cmd+W
        FullScreen,        // ctrl+F, cmd+F
        ZoomIn,            // ctrl+keypad plus, ctrl+'+', ctrl+','
        ZoomOut,           // ctrl+keypad minus, ctrl+'-'
        Increase,          // keypad plus, '+', shift+'+'
        Decrease,          // keypad minus, '-'
        Equal,             // keypad equals, '='
        KeyA,
        KeyS,
        KeyL,
        KeyV,
        SelectAll,         // ctrl+A, cmd+A
        KeyC,
        KeyM,
        KeyG,
        Copy,              // ctrl+C, cmd+C
        Paste              // ctrl+V, cmd+V
    };

    /**
        True when the key press is one of the combinations of the type: the same modifier keys
        exactly, the same key (letters without regard to case). False for types outside the list.
        JUCE's command modifier is the control key outside macOS, so there cmd and ctrl are one.
    */
    static bool CorrespondsTo(const juce::KeyPress& key, const Type& type);
};
} // namespace olma
