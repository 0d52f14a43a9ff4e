/*
 * Carries OSC messages to the object's own handler, at once or through a queue filled by other
 * threads. Queueing appends an element and, where it belongs to something larger, a record of how
 * to handle it; a drain swaps both out under one lock, so the record indices still fit the batch,
 * then opens an inlet scope around each element or run of elements. From there bundles recurse
 * down to single messages, which end in the virtual ProcessMessage. Work is drawn from the budget
 * before it is done, and failures inside a bundle become console reports plus a false result.
 */
#include "osc/KelOscInterface.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscRouter.h"
#include "osc/KelOscWorkBudget.h"
#include "text/KelErrorText.h"
#include "utils/KelScopedLock.h"
#include "utils/KelScopedTryLock.h"

#include <optional>
#include <utility>

namespace kel
{
OscInterface::OscInterface() : presetManager(*this), snapshotManager(*this)
{
    // Both managers receive this object while it is still being built; registering as a listener
    // waits for the body, when every member exists.
    presetManager.AddListener(this);
}

OscInterface::~OscInterface() = default;

//==============================================================================
bool OscInterface::ProcessMessage(const OscMessage&, const MessageFlag&)
{
    return false;
}

OscBundle OscInterface::GetStateAsOscBundle() const
{
    return OscBundle();
}

OscDocumentation OscInterface::GetOscDocumentation(bool withCommonMessages) const
{
    // Declining the common messages leaves out the snapshot entries too, since the base has no
    // documentation of its own to give.
    if (!withCommonMessages)
        return OscDocumentation();
    // A copy, because commonDocumentation returns a shared object that must not gather the
    // snapshot entries again at each call.
    OscDocumentation doc(commonDocumentation());
    doc.Add(snapshotManager.GetOscDocumentation());
    return doc;
}

MaxMspDocumentation OscInterface::GetMaxMspDocumentation() const
{
    return MaxMspDocumentation();
}

bool OscInterface::processBundle(const OscBundle& bundle, const MessageFlag& flag)
{
    bool result = true;
    // A failed element only lowers the result and the loop goes on: of five messages with the
    // second unhandled, all five run and the answer is false. Only a stopped replay guard cuts the
    // loop short.
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        if (!processElement(bundle[i], flag))
            result = false;
        // A bound that refused stops the replay and the inlet message it belongs to.
        if (OscReplayGuard::IsStopped())
            return false;
    }
    return result;
}

// Two layers catch exceptions. handleMessage reports what the handler raises; the catch here takes
// what the budget draw and the guard's own calls raise, and what handleMessage passes on while a
// replay is stopping. An element that is neither a bundle nor a message counts as handled.
bool OscInterface::processElement(const OscBundle::Element& element, const MessageFlag& flag)
{
    if (const OscBundle* nested = element.GetBundle())
        return processBundle(*nested, flag);
    const OscMessage* message = element.GetMessage();
    if (message == nullptr)
        return true;
    try
    {
        // Inside the try, so that an exception from the draw or from the guard is reported with
        // the message it concerns instead of leaving the bundle.
        drawHandled(*message);
        OscReplayGuard::BeforeMessage();
        const bool handled = handleMessage(*message, flag);
        // Reached for unhandled messages and for reported handler errors as well, since
        // handleMessage turns both into false; an exception it rethrows skips this call.
        OscReplayGuard::AfterMessage();
        return handled;
    }
    catch (std::exception& e)
    {
        // A replay guard's refusal ends every replay up to the outermost one, which reports it.
        if (OscReplayGuard::IsInnerReplayStopping())
            throw;
        handleException(e, *message, Notification::error);
        return false;
    }
}

// The warning type is also a std::exception, so its catch must stay first; the other way round,
// warnings would be reported as errors. Errors raised while a replay is stopping are passed up
// unreported, to be dealt with by processElement.
bool OscInterface::handleMessage(const OscMessage& message, const MessageFlag& flag)
{
    try
    {
        if (ProcessMessage(message, flag))
            return true;
        notifyUnhandledMessage(message);
    }
    catch (exceptions::ExceptionalWarning& e)
    {
        handleException(e, message, Notification::warning);
    }
    catch (std::exception& e)
    {
        if (OscReplayGuard::IsInnerReplayStopping() || OscReplayGuard::IsOutermostReplayStopping())
            throw;
        handleException(e, message, Notification::error);
    }
    return false;
}

void OscInterface::drawHandled(const OscMessage& message)
{
    // The description is handed over as a callable, so no string has to be built for a message
    // unless the text is asked for.
    OscWorkBudget::Draw(OscWorkBudget::HandledUnitsOf(message), [] { return String("handling the message"); });
}

//==============================================================================
void OscInterface::AddToQueue(const OscMessage& message)
{
    // Drawn before the lock is taken: if the draw throws, nothing has been appended or counted,
    // and other threads were not kept waiting.
    OscWorkBudget::Draw(OscWorkBudget::HeldUnitsOf(message), [] { return String("queueing the message"); });
    const ScopedLock lock(queueMutex);
    queuedBundle.Add(message);
    ++numQueued;
    markQueued(nullptr);
}

void OscInterface::AddToQueue(const OscBundle& bundle)
{
    OscWorkBudget::Draw(OscWorkBudget::HeldUnitsOf(bundle), [&] {
        return String("queueing ") << String(bundle.GetNumElements()) << " messages";
    });
    const ScopedLock lock(queueMutex);
    queuedBundle.Add(bundle);
    ++numQueued;
    markQueued(nullptr);
}

void OscInterface::AddToQueue(const OscBundle& bundle, const PresetLoad& load)
{
    OscWorkBudget::Draw(OscWorkBudget::HeldUnitsOf(bundle), [&] {
        return String("queueing ") << String(bundle.GetNumElements()) << " messages";
    });
    // Made before locking, so that copying the message and the file is not done while other
    // threads wait. The shared pointer also keeps copies of the record cheap.
    auto record = std::make_shared<const PresetLoad>(load);
    const ScopedLock lock(queueMutex);
    queuedBundle.Add(bundle);
    ++numQueued;
    markQueued(std::move(record));
}

// An element without a record is later handled as an inlet message of its own, so one is stored
// only when there is something to tell: an inlet message being handled, a recalled state or a
// preset load. The current thread's replay state is read here because the draining thread can no
// longer see it.
void OscInterface::markQueued(std::shared_ptr<const PresetLoad> load)
{
    const unsigned long long message = OscReplayGuard::CurrentInletMessage();
    const bool recalled = OscReplayGuard::IsRecalledState();
    if (queuedBundle.IsEmpty() || (message == 0 && !recalled && load == nullptr))
        return;
    Queued queued;
    // Right only because the caller appended the element just before, under the same lock.
    queued.index = queuedBundle.GetNumElements() - 1;
    // A preset load gets number 0, which keeps it from sharing the scope of the message that asked
    // for it; it runs with bounds of its own.
    queued.message = load != nullptr ? 0 : message;
    // What remains after the caller's draw for this element. The noCarriedUnits marker stands in
    // when there is no inlet message to carry from or the budget does not apply.
    queued.budgetLeft = queued.message != 0 && OscWorkBudget::Applies() ? OscWorkBudget::Left()
                                                                         : OscReplayGuard::InletMessage::noCarriedUnits;
    queued.replay = load != nullptr || OscReplayGuard::IsReplaying();
    queued.recalled = recalled;
    queued.load = std::move(load);
    queuedRecords.PushBack(queued);
}

unsigned long long OscInterface::GetNumQueued() const
{
    const ScopedLock lock(queueMutex);
    return numQueued;
}

bool OscInterface::ProcessMessageOrBundleInQueue(const MessageFlag& flag, bool force)
{
    OscBundle batch;
    Vector<Queued> records;
    unsigned long long first = 0;
    // A forced drain waits for the queue but does not take the state lock, so it also runs while a
    // reader holds that lock.
    if (force)
    {
        {
            const ScopedLock lock(queueMutex);
            batch.SwapWith(queuedBundle);
            records.SwapWith(queuedRecords);
            // Numbers continue across batches: with 10 elements taken before and 3 in this batch,
            // first is 11 and numTaken becomes 13, so the elements are 11 to 13, as GetNumQueued
            // counted them.
            first = numTaken + 1;
            numTaken += batch.GetNumElements();
        }
        return processTaken(batch, records, flag, first);
    }

    // A reader of the state holds it: the queue waits for the next turn.
    const ScopedTryLock state(stateLock);
    // Nothing was taken, which counts as success; the elements stay queued in order.
    if (!state.IsLocked())
        return true;
    // If the queue is busy the batch stays empty and processTaken answers true at once. The queue
    // lock is released before handling, so handlers and other threads can queue meanwhile; the
    // state lock is kept until this method returns.
    if (queueMutex.TryLock())
    {
        if (queuedBundle.IsNotEmpty())
        {
            batch.SwapWith(queuedBundle);
            records.SwapWith(queuedRecords);
            first = numTaken + 1;
            numTaken += batch.GetNumElements();
        }
        queueMutex.Unlock();
    }
    return processTaken(batch, records, flag, first);
}

// Walks elements and records in step, and opens a new inlet scope whenever the inlet number
// changes or is 0. Elements queued during handling go to the member queue and wait for a later
// drain.
bool OscInterface::processTaken(const OscBundle& batch, const Vector<Queued>& records, const MessageFlag& flag,
                                unsigned long long firstNumber)
{
    if (batch.IsEmpty())
        return true;
    bool result = true;
    unsigned long nextRecord = 0;
    // Each element is a message that reached the inlet, with bounds of its own; consecutive ones
    // queued for the same inlet message (the lines of an "initwith" text) share its bounds.
    std::optional<OscReplayGuard::InletMessage> inlet;
    unsigned long long inletNumber = 0;
    // Each element's number while it is handled, and none once the batch has left (also by a throw).
    struct HandledNumber
    {
        unsigned long long& number;
        // Initialised after the reference above it, so it saves the number in force on entry. A
        // drain started from within a handler thus gives the outer element its number back.
        const unsigned long long outer = number;
        ~HandledNumber() { number = outer; }
    } handledNumber{queuedElementHandled};
    for (unsigned long i = 0; i < batch.GetNumElements(); ++i)
    {
        queuedElementHandled = firstNumber + i;
        // Records ascend by index, so one cursor is enough. After a match it already points past
        // the current record, which is therefore at nextRecord - 1 below.
        const Queued* record = nextRecord < records.Size() && records[nextRecord].index == i ? &records[nextRecord++]
                                                                                             : nullptr;
        const unsigned long long number = record != nullptr ? record->message : 0;
        if (inlet.has_value() && number != 0 && number == inletNumber)
        {
            // Skips rather than returns, because later elements may belong to other inlet messages
            // that were not refused.
            if (OscReplayGuard::IsStopped())
            {
                result = false;
                continue;
            }
        }
        else
        {
            // What the inlet message left when it queued the last of its elements, or a budget of
            // the element's own.
            unsigned long long carried = OscReplayGuard::InletMessage::noCarriedUnits;
            // Looks ahead to the last consecutive record of the same inlet message. If message 7
            // queued three elements with 90, 60 and 40 units left, the shared scope starts with
            // 40, as the earlier figures include units drawn since.
            if (number != 0)
                for (unsigned long r = nextRecord - 1; r < records.Size() && records[r].message == number; ++r)
                    carried = records[r].budgetLeft;
            // A preset is measured by the load message that asked for it, not by the bundle read
            // from its file; ReplayPreset adds the file's bytes itself.
            const unsigned long long bytes = record != nullptr && record->load != nullptr
                                                 ? OscWorkBudget::BytesOf(record->load->message)
                                             : batch[i].GetMessage() != nullptr ? OscWorkBudget::BytesOf(*batch[i].GetMessage())
                                             : batch[i].GetBundle() != nullptr  ? OscWorkBudget::BytesOf(*batch[i].GetBundle())
                                                                                : 0;
            // Closes the previous scope before the next is opened, so that the two do not nest.
            inlet.reset();
            inlet.emplace(*this, bytes, true, carried);
            inletNumber = number;
        }

        bool handled = true;
        if (record == nullptr)
            handled = processElement(batch[i], flag);
        else if (record->load != nullptr && batch[i].GetBundle() != nullptr)
            handled = ReplayPreset(*batch[i].GetBundle(), *record->load, flag);
        else
        {
            // Both scopes are optional and last until the element has been handled, restoring the
            // conditions it was queued under.
            std::optional<OscReplayGuard::RecalledState> recalled;
            if (record->recalled)
                recalled.emplace();
            std::optional<OscReplayGuard> replay;
            if (record->replay)
                replay.emplace();
            handled = processElement(batch[i], flag);
        }
        if (!handled)
            result = false;
    }
    return result;
}

OscBundle OscInterface::GetLockedStateAsOscBundle() const
{
    const ScopedLock state(stateLock);
    return GetStateAsOscBundle();
}

bool OscInterface::ProcessMessageOrBundle(const OscMessage& message, const MessageFlag& flag)
{
    // Declared first so that the scope covers the draw, the handler and the report. Unlike
    // processElement, nothing is caught here.
    const OscReplayGuard::InletMessage inlet(*this, OscWorkBudget::BytesOf(message));
    if (OscReplayGuard::IsStopped())
        return false;
    drawHandled(message);
    OscReplayGuard::BeforeMessage();
    const bool handled = ProcessMessage(message, flag);
    if (!handled)
        notifyUnhandledMessage(message);
    OscReplayGuard::AfterMessage();
    return handled;
}

bool OscInterface::ProcessMessageOrBundle(const OscBundle& bundle, const MessageFlag& flag)
{
    const OscReplayGuard::InletMessage inlet(*this, OscWorkBudget::BytesOf(bundle));
    if (OscReplayGuard::IsStopped())
        return false;
    return processBundle(bundle, flag);
}

bool OscInterface::ProcessCommonMessage(const OscMessage& message, const MessageFlag& flag)
{
    const OscAddressPattern& pattern = message.GetPattern();
    if (pattern.StartsWith(CommonPatterns::preset()))
        return handlePresetMessage(message, flag);
    if (pattern.StartsWith(CommonPatterns::snapshot()))
        return snapshotManager.ProcessMessage(message, flag);
    // With arguments, a "/post" message is not taken here and ends as unhandled.
    if (message.GetNumArguments() == 0 && pattern.StartsWith(CommonPatterns::post()))
        return handlePostMessage(message);
    // Keeps a bare "/set" from being trimmed to an empty pattern and dispatched.
    if (pattern.GetNumComponents() < 2)
        return false;
    if (pattern.StartsWith(CommonPatterns::set()))
    {
        // Each level is handled as a message of its own and its copy is kept while it is: both
        // drawn before the copy is made, at every level.
        OscWorkBudget::Draw(OscWorkBudget::SetLevelUnitsOf(message),
                            [] { return String("handling the message without \"/set\""); });
        // "/set/gain 3" is dispatched as "/gain 3". The incoming flag is replaced, not combined.
        return ProcessMessage(message.WithFirstPatternsTrimmed(1), MessageFlag(1));
    }
    return false;
}

//==============================================================================
void OscInterface::notifyUnhandledMessage(const OscMessage& message) const
{
    String text("when processing ");
    text << message.QuotedForErrors() << ". Reason: unsupported message ?";
    SendError(text);
}

void OscInterface::handleException(std::exception& e, const OscMessage& message, const Notification& kind) const
{
    // Every reason comes from the handler of this message: it is shown with the message, whatever
    // words it holds (a file name may read "when processing ").
    const String reason(ErrorText::Reason(String(e.what())));
    String text("when processing ");
    text << message.QuotedForErrors();
    if (reason.IsNotEmpty())
        text << ". Reason: " << reason;
    Send(kind, text);
}

//==============================================================================
OscBundle OscInterface::GetPartialStateAsOscBundle(const StringArray& prefixes) const
{
    if (prefixes.IsEmpty())
        return GetStateAsOscBundle();

    // Nested bundles are flattened first, so that their messages are routed as well.
    const OscBundle state = GetStateAsOscBundle().Flattened();
    // Keeps the order of the state, and a message under several prefixes is added once.
    OscBundle result;
    OscRouter router;
    router.SetPrefixes(prefixes);
    for (unsigned long i = 0; i < state.GetNumElements(); ++i)
        if (const OscMessage* message = state[i].GetMessage())
            if (router.Route(*message))
                result.Add(*message);
    return result;
}

String OscInterface::GetMaxMspDigest() const
{
    return GetMaxMspDocumentation().digest;
}

String OscInterface::GetMaxMspCompleteDescription() const
{
    return GetMaxMspDocumentation().GetCompleteDescription();
}

String OscInterface::GetMaxMspSeeAlso() const
{
    return GetMaxMspDocumentation().seeAlso;
}

//==============================================================================
void OscInterface::DetectIndexErrorNonContiguous(const OscMessage& message, const OscAddress& word,
                                                 const Vector<unsigned int>& indices)
{
    const OscAddressPattern& pattern = message.GetPattern();
    const unsigned long numWords = pattern.GetNumComponents();
    if (numWords < 2)
        return;
    const String& second = pattern.GetComponents()[1];
    const String& name = word.GetNumComponents() > 0 ? word.GetComponents()[0] : String::Empty();

    if (indices.IsEmpty() && numWords >= 3 && pattern.HasWildcards() && (second == "*" || second == "?"))
        KEL_THROW(String("there is no ") << name, "KelOscInterface", 200);

    // With indices 1, 2 and 3 and the word "/speaker", "/speaker/7/gain" raises the invalid index
    // error while "/speaker/2/gain" returns, leaving the caller to report it. Both sides are
    // widened before comparing, as otherwise -1 would equal the unsigned index 4294967295.
    if (second.IsInt())
    {
        const int value = second.GetIntValue();
        for (const unsigned int index : indices)
            if (static_cast<long long>(index) == static_cast<long long>(value))
                return;
        String text("invalid ");
        text << name << " index " << String(value).Quoted('"') << " ?";
        KEL_THROW(text, "KelOscInterface", 216);
    }
}

//==============================================================================
void OscInterface::AddObserver(OscObserver* observer)
{
    if (observer != nullptr && !observers.Contains(observer))
        observers.PushBack(observer);
}

void OscInterface::RemoveObserver(OscObserver* observer)
{
    observers.RemoveAt(observers.IndexOf(observer));
}

void OscInterface::SendToObservers(const OscMessage& message)
{
    for (OscObserver* observer : observers)
        observer->MessageSent(*this, message);
}

void OscInterface::SendToObservers(const OscBundle& bundle)
{
    for (OscObserver* observer : observers)
        observer->BundleSent(*this, bundle);
}

void OscInterface::SetFilePathSearcher(FilePathSearcher* searcher)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the searcher and keep a
    // dangling pointer.
    if (searcher == filePathSearcher.get())
        return;
    filePathSearcher.reset(searcher);
}
} // namespace kel
