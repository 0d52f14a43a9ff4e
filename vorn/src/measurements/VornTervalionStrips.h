#pragma once

namespace Tervalion
{
/** The OSC addresses of a sibling product of the family. */
class Strips
{
public:
    /**
        Enters the product's 3536 addresses in the process-wide OSC address cache, by building one
        message of each. Run once, on the main thread, before any object exists.
    */
    static void InitializeSymbolList();

    /** An address made of prefix, key and suffix. */
    struct Form
    {
        const char* prefix;
        const char* suffix;
    };

    /** Forms taken in order for each key: the decimal texts 1 to numKeys, or the first numKeys
        letters of letters. */
    struct Group
    {
        const Form* forms;
        unsigned int numForms;
        unsigned int numKeys;
        const char* letters;
    };

private:
    static const Group groups[];
    static const unsigned int numGroups;
};
} // namespace Tervalion
