// The system log, silenced for the fuzz targets that load the object. The object's module holds
// its own copy of the library, whose log of raised errors is the system log (kel::ConsoleLog's
// first destination, which the module's copy keeps: it cannot be set from outside). The object
// refuses most fuzz inputs, and without a log daemon each refusal's line goes to the machine's
// console, which took most of a fuzzer's time. These stand-ins, exported by the executable
// (fuzz/CMakeLists.txt), come before the C library's for the module, and write nothing.

#include <syslog.h>

extern "C" void openlog(const char*, int, int) {}

extern "C" void syslog(int, const char*, ...) {}

extern "C" void closelog(void) {}
