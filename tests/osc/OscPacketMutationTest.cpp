// Bounded random mutations of the seed packets: the reader never crashes and raises only its
// named errors; what it reads is written and read back to the same content.

#include "OscPacketCheck.h"
#include "OscPacketSeeds.h"
#include "OscTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
std::string mutated(const std::vector<std::string>& seeds, std::mt19937& random)
{
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
    std::string packet = seeds[pick(seeds.size())];
    static const uint32_t words[] = {0, 1, 3, 4, 5, 8, 12, 16, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC};
    static const char bytes[] = {0, 1, '#', '/', ',', 'b', 's', 'i', 'h', 'd', 'N', '*', '[', '{', 0x7F, char(0x80)};
    const int count = 1 + int(random() % 4);
    for (int k = 0; k < count; ++k)
    {
        switch (random() % 7)
        {
        case 0: // one bit
            if (!packet.empty())
                packet[pick(packet.size())] ^= char(1 << (random() % 8));
            break;
        case 1: // one chosen byte
            if (!packet.empty())
                packet[pick(packet.size())] = bytes[pick(sizeof(bytes))];
            break;
        case 2: // one aligned word, often a size field
            if (packet.size() >= 4)
            {
                const size_t at = pick(packet.size() / 4) * 4;
                uint32_t w = words[pick(sizeof(words) / sizeof(words[0]))];
                if (random() % 2 == 0)
                    w = uint32_t(packet.size() - at) + uint32_t(random() % 9) - 4u;
                for (int b = 0; b < 4; ++b)
                    packet[at + size_t(b)] = char(w >> (24 - 8 * b));
            }
            break;
        case 3: // cut
            packet.resize(pick(packet.size() + 1));
            break;
        case 4: // insert aligned zeros or random bytes
        {
            const size_t at = pick(packet.size() + 1);
            std::string piece(size_t(1 + random() % 8), '\0');
            if (random() % 2 == 0)
                for (char& c : piece)
                    c = char(random());
            packet.insert(at, piece);
            break;
        }
        case 5: // remove
            if (!packet.empty())
            {
                const size_t at = pick(packet.size());
                packet.erase(at, size_t(1 + random() % 8));
            }
            break;
        default: // splice: a piece of another seed
        {
            const std::string& other = seeds[pick(seeds.size())];
            const size_t from = pick(other.size() + 1);
            packet.insert(pick(packet.size() + 1), other.substr(from, size_t(random() % 40)));
            break;
        }
        }
    }
    return packet;
}
} // namespace

TEST(OscPacketMutation, TheReaderOnlyRaisesItsNamedErrors)
{
    const std::vector<std::string> seeds = osc_seeds::SeedPackets();
    for (const std::string& seed : seeds)
        ASSERT_EQ(osc_check::CheckPacket(seed.data(), seed.size()), "") << osc_test::Hex(seed);

    osc_test::QuietLog quiet;
    std::mt19937 random(20240611u);
    int read = 0;
    const int iterations = 20000;
    for (int i = 0; i < iterations; ++i)
    {
        // Its own copy, exactly as long as the packet: reading past it is an ASan error.
        const std::string packet = mutated(seeds, random);
        const std::vector<char> bytes(packet.begin(), packet.end());
        const std::string violation = osc_check::CheckPacket(bytes.data(), bytes.size());
        ASSERT_EQ(violation, "") << "packet " << i << ": " << osc_test::Hex(packet);
        try
        {
            kel::OscHelper::CreateFromData(bytes.data(), bytes.size());
            ++read;
        }
        catch (const kel::Exception&)
        {
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(read, iterations / 50);
    EXPECT_LT(read, iterations - iterations / 50);
}
