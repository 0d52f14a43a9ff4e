#pragma once

// The references the array kernels are measured against: plain loops and Eigen, compiled for
// this machine (-march=native), each behind a call as the library's kernels are.

#include "math/KelComplex.h"

#include <cstdint>

namespace reference
{
/** One set of kernels with the array kernels' signatures. */
struct Kernels
{
    uint64_t (*indexOfMinimum)(const float* x, uint64_t n);
    float (*dotF)(const float* a, const float* b, uint64_t n);
    double (*dotD)(const double* a, const double* b, uint64_t n);
    void (*addD)(double* x, double c, uint64_t n);
    void (*mulElementsF)(float* x, const float* y, uint64_t n);
    void (*mulElementsD)(double* x, const double* y, uint64_t n);
    void (*scaleInPlaceF)(float* x, float c, uint64_t n);
    void (*scaleInPlaceD)(double* x, double c, uint64_t n);
    void (*scaleCopyF)(float* d, const float* s, float c, uint64_t n);
    void (*scaleCopyD)(double* d, const double* s, double c, uint64_t n);
    void (*fillF)(float* x, float v, uint64_t n);
    void (*fillD)(double* x, double v, uint64_t n);
    float (*maxF)(const float* x, uint64_t n);
    double (*maxD)(const double* x, uint64_t n);
    float (*maxMagnitudeF)(const float* x, uint64_t n);
    double (*meanD)(const double* x, uint64_t n);
    void (*sinD)(double* y, const double* x, uint64_t n);
    void (*cosD)(double* y, const double* x, uint64_t n);
    void (*doubleToSingle)(float* d, const double* s, uint64_t n);
    void (*singleToDouble)(double* d, const float* s, uint64_t n);
    void (*fillRealPart)(kel::Complex<double>* x, double v, uint64_t n);
    void (*zeroPad)(double* d, const double* s, uint64_t count, uint64_t n);
};

/** Plain loops in the order the kernels define (no reassociation). */
const Kernels& Loops();

/** Eigen's expressions on mapped arrays. */
const Kernels& Eigen();
} // namespace reference
