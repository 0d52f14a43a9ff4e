// The address forms of the sibling product's channel strips, beams, markers and buses.

#include "measurements/VornTervalionStrips.h"

namespace Tervalion
{
namespace
{
/** For each strip number 1 to 128. */
const Strips::Form stripForms[] = {
    {"/", ""},
    {"/speaker/", ""},
    {"/speaker/", "/delay"},
    {"/source/", ""},
    {"/track/", ""},
    {"/bus/", ""},
    {"/channel/", ""},
    {"/channel/", "/equalizer"},
    {"/filter/", ""},
    {"/filter/", "/order"},
    {"/filter/", "/freq"},
    {"/filter/", "/Q"},
    {"/filter/", "/gain"},
    {"/routing/input/", "/adc"},
    {"/routing/output/", "/master"},
    {"/output/", ""},
    {"/microphone/", ""},
    {"/source/", "/xyz"},
    {"/source/", "/aed"},
    {"/source/", "/color"},
    {"/source/", "/spread"},
    {"/speaker/", "/aed"},
    {"/speaker/", "/name"},
    {"/speaker/", "/color"},
    {"/speaker/", "/gain"},
    {"/row/", "/name"},
    {"/col/", "/name"},
};

/** For each beam and marker number 1 to 8. */
const Strips::Form beamForms[] = {
    {"/beam/", "/direction"},
    {"/beam/", "/direction/ae"},
    {"/beam/", "/selectivity"},
    {"/beam/", "/color"},
    {"/beam/", "/visible"},
    {"/marker/", "/freq"},
    {"/marker/", "/color"},
};

/** For each bus letter A to F. */
const Strips::Form busForms[] = {
    {"/bus/", ""},
    {"/bus/", "/gain"},
    {"/bus/", "/mute"},
    {"/bus/", "/destination"},
};

template <typename T, unsigned int n>
constexpr unsigned int countOf(const T (&)[n])
{
    return n;
}
} // namespace

const Strips::Group Strips::groups[] = {
    {stripForms, countOf(stripForms), 128, nullptr},
    {beamForms, countOf(beamForms), 8, nullptr},
    {busForms, countOf(busForms), 6, "ABCDEF"},
};

const unsigned int Strips::numGroups = countOf(Strips::groups);
} // namespace Tervalion
