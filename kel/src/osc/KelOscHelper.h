#pragma once

#include "osc/KelOscBundle.h"
#include "text/KelStringArray.h"

namespace kel
{
class File;

/** Reading whole OSC packets, text lines and the three file forms. */
class OscHelper
{
public:
    /**
        One packet of size bytes: a bundle keeps its time tag and its nesting; a message comes
        back as a bundle with time tag 1 holding it. Raises the reader's errors.
    */
    static OscBundle CreateFromData(const char* data, unsigned long size);

    /** One message per line that holds more than white space once one trailing ',' or ';' is
        removed (time tag 1). The first line that cannot be read raises and nothing is returned. */
    static OscBundle CreateFromText(const StringArray& lines);
    /** A text file, lines ended by a line feed or a carriage return; lines whose first byte is
        '#' are comments. Raises NoSuchFile, or UnsupportedFile when it cannot be opened. */
    static OscBundle CreateFromTextFile(const File& file);
    /** A coll file: of each line, what follows its first ','; lines without one are skipped. */
    static OscBundle CreateFromCollFile(const File& file);
    /** By extension, ignoring case: ".coll", ".osc" (one packet), anything else text. */
    static OscBundle CreateFrom(const File& file);
};
} // namespace kel
