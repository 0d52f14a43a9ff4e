#pragma once

#include <functional>
#include <memory>

namespace olma
{
/**
    Hands work to JUCE's message thread: run at once when asked there, else posted to it. Work
    still waiting when the caller is cancelled or destroyed is dropped, so posted work never
    reaches an owner that is gone.

    Cancel and destroy the caller on the message thread, and never while another thread asks
    it for work (the owner stops its senders first).
*/
class MessageThreadCaller
{
public:
    MessageThreadCaller();
    ~MessageThreadCaller();
    MessageThreadCaller(const MessageThreadCaller&) = delete;
    MessageThreadCaller& operator=(const MessageThreadCaller&) = delete;

    /** True when the calling thread is JUCE's message thread. */
    static bool IsMessageThread();

    /** Runs the work now on the message thread, posts it from any other; nothing once cancelled.
        True when it ran now. */
    bool CallOrPost(std::function<void()> work);

    /** Drops the work posted so far and any posted later. */
    void Cancel();

private:
    struct Token
    {
    };
    std::shared_ptr<Token> token;
};
} // namespace olma
