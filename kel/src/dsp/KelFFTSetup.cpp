#include "dsp/KelFFTSetup.h"

#include "common/KelException.h"

#include "VdspFft.h"

#include <climits>

namespace kel
{
FFTSetup::~FFTSetup()
{
    vdspDestroySetupD(setup);
}

void FFTSetup::Prepare(uint64_t N, const char* owner, bool replan)
{
    const String text(static_cast<unsigned long long>(N));
    if (!IsPowerOfTwo(N))
        throw Exception(String("FFT size is not a power of two : ") << text, SourceLineInfo(String(owner)), true, false);
    if (N > UINT_MAX)
        throw Exception(String("FFT size too large : ") << text, SourceLineInfo(String(owner)), true, false);
    const unsigned int n = static_cast<unsigned int>(N);
    if (setup != nullptr && size == n && !replan)
        return;
    VdspFFTSetupD made = kind == Kind::real ? vdspCreateRealSetupD(n) : vdspCreateComplexSetupD(n);
    if (made == nullptr)
        throw Exception(String("out of memory"), SourceLineInfo(String(owner)), true, false);
    vdspDestroySetupD(setup);
    setup = made;
    size = n;
}
} // namespace kel
