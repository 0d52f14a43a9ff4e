#include "osc/KelOscReplayGuard.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "text/KelString.h"

namespace kel
{
namespace
{
thread_local int replayDepth = 0;
} // namespace

OscReplayGuard::OscReplayGuard()
{
    if (replayDepth >= maximumDepth)
        KEL_THROW(String("presets and snapshots replayed within one another more than 16 levels deep"),
                  "KelOscReplayGuard", 17);
    ++replayDepth;
}

OscReplayGuard::~OscReplayGuard()
{
    --replayDepth;
}

bool OscReplayGuard::IsReplaying() noexcept
{
    return replayDepth > 0;
}
} // namespace kel
