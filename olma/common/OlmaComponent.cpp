/*
 * Sets up a component's look-and-feel, peer and rendering engine, and paints a statistics panel
 * over its children. The list of engines comes from the peer, so it is empty until there is one;
 * the current engine is looked up in that same list unless OpenGL is attached, and the panel
 * prints its name.
 */
#include "common/OlmaComponent.h"

#include "common/OlmaGuiFunctions.h"
#include "common/OlmaMaxPeer.h"

namespace olma
{
namespace
{
const char* const openGLRenderer = "OpenGL Renderer";
}

Component::Component()
{
    setLookAndFeel(&lookAndFeel);
}

Component::~Component()
{
    if (openGLContext != nullptr)
        openGLContext->detach();
    // The component lets go of its look-and-feel before the member goes.
    setLookAndFeel(nullptr);
}

kel::StringArray Component::GetAvailableRenderingEngines() const
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return {};
    auto engines = JuceStringArray2TarnoStringArray(peer->getAvailableRenderingEngines());
    // Goes last, so that the peer's own engine indices remain valid positions in this list.
    engines.PushBack(openGLRenderer);
    return engines;
}

kel::String Component::GetCurrentRenderingEngine() const
{
    if (openGLContext != nullptr && openGLContext->isAttached())
        return openGLRenderer;
    auto* peer = getPeer();
    if (peer == nullptr)
        return {};
    const auto engines = GetAvailableRenderingEngines();
    const int index = peer->getCurrentRenderingEngine();
    // An index outside the list gives an empty name instead of reading past its end.
    if (index < 0 || static_cast<unsigned long>(index) >= engines.Size())
        return {};
    return engines[static_cast<unsigned long>(index)];
}

juce::ComponentPeer* Component::createNewPeer(int styleFlags, void* nativeWindowToAttachTo)
{
    if (peerKind == maxPeer)
        return new MaxPeer(*this);
    return juce::Component::createNewPeer(styleFlags, nativeWindowToAttachTo);
}

void Component::paintOverChildren(juce::Graphics& g)
{
    if (!showStatistics)
        return;
    // Lets only an outermost component, or one directly inside a top-level window, draw the panel,
    // so nested components do not each add their own.
    auto* parent = getParentComponent();
    if (parent != nullptr && dynamic_cast<juce::TopLevelWindow*>(parent) == nullptr)
        return;

    const int width = getWidth();
    const int height = getHeight();
    // A quarter of each side, capped at 200 by 100: a 1000 x 300 component gets a 200 x 75 panel.
    const int u = juce::jmin(width / 4, 200);
    const int t = juce::jmin(height / 4, 100);

    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.fillRect(width - u, 0, u, t);

    const auto& newLine = kel::String::NewLine();
    kel::String text;
    text << kel::String(width) << " x " << kel::String(height) << newLine;
    text << "render time : " << kel::String(lastRenderTimeMs, 2u) << " ms" << newLine;
    text << kel::String(framesPerSecond, 1u) << " fps" << newLine;
    text << "renderer : " << GetCurrentRenderingEngine();

    g.setColour(juce::Colours::black);
    g.setFont(GetFont("Arial", "plain", 11.0f));
    // The lower bound of 6 keeps the text area from going negative on tiny components: u = 4 gives
    // a width of 0.
    g.drawFittedText(ToJuceString(text), width - u + 3, 3, juce::jmax(u, 6) - 6, juce::jmax(t, 6) - 6,
                     juce::Justification::centred, 4);
}
} // namespace olma
