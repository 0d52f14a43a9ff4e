/*
 * Measures OSC messages and bundles, turns the measures into units of work and charges those to
 * the message being handled on this thread. The size functions walk nested bundles recursively;
 * the unit functions weigh messages, arguments and bytes. Draw passes the units to mayDraw and,
 * when too few are left, to refuse, which raises. The class holds no state of its own: allowance,
 * drawn units, credit and file counts live in OscReplayGuard::current, and where that is not
 * budgeted nothing is charged. AddLoadedFile has to run before a file's rows are replayed, as
 * Credit uses the read units it leaves for them.
 */
#include "osc/KelOscWorkBudget.h"

#include "common/KelLocation.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscSnapshotManager.h"
#include "text/KelErrorText.h"

#include <algorithm>

namespace kel
{
namespace
{
// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
constexpr unsigned long long padded(unsigned long long length) noexcept
{
    return (length + 3) & ~3ull;
}
} // namespace

// The 2 added to the tag count are the leading comma and the closing null. "/a/b" with one int
// takes padded(5) + padded(3) + 4 = 8 + 4 + 4 = 16 bytes.
unsigned long long OscWorkBudget::BytesOf(const OscMessage& message) noexcept
{
    const unsigned long numArguments = message.GetNumArguments();
    // The address and the type tags, each ended by a null and padded to 4 bytes.
    unsigned long long bytes = padded(message.GetPattern().GetText().GetLength() + 1) + padded(numArguments + 2);
    for (unsigned long i = 0; i < numArguments; ++i)
    {
        const OscArgument& argument = message.GetArgument(i);
        switch (argument.GetTypeTag())
        {
        case 'i':
        case 'f': bytes += 4; break;
        case 'h':
        case 'd': bytes += 8; break;
        case 's': bytes += padded(argument.GetStringValue().GetLength() + 1); break;
        // A blob has a 4-byte size and no closing null: 5 bytes of data take 4 + 8 = 12.
        case 'b': bytes += 4 + padded(argument.GetBlob().GetSize()); break;
        // Other tags add no argument data here; their tag byte is already counted above.
        default: break;
        }
    }
    return bytes;
}

unsigned long long OscWorkBudget::BytesOf(const OscBundle& bundle) noexcept
{
    // "#bundle", the time tag, then each element with its size.
    unsigned long long bytes = 16;
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        // The 4 is the size written before each element, so a bundle holding one 16-byte message
        // takes 16 + 4 + 16 = 36 bytes.
        if (const OscMessage* message = bundle[i].GetMessage())
            bytes += 4 + BytesOf(*message);
        else if (const OscBundle* nested = bundle[i].GetBundle())
            bytes += 4 + BytesOf(*nested);
    }
    return bytes;
}

unsigned long long OscWorkBudget::ContentBytesOf(const OscBundle& bundle) noexcept
{
    // Cannot wrap, as BytesOf starts from 16 even for an empty bundle.
    return BytesOf(bundle) - 16;
}

unsigned long long OscWorkBudget::HeldUnitsOf(const OscMessage& message) noexcept
{
    // A 16-byte message with one argument gives 256 + 256 + 12 x 16 = 704 units.
    return heldPerMessage + heldPerArgument * message.GetNumArguments() + heldPerByte * BytesOf(message);
}

unsigned long long OscWorkBudget::KeptUnitsOf(const OscMessage& message) noexcept
{
    return KeptUnits(1, message.GetNumArguments(), BytesOf(message));
}

unsigned long long OscWorkBudget::HandledUnitsOf(const OscMessage& message) noexcept
{
    // The same message gives 512 + 16 + 64 = 592 units; were its 4-byte address to hold a
    // wildcard, 32 x 4 = 128 more.
    return handledPerMessage + handledPerArgument * message.GetNumArguments() + handledPerByte * BytesOf(message)
           + handledPerPatternByte * PatternBytesOf(message);
}

// A nested bundle counts as one more message besides its elements, while the outermost adds
// nothing for itself, so an empty bundle gives 0.
unsigned long long OscWorkBudget::HeldUnitsOf(const OscBundle& bundle) noexcept
{
    unsigned long long units = 0;
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        if (const OscMessage* message = bundle[i].GetMessage())
            units += HeldUnitsOf(*message);
        else if (const OscBundle* nested = bundle[i].GetBundle())
            units += heldPerMessage + HeldUnitsOf(*nested);
    }
    return units;
}

unsigned long long OscWorkBudget::PatternBytesOf(const OscBundle& bundle) noexcept
{
    unsigned long long bytes = 0;
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
        bytes += PatternBytesOf(bundle[i]);
    return bytes;
}

unsigned long long OscWorkBudget::PatternBytesOf(const OscMessage& message) noexcept
{
    const OscAddressPattern& pattern = message.GetPattern();
    return pattern.HasWildcards() ? pattern.GetText().GetLength() : 0;
}

unsigned long long OscWorkBudget::ElementBytesOf(const OscBundle::Element& element) noexcept
{
    // With the 4 bytes of its size included, the elements of a bundle add up to ContentBytesOf.
    if (const OscMessage* message = element.GetMessage())
        return 4 + BytesOf(*message);
    if (const OscBundle* bundle = element.GetBundle())
        return 4 + BytesOf(*bundle);
    return 0;
}

unsigned long long OscWorkBudget::ArgumentsOf(const OscBundle::Element& element) noexcept
{
    if (const OscMessage* message = element.GetMessage())
        return message->GetNumArguments();
    if (const OscBundle* bundle = element.GetBundle())
        return ArgumentsOf(*bundle);
    return 0;
}

unsigned long long OscWorkBudget::PatternBytesOf(const OscBundle::Element& element) noexcept
{
    if (const OscMessage* message = element.GetMessage())
        return PatternBytesOf(*message);
    if (const OscBundle* bundle = element.GetBundle())
        return PatternBytesOf(*bundle);
    return 0;
}

unsigned long long OscWorkBudget::ArgumentsOf(const OscBundle& bundle) noexcept
{
    unsigned long long arguments = 0;
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        if (const OscMessage* message = bundle[i].GetMessage())
            arguments += message->GetNumArguments();
        else if (const OscBundle* nested = bundle[i].GetBundle())
            arguments += ArgumentsOf(*nested);
    }
    return arguments;
}

unsigned long long OscWorkBudget::HeldUnits(unsigned long long messages, unsigned long long arguments,
                                            unsigned long long bytes) noexcept
{
    return Sum(Sum(Product(heldPerMessage, messages), Product(heldPerArgument, arguments)), Product(heldPerByte, bytes));
}

// The assertion compares the weights at build time. Per message, 2176 + 512 + 80 = 2768 has to
// cover 2048 + 16 x (4 + prefix), which holds for a prefix of up to 41 bytes. Per byte, 12 + 4
// just equals writtenPerByte, so raising that weight alone stops the build.
unsigned long long OscWorkBudget::KeptUnits(unsigned long long messages, unsigned long long arguments,
                                            unsigned long long bytes) noexcept
{
    // A row of the export form holds the message's bytes and 20 more at least
    // ("/snapshot/1/message/1"); written back, the message's element and the prefix.
    static_assert(keptPerMessage + handledPerMessage + handledPerByte * 20
                          >= writtenPerMessage + writtenPerByte * (4 + OscSnapshotManager::exportPrefixBytes)
                      && heldPerArgument + handledPerArgument >= writtenPerArgument
                      && heldPerByte + handledPerByte >= writtenPerByte,
                  "a message made by a row of a file draws at least what writing it back draws");
    return Sum(Sum(Product(keptPerMessage, messages), Product(heldPerArgument, arguments)), Product(heldPerByte, bytes));
}

unsigned long long OscWorkBudget::SetLevelUnitsOf(const OscMessage& message) noexcept
{
    // Arguments have no share of their own here; they count through their bytes. A 16-byte message
    // gives 512 + 192 = 704 units.
    return Sum(handledPerMessage, Product(heldPerByte, BytesOf(message)));
}

unsigned long long OscWorkBudget::HandledUnits(unsigned long long messages, unsigned long long arguments,
                                               unsigned long long bytes) noexcept
{
    return Sum(Sum(Product(handledPerMessage, messages), Product(handledPerArgument, arguments)),
               Product(handledPerByte, bytes));
}

unsigned long long OscWorkBudget::WrittenUnits(unsigned long long messages, unsigned long long arguments,
                                               unsigned long long bytes) noexcept
{
    return Sum(Sum(Product(writtenPerMessage, messages), Product(writtenPerArgument, arguments)),
               Product(writtenPerByte, bytes));
}

//==============================================================================
unsigned long long OscWorkBudget::Sum(unsigned long long a, unsigned long long b) noexcept
{
    // Compared before adding, so the test itself cannot wrap. A total that is too large stays at
    // the largest value instead of turning into a small one that would be granted.
    return a > ~0ull - b ? ~0ull : a + b;
}

unsigned long long OscWorkBudget::Product(unsigned long long a, unsigned long long b) noexcept
{
    // The test for 0 comes first because b is the divisor.
    return b != 0 && a > ~0ull / b ? ~0ull : a * b;
}

unsigned long long OscWorkBudget::AllowanceFor(unsigned long long bytes, unsigned long long credit) noexcept
{
    // 100 bytes without credit give 134217728 + 25600 = 134243328 units.
    return Sum(Sum(fixedUnits, Product(unitsPerByte, bytes)), credit);
}

unsigned long long OscWorkBudget::Credit(unsigned long long units, unsigned long long bytes) noexcept
{
    OscReplayGuard::State& s = OscReplayGuard::current;
    if (!s.budgeted)
        return Product(unitsPerByte, bytes);
    // Of the file replayed at this level, the read units of the bytes made.
    unsigned long long& readLeft = s.readLeft[std::min(s.replayDepth, OscReplayGuard::State::readLevels - 1)];
    // For 100 bytes at most 3200 read units count; with 2000 left, 2000 do. They are used up even
    // when creditLeft then cuts what is earned. Levels at or beyond the last share its entry.
    const unsigned long long read = std::min(readLeft, Product(readPerByte, bytes));
    readLeft -= read;
    const unsigned long long earned = std::min(Sum(units, read), s.creditLeft);
    s.creditLeft -= earned;
    return earned;
}

unsigned long long OscWorkBudget::CreditAfterFreeing(unsigned long long credit, unsigned long long bytes,
                                                     unsigned long long held) noexcept
{
    // Also covers held being 0, so the division below never has a zero divisor.
    if (bytes >= held)
        return 0;
    // The product can exceed 64 bits, hence the wider type. The result is rounded down: credit
    // 1000 with 100 of 300 bytes freed leaves 1000 x 200 / 300 = 666.
    return static_cast<unsigned long long>(static_cast<unsigned __int128>(credit) * (held - bytes) / held);
}

bool OscWorkBudget::Applies() noexcept
{
    return OscReplayGuard::current.budgeted;
}

bool OscWorkBudget::mayDraw(unsigned long long units) noexcept
{
    OscReplayGuard::State& s = OscReplayGuard::current;
    if (!s.budgeted)
        return true;
    // Compared with what is left rather than by adding to drawn, which could overflow. A draw of
    // exactly the rest is granted; a refused one leaves drawn as it was, and a granted one never
    // takes it past allowed.
    if (units > s.allowed - s.drawn)
        return false;
    s.drawn += units;
    return true;
}

void OscWorkBudget::refuse(unsigned long long units, const String& step)
{
    OscReplayGuard::State& s = OscReplayGuard::current;
    // Set before raising, so the state shows the refusal even if the exception is caught on the
    // way out.
    s.refused = true;
    KEL_THROW(String("too much work for one message: ")
                  << step << " needs " << String(units) << " units of work, " << String(s.allowed - s.drawn)
                  << " are left of the " << String(s.allowed) << " it may use",
              "KelOscWorkBudget", 108);
}

void OscWorkBudget::CheckFiles(unsigned long long files)
{
    OscReplayGuard::State& s = OscReplayGuard::current;
    // The minimum keeps the subtraction from wrapping once the count is past the limit. With 990
    // files written, 10 more pass and 11 are refused.
    if (!s.budgeted || files <= maximumFilesPerMessage - std::min(s.filesWritten, maximumFilesPerMessage))
        return;
    s.refused = true;
    KEL_THROW(String("too many files for one message: ")
                  << String(Sum(s.filesWritten, files)) << " (at most " << String(maximumFilesPerMessage) << ")",
              "KelOscWorkBudget", 178);
}

// Never refuses, so CheckFiles has to be asked first.
void OscWorkBudget::CountFiles(unsigned long long files) noexcept
{
    OscReplayGuard::State& s = OscReplayGuard::current;
    if (s.budgeted)
        s.filesWritten = Sum(s.filesWritten, files);
}

void OscWorkBudget::AddLoadedFile(unsigned long long bytes, const String& name)
{
    OscReplayGuard::State& s = OscReplayGuard::current;
    if (!s.budgeted)
        return;
    // The allowance grows before the read is drawn, so a file helps pay for its own reading: 1000
    // bytes add 256000 units and draw 12288 + 32000 = 44288. A file of 54 bytes or less draws more
    // than it adds.
    s.allowed = Sum(s.allowed, Product(unitsPerByte, bytes));
    // The credit grows by a file's bytes once, however often the message loads it.
    if (s.loadedFiles != nullptr)
    {
        // Holds the largest size counted under this name, 0 at its first load. Loaded at 1000
        // bytes and later at 1500, the file adds credit for only 500 more the second time.
        unsigned long long& counted = (*s.loadedFiles)[name.GetStdString()];
        if (bytes > counted)
        {
            s.creditLeft = Sum(s.creditLeft, Product(unitsPerByte, bytes - counted));
            counted = bytes;
        }
    }
    const unsigned long long read = Sum(perFileRead, Product(readPerByte, bytes));
    // If this raises, no read units are left for the rows. Otherwise they overwrite the entry of
    // the next level, so what an earlier file left there is not added to them.
    Draw(read, [&] { return String("reading ") << ErrorText::Quoted(name); });
    // For the rows of the file, replayed one level deeper.
    s.readLeft[std::min(s.replayDepth + 1, OscReplayGuard::State::readLevels - 1)] = read;
}

unsigned long long OscWorkBudget::Drawn() noexcept
{
    return OscReplayGuard::current.budgeted ? OscReplayGuard::current.drawn : 0;
}

unsigned long long OscWorkBudget::Left() noexcept
{
    const OscReplayGuard::State& s = OscReplayGuard::current;
    // 0 means either used up or no budget at all, which is why Require asks Applies as well.
    return s.budgeted ? s.allowed - s.drawn : 0;
}

unsigned long long OscWorkBudget::DrawnByLastMessage() noexcept
{
    // Taken from lastDrawn and not from current, whose figures belong to the message being handled
    // now.
    return OscReplayGuard::lastDrawn;
}

unsigned long long OscWorkBudget::AllowedToLastMessage() noexcept
{
    return OscReplayGuard::lastAllowed;
}

unsigned long long OscWorkBudget::Allowed() noexcept
{
    return OscReplayGuard::current.budgeted ? OscReplayGuard::current.allowed : 0;
}
} // namespace kel
