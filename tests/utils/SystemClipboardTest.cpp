#include "utils/KelSystemClipboard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using kel::String;
using kel::SystemClipboard;

TEST(SystemClipboard, KeepsTheTextAndForwardsIt)
{
    std::vector<std::string> forwarded;
    SystemClipboard::SetForwarder([&](const String& text) {
        forwarded.push_back(text.GetStdString());
        // The forwarder may read the clipboard back.
        EXPECT_EQ(SystemClipboard::GetTextFromClipboard().GetStdString(), text.GetStdString());
    });

    const char* accented = "/snapshot \"caf\xc3\xa9\" \xe2\x99\xaa 1";
    SystemClipboard::CopyTextToClipboard(String(accented));
    EXPECT_EQ(SystemClipboard::GetTextFromClipboard().GetStdString(), accented);
    SystemClipboard::CopyTextToClipboard(String(""));
    EXPECT_EQ(SystemClipboard::GetTextFromClipboard().GetStdString(), "");
    EXPECT_EQ(forwarded, (std::vector<std::string>{accented, ""}));

    // A failing forwarder is ignored; the text is kept.
    SystemClipboard::SetForwarder([](const String&) { throw std::runtime_error("no display"); });
    EXPECT_NO_THROW(SystemClipboard::CopyTextToClipboard(String("kept")));
    EXPECT_EQ(SystemClipboard::GetTextFromClipboard().GetStdString(), "kept");

    SystemClipboard::SetForwarder({});
    SystemClipboard::CopyTextToClipboard(String("alone"));
    EXPECT_EQ(SystemClipboard::GetTextFromClipboard().GetStdString(), "alone");
    EXPECT_EQ(forwarded.size(), 2u);
}
