#include "MaxSimHost.h"
#include "MaxSimOscText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using maxsim::Atom;
using maxsim::OscPacketToText;

namespace
{
std::vector<uint8_t> bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

/** A packet written by Python's struct module from a description "tag:value|...". */
std::vector<uint8_t> pythonPacket(const std::string& script)
{
    int status = -1;
    const std::string hex = kel_test::RunPython(script, {}, &status);
    EXPECT_EQ(status, 0) << hex;
    std::vector<uint8_t> result;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        result.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return result;
}

const char* const kPythonHelpers = R"(
import struct, sys
def s(text):
    b = text.encode() + b'\0'
    return b + b'\0' * ((4 - len(b) % 4) % 4)
def message(address, tags, data):
    return s(address) + s(',' + tags) + data
def bundle(*elements):
    out = s('#bundle') + struct.pack('>Q', 1)
    for e in elements:
        out += struct.pack('>i', len(e)) + e
    return out
)";
} // namespace

TEST(MaxSdkText, ParsesMaxMessageText)
{
    struct Case
    {
        std::string text;
        std::vector<Atom> atoms;
    };
    Atom comma;
    comma.type = A_COMMA;
    Atom semi;
    semi.type = A_SEMI;
    Atom dollar;
    dollar.type = A_DOLLAR;
    dollar.l = 2;
    Atom dollsym = Atom::Symbol("$1-x");
    dollsym.type = A_DOLLSYM;
    const Case cases[] = {
        {"/start", {Atom::Symbol("/start")}},
        {"  12 -3 +4 1.5 -.5 2. 1e3 ", {Atom::Long(12), Atom::Long(-3), Atom::Long(4), Atom::Float(1.5), Atom::Float(-0.5),
                                        Atom::Float(2.0), Atom::Float(1000.0)}},
        {"inf nan - 1x", {Atom::Symbol("inf"), Atom::Symbol("nan"), Atom::Symbol("-"), Atom::Symbol("1x")}},
        {"\"two words\" \"12\" a\\ b", {Atom::Symbol("two words"), Atom::Symbol("12"), Atom::Symbol("a b")}},
        {"a, b;c", {Atom::Symbol("a"), comma, Atom::Symbol("b"), semi, Atom::Symbol("c")}},
        {"$2 $1-x", {dollar, dollsym}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maxsim::ParseAtoms(c.text), c.atoms) << c.text;
    EXPECT_EQ(maxsim::AtomsToText(maxsim::ParseAtoms("a 1 2.5 2. , ;")), "a 1 2.5 2. , ;");
}

TEST(MaxSdkText, DecodesOscPacketsOfEveryType)
{
    const std::vector<uint8_t> packet = pythonPacket(std::string(kPythonHelpers) + R"(
m = message('/all', 'ihfdsbTFNIc', struct.pack('>i', -7) + struct.pack('>q', 1 << 40) + struct.pack('>f', 0.1)
            + struct.pack('>d', -2.0) + s('two words') + struct.pack('>i', 3) + b'abc\0' + struct.pack('>i', 65))
inner = bundle(message('/in', 'f', struct.pack('>f', 1.0)))
sys.stdout.write(bundle(m, inner, message('/none', '', b'')).hex())
)");
    const std::vector<std::string> lines = OscPacketToText(packet.data(), packet.size());
    EXPECT_EQ(lines, (std::vector<std::string>{"/all -7 1099511627776 0.1 -2. \"two words\" <blob 3 bytes> true false nil inf A",
                                              "#bundle", "  /in 1.", "/none"}));
}

TEST(MaxSdkText, RefusesMalformedPackets)
{
    const std::vector<uint8_t> good = bytes(std::string("/a\0\0,i\0\0\0\0\0\1", 12));
    EXPECT_EQ(OscPacketToText(good.data(), good.size()), std::vector<std::string>{"/a 1"});
    const std::vector<std::vector<uint8_t>> bad = {
        bytes(std::string("/a\0\0,i\0\0", 8)),                // argument missing
        bytes(std::string("a\0\0\0", 4)),                     // no leading '/'
        bytes(std::string("/a\0\0,q\0\0", 8)),                // unknown tag
        bytes(std::string("/abc", 4)),                        // unterminated string
        bytes(std::string("#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x40/a\0\0", 24)), // element larger than the packet
        bytes(std::string("/a\0", 3)),                        // not a multiple of 4
    };
    for (const auto& packet : bad)
        EXPECT_THROW(OscPacketToText(packet.data(), packet.size()), std::runtime_error);

    std::vector<uint8_t> nested = bytes(std::string("/a\0\0", 4));
    for (int depth = 0; depth < 70; ++depth)
    {
        std::vector<uint8_t> outer = bytes(std::string("#bundle\0\0\0\0\0\0\0\0\1", 16));
        const uint32_t size = static_cast<uint32_t>(nested.size());
        outer.insert(outer.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                   static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        outer.insert(outer.end(), nested.begin(), nested.end());
        nested = outer;
    }
    EXPECT_THROW(OscPacketToText(nested.data(), nested.size()), std::runtime_error);
}
