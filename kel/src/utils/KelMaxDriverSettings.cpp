#include "utils/KelMaxDriverSettings.h"

#include "osc/KelOscAddress.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"

namespace kel
{
namespace
{
/** The seven addresses, made once. */
struct DriverAddresses
{
    OscAddress driver{"/driver"};
    OscAddress input{"/driver/input"};
    OscAddress output{"/driver/output"};
    OscAddress sigvs{"/driver/sigvs"};
    OscAddress iovs{"/driver/iovs"};
    OscAddress overdrive{"/driver/overdrive"};
    OscAddress interrupt{"/driver/interrupt"};

    static const DriverAddresses& Get()
    {
        static const DriverAddresses addresses;
        return addresses;
    }
};

/** The one argument, when the message has exactly one and its kind is among kinds. */
const OscArgument* singleArgumentOf(const OscMessage& message, const char* kinds) noexcept
{
    if (message.GetNumArguments() != 1)
        return nullptr;
    const OscArgument& argument = message.GetArgument(0);
    for (const char* kind = kinds; *kind != 0; ++kind)
        if (*kind == argument.GetTypeTag())
            return &argument;
    return nullptr;
}
} // namespace

void MaxDriverSettings::PrepareAddresses()
{
    DriverAddresses::Get();
}

bool MaxDriverSettings::ProcessMessage(const OscMessage& message, const MessageFlag&)
{
    const DriverAddresses& addresses = DriverAddresses::Get();
    if (!message.GetPattern().StartsWith(addresses.driver))
        return false;

    bool handled = false;
    const auto setText = [&](const OscAddress& address, String& field) {
        if (const OscArgument* argument = singleArgumentOf(message, "s"))
            if (message.PatternMatches(address))
            {
                field = argument->GetStringValue();
                handled = true;
            }
    };
    const auto setInteger = [&](const OscAddress& address, int32_t& field) {
        if (const OscArgument* argument = singleArgumentOf(message, "ih"))
            if (message.PatternMatches(address))
            {
                field = argument->GetIntValue();
                handled = true;
            }
    };
    const auto setFlag = [&](const OscAddress& address, bool& field) {
        if (const OscArgument* argument = singleArgumentOf(message, "TFihfd"))
            if (message.PatternMatches(address))
            {
                field = argument->GetBooleanValue();
                handled = true;
            }
    };

    setText(addresses.driver, driver);
    setText(addresses.input, input);
    setText(addresses.output, output);
    setInteger(addresses.sigvs, sigvs);
    setInteger(addresses.iovs, iovs);
    setFlag(addresses.overdrive, overdrive);
    setFlag(addresses.interrupt, interrupt);
    return handled;
}

OscBundle MaxDriverSettings::GetStateAsOscBundle() const
{
    const DriverAddresses& addresses = DriverAddresses::Get();
    OscBundle state;
    state.AddNewMessage(OscAddressPattern(addresses.driver), driver);
    state.AddNewMessage(OscAddressPattern(addresses.input), input);
    state.AddNewMessage(OscAddressPattern(addresses.output), output);
    state.AddNewMessage(OscAddressPattern(addresses.sigvs), static_cast<int>(sigvs));
    state.AddNewMessage(OscAddressPattern(addresses.iovs), static_cast<int>(iovs));
    state.AddNewMessage(OscAddressPattern(addresses.overdrive), overdrive);
    state.AddNewMessage(OscAddressPattern(addresses.interrupt), interrupt);
    return state;
}
} // namespace kel
