#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "XQueueProbe.h"

#include "common/OlmaDefaultLookAndFeel.h"
#include "common/OlmaGuiFunctions.h"
#include "common/OlmaGuiStartup.h"
#include "common/OlmaXErrorHandler.h"
#include "utils/KelSystemClipboard.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

using gui_test::GuiTest;

TEST_F(GuiTest, StartupRunsAgainWithoutHarmOnTheMessageThread)
{
    olma::InitializeGui();
    olma::InitializeGui();
    EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    EXPECT_NE(dynamic_cast<olma::DefaultLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F(GuiTest, PendingEventsAreDispatchedWithoutWaiting)
{
    ASSERT_TRUE(gui_test::PumpPosted());
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        juce::MessageManager::callAsync([&ran] { ++ran; });

    // Another thread dispatches nothing.
    std::thread([] { olma::DispatchPendingGuiEvents(); }).join();
    EXPECT_EQ(ran, 0);

    const auto start = juce::Time::getMillisecondCounter();
    olma::DispatchPendingGuiEvents();
    EXPECT_EQ(ran, 3);
    olma::DispatchPendingGuiEvents(); // nothing left: returns at once
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 500u);
}

TEST_F(GuiTest, XErrorsNoLongerEndTheProcess)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int before = olma::XErrorHandler::GetNumErrors();
    // A window that does not exist: Xlib's own handler would exit here.
    XMapWindow(display, static_cast<Window>(0x7ffffff0));
    XSync(display, False);
    EXPECT_EQ(olma::XErrorHandler::GetNumErrors(), before + 1);
    EXPECT_EQ(olma::XErrorHandler::GetLastErrorCode(), BadWindow);
    XCloseDisplay(display);
}

TEST_F(GuiTest, ArialIsDrawnWithLiberationSansInItsStyle)
{
    struct Row
    {
        const char* style;
        const char* typefaceStyle;
    };
    for (const Row& row : {Row{"plain", "Regular"}, Row{"bold", "Bold"}, Row{"italic", "Italic"}})
    {
        const auto font = olma::GetFont("Arial", row.style, 13.0f);
        const auto typeface = font.getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), "Liberation Sans") << row.style;
        EXPECT_EQ(typeface->getStyle(), row.typefaceStyle) << row.style;
        EXPECT_GT(font.getStringWidthFloat("Arial"), 10.0f);
    }
    // Other families are left alone.
    const juce::Font serif("Liberation Serif", 13.0f, juce::Font::plain);
    EXPECT_EQ(serif.getTypefacePtr()->getName(), "Liberation Serif");
}

TEST_F(GuiTest, ClipboardTextsReachTheXClipboard)
{
    ASSERT_TRUE(juce::File("/usr/bin/xclip").existsAsFile());
    const char* accented = "/status \"caf\xc3\xa9\" \xe2\x99\xaa 1";
    kel::SystemClipboard::CopyTextToClipboard(accented);
    EXPECT_EQ(gui_test::ClipboardText(), accented);
    EXPECT_EQ(kel::SystemClipboard::GetTextFromClipboard().GetStdString(), accented);

    // From another thread the text is handed to the message thread.
    std::thread worker([] { kel::SystemClipboard::CopyTextToClipboard("from a worker"); });
    worker.join();
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(gui_test::ClipboardText(), "from a worker");

    olma::CopyTextToClipboard("line 1\nline 2");
    EXPECT_EQ(gui_test::ClipboardText(), "line 1\nline 2");
}

TEST_F(GuiTest, SelectionRequestsThatARoundTripReadAheadAreAnswered)
{
    // A round trip outside JUCE's event handler (XSync here; JUCE's painting and the window
    // queries do the same) moves xclip's request into Xlib's queue, where JUCE, which reads
    // events when the connection becomes readable, would leave it: the host's turn has JUCE handle them.
    olma::CopyTextToClipboard("read ahead");
    ASSERT_TRUE(gui_test::PumpPosted());

    std::atomic<bool> done{false};
    int status = -1;
    std::string text;
    std::thread reader([&] {
        text = kel_test::RunProgram({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}, &status);
        done = true;
    });
    bool queued = false;
    for (int attempt = 0; attempt < 200 && !queued && !done; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queued = gui_test::RoundTripQueuesASelectionRequest();
    }
    EXPECT_TRUE(queued);
    while (!done)
    {
        olma::DispatchPendingGuiEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reader.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "read ahead");
}
