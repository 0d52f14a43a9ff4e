#include "audiofiles/KelAxmlGenerator.h"

#include "audiofiles/KelAxmlGeneratorTables.h"
#include "osc/KelOscAddress.h"
#include "text/KelDate.h"
#include "text/KelStringArray.h"
#include "utils/KelSystemInfos.h"
#include "xml/KelXmlElement.h"

#include <memory>

namespace kel
{
namespace
{
/** The text without one pair of surrounding double quotes. */
String withoutSurroundingQuotes(const String& text)
{
    const unsigned long length = text.GetLength();
    if (length >= 2 && text[0] == '"' && text[length - 1] == '"')
        return text.SubString(1, length - 1);
    return text;
}

/** The child named word, made and appended when there is none. */
XmlElement* childNamed(XmlElement& parent, const String& word)
{
    if (XmlElement* child = parent.GetChildByName(word))
        return child;
    std::unique_ptr<XmlElement> child(new XmlElement(word));
    parent.AddChildElement(child.get());
    return child.release();
}
} // namespace

//==============================================================================
bool AxmlGenerator::ProcessMessage(const OscMessage& message, const MessageFlag&)
{
    static const OscAddress axml("/axml");
    static const OscAddress content("/content");

    const auto isPrefixed = [](const OscMessage& m) {
        return m.GetPattern().StartsWith(axml) || m.GetPattern().StartsWith(content);
    };
    if (!isPrefixed(message))
    {
        state.Replace(message);
        return true;
    }
    OscMessage stripped(message);
    while (isPrefixed(stripped))
        stripped.TrimFirstPatterns(1);
    state.Replace(stripped);
    return true;
}

OscBundle AxmlGenerator::GetStateAsOscBundle() const
{
    return state;
}

MaxMspDocumentation AxmlGenerator::GetMaxMspDocumentation() const
{
    return MaxMspDocumentation();
}

//==============================================================================
String AxmlGenerator::CreateAxml(bool withHelp) const
{
    const std::unique_ptr<XmlElement> root(convert(state, String("content")));
    String text = root->CreateDocument(String(), false, true, String("UTF-8"), 200);
    if (withHelp)
        appendHelp(text);
    return text;
}

XmlElement* AxmlGenerator::convert(const OscBundle& bundle, const String& rootName)
{
    static const String unitsSuffix("/units");
    static const String unitsAttribute("units");
    static const String escapedLineFeed("\\n");
    static const String lineFeed("\n");

    std::unique_ptr<XmlElement> root(new XmlElement(rootName));
    const StringPairArray pairs = bundle.ToStringPairArray();
    for (unsigned long i = 0; i < pairs.Size(); ++i)
    {
        const String& address = pairs.GetKey(i);
        const bool isUnits = address.EndsWith(unitsSuffix);
        const unsigned long pathLength = isUnits ? address.GetLength() - unitsSuffix.GetLength() : address.GetLength();

        // Walk the path's words from the root, making the elements that are missing.
        XmlElement* target = root.get();
        unsigned long start = 0;
        while (start < pathLength)
        {
            unsigned long end = start;
            while (end < pathLength && address[end] != '/')
                ++end;
            if (end > start)
                target = childNamed(*target, address.SubString(start, end));
            start = end + 1;
        }

        String text = withoutSurroundingQuotes(pairs.GetValue(i));
        if (isUnits)
        {
            target->SetAttribute(unitsAttribute, text);
        }
        else
        {
            text.Replace(escapedLineFeed, lineFeed);
            target->AddTextElement(text);
        }
    }
    return root.release();
}

void AxmlGenerator::appendHelp(String& text)
{
    text << "\n\n";
    for (unsigned long i = 0; i < AxmlGeneratorTables::numHelpLines; ++i)
        text << AxmlGeneratorTables::helpLines[i] << "\n";
    text << "\n\n";
}

//==============================================================================
OscBundle AxmlGenerator::GetDefaultBundle(const Type& type)
{
    using AxmlGeneratorTables::DefaultValue;

    const String now = Date::GetCurrentDate().ToISO8601();
    const String fullUserName = SystemInfos::GetFullUserName();
    const String timeZone = SystemInfos::GetCurrentTimeZone();
    const bool isImpulseResponse = type == ImpulseResponse;

    OscBundle bundle;
    for (unsigned long i = 0; i < AxmlGeneratorTables::numDefaultEntries; ++i)
    {
        const AxmlGeneratorTables::DefaultEntry& entry = AxmlGeneratorTables::defaultEntries[i];
        if (entry.impulseResponseOnly && !isImpulseResponse)
            continue;
        switch (entry.value)
        {
            case DefaultValue::Integer: bundle.AddNewMessage(entry.address, String(entry.text).GetIntValue()); continue;
            case DefaultValue::Empty: bundle.AddNewMessage(entry.address, String()); continue;
            case DefaultValue::Text: bundle.AddNewMessage(entry.address, String(entry.text)); continue;
            case DefaultValue::Kind:
                bundle.AddNewMessage(entry.address, isImpulseResponse ? "impulse response" : "recording");
                continue;
            case DefaultValue::Now: bundle.AddNewMessage(entry.address, now); continue;
            case DefaultValue::FullUserName: bundle.AddNewMessage(entry.address, fullUserName); continue;
            case DefaultValue::TimeZone: bundle.AddNewMessage(entry.address, timeZone); continue;
            case DefaultValue::HostName: bundle.AddNewMessage(entry.address, SystemInfos::GetHostName()); continue;
            case DefaultValue::ComputerModel:
                bundle.AddNewMessage(entry.address, SystemInfos::GetComputerModel());
                continue;
            case DefaultValue::CpuType: bundle.AddNewMessage(entry.address, SystemInfos::GetCPUType()); continue;
            case DefaultValue::OperatingSystem:
                bundle.AddNewMessage(entry.address, SystemInfos::GetOperatingSystemName());
                continue;
            case DefaultValue::UserNames:
                bundle.AddNewMessage(entry.address, SystemInfos::GetLogonName() << " (" << fullUserName << ")");
                continue;
        }
    }
    return bundle;
}

String AxmlGenerator::GetDefaultOrganization()
{
    return String("Vorn Acoustics");
}

String AxmlGenerator::GetDefaultOrganizationURL()
{
    return String("https://vorn.example.org");
}

String AxmlGenerator::GetDefaultCopyright()
{
    return String("Copyright (c) ") << String(Date::GetCurrentYear()) << " " << GetDefaultOrganization();
}

String AxmlGenerator::GetDefaultLicense()
{
    return GetDefaultCopyright() << ". All rights reserved. "
                                 << "The measurements are provided as is, without warranty of any kind.";
}
} // namespace kel
