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

__attribute__((noinline)) String AskForMyCaller()
{
    // Stands for an operation asking from inside a translation helper: two frames deep.
    return [&]() __attribute__((noinline)) { return kel::Backtrace::GetCallerFunctionName(); }();
}

__attribute__((noinline)) String TheCallerOfTheOperation()
{
    String s = AskForMyCaller();
    asm volatile("");
    return s;
}

TEST(BacktraceCallerName, NamesTheFunctionThatCalledTheOperation)
{
    EXPECT_EQ(TheCallerOfTheOperation().GetStdString(), "TheCallerOfTheOperation()");
}
