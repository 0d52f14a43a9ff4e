#pragma once

#include "text/KelString.h"

namespace kel
{
template <typename T>
class StringMap;

namespace Coordinates
{
/** The named coordinate formats of position messages. */
enum Format : int
{
    xyz = 0,           // x, y, z
    xy = 1,            // x, y; z becomes 0
    xIncrement = 2,    // added to x
    yIncrement = 3,    // added to y
    zIncrement = 4,    // added to z
    ade = 5,           // clockwise azimuth, distance, elevation
    aed = 6,           // clockwise azimuth, elevation, distance
    ae = 7,            // clockwise azimuth, elevation; distance 1
    ad = 8,            // clockwise azimuth, distance; elevation 0
    az = 9,            // clockwise azimuth; elevation 0, distance 1
    azim = 10,         // clockwise azimuth; elevation and distance kept
    azimIncrement = 11,
    elev = 12,         // elevation; azimuth and distance kept
    elevIncrement = 13,
    azimElev = 14,     // clockwise azimuth, elevation; distance kept
    azimDist = 15,     // clockwise azimuth, distance; elevation kept
    dist = 16,         // new distance (absolute value); direction kept
    distIncrement = 17,
    distMultiply = 18,
    vorn3 = 19,        // counter-clockwise azimuth, distance, elevation
    wfs = 20,          // counter-clockwise azimuth, distance; elevation 0
    x = 21,            // x; y and z kept
    y = 22,
    z = 23,
    sofaCartesian = 24, // front, left, up
    sofaSpherical = 25  // counter-clockwise azimuth, elevation, distance
};

/** Number of formats; valid values are 0 to NumFormats - 1. */
constexpr int NumFormats = 26;

/** The table of format names (case ignored, quoted names accepted), filled on first use. */
const StringMap<Format>& getCoordinatesFormatMap();

/** True when the name is a format name. Never throws. */
bool IsValidFormat(const String& name);

/** The format of a name; throws kel::Exception for an unknown name. */
Format GetFormat(const String& name);

/** The OSC name of a format (its first name); empty for a value outside the formats. */
String GetFormatName(const Format& format);

/** The number of values a message of the format carries; 0 for a value outside the formats. */
int GetNumberOfValues(const Format& format) noexcept;
} // namespace Coordinates
} // namespace kel
