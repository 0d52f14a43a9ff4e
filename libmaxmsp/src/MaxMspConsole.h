#pragma once

#include "MaxSdk.h"
#include "text/KelString.h"
#include "utils/KelMaxConsoleNotifier.h"

namespace maxmsp
{
/**
    The console line of a processor's notification, on the object: a message as it is; a
    warning as it is, or after "warning occurred " when it begins with "when processing "; an
    error after "error occurred " when it begins with "when processing ", as it is when it is
    "unknown error occurred", else after "error occurred: "; a bug as it is.
*/
void PostNotification(t_object* object, kel::MaxConsoleNotifier::Notification kind, const kel::String& text);

/**
    The object's listener on its processor's console notifications: each one becomes a line on
    the object (PostNotification), from whichever thread sends it. Made and owned by the object;
    it removes itself from the processor when destroyed.
*/
template <typename M, typename T>
class MaxMspConsole : public kel::MaxConsoleNotifier::Listener
{
public:
    MaxMspConsole(M* msp, T* processor) noexcept : msp(msp), processor(processor) {}
    ~MaxMspConsole() override
    {
        if (processor != nullptr)
            processor->RemoveMaxConsoleListener(this);
    }
    MaxMspConsole(const MaxMspConsole&) = delete;
    MaxMspConsole& operator=(const MaxMspConsole&) = delete;

    void Post(const kel::MaxConsoleNotifier& notifier, const kel::MaxConsoleNotifier::Notification& kind,
              const kel::String& text) override
    {
        (void)notifier;
        PostNotification(reinterpret_cast<t_object*>(msp), kind, text);
    }

private:
    M* msp;
    T* processor;
};
} // namespace maxmsp
