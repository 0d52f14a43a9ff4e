#pragma once

#include "MaxExceptions.h"
#include "MaxObjectCreation.h"
#include "MaxSdk.h"
#include "MspGenericMethods.h"
#include "MspObject.h"
#include "text/KelStringArray.h"

namespace maxmsp
{
/**
    The creation routine of a signal object of the family: O is the object's struct, beginning
    with its MspObject part msp. In order:
    1. the object is allocated (null, with "couldnt allocate memory", when Max cannot);
    2. the attributes the processor depends on (earlyAttributes) are read from the patcher
       dictionary;
    3. makeProcessor(object) builds the processor ("Couldn't create object" when it gives
       null) and the generic part is set up (MspObject::Initialize);
    4. every attribute of the patcher dictionary is applied;
    5. attachListeners(object) attaches the object's own listeners;
    6. the dump outlet is made;
    7. the processor is configured with Max's rate and vector size (errors posted, creation
       goes on) and reports its latency;
    8. the signal inlets and outlets are made;
    9. "initwith" is replayed (errors posted, creation goes on).
    An exception in steps 2 to 8 is posted on the object, freeObject(object) releases what was
    built (it must accept a half-built object), and the routine returns null.
*/
template <typename O, typename MakeProcessor, typename AttachListeners, typename FreeObject>
O* NewSignalObject(t_class* c, long argc, t_atom* argv, const kel::StringArray& earlyAttributes,
                   MakeProcessor&& makeProcessor, AttachListeners&& attachListeners, FreeObject&& freeObject)
{
    O* object = static_cast<O*>(ObjectAlloc(c));
    if (object == nullptr)
        return nullptr;
    auto& msp = object->msp;
    try
    {
        dictionary_process_partial(msp.GetObject(), argc, argv, earlyAttributes);
        msp.processor = makeProcessor(*object);
        EnsureNonNullptr(&msp);
        msp.Initialize();
        DictionaryParseAll(msp.GetObject(), argc, argv, true);
        attachListeners(*object);
        CreateDumpOutlet(msp.GetObject());
        msp.PreConfigureAudioRenderer();
        CreateDspInletsAndOutlets(&msp, static_cast<int>(msp.processor->GetNumInputs()),
                                  static_cast<int>(msp.processor->GetNumOutputs()), msp.mc != 0);
    }
    catch (...)
    {
        O* const none = return_nullptr_if_exception(object);
        freeObject(object);
        return none;
    }
    process_initwith_bundle(&msp);
    return object;
}
} // namespace maxmsp
