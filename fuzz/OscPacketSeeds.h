#pragma once

// Packets that start the packet reader's fuzzing and the bounded mutation test: what the
// writer makes of the tests' bundles, and hand-made packets with the tags it never writes.

#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscOutputStream.h"
#include "text/KelString.h"

#include <string>
#include <vector>

namespace osc_seeds
{
inline std::string Written(const kel::OscBundle& bundle)
{
    kel::OscOutputStream stream;
    stream.WriteBundle(bundle);
    return std::string(stream.GetData(), stream.GetDataSize());
}

inline std::vector<std::string> SeedPackets()
{
    using kel::OscAddressPattern;
    using kel::OscBundle;
    using kel::OscMessage;
    using kel::String;

    std::vector<std::string> seeds;

    OscBundle example;
    OscMessage a{OscAddressPattern("/a")};
    a.Add(1);
    a.Add(0.5f);
    example.Add(a);
    seeds.push_back(Written(example));
    seeds.push_back(Written(OscBundle()));

    OscBundle kinds;
    OscMessage all{OscAddressPattern("/all/kinds")};
    all.Add(-3);
    all.Add(4294967301LL);
    all.Add(1.25f);
    all.Add(String("text"));
    all.Add(true);
    all.Add(false);
    kinds.Add(all);
    kinds.AddNewMessage(OscAddressPattern("/src/*/gain"), 0.5);
    kinds.AddNewMessage(OscAddressPattern("/{a,b}/[0-9]"), String("x"));
    OscBundle inner;
    inner.SetTimeTag(0x0102030405060708ULL);
    inner.AddNewMessage("/b/c", String("nested"));
    OscBundle innermost;
    innermost.AddNewMessage("/d", 7u);
    inner.Add(innermost);
    kinds.Add(inner);
    seeds.push_back(Written(kinds));

    // A bare message, a blob, and the tags only other writers use ('h', 'd', 'N', 'I').
    const std::string slashA("/a\0\0", 4);
    seeds.push_back(slashA + std::string(",\0\0\0", 4));
    seeds.push_back(slashA + std::string(",bs\0", 4) + std::string("\0\0\0\5" "12345\0\0\0", 12) + std::string("s\0\0\0", 4));
    seeds.push_back(slashA + std::string(",hd\0", 4) + std::string("\0\0\0\1\0\0\0\5" "\x3f\xb9\x99\x99\x99\x99\x99\x9a", 16));
    seeds.push_back(slashA + std::string(",NIT", 4) + std::string("F\0\0\0", 4));
    return seeds;
}
} // namespace osc_seeds
