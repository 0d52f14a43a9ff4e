/*
 * Counts what one message makes its thread replay, handle and post, and turns a passed bound into
 * a refusal that lasts for the rest of that message. The counts start afresh when a message or
 * replay opens with no other open on its thread; the scoped objects then raise and lower the
 * depths. BeforeMessage and AfterMessage belong around a message that a replay handles, because
 * MayPostLine only notes a dropped line and cannot raise. The outermost guard hands the refusal on
 * to the snapshot rollback.
 */
#include "osc/KelOscReplayGuard.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscSnapshotRollback.h"
#include "osc/KelOscWorkBudget.h"
#include "text/KelString.h"
#include "utils/KelMaxConsoleNotifier.h"

#include <atomic>

namespace kel
{
static_assert(ConsoleLog::maximumLinesPerMessage == OscReplayGuard::maximumConsoleLines,
              "the log and the console bound the lines of one message alike");

namespace
{
/** Numbers the inlet messages of every thread, from 1. */
std::atomic<unsigned long long> lastMessageNumber{0};
} // namespace

thread_local OscReplayGuard::State OscReplayGuard::current;
thread_local unsigned long long OscReplayGuard::lastDrawn = 0;
thread_local unsigned long long OscReplayGuard::lastAllowed = 0;

// The depths are carried over because objects still alive will lower them again: a RecalledState
// can be open here while the other two depths are 0.
void OscReplayGuard::beginMessage() noexcept
{
    State fresh;
    fresh.replayDepth = current.replayDepth;
    fresh.messageDepth = current.messageDepth;
    fresh.recallDepth = current.recallDepth;
    fresh.messageNumber = ++lastMessageNumber;
    current = fresh;
}

[[noreturn]] void OscReplayGuard::refuseForLines()
{
    current.refused = true;
    KEL_THROW(String("presets and snapshots replayed for one message posted more than ")
                  << String(maximumConsoleLines) << " console lines",
              "KelOscReplayGuard", 25);
}

OscReplayGuard::OscReplayGuard()
{
    State& s = current;
    // A replay outside any inlet message is one by itself.
    if (s.replayDepth == 0 && s.messageDepth == 0)
    {
        beginMessage();
        logLines.emplace();
    }
    // A message already stopped replays nothing more (its error was posted: this one is not).
    if (s.refused)
        KEL_THROW(String("presets and snapshots replayed for one message were stopped"), "KelOscReplayGuard", 41);
    // Tested before the level is counted: depths 0 to 15 pass and become 1 to 16, while a guard
    // made at depth 16 raises.
    if (s.replayDepth >= maximumDepth)
    {
        s.refused = true;
        KEL_THROW(String("presets and snapshots replayed within one another more than 16 levels deep"),
                  "KelOscReplayGuard", 17);
    }
    if (s.replayDepth > 0)
    {
        if (s.replayCount >= maximumReplays)
        {
            s.refused = true;
            KEL_THROW(String("presets and snapshots replayed more than 10000 times for one message"),
                      "KelOscReplayGuard", 33);
        }
        ++s.replayCount;
    }
    // Raised only after the checks above: a constructor that throws never gets its destructor run,
    // so the level would stay counted.
    ++s.replayDepth;
    if (s.replayDepth == 1)
    {
        outermost = true;
        setAsideRollbacks = OscSnapshotRollback::BeginReplay();
    }
}

OscReplayGuard::OscReplayGuard(FanOut) : OscReplayGuard()
{
    // Only the guard that set the flag clears it; a fan-out within another one leaves it set for
    // the outer one.
    fanOut = !current.fanOut;
    current.fanOut = true;
}

OscReplayGuard::~OscReplayGuard()
{
    // The slot is cleared while replayDepth still names this guard's own level, so the next replay
    // at that level starts with no units left over.
    static_assert(State::readLevels == maximumDepth + 2, "a file's rows replay at most one level deeper than it");
    // The read units of a file replayed at this level that its rows did not make state with.
    if (current.replayDepth < State::readLevels)
        current.readLeft[current.replayDepth] = 0;
    --current.replayDepth;
    if (fanOut)
        current.fanOut = false;
    if (outermost)
        OscSnapshotRollback::EndReplay(current.refused, setAsideRollbacks);
}

//==============================================================================
OscReplayGuard::InletMessage::InletMessage(const OscInterface& receiver, unsigned long long bytes, bool ownBudget,
                                           unsigned long long carriedUnits)
    : console(receiver), ownBudget(ownBudget)
{
    // Emptying the counts sets both depths to 0, so the test below takes this message for an
    // outermost one even while another is open on the thread.
    if (ownBudget)
    {
        saved = current;
        current = State();
    }
    if (current.messageDepth == 0 && current.replayDepth == 0)
    {
        beginMessage();
        began = true;
        logLines.emplace();
        current.budgeted = true;
        current.allowed = carriedUnits != noCarriedUnits
                              ? carriedUnits
                              : OscWorkBudget::AllowanceFor(bytes, receiver.GetSnapshotManager().GetCredit());
        current.creditLeft = OscWorkBudget::Product(OscWorkBudget::unitsPerByte, bytes);
        // The map is a member of this object, so the destructor has to drop the pointer before the
        // map dies.
        current.loadedFiles = &loadedFiles;
    }
    ++current.messageDepth;
}

OscReplayGuard::InletMessage::~InletMessage()
{
    --current.messageDepth;
    if (began)
    {
        const long leftOut = current.ownLinesLeftOut;
        current.messageNumber = 0;
        current.budgeted = false;
        current.loadedFiles = nullptr;
        lastDrawn = current.drawn;
        lastAllowed = current.allowed;
        // Both depths are 0 by now, so MayPostLine would answer true without counting. After 1003
        // own lines, 1000 were posted and leftOut is 3. A failure is swallowed because an
        // exception must not leave a destructor.
        if (leftOut > 0)
        {
            // Posted outside the message, past its bound.
            try
            {
                console.SendError(String(leftOut) << (leftOut == 1 ? " more console line for one message was left out"
                                                                   : " more console lines for one message were left out")
                                                  << " (at most " << String(maximumConsoleLines) << " are posted)");
            }
            catch (...)
            {
            }
        }
    }
    // Restored last, after the ended message's counts were read; lastDrawn and lastAllowed lie
    // outside State and keep their new values.
    if (ownBudget)
        current = saved;
}

OscReplayGuard::RecalledState::RecalledState() noexcept
{
    ++current.recallDepth;
}

OscReplayGuard::RecalledState::~RecalledState()
{
    --current.recallDepth;
}

//==============================================================================
void OscReplayGuard::BeforeMessage()
{
    State& s = current;
    if (s.replayDepth == 0)
        return;
    if (s.linesLeftOut)
        refuseForLines();
    if (s.replayDepth < 2)
        return;
    if (s.nestedMessages >= maximumNestedMessages)
    {
        s.refused = true;
        KEL_THROW(String("presets and snapshots replayed within one another handled more than ")
                      << String(maximumNestedMessages) << " messages for one message",
                  "KelOscReplayGuard", 74);
    }
    ++s.nestedMessages;
}

void OscReplayGuard::AfterMessage()
{
    // Catches a line dropped by the message just handled, even when no other follows; a refusal
    // already made is not raised again here.
    const State& s = current;
    if (s.replayDepth > 0 && s.linesLeftOut && !s.refused)
        refuseForLines();
}

bool OscReplayGuard::MayPostLine() noexcept
{
    State& s = current;
    if (s.replayDepth == 0 && s.messageDepth == 0)
        return true;
    if (s.refused)
    {
        // The first line after a refusal is the error that stops the replay, posted by the
        // outermost one; nothing of the message follows it.
        const bool first = !s.stopPosted;
        s.stopPosted = true;
        return first;
    }
    // In a fan-out, lines posted at depth 1 are charged to the message's own count, and those from
    // depth 2 on to the replays'.
    if (s.replayDepth == 0 || (s.fanOut && s.replayDepth == 1))
    {
        if (s.ownLines < maximumConsoleLines)
        {
            ++s.ownLines;
            return true;
        }
        ++s.ownLinesLeftOut;
        return false;
    }
    if (s.replayLines < maximumConsoleLines)
    {
        ++s.replayLines;
        return true;
    }
    s.linesLeftOut = true;
    return false;
}

bool OscReplayGuard::IsInnerReplayStopping() noexcept
{
    return current.refused && current.replayDepth > 1;
}

bool OscReplayGuard::IsOutermostReplayStopping() noexcept
{
    return current.refused && current.replayDepth == 1;
}

bool OscReplayGuard::IsStopped() noexcept
{
    // The depths are tested too because refused outlives its message, which lets WasStopped answer
    // afterwards.
    return current.refused && (current.replayDepth > 0 || current.messageDepth > 0);
}

bool OscReplayGuard::IsReplaying() noexcept
{
    return current.replayDepth > 0;
}

bool OscReplayGuard::IsReplayingContent() noexcept
{
    // A fan-out takes up level 1 itself: depth 1 gives false and depth 2 true, while without one
    // depth 1 already gives true.
    return current.replayDepth > (current.fanOut ? 1 : 0);
}

bool OscReplayGuard::IsRecalledState() noexcept
{
    return current.replayDepth > 0 || current.recallDepth > 0;
}

unsigned long long OscReplayGuard::CurrentInletMessage() noexcept
{
    return current.replayDepth > 0 || current.messageDepth > 0 ? current.messageNumber : 0;
}

bool OscReplayGuard::WasStopped() noexcept
{
    return current.refused;
}
} // namespace kel
