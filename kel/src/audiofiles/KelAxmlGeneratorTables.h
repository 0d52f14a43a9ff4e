#pragma once

namespace kel
{
/** The data of kel::AxmlGenerator: its default description and its commented example. */
namespace AxmlGeneratorTables
{
/** Where the value of a default entry comes from. */
enum class DefaultValue
{
    Empty,
    /** The entry's text. */
    Text,
    /** The entry's text as a 32-bit integer. */
    Integer,
    /** "impulse response" or "recording". */
    Kind,
    /** The current date in ISO 8601 form. */
    Now,
    FullUserName,
    TimeZone,
    HostName,
    ComputerModel,
    CpuType,
    OperatingSystem,
    /** The logon name followed by the full user name in parentheses. */
    UserNames
};

struct DefaultEntry
{
    const char* address;
    DefaultValue value;
    const char* text;
    bool impulseResponseOnly;
};

/** The default entries in order. */
extern const DefaultEntry defaultEntries[];
extern const unsigned long numDefaultEntries;

/** The lines of the commented example, without line ends. */
extern const char* const helpLines[];
extern const unsigned long numHelpLines;
} // namespace AxmlGeneratorTables
} // namespace kel
