/*
 * The double-precision FFTs that the library asks of the platform's vector library: real and
 * complex transforms of one size each, backed by FFTW3 (vDSP stand-in).
 *
 * A set-up plans its transforms once, under one process-wide lock, with FFTW_ESTIMATE (the same
 * plan on every run), and is reused for every transform of its size; making and destroying
 * set-ups allocates and locks, running them does neither. Set-ups are made by the owner of a
 * transform, never on the audio thread. One set-up is used by one thread at a time; different
 * set-ups run concurrently.
 *
 * Complex values are interleaved pairs of doubles, real part first. Arrays of any alignment are
 * accepted and give the same values; 16-byte aligned ones are transformed where they are, the
 * others through the set-up's own buffers.
 */
#ifndef VDSPFFT_H
#define VDSPFFT_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VdspFFTSetupD_* VdspFFTSetupD;

/* A real transform of n points, n >= 1; null when n is 0 or memory is short. */
VdspFFTSetupD vdspCreateRealSetupD(unsigned int n);

/* A complex transform of n points, n >= 1; null when n is 0 or memory is short. */
VdspFFTSetupD vdspCreateComplexSetupD(unsigned int n);

/* Releases a set-up of either kind (null does nothing). */
void vdspDestroySetupD(VdspFFTSetupD setup);

/* The number of points of the set-up. */
unsigned int vdspGetSizeD(VdspFFTSetupD setup);

/*
 * Real set-ups.
 * Forward: out receives the n / 2 + 1 bins 0 .. n / 2 of scale * DFT(in) (no factor of its own:
 * sum of in[t] e^(-2 pi i k t / n)), with exact zero imaginary parts in bin 0 and, for even n,
 * bin n / 2. in holds n values and is not changed; in and out do not overlap.
 * Inverse: out[t] = sum over k of X[k] e^(+2 pi i k t / n), unscaled but for scale, where X is
 * the conjugate-symmetric spectrum given by bins 0 .. n / 2 of in; the imaginary parts of bin 0
 * and of bin n / 2 (even n) are taken as zero. in is not changed; in and out do not overlap.
 * The scale multiplies the spectrum before the sum, which is exact for a power of two.
 */
void vdspRealForwardD(VdspFFTSetupD setup, const double* in, double* out, double scale);
void vdspRealInverseD(VdspFFTSetupD setup, const double* in, double* out, double scale);

/* As vdspRealInverseD with scale 1, without copying the spectrum: its n / 2 + 1 bins are the
   transform's work area and hold arbitrary values afterwards. */
void vdspRealInverseOverwritingD(VdspFFTSetupD setup, double* spectrum, double* out);

/*
 * Complex set-ups: out = DFT(in) (unscaled), and out[t] = scale * sum over k of
 * in[k] e^(+2 pi i k t / n). n values each; out may be in (in place), otherwise no overlap.
 */
void vdspComplexForwardD(VdspFFTSetupD setup, const double* in, double* out);
void vdspComplexInverseD(VdspFFTSetupD setup, const double* in, double* out, double scale);

#ifdef __cplusplus
}
#endif

#endif
