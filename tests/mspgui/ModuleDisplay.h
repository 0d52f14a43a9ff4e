#pragma once

struct _XDisplay;

namespace kel_test
{
/** The X display of the object module's windows, as the module's own code last passed it to
    XQLength (which the test program stands in front of); null before the module has asked. */
_XDisplay* ModuleDisplay();
} // namespace kel_test
