/*
 * Runs a top-level window with a native title bar that can be closed and shown again, kept above
 * others, maximised or made full screen, through method calls or key commands. The place keeper
 * hears of moves and resizes and supplies the position to hold when the native window is made
 * anew. Full screen is left before the window goes off the desktop. Closing keeps the object and
 * its content, so SetVisibleAndToFront can bring it back.
 */
#include "common/OlmaDocumentWindow.h"

#include "common/OlmaGuiFunctions.h"
#include "common/OlmaNativeWindow.h"
#include "common/OlmaXDisplay.h"
#include "common/KelException.h"
#include "common/KelLocation.h"

namespace olma
{
namespace
{
/** The first title, once a window can be made: without a display the content is deleted and
    the error raised before JUCE's window (and its focus timer) exists. */
juce::String firstTitle(juce::Component* content)
{
    if (!XDisplay::IsAvailable())
    {
        // This runs while the base class is being initialised, when no window owns the content
        // yet, so it would leak once the constructor throws.
        delete content;
        KEL_THROW(kel::String("no display to show windows on"), "OlmaDocumentWindow", 20);
    }
    return "title";
}

/** The window manager's frame around the peer's window; none while it is not known. */
juce::BorderSize<int> frameOf(const juce::ComponentPeer* peer)
{
    if (peer != nullptr)
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;
    // With zero borders, maximising fills the whole work area.
    return {};
}
} // namespace

DocumentWindow::DocumentWindow(juce::Component* content)
    : juce::DocumentWindow(firstTitle(content), juce::Colours::lightgrey, juce::DocumentWindow::allButtons, false)
{
    setUsingNativeTitleBar(true);
    setDropShadowEnabled(true);
    setOpaque(juce::Desktop::canUseSemiTransparentWindows());
    setResizable(true, true);
    // The base constructor was told not to do this (its last argument is false): a virtual call
    // from there would miss this class's getDesktopWindowStyleFlags.
    addToDesktop();
    if (content != nullptr)
    {
        // The window takes ownership and resizes itself to fit the content, so centring has to
        // come afterwards.
        setContentOwned(content, true);
        centreOnScreen();
    }
    setVisible(false);

    auto* commandManager = GetApplicationCommandManager();
    commandManager->registerAllCommandsForTarget(this);
    addKeyListener(commandManager->getKeyMappings());
    setWantsKeyboardFocus(true);
}

DocumentWindow::~DocumentWindow()
{
    LeaveFullScreen();
    leaveDesktop();
}

void DocumentWindow::leaveDesktop()
{
    // The leftovers are released through the peer, which removeFromDesktop deletes, so this has to
    // come first.
    if (auto* peer = getPeer())
        NativeWindow::ReleaseLeftovers(*peer);
    removeFromDesktop();
}

void DocumentWindow::centreOnScreen()
{
    centreWithSize(getWidth(), getHeight());
    // Reads the position that the line above has just set, so the two calls cannot be swapped.
    placeKeeper.KeepFrameInWorkAreaAt(getScreenPosition());
}

int DocumentWindow::getDesktopWindowStyleFlags() const
{
    // Skips juce::DocumentWindow's version, which would add flags for the buttons given to its
    // constructor (allButtons); here the three fields decide instead.
    int flags = juce::ResizableWindow::getDesktopWindowStyleFlags();
    if (hasMinimiseButton)
        flags |= juce::ComponentPeer::windowHasMinimiseButton;
    if (hasMaximiseButton)
        flags |= juce::ComponentPeer::windowHasMaximiseButton;
    if (hasCloseButton)
        flags |= juce::ComponentPeer::windowHasCloseButton;
    return flags;
}

void DocumentWindow::closeButtonPressed()
{
    Close();
}

void DocumentWindow::moved()
{
    // The base class goes first, so its own handling is done before the place keeper is told.
    juce::DocumentWindow::moved();
    placeKeeper.WindowMovedOrResized();
}

void DocumentWindow::resized()
{
    juce::DocumentWindow::resized();
    placeKeeper.WindowMovedOrResized();
}

void DocumentWindow::Close()
{
    LeaveFullScreen();
    setVisible(false);
    leaveDesktop();
}

void DocumentWindow::LeaveFullScreen()
{
    auto& desktop = juce::Desktop::getInstance();
    // The check keeps this window from ending another window's full screen.
    if (desktop.getKioskModeComponent() == this)
        desktop.setKioskModeComponent(nullptr);
}

void DocumentWindow::SetFloating(bool shouldFloat)
{
    const bool changing = shouldFloat != isAlwaysOnTop();
    if (changing)
        LeaveFullScreen();
    // Read before the level changes, because a new native window may appear elsewhere. It is held
    // again only if the native handle differs afterwards, so a window without a peer holds
    // nothing.
    const auto place = placeKeeper.GetPlace();
    const auto* before = getPeer() != nullptr ? getPeer()->getNativeHandle() : nullptr;
    // JUCE makes a new native window for the new level (X11 cannot change it in place).
    if (auto* peer = getPeer(); changing && peer != nullptr)
        NativeWindow::ReleaseLeftovers(*peer);
    setAlwaysOnTop(shouldFloat);
    if (auto* peer = getPeer(); peer != nullptr && peer->getNativeHandle() != before)
        placeKeeper.Hold(place);
}

void DocumentWindow::SetTitle(const kel::String& newTitle)
{
    title = newTitle;
    // JUCE shows a window's name as its title.
    setName(ToJuceString(title));
}

void DocumentWindow::SetVisibleAndToFront()
{
    // Worked out before anything is shown, since the calls below change both conditions. A window
    // already on screen is only raised; one that was closed or hidden also has its place held.
    const bool shownAnew = !isOnDesktop() || !isVisible();
    const auto place = placeKeeper.GetPlace();
    if (!isOnDesktop())
    {
        setTopLeftPosition(place);
        addToDesktop();
    }
    setVisible(true);
    if (shownAnew)
        placeKeeper.Hold(place);
    toFront(true);
    grabKeyboardFocus();
    // Applied on each call, because a window that was closed has a new native window that does not
    // carry the setting.
    if (auto* peer = getPeer(); NativeWindow::HasWindow(peer))
        NativeWindow::SetHidesOnDeactivate(*peer, hidesOnDeactivate);
}

juce::ApplicationCommandTarget* DocumentWindow::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void DocumentWindow::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.add(fullScreenCommand, closeWindowCommand, maximizeWindowCommand);
}

void DocumentWindow::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto cmd = juce::ModifierKeys::commandModifier;
    switch (commandID)
    {
        case fullScreenCommand:
            result.setInfo("full screen", "set full screen", "window", 0);
            result.addDefaultKeypress('f', ctrl);
            result.addDefaultKeypress('f', cmd);
            break;
        case closeWindowCommand:
            result.setInfo("close window", "close window", "window", 0);
            result.addDefaultKeypress('w', ctrl);
            result.addDefaultKeypress('w', cmd);
            break;
        case maximizeWindowCommand:
            result.setInfo("maximize window", "maximize window", "window", 0);
            result.addDefaultKeypress('f', juce::ModifierKeys::shiftModifier);
            break;
        default:
            break;
    }
}

// Returning false lets JUCE offer the command to the target from getNextCommandTarget; true ends
// the search.
bool DocumentWindow::perform(const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case fullScreenCommand:
        {
            auto& desktop = juce::Desktop::getInstance();
            // The same command enters and leaves full screen.
            if (desktop.getKioskModeComponent() == this)
                desktop.setKioskModeComponent(nullptr);
            else
                desktop.setKioskModeComponent(this, true);
            return true;
        }
        case closeWindowCommand:
            Close();
            return true;
        case maximizeWindowCommand:
            // Without a display at the window's position nothing moves, yet the command counts as
            // handled. With a work area of 1920 x 1080 at 0,0, a 30-pixel title bar and 1-pixel
            // borders on the other sides, the bounds become 1918 x 1049 at 1,30.
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(getScreenPosition()))
            {
                // The screen less what the window manager reserves (panels, docks); the native
                // title bar and borders stay inside it too.
                setBounds(frameOf(getPeer()).subtractedFrom(XDisplay::GetWorkArea(display->totalArea)));
            }
            return true;
        default:
            return false;
    }
}
} // namespace olma
