#pragma once

#include "osc/KelOscBundle.h"
#include "osc/KelOscInterface.h"
#include "text/KelString.h"

namespace kel
{
class XmlElement;

/**
    Turns a flat OSC description of an impulse-response file or an audio recording into an
    axml document with the root element "content".

    The state is one bundle whose addresses are element paths ("/origin/sweep/order" is the
    element order inside sweep inside origin) and whose arguments are the element texts; an
    address ending in "/units" sets the "units" attribute of the element above it.
*/
class AxmlGenerator : public OscInterface
{
public:
    enum Type
    {
        ImpulseResponse = 0,
        Recording = 1
    };

    AxmlGenerator() = default;
    ~AxmlGenerator() override = default;

    /**
        Always true: leading "axml" and "content" words are removed, then the message replaces
        every message of the state with the same address (appended when there is none).
    */
    bool ProcessMessage(const OscMessage& message, const MessageFlag& flag) override;
    /** A copy of the state. */
    OscBundle GetStateAsOscBundle() const override;
    /** An empty record. */
    MaxMspDocumentation GetMaxMspDocumentation() const override;

    /** The document of the state (XML header, UTF-8, indented, wrapped at 200), followed by the
        commented example when asked. */
    String CreateAxml(bool withHelp) const;

    /**
        A new tree, owned by the caller: one element per address word, in the order in which each
        is first met; the last message of an address gives its text (a backslash and 'n' become a
        line feed), a "/units" address the attribute of its element.
    */
    static XmlElement* convert(const OscBundle& bundle, const String& rootName);

    /** Appends two line feeds, the commented example document (lines ended by line feeds) and
        two more line feeds. */
    static void appendHelp(String& text);

    /**
        The description of a new file, one string message per address (124 for an impulse
        response, 83 for a recording, which has no sweep and no analysis entries): dates, time
        zone, host and user filled in, "/origin/tool/bitdepth" the integer 64, most values empty.
    */
    static OscBundle GetDefaultBundle(const Type& type);

    /** Who makes the measurements: name, web address, copyright line of the current year and
        licence text. */
    static String GetDefaultOrganization();
    static String GetDefaultOrganizationURL();
    static String GetDefaultCopyright();
    static String GetDefaultLicense();

private:
    OscBundle state;
};
} // namespace kel
