#pragma once

#include "measurements/VornSweepMetadataTexts.h"

#include "osc/KelOscBundle.h"

namespace kel
{
class Date;
class File;
} // namespace kel

namespace Vorn
{
/**
    The axml description of a saved impulse-response file: the measurement's facts (file,
    checksum, session, driver, host, sweep, receiver) merged into the axml generator's default
    description of an impulse response, which keeps its order and its 124 messages.
*/
class SweepAxmlDescription
{
public:
    /** The measurement's 56 messages about the audio file (which must exist), in their order. */
    static kel::OscBundle GetMeasurementBundle(const kel::File& audioFile, const kel::Date& date,
                                               const SweepMetadataTexts::Settings& settings,
                                               unsigned int numInputs);

    /** The default impulse-response description with the measurement's messages replaced, every
        address under "/axml". */
    static kel::OscBundle GetAxmlBundle(const kel::File& audioFile, const kel::Date& date,
                                        const SweepMetadataTexts::Settings& settings, unsigned int numInputs);

    /** The axml document of that bundle, with the commented example appended. */
    static kel::String CreateDocument(const kel::OscBundle& axmlBundle);

    /** B_axml.txt beside B.wav. */
    static kel::File GetTextFile(const kel::File& audioFile);
    /** B.xml beside B.wav. */
    static kel::File GetDocumentFile(const kel::File& audioFile);
};
} // namespace Vorn
