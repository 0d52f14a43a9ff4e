/*
 * Checks how backtrace lines are parsed, demangled, built and collected. A raw line counts as six
 * pieces parted by blanks: number, image, address, symbol, plus sign and offset; with another
 * count both readers answer with an empty string. Many expected names come from the c++filt
 * program, which must therefore be installed where the tests run. The stack tests look at real
 * frames, so their helper functions must keep frames of their own.
 */
#include "text/KelStringArray.h"
#include "utils/KelBacktrace.h"
#include "utils/KelDemangling.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kel
{
class BacktraceTestAccess
{
public:
    static String NameOf(const char* line) { return Backtrace::getFunctionNameFromBacktraceSymbol(String(line)); }
    static String Demangled(const char* line) { return Backtrace::demangleBacktraceSymbol(String(line)); }
    static String FrameLine(const char* imagePath, const char* symbol)
    {
        // Number, address and last value are fixed, so the tests vary only the image path and the
        // symbol.
        return Backtrace::frameLine(2, imagePath, reinterpret_cast<const void*>(0x1234), symbol, 16);
    }
};
} // namespace kel

using kel::BacktraceTestAccess;
using kel::String;

TEST(BacktraceLineRule, TakesTheFourthOfSixPieces)
{
    struct Row
    {
        const char* line;
        const char* name;
    };
    // A run of blanks parts two pieces just as one blank does. `main` and `start` gain
    // parentheses, while plain_c_symbol comes back unchanged.
    const Row rows[] = {
        {"3   test_utils      0x000000010000abcd main + 42", "main()"},
        {"0   libsystem       0x0000000000001000 start + 1", "start()"},
        {"1   libkel.dylib    0x0000000000001000 _ZN3kel6String6AppendEc + 17", "kel::String::Append(char)"},
        {"2   image   0x1 plain_c_symbol + 0", "plain_c_symbol"},
        {"2   image   0x1 main", ""},                          // five pieces: no offset
        {"2   my image 0x1 main + 0", ""},                      // a blank in the image name: seven pieces
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BacktraceTestAccess::NameOf(row.line).GetStdString(), row.name) << row.line;
}

TEST(Demangling, AgreesWithCxxFilt)
{
    // The last three are not mangled names and must come back as they are. `main` gets no
    // parentheses here; those are added by the rule for backtrace lines.
    const char* symbols[] = {"_ZN3kel6String6AppendEc",
                             "_ZNK3kel6String8IsQuotedEv",
                             "_ZN3kel6VectorIdE8LinspaceEddm",
                             "_ZNSt6vectorIiSaIiEE9push_backERKi",
                             "_Z3fooPKcRSt6vectorIdSaIdEE",
                             "main",
                             "not a symbol",
                             "_Z"};
    for (const char* symbol : symbols)
    {
        int status = 0;
        std::string expected = kel_test::RunProgram({"c++filt", symbol}, &status);
        ASSERT_EQ(status, 0);
        if (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        EXPECT_EQ(kel::Demangling::Demangle(String(symbol)).GetStdString(), expected) << symbol;
    }
}

// Both the function and the lambda are kept from being inlined because the lookup counts frames.
// If one of them vanished, the answer would name a function further out.
__attribute__((noinline)) String AskForMyCaller()
{
    // Stands for an operation asking from inside a translation helper: two frames deep.
    return [&]() __attribute__((noinline)) { return kel::Backtrace::GetCallerFunctionName(); }();
}

__attribute__((noinline)) String TheCallerOfTheOperation()
{
    String s = AskForMyCaller();
    // Leaves something to do after the call, so the call cannot turn into a jump that drops this
    // function's frame and with it the expected name.
    asm volatile("");
    return s;
}

TEST(BacktraceCallerName, NamesTheFunctionThatCalledTheOperation)
{
    EXPECT_EQ(TheCallerOfTheOperation().GetStdString(), "TheCallerOfTheOperation()");
}

namespace
{
// Feeds the text through standard input, where c++filt replaces mangled names in the middle of a
// line; as an argument the whole line would be taken for one symbol. `status` starts at -1 so that
// a run that never sets it fails.
std::string cxxFilt(const std::string& text)
{
    int status = -1;
    std::string result = kel_test::RunProgram({"c++filt"}, &status, text + "\n");
    EXPECT_EQ(status, 0);
    if (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}
} // namespace

TEST(BacktraceLineRule, DemanglesWholeLinesLikeCxxFilt)
{
    const char* lines[] = {
        "1   libkel.dylib    0x0000000000001000 _ZN3kel6String6AppendEc + 17",
        "12  test_utils                          0x000055d0c0ffee00 _ZNK3kel11StringArray9FlattenedERKNS_6StringE + 4",
        "0 a 0x1 _ZNSt6vectorIiSaIiEE9push_backERKi + 0",
        "7 image 0x2 plain_c_symbol + 9",
    };
    for (const char* line : lines)
    {
        // c++filt demangles the symbol in place; the rule also collapses the blank runs.
        std::string collapsed;
        // Keeps the first blank of each run: "7 image" stays as it is, and "1   libkel.dylib"
        // becomes "1 libkel.dylib".
        for (const char* c = line; *c != 0; ++c)
            if (*c != ' ' || (collapsed.empty() || collapsed.back() != ' '))
                collapsed.push_back(*c);
        EXPECT_EQ(BacktraceTestAccess::Demangled(line).GetStdString(), cxxFilt(collapsed)) << line;
    }

    struct Row
    {
        const char* line;
        const char* expected;
    };
    // These results are written out because c++filt would leave `main` and `start` without
    // parentheses.
    const Row rows[] = {
        {"3   test_utils      0x000000010000abcd main + 42", "3 test_utils 0x000000010000abcd main() + 42"},
        {"0   libsystem       0x0000000000001000 start + 1", "0 libsystem 0x0000000000001000 start() + 1"},
        {"2   image   0x1 main", ""},
        {"2   my image 0x1 main + 0", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BacktraceTestAccess::Demangled(row.line).GetStdString(), row.expected) << row.line;
}

TEST(BacktraceLineRule, BuiltLinesKeepTheImageNameInOnePiece)
{
    // The directory is dropped and the blank in "my lib.so" becomes an underscore. Left in, it
    // would make seven pieces, and NameOf would answer with an empty string.
    const String line = BacktraceTestAccess::FrameLine("/opt/My Plugins/my lib.so", "_ZN3kel6String5ClearEv");
    EXPECT_EQ(BacktraceTestAccess::NameOf(line.GetChars()).GetStdString(), "kel::String::Clear()");
    const auto pieces = kel::StringArray::SplitString(BacktraceTestAccess::Demangled(line.GetChars()), ' ', false);
    // Exactly six holds because `kel::String::Clear()` contains no blank; a name with several
    // parameters would split further.
    ASSERT_EQ(pieces.Size(), 6u);
    EXPECT_EQ(pieces[1].GetStdString(), "my_lib.so");
    EXPECT_NE(BacktraceTestAccess::FrameLine(nullptr, "main").GetStdString().find("???"), std::string::npos);
    EXPECT_NE(BacktraceTestAccess::FrameLine("/bin/x", nullptr).GetStdString().find("???"), std::string::npos);
}

// External linkage: dladdr only names exported symbols (a function of an unnamed namespace reads "???").
__attribute__((noinline)) kel::StringArray StackOfAKnownFunction(int depth, bool namesOnly)
{
    kel::StringArray stack = kel::Backtrace::GetStack(depth, namesOnly);
    // Keeps this frame on the stack as in TheCallerOfTheOperation; names[1] and lines[1] below
    // depend on it.
    asm volatile("");
    return stack;
}

TEST(BacktraceStack, StartsWithGetStackItself)
{
    const std::string getStack = cxxFilt("_ZN3kel9Backtrace8GetStackEib");

    const kel::StringArray one = kel::Backtrace::GetStack(1, true);
    ASSERT_EQ(one.Size(), 1u);
    EXPECT_EQ(one[0].GetStdString(), getStack);

    const kel::StringArray names = StackOfAKnownFunction(200, true);
    ASSERT_GE(names.Size(), 3u);
    EXPECT_EQ(names[0].GetStdString(), getStack);
    EXPECT_EQ(names[1].GetStdString(), "StackOfAKnownFunction(int, bool)");
    // Searched for anywhere in the list, since the frames of the program's startup code can lie
    // beyond main.
    EXPECT_TRUE(names.Contains(String("main()"), kel::Case::Sensitive));
    EXPECT_LE(names.Size(), 200u);

    EXPECT_EQ(StackOfAKnownFunction(2, true).Size(), 2u);
    // A depth of zero or less gives an empty list, not an error.
    EXPECT_TRUE(kel::Backtrace::GetStack(0, true).IsEmpty());
    EXPECT_TRUE(kel::Backtrace::GetStack(-5, false).IsEmpty());
}

TEST(BacktraceStack, WholeLinesCarryTheDemangledSymbols)
{
    const kel::StringArray lines = StackOfAKnownFunction(3, false);
    ASSERT_EQ(lines.Size(), 3u);
    for (unsigned long i = 0; i < lines.Size(); ++i)
    {
        const auto pieces = kel::StringArray::SplitString(lines[i], ' ', false);
        // A demangled name may hold blanks: `kel::Backtrace::GetStack(int, bool)` splits in two
        // and makes seven pieces. The plus sign is therefore looked up from the end.
        ASSERT_GE(pieces.Size(), 6u) << lines[i];
        EXPECT_EQ(pieces[0].GetStdString(), std::to_string(i));
        // Ties the test to the name of its executable: built under another name, it fails here.
        EXPECT_EQ(pieces[1].GetStdString(), "test_utils");
        EXPECT_EQ(pieces[2].GetStdString().substr(0, 2), "0x");
        EXPECT_EQ(pieces[pieces.Size() - 2].GetStdString(), "+");
    }
    // The blank in front and the " + " behind make sure that the whole symbol matches, not just a
    // part of a longer one.
    EXPECT_NE(lines[0].GetStdString().find(" kel::Backtrace::GetStack(int, bool) + "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].GetStdString().find(" StackOfAKnownFunction(int, bool) + "),
              std::string::npos)
        << lines[1];
}
