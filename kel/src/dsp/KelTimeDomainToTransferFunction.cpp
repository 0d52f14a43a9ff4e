/*
 * Computes the N-point DFT of a real signal, resizing the transform when N changes and preparing
 * input of another length in the transform's own work vector.
 */
#include "dsp/KelTimeDomainToTransferFunction.h"

#include "math/KelArray.h"

namespace kel
{
template <typename T>
TimeDomainToTransferFunction<T>::TimeDomainToTransferFunction() : transform(1)
{
}

template <typename T>
TimeDomainToTransferFunction<T>::~TimeDomainToTransferFunction() = default;

template <typename T>
void TimeDomainToTransferFunction<T>::process(ComplexArray<T>& out, const T* x, unsigned long n, unsigned int N)
{
    out.Resize(N);
    if (N != transform.GetSize())
        transform.SetSize(N);
    const T* input = x;
    // With n equal to N the samples go to the transform directly, without a copy.
    if (n != N)
    {
        Vector<T>& padded = transform.GetWorkVector();
        padded.Resize(N);
        Array::ZeroPad(padded.Data(), x, n, N);
        input = padded.Data();
    }
    transform.fft(out.Data(), input);
}

template class TimeDomainToTransferFunction<double>;
} // namespace kel
