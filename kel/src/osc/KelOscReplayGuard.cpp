#include "osc/KelOscReplayGuard.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "text/KelString.h"

namespace kel
{
namespace
{
thread_local int replayDepth = 0;
/** Since the outermost replay began: the replays started, the messages of nested replays, the
    console lines posted, whether a line was left out, whether a bound refused and whether the
    error that stops the replay was posted. */
thread_local long replayCount = 0;
thread_local long nestedMessages = 0;
thread_local long consoleLines = 0;
thread_local bool linesLeftOut = false;
thread_local bool refused = false;
thread_local bool stopPosted = false;

[[noreturn]] void refuseForLines()
{
    refused = true;
    KEL_THROW(String("presets and snapshots replayed for one message posted more than ")
                  << String(OscReplayGuard::maximumConsoleLines) << " console lines",
              "KelOscReplayGuard", 25);
}
} // namespace

OscReplayGuard::OscReplayGuard()
{
    if (replayDepth == 0)
    {
        replayCount = 0;
        nestedMessages = 0;
        consoleLines = 0;
        linesLeftOut = false;
        refused = false;
        stopPosted = false;
    }
    if (replayDepth >= maximumDepth)
    {
        refused = true;
        KEL_THROW(String("presets and snapshots replayed within one another more than 16 levels deep"),
                  "KelOscReplayGuard", 17);
    }
    if (replayCount >= maximumReplays)
    {
        refused = true;
        KEL_THROW(String("presets and snapshots replayed more than 10000 times for one message"), "KelOscReplayGuard",
                  33);
    }
    ++replayCount;
    ++replayDepth;
}

OscReplayGuard::~OscReplayGuard()
{
    --replayDepth;
}

void OscReplayGuard::BeforeMessage()
{
    if (replayDepth == 0)
        return;
    if (linesLeftOut)
        refuseForLines();
    if (replayDepth < 2)
        return;
    if (nestedMessages >= maximumNestedMessages)
    {
        refused = true;
        KEL_THROW(String("presets and snapshots replayed within one another handled more than ")
                      << String(maximumNestedMessages) << " messages for one message",
                  "KelOscReplayGuard", 74);
    }
    ++nestedMessages;
}

void OscReplayGuard::AfterMessage()
{
    if (replayDepth > 0 && linesLeftOut && !refused)
        refuseForLines();
}

bool OscReplayGuard::MayPostLine() noexcept
{
    if (replayDepth == 0)
        return true;
    // The first line after a refusal is the error that stops the replay, posted by the outermost one.
    if (refused && !stopPosted)
    {
        stopPosted = true;
        return true;
    }
    if (consoleLines < maximumConsoleLines && !refused)
    {
        ++consoleLines;
        return true;
    }
    linesLeftOut = true;
    return false;
}

bool OscReplayGuard::IsInnerReplayStopping() noexcept
{
    return refused && replayDepth > 1;
}

bool OscReplayGuard::IsOutermostReplayStopping() noexcept
{
    return refused && replayDepth == 1;
}

bool OscReplayGuard::IsReplaying() noexcept
{
    return replayDepth > 0;
}

bool OscReplayGuard::WasStopped() noexcept
{
    return refused;
}
} // namespace kel
