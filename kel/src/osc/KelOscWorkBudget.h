#pragma once

#include "osc/KelOscBundle.h"
#include "text/KelString.h"

namespace kel
{
class OscBundle;
class OscMessage;

/**
    The work one message at an object's inlet may make the system do (a typed message, a packet,
    an "initwith" text, a pattr state, whatever it holds and replays, the elements it queues
    included): fixedUnits + unitsPerByte x n + c, where n is the bytes of the message and of
    every file it loads and c the credit of the snapshots its object holds when it arrives.

    The credit is what the making of the snapshots held drew: each message adds the units of the
    state it keeps (its kept, place and snapshot units, the handled units of the rows that made
    it, and the read units of a file's bytes its own rows made), never more than unitsPerByte x
    its bytes and those of each distinct file it loads (counted once, however often it is
    loaded); state made outside any inlet message adds unitsPerByte for each of its bytes. What
    replaces held messages or names in place keeps their share and earns only for the bytes it
    adds beyond them (a place filled earns its whole making); freeing b of the s bytes held (a
    content replaced whole or deleted) takes c x b / s back. So a message may draw because of the
    state held no more than the making of that state drew, and no replay of a making raises it.

    One unit is about one byte of memory made, or 1.86 ns of CPU on the machine the weights were
    measured on (fixedUnits: at most 0.25 s and 128 MB). Every step whose cost grows with data
    draws its units before it runs, at every level of the message (its own messages included);
    when they are more than what is left, the step raises and the message stops as a whole, as
    the replay bounds of OscReplayGuard stop it, with the one error of that step. Outside an
    inlet message nothing is counted (nor in a replay started outside one).

    The budget lives with OscReplayGuard::InletMessage, on the thread that handles the message;
    the elements it queues carry what is left of it to the thread that drains them.
*/
class OscWorkBudget
{
public:
    /** A: what any message may use, however small. */
    static constexpr unsigned long long fixedUnits = 128ull << 20;
    /** B: what each byte of the message and of the files it loads adds. */
    static constexpr unsigned long long unitsPerByte = 256;

    //==============================================================================
    // The weights of the steps, in units (measured by bench/osc/OscWorkWeightsBench.cpp).

    /** A message made and kept (a place filled, a state stored, a copy queued or replayed, a
        pair interpolated): per message, per argument and per byte of its binary form. */
    static constexpr unsigned long long heldPerMessage = 256;
    static constexpr unsigned long long heldPerArgument = 256;
    static constexpr unsigned long long heldPerByte = 12;
    /** A message kept in a snapshot (a place filled, a state stored) in place of
        heldPerMessage: with the handled units of the row that made it, what writing it back in
        the export form draws, so that state read from a file can always be written back. */
    static constexpr unsigned long long keptPerMessage = 2176;
    /** A place made for a message ("/message/number": the address "/" without argument). */
    static constexpr unsigned long long perPlace = 224;
    /** A message handled by an object, at any level: per message, argument and byte; and per
        byte of its address when that holds wildcards (matched against the object's addresses). */
    static constexpr unsigned long long handledPerMessage = 512;
    static constexpr unsigned long long handledPerArgument = 16;
    static constexpr unsigned long long handledPerByte = 4;
    static constexpr unsigned long long handledPerPatternByte = 32;
    /** A pattern word matched against one word (a number, an index, a row's word): per try and
        per byte of the pattern word. */
    static constexpr unsigned long long matchPerTry = 64;
    static constexpr unsigned long long matchPerByte = 6;
    /** A snapshot made or deleted; a snapshot looked at (a message addressing every snapshot, a
        list of indices made again). */
    static constexpr unsigned long long perSnapshot = 1536;
    static constexpr unsigned long long perSnapshotVisited = 8;
    /** A message paired with those of the other side of an interpolation. */
    static constexpr unsigned long long pairedPerMessage = 64;
    /** A message freed (a place, a stored message, a snapshot's content deleted). */
    static constexpr unsigned long long freedPerMessage = 64;
    /** A file read; a message written out in text form (a file, the clipboard, the console: its
        export form made) and each byte of what is written. A file written draws no units of its
        own (the files a message writes are counted apart: maximumFilesPerMessage). A small
        file's read costs about 27 us, more than its units' worth; its weight stays at 12288 so
        that a packet of loads of small files draws under unitsPerByte per byte (about 193;
        twice the weight draws about 353). */
    static constexpr unsigned long long perFileRead = 12288;
    static constexpr unsigned long long writtenPerMessage = 2048;
    static constexpr unsigned long long writtenPerArgument = 256;
    static constexpr unsigned long long writtenPerByte = 16;
    /** A file read and its messages made: per byte. */
    static constexpr unsigned long long readPerByte = 32;
    /** A byte of the name of a file a message writes: its copies (the path made of it, an
        error that quotes the message; a refused export allocates 10 to 14 bytes a byte of it). */
    static constexpr unsigned long long namedPerByte = 16;

    //==============================================================================
    /** The bytes of the message's binary form (its OSC packet); of a bundle, of its packet; of a
        bundle's elements (their sizes included), without its header. */
    static unsigned long long BytesOf(const OscMessage& message) noexcept;
    static unsigned long long BytesOf(const OscBundle& bundle) noexcept;
    static unsigned long long ContentBytesOf(const OscBundle& bundle) noexcept;
    /** The units of the message made and kept; of it kept in a snapshot; of it handled. */
    static unsigned long long HeldUnitsOf(const OscMessage& message) noexcept;
    static unsigned long long KeptUnitsOf(const OscMessage& message) noexcept;
    static unsigned long long HeldUnitsOf(const OscBundle& bundle) noexcept;
    static unsigned long long HandledUnitsOf(const OscMessage& message) noexcept;
    /** The bytes of the addresses that hold wildcards of a bundle's messages, nested bundles
        included. */
    static unsigned long long PatternBytesOf(const OscBundle& bundle) noexcept;
    /** The bytes of a message's address when it holds wildcards, else 0. */
    static unsigned long long PatternBytesOf(const OscMessage& message) noexcept;
    /** An element of a bundle: its bytes in the binary form (its size included), its arguments
        and the bytes of its addresses that hold wildcards. */
    static unsigned long long ElementBytesOf(const OscBundle::Element& element) noexcept;
    static unsigned long long ArgumentsOf(const OscBundle::Element& element) noexcept;
    static unsigned long long PatternBytesOf(const OscBundle::Element& element) noexcept;
    /** The arguments of a bundle's messages, nested bundles included. */
    static unsigned long long ArgumentsOf(const OscBundle& bundle) noexcept;
    /** The units of messages made and kept, handled, or written out in text form (a file, the
        clipboard, the console), from their number, arguments and bytes. */
    static unsigned long long HeldUnits(unsigned long long messages, unsigned long long arguments,
                                        unsigned long long bytes) noexcept;
    /** The units of messages kept in a snapshot (held, with keptPerMessage a message). */
    static unsigned long long KeptUnits(unsigned long long messages, unsigned long long arguments,
                                        unsigned long long bytes) noexcept;
    /** The units of one "/set" level of the message: its handling and its copy without the level. */
    static unsigned long long SetLevelUnitsOf(const OscMessage& message) noexcept;
    static unsigned long long HandledUnits(unsigned long long messages, unsigned long long arguments,
                                           unsigned long long bytes) noexcept;
    static unsigned long long WrittenUnits(unsigned long long messages, unsigned long long arguments,
                                           unsigned long long bytes) noexcept;

    //==============================================================================
    /** Whether a budget counts on this thread (an inlet message or a replay is handled). */
    static bool Applies() noexcept;
    /**
        Draws units for a step about to run, describe() naming the step when they are refused
        ("filling 500000 places"): raises "too much work for one message: <step> needs <units>
        units of work, <left> are left of the <all> it may use" and stops the message, when
        fewer are left. Nothing happens where no budget applies.
    */
    template <typename Describe>
    static void Draw(unsigned long long units, Describe&& describe)
    {
        if (mayDraw(units))
            return;
        refuse(units, describe());
    }
    /** Raises as Draw does when fewer units are left, drawing nothing: for work whose steps
        draw as they run (the messages a replay handles), checked before it starts. */
    template <typename Describe>
    static void Require(unsigned long long units, Describe&& describe)
    {
        if (units <= Left() || !Applies())
            return;
        refuse(units, describe());
    }
    /** units added safely: the sum, or the largest value on overflow. */
    static unsigned long long Sum(unsigned long long a, unsigned long long b) noexcept;
    static unsigned long long Product(unsigned long long a, unsigned long long b) noexcept;

    /** Files one message writes (every export of a packet together): counted apart from the
        units, each file's messages and bytes still drawn. */
    static constexpr unsigned long long maximumFilesPerMessage = 1000;
    /** Before files are written: raises "too many files for one message: <n> (at most 1000)"
        when they would take the message's files beyond maximumFilesPerMessage, counting nothing;
        CountFiles counts them once their units are drawn. Nothing where no budget applies. */
    static void CheckFiles(unsigned long long files);
    static void CountFiles(unsigned long long files) noexcept;

    /** A file the message loads: its bytes add unitsPerByte each to the budget, every time it
        is loaded, and to the credit the message may add, once a file (by name, at its largest);
        the read draws perFileRead and readPerByte each (raising as Draw does). Those read units
        are kept for the state the file's own rows make (replayed one level deeper), and dropped
        when that replay ends. */
    static void AddLoadedFile(unsigned long long bytes, const String& name);

    /** The units the message handled on this thread drew so far (0 where none applies), those
        left, and all it may use. */
    static unsigned long long Drawn() noexcept;
    static unsigned long long Left() noexcept;
    static unsigned long long Allowed() noexcept;
    /** The units the last inlet message this thread ended had drawn, and all it might use (for
        the checks that measure how cost grows with what is drawn). */
    static unsigned long long DrawnByLastMessage() noexcept;
    static unsigned long long AllowedToLastMessage() noexcept;

    /** The units of a message of bytes meeting a credit: fixedUnits + unitsPerByte x bytes + credit. */
    static unsigned long long AllowanceFor(unsigned long long bytes, unsigned long long credit) noexcept;

    /** The credit that state just made adds, and uses it up: the making drew units for bytes
        of state beyond what it replaced in place. Within an inlet message: units and, of the
        read units of the file whose rows are replayed at this level, readPerByte a byte at
        most, together no more than the credit the message may still add; both are taken from
        what is left of them. Outside one: unitsPerByte x bytes. */
    static unsigned long long Credit(unsigned long long units, unsigned long long bytes) noexcept;
    /** The credit left once bytes of the held ones are freed: credit x (held - bytes) / held. */
    static unsigned long long CreditAfterFreeing(unsigned long long credit, unsigned long long bytes,
                                                 unsigned long long held) noexcept;

private:
    /** Counts the units when they are left (true), or when no budget applies. */
    static bool mayDraw(unsigned long long units) noexcept;
    [[noreturn]] static void refuse(unsigned long long units, const String& step);
};
} // namespace kel
