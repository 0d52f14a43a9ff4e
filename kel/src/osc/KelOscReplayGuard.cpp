#include "osc/KelOscReplayGuard.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "text/KelString.h"

namespace kel
{
namespace
{
thread_local int replayDepth = 0;
/** Replays started since the outermost one began, and whether a guard refused since then. */
thread_local long replayCount = 0;
thread_local bool refused = false;
} // namespace

OscReplayGuard::OscReplayGuard()
{
    if (replayDepth == 0)
    {
        replayCount = 0;
        refused = false;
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
} // namespace kel
