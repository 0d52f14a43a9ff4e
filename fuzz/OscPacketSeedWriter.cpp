// Writes the seed packets of the OSC packet fuzzer, one file each, into the folder given.

#include "OscPacketSeeds.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const auto seeds = osc_seeds::SeedPackets();
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i) + ".osc";
        std::ofstream file(path, std::ios::binary);
        file.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
        if (!file)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
