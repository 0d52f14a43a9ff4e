#pragma once

#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gui_test
{
/**
    The base of every GUI test: JUCE's GUI side started on this thread (the message thread),
    JUCE assertions collected while the test runs and reported as failures at its end.
*/
class GuiTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
};

/** Turns the message loop for the given time as a host's main loop drives the windows (the
    GUI's share of a turn, olma::DispatchPendingGuiEvents, with a millisecond between turns). */
void Pump(int milliseconds);

/** Runs the message loop until the condition holds or the time runs out; true when it holds. */
bool PumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 20000);

/** Runs the message loop until the messages posted so far have been handled (a button's
    triggerClick, a change message, callAsync): JUCE handles them in the order posted. True
    when they have within the time. */
bool PumpPosted(int timeoutMilliseconds = 20000);

/** Runs a program while the message loop keeps running (it may need this process's windows). */
std::string RunWhilePumping(const std::vector<std::string>& argv, int* status = nullptr);

/** Moves the X pointer (xdotool, as a user would), the message loop running. */
void MoveMouseTo(juce::Point<int> screenPosition);

/** The lines of JUCE assertions met since the last call, which clears them. */
std::vector<std::string> TakeAssertions();

/** The component drawn by JUCE's software renderer, at scale 1. */
juce::Image Snapshot(juce::Component& component);

/** Saves the image as a PNG under the screenshots folder, for looking at; returns its path. */
std::string SaveScreenshot(const juce::Image& image, const std::string& name);

/** The X window id of a component's native peer, in decimal. */
std::string WindowIdOf(juce::Component& component);

/** Runs an X tool while the message loop runs and returns its output; a failure fails the test.
    A tool that fails because a window it read vanished meanwhile (not the one it was asked
    about) reads again (ReadWindows). */
std::string Tool(const std::vector<std::string>& argv);

/** Runs an X tool that reads windows while the message loop runs, reading again while a window
    vanishes mid-walk (kel_test::ReadWindowsWhileTurning); the caller judges the status. */
kel_test::WindowReading ReadWindows(const std::vector<std::string>& argv);

/** Where the X server shows the content of a component's native window (xwininfo). */
juce::Rectangle<int> ContentBoundsOf(juce::Component& window);

/** The window manager's frame window around a component's native window, as the X server
    shows it (xwininfo of the root's child that holds the native window); empty while it has
    none. */
juce::Rectangle<int> FrameBoundsOf(juce::Component& window);

/** The content's bounds grown by the frame the window manager reports (xprop
    _NET_FRAME_EXTENTS): where the whole window stands. */
juce::Rectangle<int> OuterBoundsOf(juce::Component& window);

/** The window manager's work area of the current desktop (xprop -root _NET_WORKAREA): the
    screen less the margins it reserves. */
juce::Rectangle<int> WorkArea();

/** True when the component's native window is mapped and viewable (xwininfo). */
bool IsViewable(juce::Component& window);

/** The X clipboard's text, as another program reads it (xclip). */
std::string ClipboardText();
} // namespace gui_test
