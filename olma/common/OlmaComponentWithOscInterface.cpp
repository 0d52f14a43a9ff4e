/*
 * Answers Bang with whatever GetStateAsOscBundle returns; a subclass can override it to send more.
 */
#include "common/OlmaComponentWithOscInterface.h"

namespace olma
{
ComponentWithOscInterface::ComponentWithOscInterface() = default;

ComponentWithOscInterface::~ComponentWithOscInterface() = default;

kel::OscBundle ComponentWithOscInterface::Bang() const
{
    return GetStateAsOscBundle();
}
} // namespace olma
