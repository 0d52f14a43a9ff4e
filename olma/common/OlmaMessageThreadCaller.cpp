/*
 * Runs or posts work for the message thread, with one shared token deciding whether work still
 * waiting may run.
 */
#include "common/OlmaMessageThreadCaller.h"

#include <juce_events/juce_events.h>

namespace olma
{
MessageThreadCaller::MessageThreadCaller() : token(std::make_shared<Token>()) {}

MessageThreadCaller::~MessageThreadCaller() = default;

bool MessageThreadCaller::IsMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

bool MessageThreadCaller::CallOrPost(std::function<void()> work)
{
    if (IsMessageThread())
    {
        if (token == nullptr)
            return false;
        work();
        return true;
    }
    // The queued work holds only a weak reference; a shared one would keep the token alive and
    // make Cancel ineffective.
    std::weak_ptr<Token> alive = token;
    juce::MessageManager::callAsync([alive, work = std::move(work)] {
        if (!alive.expired())
            work();
    });
    return false;
}

void MessageThreadCaller::Cancel()
{
    token.reset();
}
} // namespace olma
