#include "MaxClassSetup.h"

#include "MaxConsole.h"

namespace maxmsp
{
namespace
{
void reportFailure(t_max_err result, const char* name)
{
    if (result != MAX_ERR_NONE)
        Console::postMessage(nullptr, kel::String("error when adding method ") << name);
}

void addAttribute(t_class* c, const kel::String& name, const char* type, long offset, bool opaqueToUser)
{
    const long flags = ATTR_SET_DEFER_LOW | (opaqueToUser ? ATTR_SET_OPAQUE_USER : 0L);
    t_object* attribute = attr_offset_new(name.GetChars(), gensym(type), flags, nullptr, nullptr, offset);
    class_addattr(c, attribute);
}

t_object* findAttribute(t_class* c, const kel::String& name)
{
    return class_attr_get(c, gensym(name.GetChars()));
}
} // namespace

void AddClassFlagNewDictionary(t_class* c)
{
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
}

void AddMethodGimme(t_class* c, method fn, const char* name)
{
    reportFailure(class_addmethod(c, fn, name, A_GIMME, 0), name);
}

void AddMethodNoArgument(t_class* c, method fn, const char* name)
{
    reportFailure(class_addmethod(c, fn, name, 0), name);
}

void AddAssistMethod(t_class* c, method fn)
{
    reportFailure(class_addmethod(c, fn, "assist", A_CANT, 0), "assist");
}

void AddDspChainMethod(t_class* c, method fn)
{
    reportFailure(class_addmethod(c, fn, "dsp64", A_CANT, 0), "dsp64");
}

void AddDblClickMethod(t_class* c, method fn)
{
    reportFailure(class_addmethod(c, fn, "dblclick", A_CANT, 0), "dblclick");
}

void AddMethodFullPacket(t_class* c, method fn)
{
    reportFailure(class_addmethod(c, fn, "FullPacket", A_GIMME, 0), "FullPacket");
}

void AddMethodAnything(t_class* c, method fn)
{
    reportFailure(class_addmethod(c, fn, "anything", A_GIMME, 0), "anything");
}

void ClassAttrLongOffset(t_class* c, const kel::String& name, long offset, bool opaqueToUser)
{
    addAttribute(c, name, "long", offset, opaqueToUser);
}

void ClassAttrSymOffset(t_class* c, const kel::String& name, long offset, bool opaqueToUser)
{
    addAttribute(c, name, "symbol", offset, opaqueToUser);
}

void ClassAttrAccessors(t_class* c, const kel::String& name, method getter, method setter)
{
    t_object* attribute = findAttribute(c, name);
    if (attribute == nullptr)
        return;
    object_method(attribute, gensym("setmethod"), gensym("get"), getter);
    object_method(attribute, gensym("setmethod"), gensym("set"), setter);
}

void ClassAttrStyleOnOff(t_class* c, const kel::String& name)
{
    class_attr_addattr_parse(c, name.GetChars(), "style", gensym("symbol"), ATTR_SET_DEFER_LOW, "onoff");
}

void ClassAttrFilterClip(t_class* c, const kel::String& name, double min, double max)
{
    if (t_object* attribute = findAttribute(c, name))
        attr_addfilter_clip(attribute, min, max, 1, 1);
}

void ClassAttrDefault(t_class* c, const kel::String& name, const kel::String& text)
{
    t_object* attribute = findAttribute(c, name);
    if (attribute == nullptr)
        return;
    const auto* type = static_cast<const t_symbol*>(object_method(attribute, gensym("gettype")));
    class_attr_addattr_parse(c, name.GetChars(), "default", type, ATTR_SET_DEFER_LOW, text.GetChars());
}

void ClassRegister(t_class* c)
{
    class_parameter_init(c);
    if (class_register(gensym("box"), c) != MAX_ERR_NONE)
        Console::postMessage(nullptr, "error in when registering class");
}
} // namespace maxmsp
