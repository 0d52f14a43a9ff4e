// The messages that a window manager documents about itself under "/window", as data.

#include "common/OlmaMaxMspWindowManager.h"

namespace olma
{
namespace
{
struct WindowEntry
{
    // Appended to "/window" unchanged, so a suffix brings its own leading slash: "/fps/visible"
    // gives "/window/fps/visible".
    const char* suffix;
    const char* types; ///< one letter, a text, or empty
    const char* description;
};

// Rows are added to the documentation in this order, and the array takes its size from them, so a
// new row needs no other change here. A row only describes a message: the table is visible in this
// file alone, where nothing but the documentation is built from it.
const WindowEntry windowEntries[] = {
    {"/title", "s", "set the window title (in the window titlebar)"},
    {"/visible", "b", "set the window visibility"},
    {"/moveable", "b", "set the window movability"},
    {"/resizable", "b", "set the window resizability"},
    {"/enable", "b", "enable/disable the window"},
    {"/background/color", "[color]", "set the window background color"},
    {"/opaque", "b", "set the window opaque flag (optimize repaint efficiency)"},
    {"/fullscreen", "b", "enable/disable fullscreen mode"},
    {"/minimise", "b", "minimize the window"},
    {"/open", "", "open the window (and bring it to front)"},
    {"/close", "", "close the window"},
    {"/openorclose", "", "open the window if it was closed; close it if it was opened"},
    {"/size", "nn", "set the window size (width, height) (in pixels)"},
    {"/width", "n", "set the window width (in pixels)"},
    {"/height", "n", "set the window height (in pixels)"},
    {"/bounds", "nnnn", "set the window bounds (top left position, width, height) (in pixels)"},
    {"/topleft", "nn", "set the window top left position (in pixels)"},
    {"/centre", "", "open the window, centering it on the screen"},
    {"/rendering/engine", "s", "set the graphical rendering engine of the window"},
    {"/fps/visible", "b", "display the FPS performances of the window"},
    {"/scale", "f", "set the global scale factor of the window (in %)"},
    {"/floating", "b", "make the window 'floating' (always on top)"},
    {"/hidesondeactivate", "b", "make the window 'hides on deactivate' (when always on top)"},
    {"/buttons/close", "b", "enable/disable the close button (in the window titlebar)"},
    {"/buttons/minimise", "b", "enable/disable the minimise button (in the window titlebar)"},
    {"/buttons/maximise", "b", "enable/disable the maximise button (in the window titlebar)"},
};
} // namespace

// Walks the table on each call and fills a new object, so nothing is kept between calls.
kel::OscDocumentation MaxMspWindowManager::GetWindowDocumentation()
{
    kel::OscDocumentation documentation;
    for (const WindowEntry& entry : windowEntries)
    {
        // Started afresh for each row, since the suffix is appended in place; a string shared by
        // the rows would grow into "/window/title/visible".
        kel::String address("/window");
        address << entry.suffix;
        const kel::OscAddressPattern pattern(address);
        const kel::String types(entry.types);
        // The length picks the form in which the types are passed: "b" goes as the single
        // character 'b', while "nnnn", "[color]" and the empty text of "/open" go as a whole
        // string.
        if (types.GetLength() == 1)
            documentation.Add(pattern, entry.types[0], entry.description, kel::String());
        else
            documentation.Add(pattern, types, entry.description, kel::String());
    }
    return documentation;
}
} // namespace olma
