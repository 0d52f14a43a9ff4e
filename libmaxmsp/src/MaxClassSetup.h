#pragma once

#include "MaxSdk.h"
#include "text/KelString.h"

/** Marks the external's entry point: the one symbol an object module exports. */
#define MAXMSP_EXPORT __attribute__((visibility("default")))

namespace maxmsp
{
/** Any function as the host's method type; the host calls it with the signature its use
    documents. */
template <typename Function>
method AsMethod(Function* function) noexcept
{
    return reinterpret_cast<method>(function);
}

/** Sets the new-dictionary flag: the creation routine receives the patcher dictionary. */
void AddClassFlagNewDictionary(t_class* c);

// Each adds one method with class_addmethod; a failure posts "error when adding method " and
// the name, with no object, and registration goes on.

/** Any arguments. */
void AddMethodGimme(t_class* c, method fn, const char* name);
/** No argument. */
void AddMethodNoArgument(t_class* c, method fn, const char* name);
/** "assist", an untyped call. */
void AddAssistMethod(t_class* c, method fn);
/** "dsp64", an untyped call. */
void AddDspChainMethod(t_class* c, method fn);
/** "dblclick", an untyped call. */
void AddDblClickMethod(t_class* c, method fn);
/** "FullPacket", any arguments. */
void AddMethodFullPacket(t_class* c, method fn);
/** "anything", any arguments. */
void AddMethodAnything(t_class* c, method fn);

/** An attribute of type "long" stored at the offset of the object's struct, its setter
    deferred to the main thread; opaqueToUser hides it from the user. */
void ClassAttrLongOffset(t_class* c, const kel::String& name, long offset, bool opaqueToUser);
/** The same for an attribute of type "symbol". */
void ClassAttrSymOffset(t_class* c, const kel::String& name, long offset, bool opaqueToUser);
/** Installs the attribute's getter, then its setter (null is passed on). */
void ClassAttrAccessors(t_class* c, const kel::String& name, method getter, method setter);
/** The attribute shows as an on/off switch. */
void ClassAttrStyleOnOff(t_class* c, const kel::String& name);
/** Values are clipped to [min, max]. */
void ClassAttrFilterClip(t_class* c, const kel::String& name, double min, double max);
/** The default value, as text of the attribute's own type. */
void ClassAttrDefault(t_class* c, const kel::String& name, const kel::String& text);

/** Parameter set-up, then registration in the box name space; a failure posts "error in when
    registering class", with no object. */
void ClassRegister(t_class* c);
} // namespace maxmsp
