/*
 * Maps each sweep method to the names it goes by, in one table built on first use and shared
 * afterwards.
 */
#include "measurements/VornSweep.h"

#include "containers/KelStringMap.h"

namespace Vorn
{
const kel::StringMap<Sweep::Method>& Sweep::getSweepMethodsMap()
{
    static const kel::StringMap<Method> map = kel::StringMap<Method>::MakeNamedTable({
        {linear, {"linear"}},
        {quadratic, {"quadratic"}},
        {polynomial, {"polynomial"}},
        {logarithmic, {"logarithmic", "log"}},
    });
    return map;
}
} // namespace Vorn
