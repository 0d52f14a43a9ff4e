#include "dsp/KelAudioBuffer.h"
#include "dsp/KelMultiNoiseLevelEstimator.h"
#include "dsp/KelNoiseLevelEstimator.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using kel::AudioBuffer;
using kel::MultiNoiseLevelEstimator;
using namespace dsp_test;

namespace
{
// The estimate in single precision with numpy: the Schroeder backward integral of the energy,
// the running mean of the tail, and the smallest mean / (i + 1) from index 5 on.
const char* const numpyEstimate = R"(
import sys
import numpy as np
folder = sys.argv[1]
x = np.fromfile(f'{folder}/channels', dtype='<f4').reshape(int(sys.argv[2]), -1)
out = []
for ch in x:
    e = (ch[::-1] * ch[::-1]).astype(np.float32)
    c = np.cumsum(e, dtype=np.float32)
    r = np.float32(1) / np.arange(1, len(ch) + 1, dtype=np.float32)
    m = r * c
    q = r * m
    first = 5 if len(ch) > 5 else 0
    i = first + int(np.argmin(q[first:]))
    noise = max(np.sqrt(m[i]), np.float32(2.0 ** -23))
    peak = np.sqrt(e.max())
    out += [noise, peak, peak / noise]
np.array(out, dtype=np.float32).tofile(f'{folder}/levels')
)";

const float floorIndB = -138.47379800543135f;

/** Decaying noise over a noise floor: a measured impulse response's tail. */
std::vector<float> decayingResponse(size_t n, float decay, float floor, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::exp(-decay * static_cast<float>(i)) * normal(rng) + floor * normal(rng);
    x[3] = -4.0f; // the peak, negative
    return x;
}

AudioBuffer<float> bufferOf(const std::vector<std::vector<float>>& channels)
{
    AudioBuffer<float> buffer(static_cast<unsigned int>(channels.size()), channels.empty() ? 0 : channels[0].size());
    for (unsigned int c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(), buffer.GetWritePointer(c));
    return buffer;
}
} // namespace

TEST(NoiseLevelEstimator, AgreesWithTheSinglePrecisionNumpyEstimate)
{
    const size_t n = 48000;
    // The last: loud up to a quiet last sample, whose own mean would win were the first five
    // positions searched.
    std::vector<float> quietEnd(n, 0.5f);
    quietEnd[3] = -4.0f;
    quietEnd[n - 1] = 1e-3f;
    const std::vector<std::vector<float>> channels = {decayingResponse(n, 1e-3f, 1e-3f, 1),
                                                      decayingResponse(n, 3e-4f, 1e-5f, 2),
                                                      decayingResponse(n, 1e-2f, 0.1f, 3), quietEnd};
    std::vector<float> flat;
    for (const auto& c : channels)
        flat.insert(flat.end(), c.begin(), c.end());
    kel_test::SaveValues(PathOf("channels"), flat);
    RunReference(numpyEstimate, {std::to_string(channels.size())});
    const auto levels = kel_test::LoadValues<float>(PathOf("levels"));
    ASSERT_EQ(levels.size(), 3 * channels.size());

    const AudioBuffer<float> buffer = bufferOf(channels);
    const MultiNoiseLevelEstimator<float> estimator(buffer);
    ASSERT_EQ(estimator.GetNumChannels(), channels.size());
    const auto infos = estimator.GetDynamicInfos();
    for (unsigned int c = 0; c < channels.size(); ++c)
    {
        SCOPED_TRACE(c);
        const auto& one = estimator.GetEstimator(c);
        EXPECT_EQ(one.GetNoiseLevel(), levels[3 * c]);
        EXPECT_EQ(one.GetMaximumLevel(), levels[3 * c + 1]);
        EXPECT_EQ(one.GetDynamic(), levels[3 * c + 2]);
        EXPECT_EQ(one.GetMaximumLevel(), 4.0f);
        EXPECT_NEAR(infos.noiseLevel[c], 20 * std::log10(levels[3 * c]), 1e-4);
        EXPECT_NEAR(infos.maximumLevel[c], 20 * std::log10(4.0), 1e-4);
        EXPECT_NEAR(infos.dynamic[c], 20 * std::log10(levels[3 * c + 2]), 1e-4);
    }
    // The floor is found: within a few dB of the added noise's level.
    EXPECT_NEAR(infos.noiseLevel[0], -60.0f, 3.0f);
    EXPECT_NEAR(infos.noiseLevel[2], -20.0f, 3.0f);
    EXPECT_EQ(infos.noiseLevel, estimator.GetNoiseLevelIndB());
    EXPECT_EQ(infos.maximumLevel, estimator.GetMaximumLevelIndB());
    EXPECT_EQ(infos.dynamic, estimator.GetDynamicIndB());
}

TEST(NoiseLevelEstimator, EdgeCases)
{
    // Four samples: the minimum is searched over all positions. From the end: e = 1, 4, 9, 16,
    // m = 1, 2.5, 4.67, 7.5, q = 1, 1.25, 1.56, 1.875: the last sample alone.
    const std::vector<float> short4 = {4.0f, -3.0f, 2.0f, 1.0f};
    kel::NoiseLevelEstimator<float> four(kel::VectorSpan<const float>(short4.data(), 4));
    EXPECT_EQ(four.GetNoiseLevel(), 1.0f);
    EXPECT_EQ(four.GetMaximumLevel(), 4.0f);

    // At least six exact zeros at the end: the floor, -138.47 dB.
    std::vector<float> tail = decayingResponse(100, 0.05f, 0.0f, 4);
    std::fill(tail.end() - 6, tail.end(), 0.0f);
    // A constant amplitude: noise and peak are that amplitude, 0 dB of dynamic.
    const AudioBuffer<float> buffer = bufferOf({tail, std::vector<float>(tail.size(), -0.5f)});
    const auto infos = MultiNoiseLevelEstimator<float>(buffer).GetDynamicInfos();
    EXPECT_NEAR(infos.noiseLevel[0], floorIndB, 1e-4);
    EXPECT_NEAR(infos.noiseLevel[1], 20 * std::log10(0.5), 1e-5);
    EXPECT_NEAR(infos.maximumLevel[1], 20 * std::log10(0.5), 1e-5);
    EXPECT_NEAR(infos.dynamic[1], 0.0f, 1e-5);

    // Empty channels: NaN levels, reported at the floor.
    const AudioBuffer<float> empty(2, 0);
    const MultiNoiseLevelEstimator<float> none(empty);
    EXPECT_TRUE(std::isnan(none.GetEstimator(0).GetNoiseLevel()));
    const auto floors = none.GetDynamicInfos();
    for (const auto* values : {&floors.dynamic, &floors.noiseLevel, &floors.maximumLevel})
    {
        ASSERT_EQ(values->Size(), 2u);
        EXPECT_NEAR((*values)[0], floorIndB, 1e-4);
        EXPECT_NEAR((*values)[1], floorIndB, 1e-4);
    }

    // NaN and infinite samples: the peak and the minimum search pass NaNs over; a search that
    // meets only NaNs keeps its first position.
    struct Row
    {
        const char* what;
        std::vector<float> samples;
        float noise, peak;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        // From the end: m = 1 up to index 7, then 17/9 and NaN; q is smallest at index 7.
        {"a NaN first", {nan, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 3.0f},
        {"only NaNs", std::vector<float>(8, nan), nan, nan},
        // q: 1/6 at index 5, infinite at 6.
        {"an infinity first", {inf, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, inf},
        // NaNs from index 5 on: the mean at 5 (NaN) is kept.
        {"NaNs in the searched part", {nan, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, nan, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const kel::NoiseLevelEstimator<float> one(kel::VectorSpan<const float>(row.samples.data(), row.samples.size()));
        const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        EXPECT_PRED2(same, one.GetNoiseLevel(), row.noise);
        EXPECT_PRED2(same, one.GetMaximumLevel(), row.peak);
    }

    // No channels: three empty vectors.
    const auto nothing = MultiNoiseLevelEstimator<float>(AudioBuffer<float>::Empty()).GetDynamicInfos();
    EXPECT_TRUE(nothing.dynamic.IsEmpty());
    EXPECT_TRUE(nothing.noiseLevel.IsEmpty());
    EXPECT_TRUE(nothing.maximumLevel.IsEmpty());
    const MultiNoiseLevelEstimator<float>::DynamicInfos zeros(3);
    for (const auto* values : {&zeros.dynamic, &zeros.noiseLevel, &zeros.maximumLevel})
        EXPECT_EQ(std::vector<float>(values->begin(), values->end()), std::vector<float>(3, 0.0f));
}
