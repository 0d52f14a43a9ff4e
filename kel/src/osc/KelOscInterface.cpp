#include "osc/KelOscInterface.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscRouter.h"
#include "text/KelErrorText.h"
#include "utils/KelScopedLock.h"
#include "utils/KelScopedTryLock.h"

namespace kel
{
OscInterface::OscInterface() : presetManager(*this), snapshotManager(*this)
{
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
    if (!withCommonMessages)
        return OscDocumentation();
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
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        if (!processElement(bundle[i], flag))
            result = false;
        if (OscReplayGuard::IsOutermostReplayStopping())
            return false;
    }
    return result;
}

bool OscInterface::processElement(const OscBundle::Element& element, const MessageFlag& flag)
{
    if (const OscBundle* nested = element.GetBundle())
        return processBundle(*nested, flag);
    const OscMessage* message = element.GetMessage();
    if (message == nullptr)
        return true;
    try
    {
        OscReplayGuard::BeforeMessage();
        const bool handled = handleMessage(*message, flag);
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

//==============================================================================
void OscInterface::AddToQueue(const OscMessage& message)
{
    const ScopedLock lock(queueMutex);
    queuedBundle.Add(message);
    markQueuedReplay();
}

void OscInterface::AddToQueue(const OscBundle& bundle)
{
    const ScopedLock lock(queueMutex);
    queuedBundle.Add(bundle);
    markQueuedReplay();
}

void OscInterface::markQueuedReplay()
{
    if (OscReplayGuard::IsReplaying() && queuedBundle.IsNotEmpty())
        queuedReplays.PushBack(queuedBundle.GetNumElements() - 1);
}

bool OscInterface::ProcessMessageOrBundleInQueue(const MessageFlag& flag, bool force)
{
    OscBundle batch;
    Vector<unsigned long> replays;
    if (force)
    {
        {
            const ScopedLock lock(queueMutex);
            batch.SwapWith(queuedBundle);
            replays.SwapWith(queuedReplays);
        }
        return processTaken(batch, replays, flag);
    }

    // A reader of the state holds it: the queue waits for the next turn.
    const ScopedTryLock state(stateLock);
    if (!state.IsLocked())
        return true;
    if (queueMutex.TryLock())
    {
        if (queuedBundle.IsNotEmpty())
        {
            batch.SwapWith(queuedBundle);
            replays.SwapWith(queuedReplays);
        }
        queueMutex.Unlock();
    }
    return processTaken(batch, replays, flag);
}

bool OscInterface::processTaken(const OscBundle& batch, const Vector<unsigned long>& replays, const MessageFlag& flag)
{
    if (batch.IsEmpty())
        return true;
    if (replays.IsEmpty())
        return processBundle(batch, flag);
    bool result = true;
    unsigned long nextReplay = 0;
    for (unsigned long i = 0; i < batch.GetNumElements(); ++i)
    {
        bool handled = true;
        if (nextReplay < replays.Size() && replays[nextReplay] == i)
        {
            ++nextReplay;
            const OscReplayGuard guard;
            handled = processElement(batch[i], flag);
        }
        else
            handled = processElement(batch[i], flag);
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
    OscReplayGuard::BeforeMessage();
    const bool handled = ProcessMessage(message, flag);
    if (!handled)
        notifyUnhandledMessage(message);
    OscReplayGuard::AfterMessage();
    return handled;
}

bool OscInterface::ProcessMessageOrBundle(const OscBundle& bundle, const MessageFlag& flag)
{
    return processBundle(bundle, flag);
}

bool OscInterface::ProcessCommonMessage(const OscMessage& message, const MessageFlag& flag)
{
    const OscAddressPattern& pattern = message.GetPattern();
    if (pattern.StartsWith(CommonPatterns::preset()))
        return handlePresetMessage(message, flag);
    if (pattern.StartsWith(CommonPatterns::snapshot()))
        return snapshotManager.ProcessMessage(message, flag);
    if (message.GetNumArguments() == 0 && pattern.StartsWith(CommonPatterns::post()))
        return handlePostMessage(message);
    if (pattern.GetNumComponents() < 2)
        return false;
    if (pattern.StartsWith(CommonPatterns::set()))
        return ProcessMessage(message.WithFirstPatternsTrimmed(1), MessageFlag(1));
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
    if (searcher == filePathSearcher.get())
        return;
    filePathSearcher.reset(searcher);
}
} // namespace kel
