#pragma once

namespace kel_test
{
/** The connections to an X server's local socket ("/tmp/.X11-unix/X<n>", in the file system or
    the abstract namespace) that this process has tried so far, whichever library tried them:
    the test program's own connect() stands in front of the C library's and counts them. */
long XConnectionsTried();
} // namespace kel_test
