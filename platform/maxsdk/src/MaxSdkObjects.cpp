// Classes, methods, attributes and objects.

#include "MaxSimState.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace maxsim
{
namespace
{
// Holds the object model: classes with their tables of methods and attributes, and the instances
// made from them. A class is created, filled and registered; allocation then makes instances whose
// header points back to it. Any object's class record is reached through that header, and the kind
// stored in the record decides which cast is valid. Messages are routed to a method, an attribute
// or "anything", and attribute writes from messages, direct calls and dictionaries meet in
// SetAttribute. Names are compared as symbol pointers, so they must come from gensym.
template <typename F>
F as(method m)
{
    // The cast checks nothing: the caller has to pick F to suit the way the function was
    // registered.
    return reinterpret_cast<F>(m);
}

using GimmeFn = void (*)(t_object*, t_symbol*, long, t_atom*);
using NoArgumentFn = void (*)(t_object*);
using PointerFn = void* (*)(void*, void*, void*, void*, void*);
using SetterFn = t_max_err (*)(t_object*, t_object*, long, t_atom*);
using GetterFn = t_max_err (*)(t_object*, t_object*, long*, t_atom**);
using NotifyFn = t_max_err (*)(t_object*, t_symbol*, t_symbol*, void*, void*);

// storeValue and readValue handle the same six names. A new type has to be added in all three
// places, because storeValue ignores an unlisted type and readValue takes it for an atom.
bool isSupportedType(const t_symbol* type)
{
    static const char* const names[] = {"char", "long", "float32", "float64", "symbol", "atom"};
    for (const char* name : names)
        if (type == gensym(name))
            return true;
    return false;
}

// Only numbers are converted: 2.7 becomes 2 for "long", 3 becomes 3.0 for "float64", and either
// becomes text for "symbol". A symbol given for a number type stays a symbol.
t_atom convertTo(const t_atom& atom, const t_symbol* type)
{
    t_atom result = atom;
    if (type == gensym("long") || type == gensym("char"))
    {
        if (atom.a_type == A_FLOAT)
            atom_setlong(&result, static_cast<t_atom_long>(atom.a_w.w_float));
    }
    else if (type == gensym("float32") || type == gensym("float64"))
    {
        if (atom.a_type == A_LONG)
            atom_setfloat(&result, static_cast<double>(atom.a_w.w_long));
    }
    else if (type == gensym("symbol"))
    {
        if (atom.a_type == A_LONG || atom.a_type == A_FLOAT)
            atom_setsym(&result, gensym(Atom::Of(atom).ToText().c_str()));
    }
    return result;
}

// The atom's own tag decides how it is clipped, not the attribute's type. With a maximum of 2.5,
// the float 2.9 becomes 2.5, and a "long" field then stores 2. Symbols pass unchanged.
void clip(const AttributeObject& attribute, t_atom& atom)
{
    if (atom.a_type == A_LONG)
    {
        // A whole number needs a whole bound, so the limit is rounded inwards: with a minimum of
        // 0.5 the value 0 becomes 1, and with a maximum of 3.5 the value 9 becomes 3.
        if (attribute.clipMin && static_cast<double>(atom.a_w.w_long) < attribute.min)
            atom.a_w.w_long = static_cast<t_atom_long>(std::ceil(attribute.min));
        if (attribute.clipMax && static_cast<double>(atom.a_w.w_long) > attribute.max)
            atom.a_w.w_long = static_cast<t_atom_long>(std::floor(attribute.max));
    }
    else if (atom.a_type == A_FLOAT)
    {
        if (attribute.clipMin && atom.a_w.w_float < attribute.min)
            atom.a_w.w_float = attribute.min;
        if (attribute.clipMax && atom.a_w.w_float > attribute.max)
            atom.a_w.w_float = attribute.max;
    }
}

/** The default setter: the value goes to the object's field, or to the host for host-kept ones. */
void storeValue(t_object* x, const AttributeObject& attribute, long argc, const t_atom* argv)
{
    // A negative offset marks a value kept by the host. attr_offset_new refuses such offsets, so
    // among the attributes made here it is the one from class_parameter_init that takes this path.
    if (attribute.offset < 0)
    {
        HostState* state = CurrentState();
        if (BoxRecord* box = state != nullptr ? state->FindBox(x) : nullptr)
        {
            // The copy is made before locking and then moved in, which keeps the time under the
            // lock short.
            std::vector<t_atom> value = CopyAtoms(argc, argv);
            std::lock_guard<std::mutex> lock(state->attributeMutex); // set from any thread
            box->hostAttributeValues[attribute.name] = std::move(value);
        }
        return;
    }
    // An empty value leaves the field as it was, whereas a host-kept attribute stores the empty
    // list.
    if (argc <= 0)
        return;
    // The offset counts bytes from the start of the object, hence the arithmetic on char.
    char* field = reinterpret_cast<char*>(x) + attribute.offset;
    const t_symbol* type = attribute.type;
    // The type name fixes how many bytes are written. A "long" field must be a t_atom_long; a
    // narrower one would have its neighbour overwritten.
    if (type == gensym("char"))
        *field = static_cast<char>(atom_getlong(argv));
    else if (type == gensym("long"))
        *reinterpret_cast<t_atom_long*>(field) = atom_getlong(argv);
    else if (type == gensym("float32"))
        *reinterpret_cast<float*>(field) = static_cast<float>(atom_getfloat(argv));
    else if (type == gensym("float64"))
        *reinterpret_cast<double*>(field) = atom_getfloat(argv);
    else if (type == gensym("symbol"))
        *reinterpret_cast<t_symbol**>(field) = atom_getsym(argv);
    else if (type == gensym("atom"))
        *reinterpret_cast<t_atom*>(field) = argv[0];
}

/** The attribute's value as atoms (getter, field or host-kept value). */
std::vector<t_atom> readValue(t_object* x, AttributeObject& attribute)
{
    std::vector<t_atom> result;
    if (attribute.getter != nullptr)
    {
        // The getter starts with a null pointer and so has to allocate the atoms itself, with
        // sysmem memory, because they are freed here after copying. Its return code is not looked
        // at: a pointer left null means no value.
        long argc = 0;
        t_atom* argv = nullptr;
        as<GetterFn>(attribute.getter)(x, &attribute.header, &argc, &argv);
        if (argv != nullptr)
        {
            result.assign(argv, argv + argc);
            sysmem_freeptr(argv);
        }
        return result;
    }
    if (attribute.offset < 0)
    {
        HostState* state = CurrentState();
        BoxRecord* box = state != nullptr ? state->FindBox(x) : nullptr;
        if (box != nullptr)
        {
            std::lock_guard<std::mutex> lock(state->attributeMutex);
            const auto found = box->hostAttributeValues.find(attribute.name);
            // A stored value wins even if it is empty. It is copied out while the lock is still
            // held, so a write from another thread cannot change it halfway.
            if (found != box->hostAttributeValues.end())
                return found->second;
        }
        // With nothing stored, the attribute's own "default" answers, and without that the result
        // is empty.
        if (const AttributeAttribute* fallback = attribute.Find(gensym("default")))
            return fallback->atoms;
        return result;
    }
    const char* field = reinterpret_cast<const char*>(x) + attribute.offset;
    // The field is read with the same widths storeValue writes, and the result is one atom.
    t_atom atom{};
    const t_symbol* type = attribute.type;
    if (type == gensym("char"))
        atom_setlong(&atom, *field);
    else if (type == gensym("long"))
        atom_setlong(&atom, *reinterpret_cast<const t_atom_long*>(field));
    else if (type == gensym("float32"))
        atom_setfloat(&atom, *reinterpret_cast<const float*>(field));
    else if (type == gensym("float64"))
        atom_setfloat(&atom, *reinterpret_cast<const double*>(field));
    else if (type == gensym("symbol"))
        atom_setsym(&atom, *reinterpret_cast<t_symbol* const*>(field));
    else
        atom = *reinterpret_cast<const t_atom*>(field);
    result.push_back(atom);
    return result;
}

// Runs later from the queue, which carries the attribute's name rather than its pointer, so the
// attribute is looked up again. On the main thread SetAttribute no longer defers and applies the
// value.
void deferredAttributeSet(t_object* x, t_symbol* name, long argc, t_atom* argv)
{
    ClassRecord* cls = ClassOf(x);
    if (cls == nullptr)
        return;
    if (AttributeObject* attribute = cls->FindAttribute(name))
        SetAttribute(x, attribute, argc, argv);
}

// Limits attribute access by name to boxes; other host objects, and pointers that are not objects,
// give null.
AttributeObject* attributeOf(void* x, t_symbol* name)
{
    ClassRecord* cls = ClassOf(x);
    if (cls == nullptr || cls->kind != ObjectKind::box)
        return nullptr;
    return cls->FindAttribute(name);
}
} // namespace

// ---- records ----------------------------------------------------------------------------------

const AttributeAttribute* AttributeObject::Find(t_symbol* attributeName) const
{
    for (const AttributeAttribute& a : attributes)
        if (a.name == attributeName)
            return &a;
    return nullptr;
}

// A class owns the attributes added to it, so pointers lent out by class_attr_get end with the
// class.
ClassRecord::~ClassRecord()
{
    for (AttributeObject* attribute : attributes)
        delete attribute;
}

const MethodEntry* ClassRecord::FindMethod(t_symbol* methodName) const
{
    const auto found = methods.find(methodName);
    return found != methods.end() ? &found->second : nullptr;
}

AttributeObject* ClassRecord::FindAttribute(t_symbol* attributeName) const
{
    for (AttributeObject* attribute : attributes)
        if (attribute->name == attributeName)
            return attribute;
    return nullptr;
}

ClassRecord* InternalClass(ObjectKind kind)
{
    // The records sit in one fixed array and do not move, which matters because each c_host points
    // at its own record.
    struct Classes
    {
        ClassRecord records[6];
        Classes()
        {
            // A name's position must equal the numeric value of its ObjectKind, since the kind is
            // used as the index. A new kind needs an entry here and a larger count.
            const char* const names[] = {"box", "attr_offset", "dictionary", "atomarray", "outlet", "dspchain"};
            for (int i = 0; i < 6; ++i)
            {
                records[i].kind = static_cast<ObjectKind>(i);
                records[i].name = names[i];
                records[i].header.c_sym = gensym(names[i]);
                records[i].header.c_host = &records[i];
            }
        }
    };
    static Classes* classes = new Classes; // never destroyed: host objects may outlive statics
    return &classes->records[static_cast<int>(kind)];
}

// The magic number tells an object from other memory, but it has to be read first, so the pointer
// must be null or readable. The final cast relies on the header being the first part of
// ClassRecord.
ClassRecord* ClassOf(const void* object)
{
    const t_object* o = static_cast<const t_object*>(object);
    if (o == nullptr || o->o_magic != kObjectMagic || o->o_class == nullptr)
        return nullptr;
    return reinterpret_cast<ClassRecord*>(o->o_class);
}

// Anything unrecognised is reported as a box. Code that has to be certain of a kind uses
// IsHostObject, which answers false for such a pointer.
ObjectKind KindOf(const void* object)
{
    const ClassRecord* cls = ClassOf(object);
    return cls != nullptr ? cls->kind : ObjectKind::box;
}

bool IsHostObject(const void* object, ObjectKind kind)
{
    const ClassRecord* cls = ClassOf(object);
    return cls != nullptr && cls->kind == kind;
}

// Until this has run, ClassOf does not recognise the object, so it comes before any tracking or
// checking.
void InitObjectHeader(t_object* header, ObjectKind kind)
{
    header->o_class = &InternalClass(kind)->header;
    header->o_host = nullptr;
    header->o_magic = kObjectMagic;
}

void TrackHostObject(t_object* object)
{
    // Without a current state the object is usable but untracked, and whoever created it has to
    // free it.
    if (HostState* state = CurrentState())
    {
        std::lock_guard<std::mutex> lock(state->objectsMutex);
        state->hostObjects.insert(object);
    }
}

void FreeHostObject(t_object* object)
{
    if (object == nullptr)
        return;
    // The entry goes before the memory does, so the tracked set does not hold a pointer to a
    // deleted object.
    if (HostState* state = CurrentState())
    {
        std::lock_guard<std::mutex> lock(state->objectsMutex);
        state->hostObjects.erase(object);
    }
    // The header has no virtual destructor, so the kind has to select the real type for delete.
    // Boxes and unrecognised pointers reach the default and are left alone.
    switch (KindOf(object))
    {
    case ObjectKind::dictionary:
        delete reinterpret_cast<DictionaryObject*>(object);
        break;
    case ObjectKind::atomarray:
        delete reinterpret_cast<AtomArrayObject*>(object);
        break;
    case ObjectKind::attribute:
        delete reinterpret_cast<AttributeObject*>(object);
        break;
    default:
        break;
    }
}

std::vector<t_atom> CopyAtoms(long count, const t_atom* atoms)
{
    // A null pointer or a count of 0 or less gives an empty vector, so callers can pass on
    // unchecked arguments.
    if (count <= 0 || atoms == nullptr)
        return {};
    return std::vector<t_atom>(atoms, atoms + count);
}

// ---- message routing and attributes -----------------------------------------------------------

t_max_err SetAttribute(t_object* x, AttributeObject* attribute, long argc, const t_atom* argv)
{
    // Away from the main thread the write is queued and success is reported at once, before
    // clipping or the setter has run. A later refusal by the setter is therefore not seen by this
    // caller.
    if ((attribute->flags & ATTR_SET_DEFER_LOW) != 0)
    {
        HostState* state = CurrentState();
        if (state != nullptr && !state->IsMainThread())
        {
            defer_low(x, reinterpret_cast<method>(&deferredAttributeSet), attribute->name, static_cast<short>(argc),
                      const_cast<t_atom*>(argv));
            return MAX_ERR_NONE;
        }
    }
    // Clipping works on a copy, which leaves the caller's atoms unchanged and gives the setter
    // atoms it may modify.
    std::vector<t_atom> values = CopyAtoms(argc, argv);
    for (t_atom& atom : values)
        clip(*attribute, atom);
    // A custom setter replaces the default store completely and has to write the field itself. It
    // receives values already clipped.
    if (attribute->setter != nullptr)
    {
        // A setter that refuses the value answers an error: nothing is modified.
        const t_max_err result = as<SetterFn>(attribute->setter)(x, &attribute->header,
                                                                 static_cast<long>(values.size()), values.data());
        if (result != MAX_ERR_NONE)
            return result;
    }
    else
        storeValue(x, *attribute, static_cast<long>(values.size()), values.data());

    ClassRecord* cls = ClassOf(x);
    // The notification comes after the store, so a handler that reads the attribute sees the new
    // value. Classes without a "notify" method are skipped.
    if (const MethodEntry* notify = cls != nullptr ? cls->FindMethod(gensym("notify")) : nullptr)
        as<NotifyFn>(notify->fn)(x, cls->header.c_sym, gensym("attr_modified"), x, &attribute->header);
    return MAX_ERR_NONE;
}

// The order is method, attribute, then "anything", and the first match ends the search. A method
// therefore hides an attribute of the same name.
t_max_err RouteMessage(t_object* x, t_symbol* s, long argc, t_atom* argv)
{
    ClassRecord* cls = ClassOf(x);
    if (cls == nullptr || cls->kind != ObjectKind::box || s == nullptr)
        return MAX_ERR_INVALID_PTR;
    const MethodEntry* entry = cls->FindMethod(s);
    // An A_CANT method is not callable by message, but its name is still tried as an attribute and
    // then passed to "anything".
    if (entry != nullptr && entry->types != A_CANT)
    {
        // class_addmethod admits three forms. With A_CANT excluded above, what is not A_GIMME
        // takes no arguments, and atoms sent along are dropped.
        if (entry->types == A_GIMME)
            as<GimmeFn>(entry->fn)(x, s, argc, argv);
        else
            as<NoArgumentFn>(entry->fn)(x);
        // Success means that the message was delivered; the method has no way to report an error
        // here.
        return MAX_ERR_NONE;
    }
    // A message named after an attribute sets it and never reaches "anything"; one opaque to the
    // user is set only at creation (from the box), so the message is refused.
    AttributeObject* attribute = cls->FindAttribute(s);
    if (attribute != nullptr && (attribute->flags & ATTR_SET_OPAQUE_USER) != 0)
    {
        PostLine(ConsoleKind::error, x,
                 std::string(s->s_name) + ": this attribute can only be set when the object is created");
        return MAX_ERR_GENERIC;
    }
    if (attribute != nullptr)
        return SetAttribute(x, attribute, argc, argv);
    const MethodEntry* anything = cls->FindMethod(gensym("anything"));
    if (anything != nullptr && anything->types == A_GIMME)
    {
        as<GimmeFn>(anything->fn)(x, s, argc, argv);
        return MAX_ERR_NONE;
    }
    PostLine(ConsoleKind::error, x, std::string("doesn't understand \"") + s->s_name + "\"");
    return MAX_ERR_GENERIC;
}
} // namespace maxsim

using namespace maxsim;

extern "C" {

// ---- classes ----------------------------------------------------------------------------------

t_class* class_new(const char* name, const method mnew, const method mfree, long size, const method mmenu, short type,
                   ...)
{
    (void)mmenu;
    HostState* state = CurrentState();
    if (state == nullptr || name == nullptr || mnew == nullptr)
        return nullptr;
    // Constructors take either no arguments or the whole atom list; classes with typed arguments
    // get null.
    if (type != A_NOTHING && type != A_GIMME)
        return nullptr;
    auto record = std::make_unique<ClassRecord>();
    record->kind = ObjectKind::box;
    record->name = name;
    record->newFn = mnew;
    record->freeFn = mfree;
    // The size is raised to at least a t_object, because object_alloc writes the header into the
    // block.
    record->size = std::max<long>(size, static_cast<long>(sizeof(t_object)));
    record->newTypes = type;
    record->header.c_sym = gensym(name);
    record->header.c_flags = 0;
    // The link back to the record is how the other class functions get from a t_class to its
    // tables. Moving the unique_ptr leaves the record's address as it is, so the link stays valid
    // when the list of classes grows.
    record->header.c_host = record.get();
    t_class* result = &record->header;
    state->classes.push_back(std::move(record));
    return result;
}

t_max_err class_addmethod(t_class* c, const method m, const char* name, ...)
{
    ClassRecord* cls = c != nullptr ? static_cast<ClassRecord*>(c->c_host) : nullptr;
    if (cls == nullptr || m == nullptr || name == nullptr)
        return MAX_ERR_INVALID_PTR;
    std::vector<int> types;
    va_list args;
    va_start(args, name);
    // The type list is read up to its A_NOTHING terminator and at most eight deep, so callers must
    // end a shorter list with A_NOTHING.
    for (int i = 0; i < 8; ++i)
    {
        const int type = va_arg(args, int);
        if (type == A_NOTHING)
            break;
        types.push_back(type);
    }
    va_end(args);

    // A planned failure returns before the tables are touched, so the class stays as it was.
    HostState* state = CurrentState();
    if (state != nullptr && state->faults.failingMethods.count(name) != 0)
        return MAX_ERR_GENERIC;

    MethodEntry entry;
    entry.fn = m;
    // Three shapes are accepted: no types, a lone A_GIMME or a lone A_CANT. A lone A_LONG, for
    // example, is refused with an error.
    if (types.empty())
        entry.types = A_NOTHING;
    else if (types.size() == 1 && (types[0] == A_GIMME || types[0] == A_CANT))
        entry.types = types[0];
    else
        return MAX_ERR_GENERIC;
    t_symbol* key = gensym(name);
    // The order list gets a name once, so registering a method again replaces the function but
    // keeps its first position.
    if (cls->methods.count(key) == 0)
        cls->methodOrder.push_back(key);
    cls->methods[key] = entry;
    return MAX_ERR_NONE;
}

t_object* attr_offset_new(const char* name, const t_symbol* type, long flags, const method mget, const method mset,
                          long offset)
{
    // A negative offset is refused because it would mark the attribute as host-kept.
    if (name == nullptr || type == nullptr || !isSupportedType(type) || offset < 0)
        return nullptr;
    auto* attribute = new AttributeObject;
    InitObjectHeader(&attribute->header, ObjectKind::attribute);
    attribute->name = gensym(name);
    attribute->type = const_cast<t_symbol*>(type);
    attribute->flags = flags;
    // A null getter or setter is allowed and selects the default access to the field at the
    // offset.
    attribute->getter = mget;
    attribute->setter = mset;
    attribute->offset = offset;
    // The attribute stays tracked by the host until class_addattr hands it to a class.
    TrackHostObject(&attribute->header);
    return &attribute->header;
}

t_max_err class_addattr(t_class* c, t_object* attr)
{
    ClassRecord* cls = c != nullptr ? static_cast<ClassRecord*>(c->c_host) : nullptr;
    if (cls == nullptr || !IsHostObject(attr, ObjectKind::attribute))
        return MAX_ERR_INVALID_PTR;
    auto* attribute = reinterpret_cast<AttributeObject*>(attr);
    // On a duplicate the new attribute is neither added nor freed; it remains a tracked host
    // object.
    if (cls->FindAttribute(attribute->name) != nullptr)
        return MAX_ERR_DUPLICATE;
    // The class deletes its attributes itself, so the attribute leaves the tracked set before it
    // is added.
    if (HostState* state = CurrentState())
    {
        std::lock_guard<std::mutex> lock(state->objectsMutex);
        state->hostObjects.erase(attr);
    }
    cls->attributes.push_back(attribute);
    return MAX_ERR_NONE;
}

t_object* class_attr_get(t_class* c, t_symbol* name)
{
    ClassRecord* cls = c != nullptr ? static_cast<ClassRecord*>(c->c_host) : nullptr;
    if (cls == nullptr)
        return nullptr;
    AttributeObject* attribute = cls->FindAttribute(name);
    return attribute != nullptr ? &attribute->header : nullptr;
}

t_max_err class_attr_addattr_parse(t_class* c, const char* attrname, const char* attrname2, const t_symbol* type,
                                   long flags, const char* parsestr)
{
    (void)flags; // the host keeps no flags for an attribute's attributes
    ClassRecord* cls = c != nullptr ? static_cast<ClassRecord*>(c->c_host) : nullptr;
    if (cls == nullptr || attrname == nullptr || attrname2 == nullptr || type == nullptr)
        return MAX_ERR_INVALID_PTR;
    AttributeObject* attribute = cls->FindAttribute(gensym(attrname));
    if (attribute == nullptr)
        return MAX_ERR_GENERIC;
    AttributeAttribute value;
    value.name = gensym(attrname2);
    value.text = parsestr != nullptr ? parsestr : "";
    // The parsed atoms are converted to the given type, so a long 1 is stored as 1.0 for
    // "float64".
    for (const Atom& atom : ParseAtoms(value.text))
        value.atoms.push_back(convertTo(atom.ToAtom(), type));
    // A name given before is overwritten in place. Find returns the first match, so a second entry
    // would go unread.
    for (AttributeAttribute& existing : attribute->attributes)
        if (existing.name == value.name)
        {
            existing = value;
            return MAX_ERR_NONE;
        }
    attribute->attributes.push_back(value);
    return MAX_ERR_NONE;
}

t_max_err attr_addfilter_clip(void* x, double min, double max, long usemin, long usemax)
{
    if (!IsHostObject(x, ObjectKind::attribute))
        return MAX_ERR_INVALID_PTR;
    auto* attribute = static_cast<AttributeObject*>(x);
    // Each call replaces both limits and both switches; a limit whose switch is 0 is stored but
    // not applied.
    attribute->clipMin = usemin != 0;
    attribute->clipMax = usemax != 0;
    attribute->min = min;
    attribute->max = max;
    return MAX_ERR_NONE;
}

void class_dspinit(t_class* c)
{
    // The flag makes object_alloc reserve room for a t_pxobject, so it has to be set before the
    // first instance is made.
    if (c != nullptr && c->c_host != nullptr)
        static_cast<ClassRecord*>(c->c_host)->dsp = true;
}

t_max_err class_parameter_init(t_class* c)
{
    ClassRecord* cls = c != nullptr ? static_cast<ClassRecord*>(c->c_host) : nullptr;
    if (cls == nullptr)
        return MAX_ERR_INVALID_PTR;
    // The parameter system's switch; its value is kept by the host, not in the object.
    if (cls->FindAttribute(gensym("parameter_enable")) == nullptr)
    {
        // The attribute goes straight to the class that owns it and so is not tracked. Calling
        // this function twice adds it once.
        auto* attribute = new AttributeObject;
        InitObjectHeader(&attribute->header, ObjectKind::attribute);
        attribute->name = gensym("parameter_enable");
        attribute->type = gensym("long");
        // This offset sends reads and writes to the host's table instead of the object's memory.
        attribute->offset = -1;
        AttributeAttribute fallback;
        fallback.name = gensym("default");
        fallback.text = "0";
        t_atom zero{};
        // The default lets a read before the first write give 0 instead of an empty value.
        atom_setlong(&zero, 0);
        fallback.atoms.push_back(zero);
        attribute->attributes.push_back(fallback);
        cls->attributes.push_back(attribute);
    }
    return MAX_ERR_NONE;
}

t_max_err class_register(t_symbol* name_space, t_class* c)
{
    HostState* state = CurrentState();
    ClassRecord* cls = c != nullptr ? static_cast<ClassRecord*>(c->c_host) : nullptr;
    if (state == nullptr || cls == nullptr || name_space == nullptr)
        return MAX_ERR_INVALID_PTR;
    if (state->faults.classRegisterFails)
        return MAX_ERR_GENERIC;
    // Only the "box" name space enters the registry; others succeed without effect. Registering a
    // name again makes it refer to the newer class.
    if (name_space == gensym("box"))
        state->registry[cls->name] = cls;
    return MAX_ERR_NONE;
}

// ---- objects ----------------------------------------------------------------------------------

void* object_alloc(t_class* c)
{
    HostState* state = CurrentState();
    ClassRecord* cls = c != nullptr ? static_cast<ClassRecord*>(c->c_host) : nullptr;
    if (state == nullptr || cls == nullptr || cls->kind != ObjectKind::box)
        return nullptr;
    if (state->faults.objectAllocFailures > 0)
    {
        // One planned failure is used up per call, so later allocations succeed once the count
        // reaches 0.
        --state->faults.objectAllocFailures;
        return nullptr;
    }
    // A class with signals gets at least a t_pxobject, even if it was declared with a smaller
    // size.
    const long size = std::max<long>(cls->size, cls->dsp ? static_cast<long>(sizeof(t_pxobject)) : 0L);
    // The block is zeroed, so the object's own fields start as 0 or null. The class's constructor
    // is not called here.
    auto* object = static_cast<t_object*>(std::calloc(static_cast<size_t>(size), 1));
    if (object == nullptr)
        return nullptr;
    auto record = std::make_unique<BoxRecord>();
    record->object = object;
    record->cls = cls;
    object->o_class = &cls->header;
    // The record lives on the heap, so this pointer stays valid when the unique_ptr moves into the
    // table below.
    object->o_host = record.get();
    object->o_magic = kObjectMagic;
    state->boxes[object] = std::move(record);
    return object;
}

t_symbol* object_classname(void* x)
{
    const ClassRecord* cls = ClassOf(x);
    // Unknown pointers get the empty symbol instead of null, so a caller such as
    // object_parameter_setinfo can read s_name directly.
    return cls != nullptr ? cls->header.c_sym : gensym("");
}

void* object_method(void* x, t_symbol* s, ...)
{
    ClassRecord* cls = ClassOf(x);
    if (cls == nullptr || s == nullptr)
        return nullptr;
    va_list args;
    va_start(args, s);
    void* result = nullptr;
    // The kind and the selector decide how the variable arguments are read. Each branch must take
    // them in the order and types the caller passed, and a selector without a branch yields null.
    switch (cls->kind)
    {
    case ObjectKind::attribute:
    {
        auto* attribute = static_cast<AttributeObject*>(x);
        if (s == gensym("gettype"))
            result = attribute->type;
        else if (s == gensym("getname"))
            result = attribute->name;
        else if (s == gensym("setmethod"))
        {
            // The name "get" or "set" comes before the function. A null function puts the default
            // field access back.
            t_symbol* which = va_arg(args, t_symbol*);
            method fn = va_arg(args, method);
            if (which == gensym("get"))
                attribute->getter = fn;
            else if (which == gensym("set"))
                attribute->setter = fn;
        }
        break;
    }
    case ObjectKind::dspchain:
    {
        HostState* state = CurrentState();
        if (state == nullptr)
            break;
        if (s == gensym("dsp_add64"))
        {
            t_object* object = va_arg(args, t_object*);
            method perform = va_arg(args, method);
            const long flags = static_cast<int>(va_arg(args, long)); // an int literal leaves the high half undefined
            void* userParam = va_arg(args, void*);
            // Only the box whose turn it is while the chain is compiled can register a perform
            // routine. Calls at other times or for another object are ignored, and a second valid
            // call replaces the first.
            ChainEntry* entry = state->compiling;
            if (entry != nullptr && entry->box == object && perform != nullptr)
            {
                entry->perform = perform;
                entry->flags = flags;
                entry->userParam = userParam;
            }
        }
        else if (s == gensym("getnuminputchannels") && state->settings.maxVersion >= 0x800)
        {
            t_object* object = va_arg(args, t_object*);
            const int inlet = static_cast<int>(va_arg(args, long));
            // The answer applies to the box being compiled and to inlets it has. In other cases
            // the result stays null, which reads as 0 channels. The count travels in the pointer's
            // bits, so the caller casts it back to a number.
            ChainEntry* entry = state->compiling;
            if (entry != nullptr && entry->box == object && inlet >= 0
                && inlet < static_cast<int>(entry->inletChannels.size()))
                result = reinterpret_cast<void*>(static_cast<intptr_t>(entry->inletChannels[static_cast<size_t>(inlet)]));
        }
        break;
    }
    case ObjectKind::box:
    {
        // The declared types are not checked here, so methods marked A_CANT can be called this way
        // although RouteMessage passes them over.
        const MethodEntry* entry = cls->FindMethod(s);
        if (entry != nullptr)
        {
            // Up to four pointer-sized arguments, all from the register save area.
            void* a = va_arg(args, void*);
            void* b = va_arg(args, void*);
            void* c = va_arg(args, void*);
            void* d = va_arg(args, void*);
            result = as<PointerFn>(entry->fn)(x, a, b, c, d);
        }
        break;
    }
    default:
        break;
    }
    va_end(args);
    return result;
}

t_max_err object_method_typed(void* x, t_symbol* s, long count, t_atom* atoms, t_atom* result)
{
    // Methods called this way return no value, so the caller's result atom is marked as empty.
    if (result != nullptr)
        result->a_type = A_NOTHING;
    return RouteMessage(static_cast<t_object*>(x), s, count, atoms);
}

t_max_err object_obex_store(void* x, t_symbol* key, t_object* value)
{
    HostState* state = CurrentState();
    BoxRecord* box = state != nullptr ? state->FindBox(x) : nullptr;
    if (box == nullptr || key == nullptr)
        return MAX_ERR_INVALID_PTR;
    // A second store under the same key replaces the pointer; the earlier object is not freed
    // here.
    box->obex[key] = value;
    return MAX_ERR_NONE;
}

t_max_err object_obex_lookup(void* x, t_symbol* key, t_object** value)
{
    // The output is cleared before the checks, so a failed lookup leaves null rather than an old
    // pointer.
    if (value != nullptr)
        *value = nullptr;
    HostState* state = CurrentState();
    BoxRecord* box = state != nullptr ? state->FindBox(x) : nullptr;
    if (box == nullptr || key == nullptr || value == nullptr)
        return MAX_ERR_INVALID_PTR;
    const auto found = box->obex.find(key);
    if (found == box->obex.end())
        return MAX_ERR_GENERIC;
    *value = found->second;
    return MAX_ERR_NONE;
}

// ---- attributes of objects --------------------------------------------------------------------

t_max_err object_attr_setvalueof(void* x, t_symbol* name, long count, const t_atom* atoms)
{
    AttributeObject* attribute = attributeOf(x, name);
    if (attribute == nullptr)
        return MAX_ERR_GENERIC;
    // This path does not look at ATTR_SET_OPAQUE_USER, so code can set an attribute that
    // RouteMessage refuses to the user.
    return SetAttribute(static_cast<t_object*>(x), attribute, count, atoms);
}

t_atom_long object_attr_getlong(void* x, t_symbol* name)
{
    AttributeObject* attribute = attributeOf(x, name);
    if (attribute == nullptr)
        return 0;
    const std::vector<t_atom> value = readValue(static_cast<t_object*>(x), *attribute);
    // Only the first atom counts: a float is cut towards zero, and a symbol or an empty value
    // gives 0.
    return value.empty() ? 0 : atom_getlong(&value[0]);
}

t_max_err object_attr_getnames(void* x, long* count, t_symbol*** names)
{
    ClassRecord* cls = ClassOf(x);
    if (cls == nullptr || count == nullptr || names == nullptr)
        return MAX_ERR_INVALID_PTR;
    *count = 0;
    *names = nullptr;
    // A class without attributes is a success with a count of 0 and a null list.
    if (cls->attributes.empty())
        return MAX_ERR_NONE;
    auto** list = reinterpret_cast<t_symbol**>(sysmem_newptr(static_cast<long>(sizeof(t_symbol*) * cls->attributes.size())));
    if (list == nullptr)
        return MAX_ERR_OUT_OF_MEM;
    // Names come in the order the attributes were added. The caller owns the list and frees it
    // with sysmem_freeptr; the symbols are shared.
    for (size_t i = 0; i < cls->attributes.size(); ++i)
        list[i] = cls->attributes[i]->name;
    *count = static_cast<long>(cls->attributes.size());
    *names = list;
    return MAX_ERR_NONE;
}

t_max_err object_parameter_setinfo(t_object* x, long type, long count, t_atom* atoms)
{
    HostState* state = CurrentState();
    if (state == nullptr)
        return MAX_ERR_GENERIC;
    ParameterInfo info;
    info.className = object_classname(x)->s_name;
    info.type = type;
    // Only the type of each atom is read: the caller may leave the value unset.
    for (long i = 0; i < count && atoms != nullptr; ++i)
    {
        Atom atom;
        atom.type = atoms[i].a_type;
        info.atoms.push_back(atom);
    }
    // The record is complete before the lock is taken, so the lock covers just the append.
    std::lock_guard<std::mutex> lock(state->recordMutex);
    state->parameterInfos.push_back(std::move(info));
    return MAX_ERR_NONE;
}

t_dictionary* object_dictionaryarg(long count, t_atom* atoms)
{
    // The first dictionary among the atoms is returned, and object atoms of other kinds are passed
    // over. The pointer is the one in the atom, not a copy.
    for (long i = 0; i < count && atoms != nullptr; ++i)
        if (atoms[i].a_type == A_OBJ && IsHostObject(atoms[i].a_w.w_obj, ObjectKind::dictionary))
            return reinterpret_cast<t_dictionary*>(atoms[i].a_w.w_obj);
    return nullptr;
}

t_max_err attr_dictionary_check(void* x, t_dictionary* d)
{
    // The object may be of any kind with a valid header; nothing in the dictionary is read beyond
    // its own header.
    if (ClassOf(x) == nullptr || !IsHostObject(d, ObjectKind::dictionary))
        return MAX_ERR_INVALID_PTR;
    return MAX_ERR_NONE;
}

t_max_err attr_dictionary_process(void* x, t_dictionary* d)
{
    ClassRecord* cls = ClassOf(x);
    if (cls == nullptr || !IsHostObject(d, ObjectKind::dictionary))
        return MAX_ERR_INVALID_PTR;
    const auto* dictionary = reinterpret_cast<const DictionaryObject*>(d);
    // The copy shares its array pointers with the dictionary, which still owns them, so those
    // arrays must live until the loop ends.
    const std::vector<DictionaryObject::Entry> entries = dictionary->entries; // setters may not change it
    for (const DictionaryObject::Entry& entry : entries)
    {
        AttributeObject* attribute = cls->FindAttribute(entry.key);
        // Keys that name no attribute are skipped, so a dictionary may carry other data as well.
        if (attribute == nullptr)
            continue;
        // Results are not collected: a value refused by its setter does not keep the later entries
        // from being applied.
        if (entry.array != nullptr)
            SetAttribute(static_cast<t_object*>(x), attribute, static_cast<long>(entry.array->atoms.size()),
                         entry.array->atoms.data());
        else
            SetAttribute(static_cast<t_object*>(x), attribute, 1, &entry.atom);
    }
    return MAX_ERR_NONE;
}
}
