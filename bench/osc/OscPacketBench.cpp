// Writing and reading a bundle of 10,000 messages, with our stream classes and with oscpack on
// the same content; then reading bundles of 10,000 distinct addresses, again and for the first
// time (a new first word, or every word new).

#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscHelper.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscOutputStream.h"

#include <benchmark/benchmark.h>

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr int numMessages = 10000;

/** A state dump: addresses of two or three words, an int, a float and a short string each. */
struct Content
{
    struct Message
    {
        std::string address;
        int32_t i;
        float f;
        std::string s;
    };
    std::vector<Message> messages;

    /** Addresses of numSources sources (the last word of eight kinds) under the given first word;
        every word of the source and of the last word ends with suffix. */
    explicit Content(int numSources = 250, const std::string& root = "source", const std::string& suffix = "")
    {
        const char* const words[] = {"gain", "delay", "mute", "azim", "elev", "dist", "name", "order"};
        for (int k = 0; k < numMessages; ++k)
        {
            std::string address =
                "/" + root + "/" + std::to_string(k % numSources) + suffix + "/" + words[k % 8] + suffix;
            messages.push_back({address, k, 0.25f * static_cast<float>(k), "label " + std::to_string(k % 97)});
        }
    }
};

const Content& content()
{
    static const Content c;
    return c;
}

kel::OscBundle kelBundle(const Content& from = content())
{
    kel::OscBundle bundle;
    for (const auto& m : from.messages)
    {
        kel::OscMessage message{kel::OscAddressPattern(m.address.c_str())};
        message.Add(m.i);
        message.Add(m.f);
        message.Add(kel::String(m.s.c_str()));
        bundle.Add(std::move(message));
    }
    return bundle;
}

size_t oscpackWrite(std::vector<char>& buffer, const Content& from = content())
{
    osc::OutboundPacketStream stream(buffer.data(), buffer.size());
    stream << osc::BeginBundleImmediate;
    for (const auto& m : from.messages)
        stream << osc::BeginMessage(m.address.c_str()) << m.i << m.f << m.s.c_str() << osc::EndMessage;
    stream << osc::EndBundle;
    return stream.Size();
}

std::string kelPacket(const Content& from = content())
{
    kel::OscOutputStream stream;
    if (!stream.WriteBundle(kelBundle(from)))
        throw std::runtime_error("write failed");
    return std::string(stream.GetData(), stream.GetDataSize());
}

void WriteBundle_Kel(benchmark::State& state)
{
    const kel::OscBundle bundle = kelBundle();
    for (auto _ : state)
    {
        kel::OscOutputStream stream;
        benchmark::DoNotOptimize(stream.WriteBundle(bundle));
        benchmark::DoNotOptimize(stream.GetDataSize());
    }
    state.SetItemsProcessed(state.iterations() * numMessages);
}

void WriteBundle_Oscpack(benchmark::State& state)
{
    std::vector<char> buffer(1 << 20);
    const size_t size = oscpackWrite(buffer);
    if (size * 2 > buffer.size())
        throw std::runtime_error("buffer too small");
    if (std::string(buffer.data(), size) != kelPacket())
        throw std::runtime_error("the two writers differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(oscpackWrite(buffer));
    state.SetItemsProcessed(state.iterations() * numMessages);
}

void ReadBundle_Kel(benchmark::State& state)
{
    const std::string packet = kelPacket();
    for (auto _ : state)
    {
        const kel::OscBundle bundle = kel::OscHelper::CreateFromData(packet.data(), packet.size());
        benchmark::DoNotOptimize(bundle.GetNumElements());
    }
    state.SetItemsProcessed(state.iterations() * numMessages);
}

/** Every address, value and text is visited, as a reader that uses them would. */
void ReadBundle_Oscpack(benchmark::State& state)
{
    const std::string packet = kelPacket();
    for (auto _ : state)
    {
        const osc::ReceivedPacket received(packet.data(), static_cast<osc::osc_bundle_element_size_t>(packet.size()));
        const osc::ReceivedBundle bundle(received);
        int64_t sum = 0;
        for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e)
        {
            const osc::ReceivedMessage message(*e);
            sum += message.AddressPattern()[1];
            auto a = message.ArgumentsBegin();
            sum += a->AsInt32();
            ++a;
            sum += static_cast<int64_t>(a->AsFloat());
            ++a;
            sum += a->AsString()[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * numMessages);
}

/** Every message's address, values and text copied out into owned storage. */
void oscpackCopy(const std::string& packet, std::vector<Content::Message>& messages)
{
    messages.clear();
    const osc::ReceivedPacket received(packet.data(), static_cast<osc::osc_bundle_element_size_t>(packet.size()));
    const osc::ReceivedBundle bundle(received);
    for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e)
    {
        const osc::ReceivedMessage message(*e);
        auto a = message.ArgumentsBegin();
        const int32_t i = (a++)->AsInt32();
        const float f = (a++)->AsFloat();
        messages.push_back({message.AddressPattern(), i, f, a->AsString()});
    }
    benchmark::DoNotOptimize(messages.data());
}

/** As above, with each message's address, values and text copied out into owned storage. */
void ReadBundle_OscpackCopyingValues(benchmark::State& state)
{
    const std::string packet = kelPacket();
    std::vector<Content::Message> messages;
    for (auto _ : state)
        oscpackCopy(packet, messages);
    state.SetItemsProcessed(state.iterations() * numMessages);
}

/** This thread's CPU time so far, in seconds. */
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/** Our reader, then oscpack's copying reader, on one packet: the wall and CPU time of each is
    added up. */
struct SideBySide
{
    using Clock = std::chrono::steady_clock;
    Clock::duration kel{}, oscpack{};
    double kelCpu = 0.0, oscpackCpu = 0.0;
    std::vector<Content::Message> messages;

    void read(const std::string& packet)
    {
        const double cpuStart = threadCpuSeconds();
        const auto start = Clock::now();
        {
            const kel::OscBundle bundle = kel::OscHelper::CreateFromData(packet.data(), packet.size());
            benchmark::DoNotOptimize(bundle.GetNumElements());
        }
        const double cpuMiddle = threadCpuSeconds();
        const auto middle = Clock::now();
        oscpackCopy(packet, messages);
        const auto end = Clock::now();
        const double cpuEnd = threadCpuSeconds();
        kel += middle - start;
        oscpack += end - middle;
        kelCpu += cpuMiddle - cpuStart;
        oscpackCpu += cpuEnd - cpuMiddle;
    }

    /** The counters: the mean wall and CPU time of each per packet and their ratios. */
    void report(benchmark::State& state) const
    {
        const double n = static_cast<double>(state.iterations());
        state.counters["kel_us"] = std::chrono::duration<double, std::micro>(kel).count() / n;
        state.counters["oscpack_copying_us"] = std::chrono::duration<double, std::micro>(oscpack).count() / n;
        state.counters["ratio"] =
            std::chrono::duration<double>(kel).count() / std::chrono::duration<double>(oscpack).count();
        state.counters["kel_cpu_us"] = kelCpu * 1e6 / n;
        state.counters["oscpack_copying_cpu_us"] = oscpackCpu * 1e6 / n;
        state.counters["ratio_cpu"] = kelCpu / oscpackCpu;
    }
};

/**
    Our reader and oscpack's copying reader in turn within every iteration, each timed on its own,
    so that a loaded machine slows both alike: the counters are the mean time of each per packet
    and their ratio.
*/
void ReadBundle_KelAgainstOscpackCopying(benchmark::State& state)
{
    const std::string packet = kelPacket();
    SideBySide sides;
    for (auto _ : state)
        sides.read(packet);
    sides.report(state);
}

/** As above, with a packet of 10,000 distinct addresses read again and again. */
void ReadDistinctAddresses_Again(benchmark::State& state)
{
    const std::string packet = kelPacket(Content(numMessages));
    SideBySide sides;
    sides.read(packet); // the first read is measured below
    sides = SideBySide();
    for (auto _ : state)
        sides.read(packet);
    sides.report(state);
}

/** Packets of 10,000 distinct addresses that nothing of ours has seen (written by oscpack): their
    first word is new to the process, and with everyWordNew all their words are. */
std::vector<std::string> freshPackets(int64_t count, bool everyWordNew)
{
    static int taken = 0;
    std::vector<std::string> packets;
    std::vector<char> buffer(1 << 20);
    for (int64_t i = 0; i < count; ++i)
    {
        const std::string take = "take" + std::to_string(taken++);
        const Content fresh(numMessages, take, everyWordNew ? "_" + take : "");
        packets.emplace_back(buffer.data(), oscpackWrite(buffer, fresh));
    }
    return packets;
}

/**
    As above, each iteration on a packet of 10,000 distinct addresses that this thread reads for
    the first time: their first word is new to the process, the others are pooled.
*/
void ReadDistinctAddresses_First(benchmark::State& state)
{
    const std::vector<std::string> packets = freshPackets(state.max_iterations, false);
    SideBySide sides;
    size_t next = 0;
    for (auto _ : state)
        sides.read(packets[next++]);
    sides.report(state);
}

/** As above, with every word of every address new to the process (10,009 words per packet). */
void ReadDistinctAddresses_FirstEveryWordNew(benchmark::State& state)
{
    const std::vector<std::string> packets = freshPackets(state.max_iterations, true);
    SideBySide sides;
    size_t next = 0;
    for (auto _ : state)
        sides.read(packets[next++]);
    sides.report(state);
}
} // namespace

BENCHMARK(WriteBundle_Kel)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteBundle_Oscpack)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadBundle_Kel)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadBundle_Oscpack)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadBundle_OscpackCopyingValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadBundle_KelAgainstOscpackCopying)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadDistinctAddresses_Again)->Unit(benchmark::kMicrosecond);
// Every packet adds its addresses to the pool for good: a fixed count keeps the pool's growth small.
BENCHMARK(ReadDistinctAddresses_First)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(ReadDistinctAddresses_FirstEveryWordNew)->Unit(benchmark::kMicrosecond)->Iterations(50);
