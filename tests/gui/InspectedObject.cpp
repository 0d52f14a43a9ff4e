/*
 * Gives the inspector views an OSC object whose state and documentation a test can swap, or make
 * unreadable, between two refreshes. One mutex guards both values and the two logs. The setters
 * build the new value first and hold the lock just to assign it; the Take calls empty a log as
 * they hand it over, so each returns what came since the last one.
 */
#include "InspectedObject.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "osc/KelOscMessage.h"
#include "text/KelStringArray.h"

namespace gui_test
{
InspectedObject::InspectedObject()
{
    AddMaxConsoleListener(this);
}

InspectedObject::~InspectedObject()
{
    RemoveMaxConsoleListener(this);
}

bool InspectedObject::ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag&)
{
    std::lock_guard<std::mutex> guard(lock);
    received.push_back(message.ToString().GetStdString());
    // A refused message is already logged above: "/gain 1 2" shows up in TakeReceived, yet leaves
    // the state as it was and returns false.
    if (message.GetNumArguments() != 1 || !(message.PatternMatches("/gain") || message.PatternMatches("/name")))
        return false;
    state.Replace(message);
    return true;
}

kel::OscBundle InspectedObject::GetStateAsOscBundle() const
{
    // Counted before the failure check, so a failing read still counts. The hook runs before the
    // lock is taken, as the mutex is not recursive and a hook calling SetState would otherwise
    // block.
    ++stateReads;
    if (onStateRead)
        onStateRead();
    if (failing)
        KEL_THROW("the state cannot be read now", "InspectedObject", 1);
    std::lock_guard<std::mutex> guard(lock);
    return state;
}

kel::OscDocumentation InspectedObject::GetOscDocumentation(bool) const
{
    if (failing)
        KEL_THROW("the documentation cannot be read now", "InspectedObject", 2);
    std::lock_guard<std::mutex> guard(lock);
    return documentation;
}

void InspectedObject::Post(const kel::MaxConsoleNotifier&, const Notification& kind, const kel::String& text)
{
    const char* name = kind == Notification::error ? "error: " : kind == Notification::warning ? "warning: " : "message: ";
    std::lock_guard<std::mutex> guard(lock);
    console.push_back(name + text.GetStdString());
}

void InspectedObject::SetState(float gain, const std::string& name)
{
    kel::OscBundle bundle;
    bundle.AddNewMessage("/gain", gain);
    bundle.AddNewMessage("/name", kel::String(name));
    std::lock_guard<std::mutex> guard(lock);
    state = bundle;
}

void InspectedObject::SetStateLines(const std::vector<std::string>& lines)
{
    const kel::OscBundle bundle = kel::OscBundle::CreateFromText(kel::StringArray::FromCArray(lines));
    std::lock_guard<std::mutex> guard(lock);
    state = bundle;
}

void InspectedObject::SetDocumentation(const std::vector<std::vector<std::string>>& entries)
{
    kel::OscDocumentation made;
    // An entry with fewer than three strings throws from at() here, before the stored
    // documentation is touched.
    for (const auto& entry : entries)
        made.Add(kel::OscAddressPattern(kel::String(entry.at(0))), kel::String(entry.at(1)), kel::String(entry.at(2)),
                 kel::String());
    std::lock_guard<std::mutex> guard(lock);
    documentation = made;
}

std::vector<std::string> InspectedObject::TakeConsole()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    taken.swap(console);
    return taken;
}

std::vector<std::string> InspectedObject::TakeReceived()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    taken.swap(received);
    return taken;
}
} // namespace gui_test
