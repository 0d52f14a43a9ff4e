/*
 * Checks what incoming Max atoms turn into: texts, OSC messages made from a selector and its
 * atoms, and OSC bundles read from the memory that a FullPacket's size and address describe. Small
 * makers build the atoms, Packet writes real OSC bytes with oscpack, and errorOf() turns a refusal
 * into a text to compare. Refusals leave the tested functions as exceptions, so several tests ask
 * afterwards, from a second thread, whether the process-wide lock is free again.
 */
#include "MaxAtomArrayRef.h"
#include "MaxMspHostFixture.h"
#include "MaxOscInput.h"
#include "common/KelException.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
t_atom longAtom(t_atom_long value)
{
    t_atom a;
    atom_setlong(&a, value);
    return a;
}

t_atom floatAtom(double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    return a;
}

t_atom symbolAtom(const char* text)
{
    t_atom a;
    atom_setsym(&a, gensym(text));
    return a;
}

// Makes an atom of any type code, even one such as 42 that names no type. The value is set to zero
// so that no indeterminate bytes are read.
t_atom typedAtom(short type)
{
    t_atom a;
    a.a_type = type;
    a.a_w.w_long = 0;
    return a;
}

/** The exception text of the call, or "" when it raises nothing. */
template <typename F>
std::string errorOf(F&& call)
{
    try
    {
        // Exceptions of other types are not caught and end the test. A kel::Exception with an
        // empty text would look like success.
        call();
    }
    catch (const kel::Exception& e)
    {
        return e.what();
    }
    return "";
}

/** Whether another thread can take the process-wide lock now (it is free). */
bool globalLockIsFree()
{
    // Tried on a new thread because a lock that its holder may take again would look free on the
    // thread that still holds it. The join makes the result complete before it is read.
    bool taken = false;
    std::thread([&] {
        taken = maxmsp::getGlobalCriticalSection().TryLock();
        if (taken)
            maxmsp::getGlobalCriticalSection().Unlock();
    }).join();
    return taken;
}

/** An oscpack packet. */
struct Packet
{
    // Has to stay before the stream, which is built on it, as members are initialised in order of
    // declaration. The bytes live inside the Packet, so the atoms made from it are good only while
    // it exists at the same place.
    char buffer[1024];
    osc::OutboundPacketStream stream{buffer, sizeof(buffer)};
    // Size in bytes first, then the address as an integer. The size is taken at the call, so the
    // message must be ended before.
    std::vector<t_atom> atoms() const
    {
        return {longAtom(static_cast<t_atom_long>(stream.Size())),
                longAtom(static_cast<t_atom_long>(reinterpret_cast<intptr_t>(stream.Data())))};
    }
};

// Passes the list with its real length, so that lists of one or three atoms can be tried too.
kel::OscBundle read(const std::vector<t_atom>& atoms)
{
    return maxmsp::FullPacketToBundle(atoms.data(), static_cast<long>(atoms.size()));
}

class IncomingTest : public MaxMspHostFixture
{
};
} // namespace

TEST(AtomArrayRef, TextsOfAtoms)
{
    const std::vector<t_atom> atoms = {symbolAtom("abc"), floatAtom(0.1),   longAtom(-42),
                                       floatAtom(1234567.0), typedAtom(A_SEMI), symbolAtom("z")};
    const maxmsp::AtomArrayRef refs(static_cast<long>(atoms.size()), atoms.data());
    ASSERT_EQ(refs.Size(), atoms.size());
    EXPECT_EQ(refs[0].ToString(), "abc");
    EXPECT_EQ(refs[1].ToString(), "0.1");
    EXPECT_EQ(refs[2].ToString(), "-42");
    // Six significant digits are kept, so 1234567 loses its last one.
    EXPECT_EQ(refs[3].ToString(), "1.23457e+06");
    EXPECT_EQ(refs[4].ToString(), "");
    // The A_SEMI atom has an empty text but keeps its separator, hence the two blanks before "z".
    // At the end of a list, as in the A_COMMA case below, no blank is left over.
    EXPECT_EQ(refs.ToString(), "abc 0.1 -42 1.23457e+06  z");
    EXPECT_EQ(maxmsp::AtomArrayRef(0, nullptr).ToString(), "");
    const std::vector<t_atom> trailing = {longAtom(1), typedAtom(A_COMMA)};
    EXPECT_EQ(maxmsp::AtomArrayRef(2, trailing.data()).ToString(), "1");
}

TEST(AtomArrayRef, FormatsOfAtoms)
{
    const std::vector<t_atom> atoms = {longAtom(1), floatAtom(0.0), floatAtom(2.5), symbolAtom("s"), longAtom(2)};
    const maxmsp::AtomArrayRef refs(static_cast<long>(atoms.size()), atoms.data());
    struct Row
    {
        const char* pattern;
        bool exact;
        bool expected;
    };
    // The letters are matched to the atoms 1, 0.0, 2.5, s, 2 in order. 'b' takes the long 1 and
    // the float 0.0 but neither 2.5 nor 2; 'n' takes longs and floats but no symbol; 'f' refuses a
    // long, 'i' refuses 2.5, and the unknown 'x' fails. Without `exact` a shorter pattern may
    // match the first atoms, and "" matches trivially; a pattern longer than the list, as
    // "bbfsll", fails even then.
    const std::vector<Row> rows = {
        {"bbfsl", true, true},  {"lfnsi", true, true},  {"nnns", false, true}, {"bbf", false, true},
        {"bbfsl", false, true}, {"bbfs", true, false},  {"bbfsll", false, false}, {"bbbsl", true, false},
        {"fbfsl", true, false}, {"bbisl", true, false}, {"bbfnl", true, false}, {"bbfsb", true, false},
        {"bbfsx", true, false}, {"", false, true},      {"", true, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(refs.CheckAtomsFormat(row.pattern, row.exact), row.expected) << row.pattern << " " << row.exact;
    EXPECT_TRUE(maxmsp::AtomArrayRef(0, nullptr).CheckAtomsFormat("", true));
}

TEST_F(IncomingTest, AtomsBecomeArgumentsOfTheSelectorsAddress)
{
    // 1 << 40 does not fit in 32 bits, so it shows that longs are not narrowed. 0.25 is exact in
    // single precision, which allows an equality check on an 'f' argument. The A_OBJ atom is not
    // refused: it becomes an empty string.
    const std::vector<t_atom> atoms = {longAtom(int64_t(1) << 40), floatAtom(0.25), symbolAtom("word"),
                                       typedAtom(A_OBJ)};
    const kel::OscMessage message = maxmsp::Atoms2OscMessage(nullptr, gensym("/sweep/order"),
                                                             static_cast<long>(atoms.size()), atoms.data());
    EXPECT_EQ(message.GetPattern().GetText(), "/sweep/order");
    ASSERT_EQ(message.GetNumArguments(), 4u);
    EXPECT_EQ(message.GetArgument(0).GetTypeTag(), 'h');
    EXPECT_EQ(message.GetArgument(0).GetInt64Value(), int64_t(1) << 40);
    EXPECT_EQ(message.GetArgument(1).GetTypeTag(), 'f');
    EXPECT_EQ(message.GetArgument(1).GetDoubleValue(), 0.25);
    EXPECT_EQ(message.GetArgument(2).GetStringValue(), "word");
    EXPECT_EQ(message.GetArgument(3).GetTypeTag(), 's');
    EXPECT_EQ(message.GetArgument(3).GetStringValue(), "");
    EXPECT_EQ(maxmsp::Atoms2OscMessage(nullptr, gensym("/start"), 0, nullptr).ToString(), "/start");
}

TEST_F(IncomingTest, RefusedSelectorsAndAtomsNameTheMessage)
{
    const std::vector<t_atom> three = {longAtom(3)};
    // The refusal quotes the selector, a blank and the atoms. Without atoms the blank stays, so
    // the empty selector leaves two blanks at the end.
    EXPECT_EQ(errorOf([&] { maxmsp::Atoms2OscMessage(nullptr, gensym("int"), 1, three.data()); }),
              "malformed OSC address (missing initial '/') : int 3");
    EXPECT_EQ(errorOf([&] { maxmsp::Atoms2OscMessage(nullptr, gensym("a/b"), 0, nullptr); }),
              "malformed OSC address (missing initial '/') : a/b ");
    EXPECT_EQ(errorOf([&] { maxmsp::Atoms2OscMessage(nullptr, gensym(""), 0, nullptr); }),
              "malformed OSC address (missing initial '/') :  ");

    struct Row
    {
        short type;
        const char* text;
    };
    // The refused atom stands in the middle and has an empty text, hence the two blanks between 1
    // and x. Four types are named in the error; A_NOTHING and 42 share the text without a name.
    const std::vector<Row> rows = {{A_SEMI, "unexpected atom type (A_SEMI) in \"/a 1  x\""},
                                   {A_COMMA, "unexpected atom type (A_COMMA) in \"/a 1  x\""},
                                   {A_DOLLAR, "unexpected atom type (A_DOLLAR) in \"/a 1  x\""},
                                   {A_DOLLSYM, "unexpected atom type (A_DOLLSYM) in \"/a 1  x\""},
                                   {A_NOTHING, "unexpected atom type in \"/a 1  x\""},
                                   {42, "unexpected atom type in \"/a 1  x\""}};
    for (const Row& row : rows)
    {
        const std::vector<t_atom> atoms = {longAtom(1), typedAtom(row.type), symbolAtom("x")};
        EXPECT_EQ(errorOf([&] { maxmsp::Atoms2OscMessage(nullptr, gensym("/a"), 3, atoms.data()); }), row.text);
    }
    // Each call above left by an exception, so a lock released only on the normal way out would
    // still be held.
    EXPECT_TRUE(globalLockIsFree());
    // The address parser's own refusal, with the lock released.
    EXPECT_NE(errorOf([&] { maxmsp::Atoms2OscMessage(nullptr, gensym("/a b"), 0, nullptr); })
                  .find("OSC format error: "),
              std::string::npos);
    EXPECT_TRUE(globalLockIsFree());
}

TEST_F(IncomingTest, PacketsAreReadFromTheirSizeAndAddress)
{
    Packet message;
    message.stream << osc::BeginMessage("/a/b") << osc::int32(7) << 0.5f << "text" << osc::EndMessage;
    kel::OscBundle bundle = read(message.atoms());
    // A lone message comes back as a bundle of one element.
    ASSERT_EQ(bundle.GetNumElements(), 1u);
    EXPECT_EQ(bundle.ToString("|"), "/a/b 7 0.5 \"text\"");

    Packet nested;
    nested.stream << osc::BeginBundle(99) << osc::BeginMessage("/one") << osc::EndMessage << osc::BeginBundle(5)
                  << osc::BeginMessage("/two") << osc::int32(2) << osc::EndMessage << osc::EndBundle
                  << osc::BeginMessage("/three") << osc::EndMessage << osc::EndBundle;
    bundle = read(nested.atoms());
    // The inner bundle is flattened: "/two" takes its place between the outer messages and is
    // itself a message, so GetBundle() is null for it.
    EXPECT_EQ(bundle.ToString("|"), "/one|/two 2|/three");
    EXPECT_EQ(bundle[1].GetBundle(), nullptr);

    // A negative size is no error: it gives an empty bundle with time tag 1, OSC's "immediately",
    // and the address plays no part. A size of 0 is refused, as the last test shows.
    const std::vector<t_atom> negative = {longAtom(-1), longAtom(12345)};
    EXPECT_TRUE(read(negative).IsEmpty());
    EXPECT_EQ(read(negative).GetTimeTag(), 1u);
}

TEST_F(IncomingTest, PacketsAtAddressesThatCannotBeReadAreRefusedWithoutReading)
{
    // A packet that starts readable and runs into a page that is not, and pages never readable.
    const long page = sysconf(_SC_PAGESIZE);
    // Two adjacent pages, the second then closed to all access. An unguarded read there would kill
    // the process instead of throwing, so reaching the checks at all is part of the result.
    void* mapped = mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* second = static_cast<char*>(mapped) + page;
    ASSERT_EQ(mprotect(second, static_cast<size_t>(page), PROT_NONE), 0);
    // The smallest message: "/a" and the type tags "," each padded to 4 bytes. The length is given
    // because the text would otherwise end at its first zero byte.
    const std::string packet("/a\0\0,\0\0\0", 8);
    // With a size of 8, the first 4 bytes lie in the open page and the other 4 in the closed one,
    // so testing the start address alone would accept it. Copying more than 4 bytes would fault
    // here.
    char* straddling = second - 4;
    std::memcpy(straddling, packet.data(), 4);
    // Ends exactly at the border: all 8 bytes can be read and a ninth could not.
    char* whole = second - 8;
    std::memcpy(whole, packet.data(), 8);

    const auto addressOf = [](const void* p) { return longAtom(static_cast<t_atom_long>(reinterpret_cast<intptr_t>(p))); };
    const std::string advice =
        "Corrupted FullPacket message. Make sure you don't use [speedlim] or [zl] or [defer] or [deferlow], etc.";
    // The address -8 lies 8 bytes below the top of the address space, so adding the size 8 wraps
    // round to 0; an end computed that way must not pass for a valid one.
    const struct
    {
        const char* name;
        std::vector<t_atom> atoms;
    } rows[] = {
        {"typed in a message box", {longAtom(16), longAtom(4096)}},
        {"a page never readable", {longAtom(8), addressOf(second)}},
        {"running into a page never readable", {longAtom(8), addressOf(straddling)}},
        {"the last bytes of the address space", {longAtom(8), longAtom(-8)}},
        {"far above the size bound", {longAtom(INT64_MAX), longAtom(4096)}},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(errorOf([&] { read(row.atoms); }), advice) << row.name;
        EXPECT_TRUE(globalLockIsFree()) << row.name;
    }
    // The same bytes where they can all be read form a packet.
    EXPECT_EQ(read({longAtom(8), addressOf(whole)}).ToString("|"), "/a");
    munmap(mapped, static_cast<size_t>(2 * page));

    // Readable bytes beyond the message: at the size bound they are read (and the message's size
    // does not add up), above it nothing is read.
    const auto bound = static_cast<size_t>(maxmsp::maximumFullPacketSize);
    // One byte more than the bound, so both sizes tried below lie in readable memory and the
    // second refusal is due to the size alone. The mapping starts as zeros, which is what follows
    // the 8 bytes of the message.
    void* large = mmap(nullptr, bound + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(large, MAP_FAILED);
    std::memcpy(large, packet.data(), packet.size());
    EXPECT_EQ(errorOf([&] { read({longAtom(maxmsp::maximumFullPacketSize), addressOf(large)}); }),
              "OSC input stream format error: wrong element content size encountered while reading message");
    EXPECT_EQ(errorOf([&] { read({longAtom(maxmsp::maximumFullPacketSize + 1), addressOf(large)}); }), advice);
    munmap(large, bound + 1);
}

TEST_F(IncomingTest, RefusedPacketsSayWhyAndReleaseTheLock)
{
    Packet good;
    // Takes 12 bytes: 4 for "/a", 4 for the tags ",i" and 4 for the integer. The last row states
    // 8, which leaves the integer announced by the tags outside the packet.
    good.stream << osc::BeginMessage("/a") << osc::int32(1) << osc::EndMessage;
    const std::vector<t_atom> atoms = good.atoms();
    const std::string advice =
        "Corrupted FullPacket message. Make sure you don't use [speedlim] or [zl] or [defer] or [deferlow], etc.";
    struct Row
    {
        std::vector<t_atom> atoms;
        std::string error;
    };
    // rows[1] and rows[5] are read again by index after the loop, so the order matters. A float
    // size is refused even when whole, as 8.0.
    const std::vector<Row> rows = {
        {{atoms[0]}, "invalid FullPacket message  : " + std::to_string(good.stream.Size())},
        {{atoms[0], atoms[1], longAtom(0)}, ""},
        {{floatAtom(8.0), atoms[1]}, "invalid FullPacket message  : 8 "},
        {{longAtom(0), atoms[1]}, advice},
        {{atoms[0], longAtom(0)}, advice},
        {{longAtom(static_cast<t_atom_long>(good.stream.Size()) - 4), atoms[1]}, ""},
    };
    for (const Row& row : rows)
    {
        const std::string error = errorOf([&] { read(row.atoms); });
        // An empty expected text means that any refusal will do. Otherwise the beginning is
        // compared, because the text may go on with the buffer's address, which differs between
        // runs.
        if (row.error.empty())
            EXPECT_FALSE(error.empty());
        else
            EXPECT_EQ(error.substr(0, row.error.size()), row.error);
        EXPECT_TRUE(globalLockIsFree());
    }
    // Three atoms: the whole list is named.
    EXPECT_EQ(errorOf([&] { read(rows[1].atoms); }).rfind("invalid FullPacket message  : ", 0), 0u);
    // Atoms are shown with their control bytes as \xhh.
    EXPECT_EQ(errorOf([&] { read({symbolAtom("a\x1b[2J"), atoms[1]}); }).substr(0, 38),
              "invalid FullPacket message  : a\\x1b[2J");
    // A message whose size field lies: the reader's own text passes on.
    EXPECT_EQ(errorOf([&] { read(rows[5].atoms); }).rfind("OSC ", 0), 0u);
}
