#pragma once

#include "osc/KelOscBundle.h"
#include "osc/KelOscDocumentation.h"
#include "osc/KelOscInterface.h"
#include "utils/KelMaxConsoleNotifier.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace gui_test
{
/**
    A small OSC-driven object for the inspector windows: its state is a list of messages that
    the test sets (and that "/gain" and "/name" change), its documentation a list that the test
    sets; it can be told to fail while building either. It hears its own console.
*/
class InspectedObject : public kel::OscInterface, public kel::MaxConsoleNotifier::Listener
{
public:
    InspectedObject();
    ~InspectedObject() override;

    bool ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag) override;
    kel::OscBundle GetStateAsOscBundle() const override;
    kel::OscDocumentation GetOscDocumentation(bool withCommonMessages) const override;

    void Post(const kel::MaxConsoleNotifier& sender, const Notification& kind, const kel::String& text) override;

    /** "/gain" (a number) and "/name" (a text) with the given values, in that order. */
    void SetState(float gain, const std::string& name);
    /** The state as these lines of OSC text ("/a 1"), one message each. */
    void SetStateLines(const std::vector<std::string>& lines);
    /** The documentation as these entries: pattern, types, description. */
    void SetDocumentation(const std::vector<std::vector<std::string>>& entries);
    void SetFailing(bool fail) { failing = fail; }

    /** Console lines as "error: text" (warning, message), in order; cleared by the call. */
    std::vector<std::string> TakeConsole();
    /** The messages that reached ProcessMessage, as text. */
    std::vector<std::string> TakeReceived();
    /** How often the state was asked for (GetStateAsOscBundle), failing or not: the status
        view asks at every refresh. */
    int GetStateReads() const noexcept { return stateReads; }
    /** Called at every state read, before it may fail (the views read on the message thread). */
    void SetOnStateRead(std::function<void()> hook) { onStateRead = std::move(hook); }

private:
    mutable std::mutex lock;
    kel::OscBundle state;
    kel::OscDocumentation documentation;
    std::vector<std::string> console;
    std::vector<std::string> received;
    std::atomic<bool> failing{false};
    mutable std::atomic<int> stateReads{0};
    std::function<void()> onStateRead;
};
} // namespace gui_test
