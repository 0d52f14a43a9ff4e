#include "ArrivalGrid.h"

#include "measurements/VornArrivalJudge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

// The judge of a response's arrival on made-up responses, then the calibration's warnings
// against the truth in the simulated room: a small part of the grid of bench_arrivals and the
// cases that the calibration used to report as delays without a word.
using Vorn::ArrivalJudge;

namespace
{
/** Gaussian noise of RMS 1e-3, a pulse of 3 samples at position with the given peak (0: none). */
std::vector<float> response(unsigned long length, unsigned long position, float peak, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<float> noise(0.0f, 1e-3f);
    std::vector<float> x(length);
    for (float& v : x)
        v = noise(random);
    if (peak != 0.0f)
    {
        x[position - 1] += 0.5f * peak;
        x[position] += peak;
        x[position + 1] += 0.5f * peak;
    }
    return x;
}
} // namespace

TEST(ArrivalJudge, FindingsOnMadeUpResponses)
{
    struct Row
    {
        const char* name;
        std::vector<float> x;
        /** The samples past the window. */
        std::vector<float> past;
        unsigned long long arrival;
        ArrivalJudge::Finding finding;
    };
    // A sound rising over 8 samples to a peak p samples after the window's last sample.
    const auto beyond = [](unsigned long p) {
        std::vector<float> x = response(4096 + 64, 0, 0.0f, 6);
        for (unsigned long k = 0; k < 8; ++k)
            x[4095 + p - k] += 0.1f * (1.0f - static_cast<float>(k) / 8.0f);
        return std::make_pair(std::vector<float>(x.begin(), x.begin() + 4096), std::vector<float>(x.begin() + 4096, x.end()));
    };
    const auto [cutTail, cutTailPast] = beyond(30);
    const auto [edgeOut, edgeOutPast] = beyond(6);
    const auto [edgeIn, edgeInPast] = beyond(5);
    std::vector<float> lastSample = response(4096, 100, 0.0f, 3);
    lastSample[4095] = 0.5f;
    lastSample[4094] = 0.2f;
    std::vector<float> zeros(4096, 0.0f);
    std::vector<float> pastOnly(24, 0.0f);
    pastOnly[20] = 0.3f;
    const std::vector<float> quiet = response(24, 0, 0.0f, 7);
    const std::vector<Row> rows = {
        {"a clear pulse", response(4096, 1000, 0.1f, 1), quiet, 999, ArrivalJudge::Finding::clear},
        {"a pulse found just before its peak", response(4096, 1000, 0.1f, 1), {}, 997, ArrivalJudge::Finding::clear},
        {"the arrival on noise before the pulse", response(4096, 1000, 0.1f, 1), quiet, 400, ArrivalJudge::Finding::weak},
        {"a pulse 17 dB above the median", response(4096, 1000, 0.005f, 2), quiet, 999, ArrivalJudge::Finding::weak},
        {"noise only", response(4096, 0, 0.0f, 4), quiet, 17, ArrivalJudge::Finding::weak},
        {"zeros", zeros, std::vector<float>(24, 0.0f), 0, ArrivalJudge::Finding::silent},
        {"no samples", {}, {}, 0, ArrivalJudge::Finding::silent},
        {"an arrival past the end", response(64, 10, 0.1f, 5), {}, 500, ArrivalJudge::Finding::weak},
        // The window's end: what lies past it tells.
        {"the peak on the window's last sample", lastSample, quiet, 4094, ArrivalJudge::Finding::clear},
        {"a sound peaking past the window, read on its cut tail", cutTail, cutTailPast, 4094, ArrivalJudge::Finding::late},
        {"read seven samples before a peak past the window", edgeOut, edgeOutPast, 4094, ArrivalJudge::Finding::late},
        {"read six samples before a peak past the window", edgeIn, edgeInPast, 4094, ArrivalJudge::Finding::clear},
        {"seven samples before a peak inside the window", edgeOut, {}, 4094, ArrivalJudge::Finding::clear},
        {"a sound past a silent window", zeros, pastOnly, 0, ArrivalJudge::Finding::late},
    };
    ArrivalJudge judge;
    for (const Row& row : rows)
    {
        const ArrivalJudge::Verdict verdict =
            judge.Judge(row.x.data(), row.x.size(), row.past.data(), row.past.size(), row.arrival, 3);
        EXPECT_EQ(verdict.finding, row.finding) << row.name << " (" << verdict.levelAboveNoise << " dB)";
    }

    // The level is the sound at the arrival over the median magnitude: a median of 0 is +inf.
    std::vector<float> sparse(100, 0.0f);
    sparse[10] = 1.0f;
    EXPECT_EQ(judge.Judge(sparse.data(), sparse.size(), nullptr, 0, 10, 3).levelAboveNoise, HUGE_VAL);
    std::vector<float> steps(101);
    for (size_t i = 0; i < steps.size(); ++i)
        steps[i] = i % 2 == 0 ? 0.01f : -0.01f;
    steps[50] = 1.0f;
    const ArrivalJudge::Verdict verdict = judge.Judge(steps.data(), steps.size(), nullptr, 0, 49, 1);
    EXPECT_EQ(verdict.finding, ArrivalJudge::Finding::clear);
    EXPECT_NEAR(verdict.levelAboveNoise, 40.0, 1e-4);
    EXPECT_EQ(judge.Judge(steps.data(), steps.size(), nullptr, 0, 47, 1).finding, ArrivalJudge::Finding::weak);
    // The sound read just before the window's end reaches past it.
    const std::vector<float> tail = {2.0f, 0.0f};
    EXPECT_NEAR(judge.Judge(steps.data(), steps.size(), tail.data(), tail.size(), 100, 1).levelAboveNoise, 46.0206, 1e-3);
}

TEST(ArrivalJudge, WarningTexts)
{
    struct Row
    {
        unsigned int speaker;
        ArrivalJudge::Verdict verdict;
        const char* text;
    };
    const std::vector<Row> rows = {
        {1, {ArrivalJudge::Finding::clear, 50.0}, ""},
        {2, {ArrivalJudge::Finding::weak, 4.06}, "loudspeaker 2: no clear arrival in its response (peak 4.1 dB above the noise): its delays are unreliable"},
        {12, {ArrivalJudge::Finding::weak, -3.0}, "loudspeaker 12: no clear arrival in its response (peak -3.0 dB above the noise): its delays are unreliable"},
        {3, {ArrivalJudge::Finding::silent, -HUGE_VAL}, "loudspeaker 3: no clear arrival in its response (it is silent): its delays are unreliable"},
        {250, {ArrivalJudge::Finding::late, 60.0}, "loudspeaker 250: no clear arrival in its response (it arrives after the end of the sweep): its delays are unreliable"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(std::string(ArrivalJudge::Describe(row.speaker, row.verdict).GetChars()), row.text);
}

TEST(ArrivalWarnings, AgreeWithTheTruthOnPartOfTheGrid)
{
    // The first configurations of orders 12 to 14 of the bench's grid.
    std::vector<arrival_grid::Configuration> grid;
    for (arrival_grid::Configuration& configuration : arrival_grid::MakeGrid(60, 3, 11))
        if (configuration.order <= 14 && grid.size() < 8)
            grid.push_back(configuration);
    std::map<double, double> leads;
    unsigned int warned = 0;
    for (arrival_grid::Configuration& configuration : grid)
    {
        SCOPED_TRACE(configuration.Describe());
        if (leads.count(configuration.samplerate) == 0)
            leads[configuration.samplerate] = arrival_grid::CleanReadingLead(configuration.samplerate);
        ASSERT_TRUE(arrival_grid::Run(configuration));
        for (size_t s = 0; s < configuration.speakers.size(); ++s)
        {
            const arrival_grid::Speaker& speaker = configuration.speakers[s];
            const arrival_grid::Truth truth = arrival_grid::Classify(speaker, leads[configuration.samplerate]);
            const std::string what = "loudspeaker " + std::to_string(s + 1) + " at " + std::to_string(speaker.delay)
                                     + " gain " + std::to_string(speaker.gain) + " read "
                                     + std::to_string(speaker.measured);
            if (truth == arrival_grid::Truth::off)
            {
                EXPECT_EQ(speaker.warnings.size(), 1u) << what;
            }
            else if (truth == arrival_grid::Truth::within)
            {
                EXPECT_TRUE(speaker.warnings.empty()) << what << ": " << speaker.warnings.front();
            }
            warned += speaker.warnings.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(warned, 0u);
}

TEST(ArrivalWarnings, NameTheLoudspeakersWithoutAClearArrival)
{
    struct Row
    {
        const char* name;
        double samplerate;
        unsigned int order;
        double noiseDb;
        /** (delay, gain) of each loudspeaker. */
        std::vector<std::pair<double, double>> speakers;
        /** The warning of each loudspeaker, "" for none; a text ending in "*" is a prefix. */
        std::vector<std::string> warnings;
        /** How far from the truth a loudspeaker without a warning may be read, in samples. */
        double within = 0.5;
    };
    const std::string unclear = ": no clear arrival in its response (";
    const std::string late = "it arrives after the end of the sweep): its delays are unreliable";
    const std::vector<Row> rows = {
        {"a silent loudspeaker among two", 44100.0, 12, -60.0, {{441.0, 0.5}, {700.0, 0.0}},
         {"", "loudspeaker 2" + unclear + "peak *"}},
        {"a silent loudspeaker in a silent room", 48000.0, 12, -1000.0, {{300.0, 0.0}, {500.0, 1.0}},
         {"loudspeaker 1" + unclear + "it is silent): its delays are unreliable", ""}},
        {"low orders in noise at -20 dB", 44100.0, 12, -20.0, {{132.0, 0.05}, {500.0, 0.05}, {882.0, 1.0}},
         {"loudspeaker 1" + unclear + "peak *", "loudspeaker 2" + unclear + "peak *", ""}},
        {"order 14 in noise at -20 dB", 48000.0, 14, -20.0, {{480.0, 0.05}, {960.0, 1.0}},
         {"loudspeaker 1" + unclear + "peak *", ""}},
        // The window's end (4096 samples): a sound that peaks on its last sample or just past it is
        // read within 2 samples; one further past it is read on its cut tail.
        {"the window's end at 44.1 kHz", 44100.0, 12, -60.0, {{4095.0, 0.8}, {4097.0, 0.8}, {4104.0, 0.8}, {4150.0, 0.8}},
         {"", "", "loudspeaker 3" + unclear + late, "loudspeaker 4" + unclear + late}, 2.0},
        {"the window's end at 96 kHz", 96000.0, 12, -70.0, {{4096.0, 0.8}, {960.0, 0.8}, {4224.0, 0.8}},
         {"", "", "loudspeaker 3" + unclear + late}, 2.0},
        {"past the window in a room without noise", 48000.0, 12, -1000.0, {{4116.0, 1.0}, {4180.0, 1.0}, {4700.0, 1.0}},
         {"loudspeaker 1" + unclear + late, "loudspeaker 2" + unclear + late, "loudspeaker 3" + unclear + late}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        arrival_grid::Configuration configuration;
        configuration.samplerate = row.samplerate;
        configuration.order = row.order;
        configuration.noiseDb = row.noiseDb;
        for (const auto& speaker : row.speakers)
        {
            configuration.speakers.emplace_back();
            configuration.speakers.back().delay = speaker.first;
            configuration.speakers.back().gain = speaker.second;
        }
        ASSERT_TRUE(arrival_grid::Run(configuration));
        for (size_t s = 0; s < row.speakers.size(); ++s)
        {
            const std::vector<std::string>& warnings = configuration.speakers[s].warnings;
            const std::string& expected = row.warnings[s];
            if (expected.empty())
            {
                EXPECT_TRUE(warnings.empty()) << "loudspeaker " << s + 1 << ": " << warnings.front();
                // A clear arrival reads its delay (one sample early at 44.1 and 48 kHz, three at 96).
                const double lead = row.samplerate > 50000.0 ? 3.0 : 1.0;
                EXPECT_NEAR(configuration.speakers[s].measured, row.speakers[s].first - lead, row.within)
                    << "loudspeaker " << s + 1;
                continue;
            }
            ASSERT_EQ(warnings.size(), 1u) << "loudspeaker " << s + 1;
            if (expected.back() == '*')
                EXPECT_EQ(warnings[0].substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
            else
                EXPECT_EQ(warnings[0], expected);
        }
    }
}
