#include "dsp/KelMultiNoiseLevelEstimator.h"

#include <cmath>

namespace kel
{
template <typename T>
MultiNoiseLevelEstimator<T>::DynamicInfos::DynamicInfos(unsigned int numChannels)
{
    dynamic.Resize(numChannels);
    noiseLevel.Resize(numChannels);
    maximumLevel.Resize(numChannels);
}

template <typename T>
MultiNoiseLevelEstimator<T>::MultiNoiseLevelEstimator(const AudioBuffer<T>& buffer)
{
    for (unsigned int c = 0; c < buffer.GetNumChannels(); ++c)
        estimators.PushBack(
            new NoiseLevelEstimator<T>(VectorSpan<const T>(buffer.GetReadPointer(c), buffer.GetNumSamples())));
}

template <typename T>
template <typename Level>
Vector<T> MultiNoiseLevelEstimator<T>::inDecibels(Level level) const
{
    const T floor = T(1.1920929e-07); // 2^-23
    Vector<T> values;
    values.Resize(estimators.Size());
    for (unsigned long i = 0; i < estimators.Size(); ++i)
    {
        T v = std::fabs((estimators[i]->*level)());
        if (!(v > floor)) // NaN too
            v = floor;
        values[i] = T(20) * std::log10(v);
    }
    return values;
}

template <typename T>
Vector<T> MultiNoiseLevelEstimator<T>::GetMaximumLevelIndB() const
{
    return inDecibels(&NoiseLevelEstimator<T>::GetMaximumLevel);
}

template <typename T>
Vector<T> MultiNoiseLevelEstimator<T>::GetNoiseLevelIndB() const
{
    return inDecibels(&NoiseLevelEstimator<T>::GetNoiseLevel);
}

template <typename T>
Vector<T> MultiNoiseLevelEstimator<T>::GetDynamicIndB() const
{
    return inDecibels(&NoiseLevelEstimator<T>::GetDynamic);
}

template <typename T>
typename MultiNoiseLevelEstimator<T>::DynamicInfos MultiNoiseLevelEstimator<T>::GetDynamicInfos() const
{
    DynamicInfos infos(static_cast<unsigned int>(estimators.Size()));
    infos.maximumLevel = GetMaximumLevelIndB();
    infos.noiseLevel = GetNoiseLevelIndB();
    infos.dynamic = GetDynamicIndB();
    return infos;
}

template class MultiNoiseLevelEstimator<float>;
} // namespace kel
