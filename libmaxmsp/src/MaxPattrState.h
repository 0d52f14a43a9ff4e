#pragma once

#include "MaxExceptions.h"
#include "MaxSdk.h"
#include "MspObject.h"
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"

// The object's value for Max's state mechanisms (pattr, the parameter system): a dictionary
// of its whole OSC state, one entry per state message (key: the address; value: one atom for
// one argument, else an atom array of all of them, empty without arguments). Main thread only.

namespace maxmsp
{
/** A new dictionary holding each message of the (flat) bundle, in order. */
t_dictionary* OscToDict(const kel::OscBundle& bundle);

/** One entry for the message: one argument as an atom (Arg2Atom), otherwise an atom array. */
void AppendToDict(t_dictionary* dictionary, const kel::OscMessage& message);

/**
    The messages of a state dictionary, in its order: each key an address (Atoms2OscMessage: it
    must begin with '/'), the entry's atoms its arguments. No dictionary posts "dict is null ? ",
    keys that cannot be read "couldnt get dict key : " and the error's name, both with an empty
    bundle; an entry that is neither an array nor an atom posts "entry KEY is not atomarray ? "
    and is skipped. A key or an atom that makes no message raises: nothing is loaded then.
*/
kel::OscBundle DictToBundle(t_object* object, t_dictionary* dictionary);

/** "getvalueof": one atom (allocated by Max's rules) holding a new dictionary of the
    processor's state, or an empty one without a processor. */
void getStateAttribute(const kel::OscInterface* processor, long* count, t_atom** atoms);

/**
    "setvalueof": when the first atom is a dictionary, its messages go to the processor under the
    rule of incoming messages (queued while the audio runs and inside Live, else handled at
    once); errors are posted on the object. Anything else does nothing.
*/
void setStateAttribute(t_object* object, kel::AudioProcessorWithOscInAudioInterrupt* processor, long count,
                       t_atom* atoms, bool queue);

/** "notify": when the object's own "parameter_enable" attribute turns 1, the parameter system
    is told (info type 38, one long atom 1). */
void NotifyAttributeModified(t_object* object, t_symbol* message, void* sender, void* data);

//==============================================================================
template <typename T>
t_max_err generic_getvalueof(t_object* object, long* count, t_atom** atoms)
{
    try
    {
        getStateAttribute(AsMspObject<T>(object)->processor, count, atoms);
    }
    catch (...)
    {
        // The host gets no value; nothing is posted.
    }
    return MAX_ERR_NONE;
}

template <typename T>
t_max_err generic_setvalueof(t_object* object, long count, t_atom* atoms)
{
    setStateAttribute(object, AsMspObject<T>(object)->processor, count, atoms, MspObject<T>::ShouldQueue());
    return MAX_ERR_NONE;
}

template <typename T>
t_max_err generic_notify(t_object* object, t_symbol* symbol, t_symbol* message, void* sender, void* data)
{
    (void)symbol;
    NotifyAttributeModified(object, message, sender, data);
    return MAX_ERR_NONE;
}
} // namespace maxmsp
