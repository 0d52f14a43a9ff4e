/*
 * Checks how an OSC interface dispatches messages, reports failures, filters its state and drains
 * its queue. Messages go to a ProbeInterface, which journals what reaches its handler, while a
 * ConsoleJournal records what is reported; comparing the two tells a message that was refused from
 * one that was not delivered. Direct calls to ProcessMessage report nothing, whereas
 * ProcessMessageOrBundle and the queue drain print a line for an unhandled message. The queue
 * tests use a second thread wherever a lock has to be contended, since the thread holding a lock
 * cannot show how others meet it.
 */
#include "OscInterfaceTestSupport.h"

#include "common/KelExceptions.h"
#include "osc/KelOscAddress.h"
#include "osc/KelOscReplayGuard.h"
#include "utils/KelScopedLock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using kel::MessageFlag;
using kel::OscAddress;
using kel::OscAddressPattern;
using kel::OscBundle;
using kel::OscInterface;
using kel::OscInterfaceTestAccess;
using kel::OscMessage;
using kel::String;
using kel::StringArray;
using kel::Vector;
using osc_test::ConsoleJournal;
using osc_test::FailureOf;
using osc_test::MessageOf;
using osc_test::ProbeInterface;
using osc_test::StringArrayOf;

namespace
{
} // namespace

TEST(OscInterface, BaseAnswersNothing)
{
    OscInterface base;
    ConsoleJournal console(base);
    EXPECT_FALSE(base.ProcessMessage(MessageOf("/a"), 0));
    // "[1]" is how Describe writes a bundle without messages; the same text stands for an empty
    // selection in the partial state test.
    EXPECT_EQ(osc_test::Describe(base.GetStateAsOscBundle()), "[1]");
    EXPECT_TRUE(base.GetOscDocumentation(false).IsEmpty());
    EXPECT_EQ(base.GetMaxMspDigest(), "");
    EXPECT_EQ(base.GetMaxMspSeeAlso(), "");
    // The line breaks between the parts stay even when the digest and the other parts are empty.
    EXPECT_EQ(base.GetMaxMspCompleteDescription(), "<br/><br/>");
    EXPECT_TRUE(console.lines.empty());
}

// The failing elements stand between two "/ok" messages, so the last journal entry proves that the
// loop went on after each kind of failure.
TEST(OscInterface, BundleReportsEachFailureAndGoesOn)
{
    ProbeInterface probe;
    ConsoleJournal console(probe);
    OscBundle bundle;
    bundle.Add(MessageOf("/ok", 1));
    bundle.Add(MessageOf("/unknown", 2));
    bundle.Add(MessageOf("/throw/warning"));
    bundle.Add(MessageOf("/throw/error"));
    bundle.Add(MessageOf("/throw/context"));
    bundle.Add(MessageOf("/throw/empty"));
    bundle.Add(MessageOf("/throw/standard"));
    bundle.Add(OscBundle());
    bundle.Add(MessageOf("/ok", 3));

    const osc_test::QuietLog quiet;
    // One failed element makes the whole bundle answer false, although the last message was
    // handled.
    EXPECT_FALSE(probe.ProcessMessageOrBundle(bundle, 0));
    // The probe journals a message before acting on it, so those that throw are listed too. The
    // empty nested bundle leaves no entry because no message comes out of it.
    EXPECT_EQ(probe.handled, (std::vector<std::string>{"/ok 1 #0", "/unknown 2 #0", "/throw/warning #0",
                                                      "/throw/error #0", "/throw/context #0", "/throw/empty #0",
                                                      "/throw/standard #0", "/ok 3 #0"}));
    // The digit before the colon is the notification kind: 1 for the ExceptionalWarning, 2 for
    // unhandled messages and the other exceptions. An exception with an empty text drops the
    // "Reason" part altogether.
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{
                  "2:when processing \"/unknown 2\". Reason: unsupported message ?",
                  "1:when processing \"/throw/warning\". Reason: careful",
                  "2:when processing \"/throw/error\". Reason: broken",
                  // A reason is shown with its message whatever words it holds.
                  "2:when processing \"/throw/context\". Reason: when processing \"/inner\". Reason: already told",
                  "2:when processing \"/throw/empty\"",
                  "2:when processing \"/throw/standard\". Reason: standard failure",
              }));

    // An empty nested bundle and a bundle of handled messages answer true.
    OscBundle fine;
    fine.Add(OscBundle());
    fine.Add(MessageOf("/ok"));
    EXPECT_TRUE(probe.processBundle(fine, 0));
    EXPECT_TRUE(probe.processBundle(OscBundle(), 0));
}

TEST(OscInterface, ErrorTextsShowControlBytesAndCapTheQuotedMessage)
{
    ProbeInterface probe;
    ConsoleJournal console(probe);
    OscBundle bundle;
    // Escape, tab and delete are control bytes and come out as \x1b, \x09 and \x7f, so a received
    // string cannot drive the terminal that shows the line.
    bundle.Add(MessageOf("/unknown", String("\x1b[2Jred\tline\x7f")));
    // The two bytes above 0x7f form one UTF-8 character and must pass unchanged.
    bundle.Add(MessageOf("/unknown", String("caf\xc3\xa9")));
    // The full text has 1048576 + 11 = 1048587 bytes: the x's, nine for "/unknown " and two
    // quotes. The quoted part stops after 1000 bytes, which are the ten up to the opening quote
    // and 990 x's; the total follows in brackets.
    bundle.Add(MessageOf("/unknown", String(std::string(1u << 20, 'x'))));
    const osc_test::QuietLog quiet;
    EXPECT_FALSE(probe.processBundle(bundle, 0));
    const std::string reason = ". Reason: unsupported message ?";
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{
                  "2:when processing \"/unknown \"\\x1b[2Jred\\x09line\\x7f\"\"" + reason,
                  "2:when processing \"/unknown \"caf\xc3\xa9\"\"" + reason,
                  "2:when processing \"/unknown \"" + std::string(990, 'x') + " ...\" (1048587 bytes)" + reason,
              }));
}

// A thrown int does not derive from std::exception, so it is not turned into a console line but
// ends the bundle at once. The "/ok" after it is not reached, hence the single journal entry.
TEST(OscInterface, NonStandardExceptionsLeaveTheBundle)
{
    ProbeInterface probe;
    OscBundle bundle;
    bundle.Add(MessageOf("/throw/int"));
    bundle.Add(MessageOf("/ok"));
    EXPECT_THROW(probe.processBundle(bundle, 0), int);
    EXPECT_EQ(probe.handled, (std::vector<std::string>{"/throw/int #0"}));
}

// Outside a bundle an exception goes to the caller and prints nothing, so the console holds one
// line, for "/nope", and none for "/throw/error".
TEST(OscInterface, SingleMessageReportsUnhandledButLetsExceptionsThrough)
{
    ProbeInterface probe;
    ConsoleJournal console(probe);
    const osc_test::QuietLog quiet;
    EXPECT_TRUE(probe.ProcessMessageOrBundle(MessageOf("/ok"), 0));
    EXPECT_FALSE(probe.ProcessMessageOrBundle(MessageOf("/nope"), 0));
    EXPECT_THROW(probe.ProcessMessageOrBundle(MessageOf("/throw/error"), 0), kel::Exception);
    EXPECT_EQ(console.lines, (std::vector<std::string>{"2:when processing \"/nope\". Reason: unsupported message ?"}));
}

// The common dispatch strips one "/set" and calls ProcessMessage again, so the journal shows each
// stage. "/set/set/ok 5" arrives with flag 7, returns as "/set/ok 5" with flag 1 and ends as "/ok
// 5" with flag 1. A bare "/set" leaves nothing to dispatch and is refused after one entry.
TEST(OscInterface, SetPrefixIsDispatchedAgainWithFlagOne)
{
    ProbeInterface probe;
    ConsoleJournal console(probe);
    EXPECT_FALSE(probe.ProcessMessage(MessageOf("/set"), 0));
    EXPECT_FALSE(probe.ProcessMessage(MessageOf("/set", 1), 0));
    EXPECT_TRUE(probe.ProcessMessage(MessageOf("/set/ok", 1), 0));
    EXPECT_TRUE(probe.ProcessMessage(MessageOf("/set/set/ok", 5), 7));
    EXPECT_FALSE(probe.ProcessMessage(MessageOf("/set/nope"), 0));
    // "/post" with arguments falls through to the later steps.
    EXPECT_FALSE(probe.ProcessMessage(MessageOf("/post/state", 1), 0));
    EXPECT_EQ(probe.handled,
              (std::vector<std::string>{"/set #0", "/set 1 #0", "/set/ok 1 #0", "/ok 1 #1", "/set/set/ok 5 #7",
                                        "/set/ok 5 #1", "/ok 5 #1", "/set/nope #0", "/nope #1", "/post/state 1 #0"}));
    // "/set/nope" was refused on both passes, yet nothing is printed, because reporting belongs to
    // ProcessMessageOrBundle and not to ProcessMessage.
    EXPECT_TRUE(console.lines.empty());
}

TEST(OscInterface, PartialStateKeepsMessagesUnderThePrefixes)
{
    ProbeInterface probe;
    // An empty list of prefixes means no filter, not an empty result.
    EXPECT_EQ(osc_test::Describe(probe.GetPartialStateAsOscBundle(StringArray())),
              osc_test::Describe(probe.GetStateAsOscBundle()));
    // Whole address parts are compared: "/dspx" is left out although it begins with the same
    // letters. "/dsp/inner" is kept and comes out of its nested bundle into the flat result.
    EXPECT_EQ(osc_test::Describe(probe.GetPartialStateAsOscBundle(StringArrayOf({"/dsp"}))),
              "[1] </dsp/mute 0 :i> </dsp/bypass 1 :i> </dsp/inner 3 :i>");
    // "/ds" is no complete part of any address in the state, so nothing matches.
    EXPECT_EQ(osc_test::Describe(probe.GetPartialStateAsOscBundle(StringArrayOf({"/ds"}))), "[1]");
    // Prefixes may hold wildcards, and the result follows the order of the state, not of the list:
    // bypass comes before gain although "/gain" is asked for first.
    EXPECT_EQ(osc_test::Describe(probe.GetPartialStateAsOscBundle(StringArrayOf({"/gain", "/dsp/b*"}))),
              "[1] </dsp/bypass 1 :i> </gain 0.5 :f>");
}

// A wildcard such as "*" or "?" fails when there are no items and a further part follows; a plain
// number fails when it is not in the list. With items 1 and 2, index 2 passes while 7 and -1 are
// refused. With an empty list, 7 is still reported as an invalid index rather than as missing
// snapshots. "foo" is no number and passes.
TEST(OscInterface, IndexErrorsOfNumberedItems)
{
    const OscAddress word("/snapshot");
    Vector<unsigned int> none;
    Vector<unsigned int> some;
    some.PushBack(1);
    some.PushBack(2);
    const struct
    {
        const char* address;
        bool withItems;
        std::string message;
        unsigned long line;
    } rows[] = {
        {"/snapshot/*/recall", false, "there is no snapshot", 200},
        {"/snapshot/?/recall", false, "there is no snapshot", 200},
        {"/snapshot/*", false, "<none>", 0},
        {"/snapshot/*/recall", true, "<none>", 0},
        {"/snapshot/[12]/recall", false, "<none>", 0},
        {"/snapshot/7/recall", true, "invalid snapshot index \"7\" ?", 216},
        {"/snapshot/7", true, "invalid snapshot index \"7\" ?", 216},
        {"/snapshot/7/recall", false, "invalid snapshot index \"7\" ?", 216},
        {"/snapshot/-1/recall", true, "invalid snapshot index \"-1\" ?", 216},
        {"/snapshot/2/recall", true, "<none>", 0},
        {"/snapshot/foo/recall", true, "<none>", 0},
        {"/snapshot", false, "<none>", 0},
    };
    const osc_test::QuietLog quiet;
    for (const auto& row : rows)
    {
        const auto failure = FailureOf([&] {
            OscInterface::DetectIndexErrorNonContiguous(MessageOf(row.address), word, row.withItems ? some : none);
        });
        EXPECT_EQ(failure.message, row.message) << row.address;
        EXPECT_EQ(failure.line, row.line) << row.address;
        if (row.line != 0)
        {
            // Without a failure there is no location to compare, so the unit is checked just for
            // the rows that throw.
            EXPECT_EQ(failure.unit, "KelOscInterface");
        }
    }
}

TEST(OscInterface, ObserversAndFilePathSearcher)
{
    struct Observer : kel::OscObserver
    {
        std::vector<std::string> seen;
        void MessageSent(OscInterface&, const OscMessage& m) override { seen.push_back(m.ToString().GetStdString()); }
        void BundleSent(OscInterface&, const OscBundle& b) override
        {
            seen.push_back("bundle of " + std::to_string(b.GetNumElements()));
        }
    };
    struct Searcher : kel::FilePathSearcher
    {
        explicit Searcher(int& deletions) : deleted(deletions) {}
        ~Searcher() override { ++deleted; }
        kel::File SearchInPath(const String&) override { return kel::File(); }
        int& deleted;
    };

    // Declared outside the block because the searchers hold a reference to it and the last one is
    // deleted when the interface goes out of scope.
    int deletions = 0;
    {
        OscInterface interface;
        Observer observer;
        EXPECT_FALSE(interface.HasObserver());
        interface.SendToObservers(MessageOf("/nobody"));
        interface.AddObserver(&observer);
        // Adding the same observer twice registers it once: "/m 1" is seen a single time, and one
        // removal leaves none.
        interface.AddObserver(&observer);
        EXPECT_TRUE(interface.HasObserver());
        interface.SendToObservers(MessageOf("/m", 1));
        OscBundle two;
        two.Add(MessageOf("/a"));
        two.Add(MessageOf("/b"));
        interface.SendToObservers(two);
        // The observer is declared after the interface and so destroyed first; it is taken off the
        // list before that.
        interface.RemoveObserver(&observer);
        EXPECT_FALSE(interface.HasObserver());
        EXPECT_EQ(observer.seen, (std::vector<std::string>{"/m 1", "bundle of 2"}));

        // The interface owns its searcher. Setting the same pointer again must not delete it
        // (count 0), replacing it deletes the old one (count 1), and the end of the interface
        // deletes the second (count 2).
        auto* first = new Searcher(deletions);
        interface.SetFilePathSearcher(first);
        interface.SetFilePathSearcher(first);
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(interface.GetFilePathSearcher(), first);
        interface.SetFilePathSearcher(new Searcher(deletions));
        EXPECT_EQ(deletions, 1);
    }
    EXPECT_EQ(deletions, 2);
}

//==============================================================================
TEST(OscInterfaceQueue, DrainsInArrivalOrderAfterReleasingTheLock)
{
    ProbeInterface probe;
    EXPECT_TRUE(probe.ProcessMessageOrBundleInQueue(0, false));
    EXPECT_TRUE(probe.handled.empty());

    probe.AddToQueue(MessageOf("/ok", 1));
    OscBundle nested;
    nested.Add(MessageOf("/ok", 2));
    nested.Add(MessageOf("/requeue"));
    probe.AddToQueue(nested);
    probe.AddToQueue(MessageOf("/ok", 3));
    // The flag given to the drain reaches each message, including those inside the bundle, which
    // is unpacked at its place between 1 and 3.
    EXPECT_TRUE(probe.ProcessMessageOrBundleInQueue(4, false));
    EXPECT_EQ(probe.handled, (std::vector<std::string>{"/ok 1 #4", "/ok 2 #4", "/requeue #4", "/ok 3 #4"}));
    // The handler queued a message during the drain; it waits for the next one.
    EXPECT_TRUE(probe.requeueSawLockFree);
    EXPECT_TRUE(probe.ProcessMessageOrBundleInQueue(0, true));
    EXPECT_EQ(probe.handled.back(), "/ok 99 #0");
    // Four entries from the first drain plus the requeued one.
    EXPECT_EQ(probe.handled.size(), 5u);

    const osc_test::QuietLog quiet;
    ConsoleJournal console(probe);
    probe.AddToQueue(MessageOf("/nope"));
    // A drain passes on the failure of what it handled and reports it on the console like a direct
    // call.
    EXPECT_FALSE(probe.ProcessMessageOrBundleInQueue(0, false));
    EXPECT_EQ(console.lines.size(), 1u);
}

TEST(OscInterfaceQueue, ElementsQueuedDuringAReplayAreHandledAsPartOfOne)
{
    // Records whether a replay runs on this thread as each message is handled.
    class ReplayRecorder : public OscInterface
    {
    public:
        bool ProcessMessage(const OscMessage& m, const MessageFlag&) override
        {
            seen.push_back(m.ToString().GetStdString() + (kel::OscReplayGuard::IsReplaying() ? " replayed" : ""));
            return true;
        }
        std::vector<std::string> seen;
    };
    // Forced and unforced drains must agree on the replay state.
    for (const bool forced : {false, true})
    {
        ReplayRecorder recorder;
        recorder.AddToQueue(MessageOf("/a"));
        {
            // The guard has ended by the time of the drain, so the queue has to remember for each
            // element whether it was added during a replay. "/c" takes the mark from the bundle
            // that holds it.
            const kel::OscReplayGuard replay;
            recorder.AddToQueue(MessageOf("/b"));
            OscBundle nested;
            nested.Add(MessageOf("/c"));
            recorder.AddToQueue(nested);
        }
        recorder.AddToQueue(MessageOf("/d"));
        EXPECT_TRUE(recorder.ProcessMessageOrBundleInQueue(0, forced));
        EXPECT_EQ(recorder.seen, (std::vector<std::string>{"/a", "/b replayed", "/c replayed", "/d"})) << forced;
        // The mark set for one element must not stay on the draining thread.
        EXPECT_FALSE(kel::OscReplayGuard::IsReplaying());
    }
}

TEST(OscInterfaceQueue, BusyLockLeavesTheQueueForTheNextDrain)
{
    // The queue's lock, held by a thread that queues; the state lock, held by one that reads.
    using LockOf = const kel::CriticalSection& (*)(OscInterface&);
    struct Row
    {
        const char* held;
        LockOf lockOf;
    };
    const LockOf stateLock = [](OscInterface& interface) -> const kel::CriticalSection& {
        return interface.GetStateLock();
    };
    for (const Row& row : {Row{"queue lock", &OscInterfaceTestAccess::QueueLock}, Row{"state lock", stateLock}})
    {
        ProbeInterface probe;
        probe.AddToQueue(MessageOf("/ok", 1));

        bool drained = false;
        {
            // The lock is held here while another thread drains. Joining inside the block keeps it
            // held for the whole drain; an unforced drain that waited for the lock would hang at
            // the join.
            const kel::ScopedLock held(row.lockOf(probe));
            std::thread drainer([&] { drained = probe.ProcessMessageOrBundleInQueue(0, false); });
            drainer.join();
        }
        // A skipped drain also answers true, so the result does not tell whether anything was
        // handled.
        EXPECT_TRUE(drained) << row.held;
        EXPECT_TRUE(probe.handled.empty()) << row.held;

        // With the lock free again, the message is still queued and is handled once.
        std::thread drainer([&] { drained = probe.ProcessMessageOrBundleInQueue(0, false); });
        drainer.join();
        EXPECT_EQ(probe.handled, (std::vector<std::string>{"/ok 1 #0"})) << row.held;
    }
}

TEST(OscInterfaceQueue, ForcedDrainWaitsForTheLock)
{
    ProbeInterface probe;
    probe.AddToQueue(MessageOf("/ok", 1));
    // Declared outside the block so that it can be joined after the lock is released; joining
    // while the lock is held would deadlock with the forced drain.
    std::thread drainer;
    {
        OscInterfaceTestAccess::HeldQueueLock held(probe);
        drainer = std::thread([&] { probe.ProcessMessageOrBundleInQueue(0, true); });
        // Gives the drainer time to reach the held lock; the final journal is the same whatever
        // the timing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    drainer.join();
    EXPECT_EQ(probe.handled, (std::vector<std::string>{"/ok 1 #0"}));
}
