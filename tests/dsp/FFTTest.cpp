/*
 * Checks the power-of-two, any-size and chirp-z Fourier transforms against numpy, against a direct
 * sum and against each other. In the numpy tests, signals are first written to the temporary
 * folder and their sizes collected as script arguments; one Python run then writes the reference
 * spectra, which are loaded back and compared bin by bin. That run has to come after the last
 * signal is saved and before the first reference is loaded. Rounding tolerances apply against
 * numpy, while comparisons between two runs of the same transform mostly demand identical values.
 * The remaining tests cover refused sizes, reuse of a set up and allocation counts.
 */
#include "dsp/KelChripZTransform.h"
#include "dsp/KelComplexFFTMac.h"
#include "dsp/KelFFTSetup.h"
#include "dsp/KelRealFFTAnySize.h"
#include "dsp/KelRealFFTMac.h"

#include "common/KelException.h"

#include "AllocationCount.h"
#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using kel::Complex;
using namespace dsp_test;

namespace
{
// For a size n the script reads x_n and writes X_n, the forward transform, and B_n, the inverse
// sum without its 1/n. An even n also gives C_n and IC_n, where the n reals are taken as n/2
// interleaved complex values, so those files hold n/2 bins although their names carry n.
const char* const numpyFFT = R"(
import sys
import numpy as np
folder = sys.argv[1]
for n in map(int, sys.argv[2:]):
    x = np.fromfile(f'{folder}/x_{n}', dtype='<f8')
    np.fft.fft(x).astype(np.complex128).tofile(f'{folder}/X_{n}')
    if n % 2 == 0:
        c = x[0::2] + 1j * x[1::2]
        np.fft.fft(c).tofile(f'{folder}/C_{n}')
        np.fft.ifft(c).tofile(f'{folder}/IC_{n}')
    # The unscaled sum with e^(+2 pi i k n / N).
    (np.fft.ifft(x) * n).astype(np.complex128).tofile(f'{folder}/B_{n}')
)";

/** Writes a signal of n values for the reference script and returns it. */
std::vector<double> prepareSignal(unsigned int n, std::vector<std::string>& args)
{
    // The seed depends on n alone, so a size gets the same signal in whichever test asks for it.
    const std::vector<double> x = RandomSignal(n, 1000 + n);
    kel_test::SaveValues(PathOf("x_" + std::to_string(n)), x);
    args.push_back(std::to_string(n));
    return x;
}

/** The error bound of a transform of n values: relative to the largest reference bin. */
double bound(double largest, unsigned int n, double relative)
{
    // Grows with log2(n), as rounding does over the stages of a fast transform. With largest = 50,
    // n = 1024 and relative = 2e-16 this gives 2e-16 * 50 * 11 = 1.1e-13. The leading 1 keeps the
    // bound above zero for n = 1, and the floor of 1.0 does so for a tiny spectrum.
    return relative * std::max(1.0, largest) * (1.0 + std::log2(static_cast<double>(n)));
}

/** Arrays that are not 16-byte aligned: the platform runs them through its own buffers. */
struct Misaligned
{
    // One spare double makes room for the shift: storage that starts on a 16-byte boundary puts
    // element 1 eight bytes past it.
    explicit Misaligned(size_t numDoubles) : storage(numDoubles + 1) {}
    double* doubles() { return storage.data() + 1; }
    // The same memory seen as real and imaginary pairs, so the object must be built with two
    // doubles per complex value.
    Complex<double>* complexes() { return reinterpret_cast<Complex<double>*>(storage.data() + 1); }
    std::vector<double> storage;
};

// Sums the definition in O(n^2) steps, with sign -1 for the forward exponent and +1 for the
// inverse one, unscaled. It serves as a reference that shares no code with a fast transform, and
// suits small n only.
std::vector<Complex<double>> directDFT(const std::vector<double>& x, int sign)
{
    const size_t n = x.size();
    std::vector<Complex<double>> out(n);
    for (size_t k = 0; k < n; ++k)
    {
        long double re = 0, im = 0;
        for (size_t t = 0; t < n; ++t)
        {
            // Reducing k * t modulo n keeps the angle within one turn, so cos and sin lose no
            // accuracy to a large argument. For n = 12 and k = t = 11, 121 % 12 = 1 stands for the
            // same angle as 121.
            const long double phi = sign * 2.0L * M_PIl * static_cast<long double>((k * t) % n) / n;
            re += x[t] * std::cos(phi);
            im += x[t] * std::sin(phi);
        }
        out[k] = {static_cast<double>(re), static_cast<double>(im)};
    }
    return out;
}
} // namespace

TEST(RealFFTMac, AgreesWithNumpyForEveryPowerOfTwoAndInvertsBack)
{
    std::vector<std::string> args;
    std::vector<std::vector<double>> inputs;
    for (unsigned int k = 0; k <= 18; ++k)
        inputs.push_back(prepareSignal(1u << k, args));
    RunReference(numpyFFT, args);

    for (unsigned int k = 0; k <= 18; ++k)
    {
        const unsigned int N = 1u << k;
        SCOPED_TRACE("N = " + std::to_string(N));
        const std::vector<double>& x = inputs[k];
        const auto X = LoadComplex("X_" + std::to_string(N));
        // Stops here when the reference is short, since the comparisons below index N bins of it.
        ASSERT_EQ(X.size(), N);

        kel::RealFFTMac<double> fft(N);
        EXPECT_EQ(fft.GetSize(), N);
        // The -7 prefill makes a bin that the transform leaves unwritten show up in the
        // comparison.
        std::vector<Complex<double>> out(N, Complex<double>{-7, -7});
        // The result is 2 * scale * DFT, so 0.5 yields numpy's unscaled spectrum.
        fft.fft(out.data(), x.data(), 0.5);
        EXPECT_LE(MaxDifference(out, X, N), bound(MaxMagnitude(X, N), N, 2e-16));
        // Exact zeros where the spectrum of a real signal is real, exact conjugates above N/2.
        EXPECT_EQ(out[0].imag, 0.0);
        // For N = 1 this is bin 0 again, and the conjugate loop below has no steps.
        EXPECT_EQ(out[N / 2].imag, 0.0);
        for (unsigned int i = 1; i < N / 2; ++i)
            ASSERT_TRUE(out[N - i].real == out[i].real && out[N - i].imag == -out[i].imag) << i;

        // Any other scale gives 2 * scale * DFT.
        std::vector<Complex<double>> doubled(N);
        // Multiplying by two is exact in binary floating point, which is why equality can be asked
        // for without a tolerance.
        fft.fft(doubled.data(), x.data(), 1.0);
        for (unsigned int i = 0; i < N; ++i)
            ASSERT_TRUE(doubled[i].real == 2 * out[i].real && doubled[i].imag == 2 * out[i].imag) << i;

        std::vector<double> back(N, 99.0);
        // The spectrum made with scale 0.5 comes back as the signal itself, so the factor 1/N is
        // applied inside ifft.
        fft.ifft(back.data(), out.data());
        EXPECT_LE(MaxRealDifference(back.data(), x.data(), N), bound(1.0, N, 2e-16));

        // Misaligned arrays give the same values.
        Misaligned in(N), spectrum(2 * N), result(N);
        std::copy(x.begin(), x.end(), in.doubles());
        fft.fft(spectrum.complexes(), in.doubles(), 0.5);
        for (unsigned int i = 0; i < N; ++i)
            ASSERT_TRUE(spectrum.complexes()[i].real == out[i].real && spectrum.complexes()[i].imag == out[i].imag);
        fft.ifft(result.doubles(), spectrum.complexes());
        for (unsigned int i = 0; i < N; ++i)
            ASSERT_EQ(result.doubles()[i], back[i]);
    }
}

TEST(RealFFTMac, ConstantSignalAndWhatIfftIgnores)
{
    const unsigned int N = 16;
    kel::RealFFTMac<double> fft(N);
    const std::vector<double> constant(N, 0.75);
    std::vector<Complex<double>> X(N);
    fft.fft(X.data(), constant.data(), 0.5);
    // Bin 0 is the plain sum of the samples, 16 * 0.75 = 12; a constant has nothing at other
    // frequencies.
    EXPECT_DOUBLE_EQ(X[0].real, N * 0.75);
    for (unsigned int k = 1; k < N; ++k)
        EXPECT_NEAR(std::hypot(X[k].real, X[k].imag), 0.0, 1e-14) << k;
    std::vector<double> back(N);
    fft.ifft(back.data(), X.data());
    for (double v : back)
        EXPECT_NEAR(v, 0.75, 1e-15);

    // Imaginary parts of bins 0 and N/2, and every bin above N/2, are not read.
    const std::vector<double> x = RandomSignal(N, 5);
    fft.fft(X.data(), x.data(), 0.5);
    std::vector<double> clean(N), noisy(N);
    // The clean result has to be taken before the bins below are overwritten, as both runs read
    // the same X.
    fft.ifft(clean.data(), X.data());
    X[0].imag = 123.0;
    X[N / 2].imag = -45.0;
    for (unsigned int k = N / 2 + 1; k < N; ++k)
        X[k] = {1e6, -1e6};
    fft.ifft(noisy.data(), X.data());
    EXPECT_EQ(noisy, clean);
}

TEST(RealFFTMac, RefusesSizesThatAreNotPowersOfTwoAndKeepsItsSize)
{
    // Covers no bit set, small and larger composites, and a value whose top and lowest bits are
    // both set.
    for (unsigned int bad : {0u, 3u, 12u, 1000u, 0x80000001u})
    {
        SCOPED_TRACE(bad);
        try
        {
            kel::RealFFTMac<double> fft(bad);
            FAIL() << "no exception";
        }
        catch (const kel::Exception& e)
        {
            EXPECT_EQ(e.GetMessage(), kel::String("FFT size is not a power of two : ") << kel::String(bad));
        }
        EXPECT_THROW(kel::ComplexFFTMac<double>{bad}, kel::Exception);
    }

    kel::RealFFTMac<double> fft(8);
    // A refused size must leave the object on its former size with a working set up, which the
    // round trip below proves.
    EXPECT_THROW(fft.SetSize(6, false), kel::Exception);
    EXPECT_EQ(fft.GetSize(), 8u);
    const std::vector<double> x = RandomSignal(8, 9);
    std::vector<Complex<double>> X(8);
    fft.fft(X.data(), x.data(), 0.5);
    std::vector<double> back(8);
    fft.ifft(back.data(), X.data());
    EXPECT_LE(MaxRealDifference(back.data(), x.data(), 8), 1e-15);
}

TEST(RealFFTMac, KeepsItsSetUpForTheSameSizeAndTransformsWithoutAllocating)
{
    kel::RealFFTMac<double> fft(1024);
    const std::vector<double> x = RandomSignal(1024, 3);
    std::vector<Complex<double>> X(1024);
    std::vector<double> y(1024);

    // The count is taken after the vectors exist, because their own allocations would otherwise be
    // included.
    long before = kel_test::AllocationsOfThisThread();
    fft.SetSize(1024, false);
    fft.fft(X.data(), x.data(), 0.5);
    fft.ifft(y.data(), X.data());
    EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);

    before = kel_test::AllocationsOfThisThread();
    // With true the set up is made anew even though the size is unchanged, which shows as at least
    // one allocation.
    fft.SetSize(1024, true);
    EXPECT_GT(kel_test::AllocationsOfThisThread(), before);

    kel::ComplexFFTMac<double> cfft(256);
    std::vector<Complex<double>> c(256, Complex<double>{1, 2});
    before = kel_test::AllocationsOfThisThread();
    cfft.SetSize(256, false);
    cfft.fft(c.data(), c.data());
    cfft.ifft(c.data(), c.data());
    EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
}

TEST(FFTSetup, KeepsTheSetUpOfAnUnchangedSizeUnlessAskedToReplan)
{
    for (const kel::FFTSetup::Kind kind : {kel::FFTSetup::Kind::real, kel::FFTSetup::Kind::complex})
    {
        kel::FFTSetup setup(kind);
        setup.Prepare(4096, "test");
        const auto* first = setup.Get();
        long before = kel_test::AllocationsOfThisThread();
        setup.Prepare(4096, "test");
        EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
        // The same pointer shows that the set up was kept, not rebuilt.
        EXPECT_EQ(setup.Get(), first);

        before = kel_test::AllocationsOfThisThread();
        setup.Prepare(4096, "test", true);
        EXPECT_GT(kel_test::AllocationsOfThisThread(), before);
        setup.Prepare(2048, "test");
        EXPECT_EQ(setup.GetSize(), 2048u);
    }
}

TEST(ComplexFFTMac, AgreesWithNumpyInPlaceAndOutOfPlace)
{
    std::vector<std::string> args;
    std::vector<std::vector<double>> inputs;
    // The signal has 2u << k = 2N reals: k = 1 gives 4 reals, hence N = 2 complex values, stored
    // at inputs[0].
    for (unsigned int k = 1; k <= 17; ++k)
        inputs.push_back(prepareSignal(2u << k, args)); // 2N values make N complex ones
    RunReference(numpyFFT, args);

    for (unsigned int k = 1; k <= 17; ++k)
    {
        const unsigned int N = 1u << k;
        SCOPED_TRACE("N = " + std::to_string(N));
        // Reads neighbouring doubles as real and imaginary parts, the same pairing the script uses
        // for its complex input.
        const auto* in = reinterpret_cast<const Complex<double>*>(inputs[k - 1].data());
        const auto C = LoadComplex("C_" + std::to_string(2 * N));
        const auto IC = LoadComplex("IC_" + std::to_string(2 * N));
        ASSERT_EQ(C.size(), N);

        kel::ComplexFFTMac<double> fft(N);
        std::vector<Complex<double>> out(N);
        fft.fft(out.data(), in);
        EXPECT_LE(MaxDifference(out, C, N), bound(MaxMagnitude(C, N), N, 2e-16));
        std::vector<Complex<double>> inverse(N);
        fft.ifft(inverse.data(), in);
        EXPECT_LE(MaxDifference(inverse, IC, N), bound(MaxMagnitude(IC, N), N, 2e-16));

        std::vector<Complex<double>> inPlace(in, in + N);
        fft.fft(inPlace.data(), inPlace.data());
        EXPECT_EQ(MaxDifference(inPlace, out, N), 0.0);
        fft.ifft(inPlace.data(), inPlace.data());
        // In-place forward then inverse restores the input, so ifft carries the 1/N here too.
        EXPECT_LE(MaxDifference(inPlace, in, N), bound(1.0, N, 2e-16));

        Misaligned a(2 * N), b(2 * N);
        std::copy(in, in + N, a.complexes());
        fft.fft(b.complexes(), a.complexes());
        EXPECT_EQ(MaxDifference(b.complexes(), out, N), 0.0);
        // Has to follow the out-of-place run, since it overwrites the input in a.
        fft.fft(a.complexes(), a.complexes());
        EXPECT_EQ(MaxDifference(a.complexes(), out, N), 0.0);
    }
}

TEST(RealFFTAnySize, AgreesWithNumpyForAnySize)
{
    // Mixes powers of two, other composites and primes such as 97, 4099, 65537 and 262139, which
    // do not split into smaller transforms.
    const std::vector<unsigned int> sizes = {1,   2,    3,    5,    7,     12,    16,    97,     100,
                                             255, 1000, 4096, 4099, 65536, 65537, 99991, 262139, 262144};
    std::vector<std::string> args;
    std::vector<std::vector<double>> inputs;
    for (unsigned int n : sizes)
        inputs.push_back(prepareSignal(n, args));
    RunReference(numpyFFT, args);

    for (size_t s = 0; s < sizes.size(); ++s)
    {
        const unsigned int N = sizes[s];
        SCOPED_TRACE("N = " + std::to_string(N));
        const auto X = LoadComplex("X_" + std::to_string(N));
        ASSERT_EQ(X.size(), N);
        kel::RealFFTAnySize<double> fft(N);
        std::vector<Complex<double>> out(N);
        fft.fft(out.data(), inputs[s].data());
        EXPECT_LE(MaxDifference(out, X, N), bound(MaxMagnitude(X, N), N, 1e-15));

        // The same object after a change of size and back.
        fft.SetSize(N == 1 ? 2 : N - 1);
        // The detour goes to N - 1, except from 1 to 2, since size 0 is refused.
        fft.SetSize(N);
        std::vector<Complex<double>> again(N);
        fft.fft(again.data(), inputs[s].data());
        EXPECT_EQ(MaxDifference(again, out, N), 0.0);
    }
}

TEST(RealFFTAnySize, SmallSizesAgainstTheDirectSum)
{
    kel::RealFFTAnySize<double> one(1);
    const double x0[1] = {-2.5};
    Complex<double> out0[1];
    one.fft(out0, x0);
    EXPECT_EQ(out0[0].real, -2.5);
    EXPECT_EQ(out0[0].imag, 0.0);
    // EXPECT_EQ treats -0 and +0 as equal, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(out0[0].imag));

    for (unsigned int N : {6u, 12u, 13u})
    {
        SCOPED_TRACE(N);
        const std::vector<double> x = RandomSignal(N, N);
        const auto expected = directDFT(x, -1);
        kel::RealFFTAnySize<double> fft(N);
        std::vector<Complex<double>> out(N);
        fft.fft(out.data(), x.data());
        EXPECT_LE(MaxDifference(out, expected, N), 1e-13);
    }
    // The expected values match the smallest power of two that is at least 2n - 1: 23 gives 32, 1
    // gives 1 and 33 gives 64.
    EXPECT_EQ(kel::ChripZTransform<double>::GetConvolutionSize(12), 32u);
    EXPECT_EQ(kel::ChripZTransform<double>::GetConvolutionSize(1), 1u);
    EXPECT_EQ(kel::ChripZTransform<double>::GetConvolutionSize(17), 64u);

    kel::RealFFTAnySize<double> fft(12);
    EXPECT_THROW(fft.SetSize(0), kel::Exception);
    EXPECT_EQ(fft.GetSize(), 12u);
}

TEST(ChripZTransform, BothDirectionsAgainstNumpy)
{
    std::vector<std::string> args;
    std::vector<std::vector<double>> inputs;
    // Large primes too: the chirp's phase holds m^2 for m up to N, whose rounding in floating
    // point would grow with N.
    const std::vector<unsigned int> sizes = {1, 2, 9, 12, 31, 1000, 4097, 8191, 65521, 1048573};
    for (unsigned int n : sizes)
        inputs.push_back(prepareSignal(n, args));
    RunReference(numpyFFT, args);

    // Built for 5 but then handed sizes from 1 to 1048573, so one object has to follow the size
    // passed with the call.
    kel::ChripZTransform<double> czt(5);
    for (size_t s = 0; s < sizes.size(); ++s)
    {
        const unsigned int N = sizes[s];
        SCOPED_TRACE("N = " + std::to_string(N));
        const auto X = LoadComplex("X_" + std::to_string(N));
        const auto B = LoadComplex("B_" + std::to_string(N));
        std::vector<Complex<double>> out(N);
        // Alternating directions: the cached chirp follows the direction.
        czt.processOptimized(out.data(), inputs[s].data(), N, false);
        // With false the result is the sum with the positive exponent, not divided by N, hence the
        // comparison with B; true below gives the forward transform X.
        EXPECT_LE(MaxDifference(out, B, N), 1e-14 * MaxMagnitude(B, N));
        czt.processOptimized(out.data(), inputs[s].data(), N, true);
        EXPECT_LE(MaxDifference(out, X, N), 1e-14 * MaxMagnitude(X, N));
    }
}
