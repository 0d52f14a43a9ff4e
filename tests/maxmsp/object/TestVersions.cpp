// The product version lines of the test builds (an object module links the product library's).

#include "MaxBaseClass.h"

namespace maxmsp
{
kel::String ProductVersions::Tervalion()
{
    return "tervalion test version";
}

kel::String ProductVersions::Ostrel()
{
    return "ostrel test version";
}

kel::String ProductVersions::Vorn5MaxMsp()
{
    return "vorn5 test version";
}
} // namespace maxmsp
