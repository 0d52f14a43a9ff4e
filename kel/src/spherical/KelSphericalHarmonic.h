#pragma once

#include "text/KelString.h"

namespace kel
{
template <typename T>
class StringMap;

/** Names of the Ambisonic channel orderings and normalisations. */
namespace SphericalHarmonic
{
/** Order of the spherical-harmonic channels. */
enum Sorting : int
{
    ACN = 0, // Ambisonic Channel Number (AmbiX)
    SID = 1, // Single Index Designation
    FMH = 2  // Furse-Malham higher-order channel order
};

/** Scaling of the spherical-harmonic channels. */
enum Norm : int
{
    unnormalized = 0,
    SN3D = 1,
    SN2D = 2,
    N3D = 3,
    N2D = 4,
    FuMa = 5,
    MaxN = 6
};

/** True when the name is a channel-ordering name (case ignored, quoted names accepted). */
bool IsValidSortingName(const String& name);

/** True when the name is a normalisation name (case ignored, quoted names accepted). */
bool IsValidNormalizationName(const String& name);
} // namespace SphericalHarmonic

/** The name tables behind the spherical-harmonic look-ups, filled on first use. */
class SphericalHarmonicHelper
{
public:
    static const StringMap<SphericalHarmonic::Sorting>& getSortingMap();
    static const StringMap<SphericalHarmonic::Norm>& getNormalizationMap();
};
} // namespace kel
