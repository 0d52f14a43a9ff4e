#include "measurements/VornApiInfos.h"

#include <benchmark/benchmark.h>

// The library's start-up first, as the object runs it when the host loads it: what it makes
// ahead (the process-wide addresses) is not counted against the blocks.
int main(int argc, char** argv)
{
    (void)Vorn::ApiInfos::InitializeLibrary();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
