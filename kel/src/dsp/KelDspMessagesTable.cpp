#include "dsp/KelDspMessagesTable.h"

namespace kel
{
const DspMessageDocumentation DspMessagesTable::entries[] = {
    {"/dsp/mute", 'b',
     "mute the DSP rendering. CPU resources are not used when the DSP is muted. Note that this is applied whitout "
     "ramping/crossfade, so this might generate clicks",
     "mute DSP"},
    {"/dsp/bypass", 'b',
     "bypass the DSP rendering. CPU resources are not used when the DSP is bypassed. Note that this is applied "
     "whitout ramping/crossfade, so this might generate clicks",
     "bypass DSP"},
    {"/dsp/automute", 'b', "enable/disable the auto-mute (i.e. disable audio computation when incoming signals are 0)",
     "enable auto-mute"},
    {"/dsp/automute/attack", 'n', "set the duration (in seconds) before auto-muting", "auto-mute attack time"},
    {"/dsp/post", 0, "post various information to the Max console (audio should be turned on)", "post information"},
    {"/dsp/clear", 0,
     "clear the internal state of the audio processor. In general, you don't have to send this message directly. "
     "This is done automatically whenever the Max audio settings change. Yet, you might want to use this message to "
     "clear the object's sample-memory in case of a blow-up",
     "clear the internal state"},
    {"/dump/dsp/latency", 0, "send the processor latency (in samples) through the dump outlet", "dump latency"},
};

const unsigned int DspMessagesTable::numEntries = sizeof(entries) / sizeof(entries[0]);
} // namespace kel
