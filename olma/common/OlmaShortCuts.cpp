/*
 * Decides whether a key press stands for a given shortcut by comparing it with the key and
 * modifier combinations listed for that shortcut's type.
 */
#include "common/OlmaShortCuts.h"

#include <initializer_list>

namespace olma
{
namespace
{
constexpr int none = juce::ModifierKeys::noModifiers;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
// The same flag as ctrl except on Apple systems, where it is the Command key; pairs such as {'w',
// ctrl}, {'w', cmd} accept both keys there and are duplicates elsewhere.
constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

struct Combination
{
    int keyCode;
    int modifiers;
};

bool matchesOneOf(const juce::KeyPress& key, std::initializer_list<Combination> combinations)
{
    // The modifiers must be equal, not merely included: Ctrl+A matches SelectAll but not KeyA,
    // whose list asks for none. The text character 0 leaves the typed character out of the
    // comparison.
    for (const auto& c : combinations)
        if (key == juce::KeyPress(c.keyCode, juce::ModifierKeys(c.modifiers), 0))
            return true;
    return false;
}
} // namespace

bool ShortCuts::CorrespondsTo(const juce::KeyPress& key, const Type& type)
{
    switch (type)
    {
        case Type::CloseWindow: return matchesOneOf(key, {{'w', ctrl}, {'w', cmd}});
        case Type::FullScreen: return matchesOneOf(key, {{'f', ctrl}, {'f', cmd}});
        case Type::ZoomIn: return matchesOneOf(key, {{juce::KeyPress::numberPadAdd, ctrl}, {'+', ctrl}, {',', ctrl}});
        case Type::ZoomOut: return matchesOneOf(key, {{juce::KeyPress::numberPadSubtract, ctrl}, {'-', ctrl}});
        // Plus is listed with Shift too, since many keyboard layouts need Shift to type it.
        case Type::Increase: return matchesOneOf(key, {{juce::KeyPress::numberPadAdd, none}, {'+', none}, {'+', shift}});
        case Type::Decrease: return matchesOneOf(key, {{juce::KeyPress::numberPadSubtract, none}, {'-', none}});
        case Type::Equal: return matchesOneOf(key, {{juce::KeyPress::numberPadEquals, none}, {'=', none}});
        case Type::KeyA: return matchesOneOf(key, {{'a', none}});
        case Type::KeyS: return matchesOneOf(key, {{'s', none}});
        case Type::KeyL: return matchesOneOf(key, {{'l', none}});
        case Type::KeyV: return matchesOneOf(key, {{'v', none}});
        case Type::SelectAll: return matchesOneOf(key, {{'a', ctrl}, {'a', cmd}});
        case Type::KeyC: return matchesOneOf(key, {{'c', none}});
        case Type::KeyM: return matchesOneOf(key, {{'m', none}});
        case Type::KeyG: return matchesOneOf(key, {{'g', none}});
        case Type::Copy: return matchesOneOf(key, {{'c', ctrl}, {'c', cmd}});
        case Type::Paste: return matchesOneOf(key, {{'v', ctrl}, {'v', cmd}});
    }
    // Reached only by a value that has no case above, which then matches no key.
    return false;
}
} // namespace olma
