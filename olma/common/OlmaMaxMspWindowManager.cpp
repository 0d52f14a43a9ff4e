/*
 * Gathers a window's OSC documentation by appending each source to one result, in a fixed order.
 */
#include "common/OlmaMaxMspWindowManager.h"

namespace olma
{
MaxMspWindowManager::MaxMspWindowManager(ComponentWithOscInterface* content) : DocumentWindow(content) {}

MaxMspWindowManager::~MaxMspWindowManager() = default;

kel::OscDocumentation MaxMspWindowManager::GetOscDocumentation(bool withCommonMessages) const
{
    kel::OscDocumentation documentation;
    // The cast gives null both without content and for content lacking an OSC interface; that part
    // is then left out.
    if (const auto* content = dynamic_cast<const ComponentWithOscInterface*>(getContentComponent()))
        documentation.Add(content->GetOscDocumentation(withCommonMessages));
    documentation.Add(GetWindowDocumentation());
    // The qualified name calls the base version; unqualified, this method would call itself
    // without end.
    documentation.Add(kel::OscInterface::GetOscDocumentation(withCommonMessages));
    return documentation;
}
} // namespace olma
