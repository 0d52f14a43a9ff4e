/*
 * Maps the accepted spellings of Ambisonic channel orderings and normalisations to their enum
 * values. Each table is a function-local static, built on the first call and shared by later ones,
 * and the two validity checks are plain key look-ups in those tables. A spelling added to a table
 * is therefore accepted by the matching check without further changes.
 */
#include "spherical/KelSphericalHarmonic.h"

#include "containers/KelStringMap.h"

namespace kel
{
using namespace SphericalHarmonic;

// Initialisation of the local static runs once, even with concurrent first calls, and callers get
// a reference to that one map, not a copy.
const StringMap<Sorting>& SphericalHarmonicHelper::getSortingMap()
{
    // Names equal to an earlier one under the case rule ("acn", "sid", ...) are not added again.
    static const StringMap<Sorting> map = StringMap<Sorting>::MakeNamedTable({
        {ACN,
         {"ACN", "AmbisonicChannelNumber", "ambisonic channel number", "acn", "increasing degrees",
          "increasingdegrees", "ambix", "WYZX (ACN)"}},
        {SID,
         {"SID", "SingleIndexDesignation", "Single Index Designation", "single index designation", "sid",
          "alternate degrees", "alternatedegrees"}},
        {FMH,
         {"FMH", "Furse-Malham Harmonics", "Furse Malham Harmonics", "WXYZ (FMH)", "WXYZ (Furse-Malham)",
          "WXYZ (Furse Malham)", "WXYZ (classic FOA)", "WXYZ (classic)"}},
    });
    return map;
}

const StringMap<Norm>& SphericalHarmonicHelper::getNormalizationMap()
{
    // Spellings that differ only in a hyphen or a space have entries of their own. "Furse-Malham"
    // alone is listed here as a scaling; the ordering table lists longer forms such as
    // "Furse-Malham Harmonics".
    static const StringMap<Norm> map = StringMap<Norm>::MakeNamedTable({
        {SN3D,
         {"SN3D", "SchmidtSeminormalized3D", "Schmidt-Seminormalized3D", "Schmidt-Seminormalized-3D",
          "Seminormalized3D", "Seminormalized 3D"}},
        {SN2D,
         {"SN2D", "SchmidtSeminormalized2D", "Schmidt-Seminormalized2D", "Schmidt-Seminormalized-2D",
          "Seminormalized2D", "Seminormalized 2D"}},
        {N3D, {"N3D", "FullyNormalized3D", "Full-3D-Normalization"}},
        {N2D, {"N2D", "FullyNormalized2D", "Full-2D-Normalization"}},
        {FuMa, {"FuMa", "Furse Malham", "Furse-Malham"}},
        {MaxN, {"MaxN", "Max-Normalization", "Max Normalization"}},
        {unnormalized, {"unnormalized"}},
    });
    return map;
}

// Looks only in the ordering table, so a name listed just as a normalisation, such as "SN3D", is
// not found here.
bool SphericalHarmonic::IsValidSortingName(const String& name)
{
    return SphericalHarmonicHelper::getSortingMap().ContainsKey(name);
}

bool SphericalHarmonic::IsValidNormalizationName(const String& name)
{
    return SphericalHarmonicHelper::getNormalizationMap().ContainsKey(name);
}
} // namespace kel
