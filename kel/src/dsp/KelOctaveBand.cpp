#include "dsp/KelOctaveBand.h"

#include <cmath>

namespace kel
{
void OctaveBand::Generate(Vector<double>& out, double fmin, double fmax, const Type& type)
{
    out.Clear();
    // A first band at or below 0 Hz would never reach fmax.
    if (!(fmin > 0))
        return;
    const double r = type == thirdOctave ? std::pow(2.0, 0.3333333333333333)
                     : type == halfOctave ? std::pow(2.0, 0.5)
                                          : 2.0;
    for (double f = fmin; fmax > f; f *= r)
        out.PushBack(f);
}
} // namespace kel
