/*
 * Formats a version as its three numbers, joined by dots.
 */
#include "utils/KelSoftwareVersion.h"

namespace kel
{
String SoftwareVersion::ToString() const
{
    return String(major) << "." << String(minor) << "." << String(patch);
}
} // namespace kel
