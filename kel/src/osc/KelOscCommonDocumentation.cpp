// The documentation of the common messages every OSC interface answers, and of the "/snapshot"
// messages that follow them.

#include "osc/KelOscInterface.h"
#include "osc/KelOscSnapshotManager.h"

namespace kel
{
namespace
{
// One row of the tables below, kept as plain literals so that the tables need no String objects.
// add() turns a row into a documentation entry.
struct EntryText
{
    // The address as shown to the reader; a part that varies is written as a placeholder, as in
    // "/snapshot/[index]/store".
    const char* pattern;
    // One letter per argument, empty for a message without arguments. OscDocumentation::Entry
    // spells them out, so "ssn" is shown as "[string][string][number]".
    const char* types;
    const char* description;
    // May be left empty: the entry then takes over the description, if that is at most 199
    // characters long.
    const char* shortDescription;
};

// This has to be a macro and not a constant, because the rows join it to their own text as
// adjacent string literals, which the compiler does only for literals. It is undefined again after
// the one table that uses it.
#define KEL_PRESET_EXTENSIONS                                                                                          \
    "Supported file extensions : '.txt' for human-readable OSC text file, '.osc' for binary encoded OSC file, "        \
    "'.coll' for human-readable Max coll file (compatible with the <o>coll</o> object). '.txt' is the default file "   \
    "format."

// The order of the rows is the order of the finished documentation. A pattern may appear twice
// with different types, as "/preset/load" does with a file name and without; both are kept because
// duplicates are judged on the whole entry.
const EntryText leadingEntries[] = {
    {"/post/version", "", "print the version in the Max Console", "post version"},
    {"/post/doc", "", "print the help documentation in the Max Console", "post documentation"},
    {"/post/state", "", "print the OSC status in the Max Console", "post current state"},
    {"/preset/load", "s",
     "load a preset from file. " KEL_PRESET_EXTENSIONS
     " You can specify the fullpath of the file, or only its filename if the file is inside Max search path.",
     "load preset"},
    {"/preset/load", "", "open a user dialog to load a preset file. " KEL_PRESET_EXTENSIONS, "load preset"},
    {"/preset/export", "s",
     "export a preset to file. " KEL_PRESET_EXTENSIONS
     " If the file extension is not provided, '.txt' will be used by default.  If the destination folder is not "
     "provided, the file will be saved in your home folder (/Users/yourlogin)",
     "export preset"},
    {"/preset/export", "", "open a user dialog to export a preset to file. " KEL_PRESET_EXTENSIONS, "export preset"},
};

#undef KEL_PRESET_EXTENSIONS

// Each name serves both as the address and as the word in the descriptions: "help" gives
// "/help/open" and "open the help window and bring it to front". A name added here gets the full
// set of window entries.
const char* const windowNames[] = {"status", "help", "snapshot"};

// These come after the window entries, so "/status/copytoclipboard" is listed apart from "/status"
// and "/status/open".
const EntryText trailingEntries[] = {
    {"/status/copytoclipboard", "", "copy the status to (the OS) clipboard", "copy status to clipboard"},
    {"/status/copytoclipboard", "s",
     "copy the status to (the OS) clipboard, and specify the end-of-line character (e.g. ',')",
     "copy status to clipboard"},
    {"/dump", "", "dump the complete state of the object over the rightmost outlet (a.k.a. dump outlet)", "dump state"},
    {"/dump", "s",
     "dump a subset of the state of the object over the rightmost outlet. See vorn5.tuto-dump-1.maxpat for usage "
     "examples.",
     "dump state"},
};

// Used by the snapshot manager only, not by the common documentation. The last row has no short
// description and so shows "import all snapshots from file" in both places. The two
// "/snapshot/interpolate" rows differ in their types, "[int][int][number]" against
// "[string][string][number]", and in their descriptions.
const EntryText snapshotEntries[] = {
    {"/snapshot/clear", "", "delete all the snapshots currently in memory", "clear snapshots"},
    {"/snapshot/add", "", "create a new snapshot with the current state", "add a new snapshot"},
    {"/snapshot/add", "s", "create a new snapshot with the current state, and set its name", "add a new snapshot"},
    {"/snapshot/[index]/store", "", "store the current state in the i-th snapshot (in memory)", "store snapshot"},
    {"/snapshot/[index]/recall", "", "recall the current state from the i-th snapshot", "recall snapshot"},
    {"/snapshot/[index]/name", "s", "set the name of the i-th snapshot", "set snapshot name"},
    {"/snapshot/interpolate", "iin", "interpolate between the i-th and j-th snapshots",
     "interpolate between two snapshots"},
    {"/snapshot/interpolate", "ssn", "interpolate between two snapshots, given their names",
     "interpolate between two snapshots"},
    {"/snapshot/[index]/delete", "", "delete the i-th snapshot", "delete snapshot"},
    {"/snapshot/[index]/copytoclipboard", "", "copy the i-th snapshot to (the OS) clipboard",
     "copy snapshot to clipboard"},
    {"/snapshot/[index]/copytoclipboard", "s",
     "copy the i-th snapshot to (the OS) clipboard, and specify the end-of-line character (e.g. ',')",
     "copy snapshot to clipboard"},
    {"/snapshot/[index]/export", "s", "export the i-th snapshot to file", "export snapshot"},
    {"/snapshot/[index]/export/content", "s", "export the content of the i-th snapshot to file",
     "export snapshot content"},
    {"/snapshot/export", "s", "export all snapshots to file", "export snapshots"},
    {"/snapshot/import", "s", "import all snapshots from file", ""},
};
// The row's literals are copied into the entry. A row without a description would be dropped
// silently by OscDocumentation::Add, and so would an exact repeat of an earlier one.
void add(OscDocumentation& doc, const EntryText& entry)
{
    doc.Add(OscAddressPattern(entry.pattern), String(entry.types), String(entry.description),
            String(entry.shortDescription));
}

/** The six entries of one inspector window. */
void addWindowEntries(OscDocumentation& doc, const String& w)
{
    // The << operator appends to its left side, so each address below starts from a fresh
    // String(root); root itself has to stay "/status" or the like for the next one.
    const String root = String("/") << w;
    const String open = String("open the ") << w << " window and bring it to front";
    const String openShort = String("open ") << w << " window";
    // The bare address and "/open" share their texts on purpose of meaning the same; both are
    // listed, since their patterns differ.
    doc.Add(OscAddressPattern(root), String(), open, openShort);
    doc.Add(OscAddressPattern(String(root) << "/open"), String(), open, openShort);
    doc.Add(OscAddressPattern(String(root) << "/close"), String(), String("close the ") << w << " window",
            String("close ") << w << " window");
    doc.Add(OscAddressPattern(String(root) << "/openorclose"), String(),
            String("open the ") << w << " window if it was closed; close it if it was opened", openShort);
    // The letters "n" and "b" go through the same expansion as the tables' types and are shown as
    // "[number]" and "[boolean]".
    doc.Add(OscAddressPattern(String(root) << "/font/size"), String("n"),
            String("set the font size of the ") << w << " window", String("font size for ") << w << " window");
    doc.Add(OscAddressPattern(String(root) << "/floating"), String("b"),
            String("make the ") << w << " window 'floating' (i.e. always on top of other windows)",
            String(w) << "window floating");
}
} // namespace

const OscDocumentation& OscInterface::commonDocumentation()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until the program's static objects are destroyed. The language makes this initialisation run
    // once even when threads call together.
    static const OscDocumentation doc = [] {
        OscDocumentation entries;
        for (const EntryText& entry : leadingEntries)
            add(entries, entry);
        // The windows go between the two tables; since Add appends, moving this loop would change
        // the order in which the messages are printed.
        for (const char* w : windowNames)
            addWindowEntries(entries, String(w));
        for (const EntryText& entry : trailingEntries)
            add(entries, entry);
        return entries;
    }();
    return doc;
}

OscDocumentation OscSnapshotManager::GetOscDocumentation() const
{
    // Built anew for each call and returned by value, so the caller may add to it or sort it
    // without affecting others. It holds the snapshot messages alone.
    OscDocumentation doc;
    for (const EntryText& entry : snapshotEntries)
        add(doc, entry);
    return doc;
}
} // namespace kel
