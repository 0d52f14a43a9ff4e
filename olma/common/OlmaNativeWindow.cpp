#include "common/OlmaNativeWindow.h"

#include <map>

namespace olma
{
namespace
{
// Message thread only, like every peer.
std::map<const void*, bool>& recordedHidesOnDeactivate()
{
    static std::map<const void*, bool> values;
    return values;
}
} // namespace

bool NativeWindow::HasWindow(const juce::ComponentPeer* peer)
{
    return peer != nullptr && peer->getNativeHandle() != nullptr;
}

void NativeWindow::SetHidesOnDeactivate(const juce::ComponentPeer& peer, bool shouldHide)
{
    if (HasWindow(&peer))
        recordedHidesOnDeactivate()[peer.getNativeHandle()] = shouldHide;
}

int NativeWindow::GetHidesOnDeactivate(const juce::ComponentPeer& peer)
{
    const auto& values = recordedHidesOnDeactivate();
    const auto found = values.find(peer.getNativeHandle());
    if (!HasWindow(&peer) || found == values.end())
        return -1;
    return found->second ? 1 : 0;
}
} // namespace olma
