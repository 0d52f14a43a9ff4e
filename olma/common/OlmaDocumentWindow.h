#pragma once

#include "common/OlmaPlaceKeeper.h"
#include "text/KelString.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/**
    A desktop window with a native title bar, made hidden but already on the desktop, whose
    three window commands (full screen, close, maximise) are registered with the shared command
    manager and reached by their default keys.
*/
class DocumentWindow : public juce::DocumentWindow, public juce::ApplicationCommandTarget
{
public:
    enum CommandIDs
    {
        fullScreenCommand = 0x9000,
        closeWindowCommand = 0x9001,
        maximizeWindowCommand = 0x9002
    };

    /** The content, when given, is owned by the window, which takes its size. Without an X
        display the content is deleted and "no display to show windows on" raised. */
    explicit DocumentWindow(juce::Component* content);
    ~DocumentWindow() override;

    int getDesktopWindowStyleFlags() const override;
    /** Hides the window and removes it from the desktop; the object stays. */
    void closeButtonPressed() override;
    void moved() override;
    void resized() override;

    /** Leaves full screen, hides the window and removes it from the desktop. Every path that
        takes a window off the desktop goes through here. */
    void Close();
    /** Clears the desktop's kiosk (full-screen) component when it is this window. */
    void LeaveFullScreen();
    /** Keeps the window above the others or not; leaves full screen first, since JUCE may make
        the native window anew, whose content then keeps its place. */
    void SetFloating(bool shouldFloat);

    /** The title shown in the title bar (the component's name). */
    void SetTitle(const kel::String& title);
    const kel::String& GetTitle() const noexcept { return title; }

    /** Puts the window back on the desktop if needed and shows it in front with the keyboard
        focus; a window shown anew has its content where its bounds say. */
    void SetVisibleAndToFront();

    /** Whether the window, shown anew, is still being put where its content keeps its place. */
    bool IsKeepingPlace() const noexcept { return placeKeeper.IsHolding(); }

    void SetHidesOnDeactivate(bool shouldHide) noexcept { hidesOnDeactivate = shouldHide; }
    bool GetHidesOnDeactivate() const noexcept { return hidesOnDeactivate; }

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

protected:
    /** Centres the window on the screen at its size: a place of the system's own choosing, at
        which the window's frame is kept in the work area once shown. */
    void centreOnScreen();

    bool hidesOnDeactivate = false;
    bool hasMinimiseButton = true;
    bool hasMaximiseButton = true;
    bool hasCloseButton = true;
    kel::String title;

private:
    /** Removes the window from the desktop, with what its native window leaves behind. */
    void leaveDesktop();

    PlaceKeeper placeKeeper{*this};
};
} // namespace olma
