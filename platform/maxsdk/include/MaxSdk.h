/*
 * The Max host interface as the objects of this project call it: symbols, atoms, classes with
 * their methods and attributes, objects, outlets, dictionaries, the console, deferral, the search
 * path and file dialogs, and the signal chain; and the stand-in's main run loop and its audio's wait
 * for the objects' work. Implemented by the stand-in host (libmaxsdk).
 */
#ifndef MAXSDK_H
#define MAXSDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- basic types ---------------------------------------------------------------------------- */

typedef int64_t t_atom_long;   /* integer atoms */
typedef double t_atom_float;   /* float atoms */
typedef t_atom_long t_max_err; /* error codes below */
typedef uint32_t t_fourcc;     /* four-character file type */
typedef char* t_ptr;           /* memory from sysmem */

/* Any function given to the host; the host calls each with the signature its use documents.
   Declared as the one function-pointer type that every function pointer converts to without
   GCC's cast-function-type warning, so that "(method)fn" compiles cleanly under -Wextra. */
typedef void (*method)(void);

enum
{
    MAX_ERR_NONE = 0,
    MAX_ERR_GENERIC = -1,
    MAX_ERR_INVALID_PTR = -2,
    MAX_ERR_DUPLICATE = -3,
    MAX_ERR_OUT_OF_MEM = -4
};

/* Atom types, and the argument types of class_addmethod and class_new. */
enum
{
    A_NOTHING = 0,
    A_LONG = 1,
    A_FLOAT = 2,
    A_SYM = 3,
    A_OBJ = 4,
    A_GIMME = 8, /* any arguments: (object, selector, count, atoms) */
    A_CANT = 9,  /* untyped call: only through object_method or the host itself */
    A_SEMI = 10,
    A_COMMA = 11,
    A_DOLLAR = 12,
    A_DOLLSYM = 13
};

#define CLASS_FLAG_NEWDICTIONARY 4L   /* the new routine receives the patcher dictionary */
#define ATTR_SET_OPAQUE_USER 0x200L   /* hidden from the user in the inspector */
#define ATTR_SET_DEFER_LOW 0x4000000L /* setter runs on the main thread; deferred from others */
#define Z_NO_INPLACE 1                /* signal inputs and outputs never share memory */
#define Z_MC_INLETS 32                /* signal inlets take every channel of a multichannel cord */

#define MAX_FILENAME_CHARS 512
#define MAX_PATH_CHARS 2048

typedef struct symbol t_symbol;
typedef struct object t_object;
typedef struct maxclass t_class;
typedef struct outlet t_outlet;         /* host object; outlet_new gives it as void* */
typedef struct dictionary t_dictionary; /* host object (a t_object) */
typedef struct atomarray t_atomarray;   /* host object (a t_object) */

struct symbol
{
    char* s_name; /* the text; one symbol per text for the life of the process */
};

union word
{
    t_atom_long w_long;
    t_atom_float w_float;
    t_symbol* w_sym;
    t_object* w_obj;
};

typedef struct atom
{
    short a_type;
    union word a_w;
} t_atom;

/* Header of every object; set by object_alloc. */
struct object
{
    t_class* o_class;
    void* o_host;
    t_atom_long o_magic;
};

/* Header of every signal object. */
typedef struct pxobject
{
    t_object z_ob;
    long z_in;    /* signal inlets (z_dsp_setup) */
    short z_misc; /* Z_NO_INPLACE, Z_MC_INLETS */
} t_pxobject;

struct maxclass
{
    t_symbol* c_sym; /* the class name */
    long c_flags;    /* CLASS_FLAG_... */
    void* c_host;
};

/* ---- symbols, atoms, memory ----------------------------------------------------------------- */

t_symbol* gensym(const char* text);
void common_symbols_init(void);
void symbolarray_sort(long count, t_symbol** symbols);
short maxversion(void);

t_atom_long atom_getlong(const t_atom* a);
t_atom_float atom_getfloat(const t_atom* a);
t_symbol* atom_getsym(const t_atom* a);
void* atom_getobj(const t_atom* a);
t_max_err atom_setlong(t_atom* a, t_atom_long value);
t_max_err atom_setfloat(t_atom* a, double value);
t_max_err atom_setsym(t_atom* a, const t_symbol* value);
t_max_err atom_setobj(t_atom* a, void* value);
/* Room for one atom unless *count and *atoms already give some; *allocated tells which. */
t_max_err atom_alloc(long* count, t_atom** atoms, char* allocated);

t_ptr sysmem_newptr(long size);
t_ptr sysmem_newptrclear(long size);
void sysmem_freeptr(void* pointer);

/* ---- classes and attributes ------------------------------------------------------------------ */

/* Signatures the host calls:
   new (class type A_GIMME)    void* (t_symbol* name, long count, t_atom* atoms)
   free                        void (t_object*)
   A_GIMME method, "anything"  void (t_object*, t_symbol* selector, long count, t_atom* atoms)
   method without arguments    void (t_object*)
   "assist"                    void (t_object*, void* box, long kind, long index, char* text)  (512 bytes)
   "notify"                    t_max_err (t_object*, t_symbol* name, t_symbol* message, void* sender, void* data)
                               (after each attribute change: "attr_modified", sender the object, data the attribute)
   "getvalueof"                t_max_err (t_object*, long* count, t_atom** atoms)
   "setvalueof"                t_max_err (t_object*, long count, t_atom* atoms)
   "dblclick"                  void (t_object*)
   deferred function           void (t_object*, t_symbol* selector, long count, t_atom* atoms) */

t_class* class_new(const char* name, const method mnew, const method mfree, long size, const method mmenu,
                   short type, ...);
/* Argument types follow the name, ending with 0: none, A_GIMME or A_CANT. Non-zero result: failure. */
t_max_err class_addmethod(t_class* c, const method m, const char* name, ...);
t_max_err class_addattr(t_class* c, t_object* attribute);
t_object* class_attr_get(t_class* c, t_symbol* name);
t_max_err class_attr_addattr_parse(t_class* c, const char* attrname, const char* attrname2, const t_symbol* type,
                                   long flags, const char* parsestr);
void class_dspinit(t_class* c);
t_max_err class_parameter_init(t_class* c);
t_max_err class_register(t_symbol* name_space, t_class* c);

/* Attribute types: "char", "long", "float32", "float64", "symbol", "atom". Getter:
   t_max_err (t_object*, t_object* attr, long* count, t_atom** atoms); setter:
   t_max_err (t_object*, t_object* attr, long count, t_atom* atoms). */
t_object* attr_offset_new(const char* name, const t_symbol* type, long flags, const method mget, const method mset,
                          long offset);
t_max_err attr_addfilter_clip(void* attribute, double min, double max, long usemin, long usemax);

/* ---- objects ----------------------------------------------------------------------------------- */

void* object_alloc(t_class* c);
t_symbol* object_classname(void* x);
/* Attributes answer "gettype", "getname" and "setmethod" ("get" or "set", function); the signal
   chain answers "dsp_add64" (object, perform, flags, user data) and "getnuminputchannels"
   (object, inlet index). Objects answer their own methods (up to four pointer arguments). */
void* object_method(void* x, t_symbol* s, ...);
/* A message as if it came from a patch cord: a method, else an attribute, else "anything". */
t_max_err object_method_typed(void* x, t_symbol* s, long count, t_atom* atoms, t_atom* result);
t_max_err object_obex_store(void* x, t_symbol* key, t_object* value);
t_max_err object_obex_lookup(void* x, t_symbol* key, t_object** value);

t_max_err object_attr_setvalueof(void* x, t_symbol* name, long count, const t_atom* atoms);
t_atom_long object_attr_getlong(void* x, t_symbol* name);
t_max_err object_attr_getnames(void* x, long* count, t_symbol*** names);
t_max_err object_parameter_setinfo(t_object* x, long type, long count, t_atom* atoms);

t_dictionary* object_dictionaryarg(long count, t_atom* atoms);
t_max_err attr_dictionary_check(void* x, t_dictionary* d);
t_max_err attr_dictionary_process(void* x, t_dictionary* d);

/* ---- dictionaries and atom arrays ------------------------------------------------------------- */

t_dictionary* dictionary_new(void);
long dictionary_hasentry(const t_dictionary* d, t_symbol* key);
long dictionary_entryisatomarray(const t_dictionary* d, t_symbol* key);
t_max_err dictionary_getatom(const t_dictionary* d, t_symbol* key, t_atom* value);
/* Copies into *atoms when it holds room for them (*count), else allocates with sysmem. */
t_max_err dictionary_copyatoms(const t_dictionary* d, t_symbol* key, long* count, t_atom** atoms);
t_max_err dictionary_appendatom(t_dictionary* d, t_symbol* key, const t_atom* value);
/* The dictionary takes the array. */
t_max_err dictionary_appendatomarray(t_dictionary* d, t_symbol* key, t_object* value);
t_max_err dictionary_getkeys_ordered(const t_dictionary* d, long* count, t_symbol*** keys);
void dictionary_freekeys(t_dictionary* d, long count, t_symbol** keys);

t_atomarray* atomarray_new(long count, t_atom* atoms);
void atomarray_appendatom(t_atomarray* x, t_atom* a);

/* ---- outlets ----------------------------------------------------------------------------------- */

/* type: NULL for messages, "signal", "multichannelsignal". A new outlet goes left of the others. */
void* outlet_new(void* x, const char* type);
/* The atoms are read during the call only. */
void* outlet_anything(void* outlet, const t_symbol* selector, short count, const t_atom* atoms);

/* ---- console ----------------------------------------------------------------------------------- */

#if defined(__GNUC__)
#define MAXSDK_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define MAXSDK_PRINTF(f, a)
#endif

void object_post(t_object* x, const char* format, ...) MAXSDK_PRINTF(2, 3);
void object_warn(t_object* x, const char* format, ...) MAXSDK_PRINTF(2, 3);
void object_error(t_object* x, const char* format, ...) MAXSDK_PRINTF(2, 3);
void object_bug(t_object* x, const char* format, ...) MAXSDK_PRINTF(2, 3);

/* ---- deferral ------------------------------------------------------------------------------------ */

/* Runs fn(x, selector, count, atoms) later on the main thread with a copy of the atoms. */
void* defer_low(void* x, method fn, t_symbol* selector, short count, t_atom* atoms);

/* A queue element: fn(x) runs on the main thread, once however often it was set before it ran.
   qelem_new and qelem_free run on the main thread; qelem_set and qelem_unset from any thread,
   without waiting or allocating. A freed element never runs. */
typedef void* t_qelem;
t_qelem qelem_new(void* x, method fn);
void qelem_set(t_qelem q);
void qelem_unset(t_qelem q);
void qelem_free(t_qelem q);

/* ---- the main run loop (stand-in only) ----------------------------------------------------------- */

/* Not a name of the real interface: the stand-in's counterpart of the main thread's run loop of the
   real host's platform, which a GUI toolkit joins. Each turn of the host's main loop runs the
   deferred calls, then every source added here, fn(context), on the host's main thread. A source
   is added once per function and context (again: nothing) and serves every later host. */
typedef void (*method_runloopsource)(void* context);
void maxsim_runloop_addsource(method_runloopsource fn, void* context);
/* Removes the source; one that is not there: nothing. */
void maxsim_runloop_removesource(method_runloopsource fn, void* context);

/* ---- the audio's wait for the objects' work (stand-in only) -------------------------------------- */

/* Not a name of the real interface: how the stand-in's audio can stand still while an object works
   on what its audio handed over (Host::Settings::waitForWork; maxsim --wait-for-work). fn(context)
   answers non-zero while that work is under way. In that mode the host's audio thread calls every
   function after each block, under the registry's own lock, and runs no further block until all
   answer 0; a function must answer at once, without waiting, and must not add or remove functions.
   A function is added once per function and context (again: nothing) and serves every later host. */
typedef long (*method_audiowork)(void* context);
void maxsim_audio_addwork(method_audiowork fn, void* context);
/* Removes the function; once this returns, fn(context) is neither running nor called again. One
   that is not there: nothing. */
void maxsim_audio_removework(method_audiowork fn, void* context);

/* ---- the description of an object's run (stand-in only) ------------------------------------------ */

/* Not a name of the real interface: how an object tells the stand-in how far its work has got, for
   the host's reports (maxsim prints it when a time or audio limit ends a run). fn(context, text, size)
   writes one line of at most size - 1 bytes and a zero byte, without a line feed; it runs on the
   thread that asks (the host's main thread), under the registry's own lock, and may take the
   object's own locks but must not add or remove functions. A function is added once per function
   and context (again: nothing) and serves every later host. */
typedef void (*method_describerun)(void* context, char* text, long size);
void maxsim_run_adddescription(method_describerun fn, void* context);
/* Removes the function; once this returns, fn(context, ...) is neither running nor called again.
   One that is not there: nothing. */
void maxsim_run_removedescription(method_describerun fn, void* context);

/* ---- files --------------------------------------------------------------------------------------- */

/* 0 = found: *path gets the folder's path id. */
short locatefile_extended(char* name, short* path, t_fourcc* type, const t_fourcc* types, short numtypes);
/* 0 = success: the full path of an existing file (or of the folder when file is empty). */
short path_topathname(short path, const char* file, char* name);
/* 0 = success: the full path whether the file exists or not. */
short path_topotentialname(short path, const char* file, char* name, short check);
/* 0 = chosen: name gets the file name, *path its folder's id. */
short open_dialog(char* name, short* path, t_fourcc* type, t_fourcc* types, short numtypes);
short saveasdialog_extended(char* name, short* path, t_fourcc* type, t_fourcc* types, short numtypes);
/* Copies at most size - 1 bytes and always ends dst with a zero byte. */
char* strncpy_zero(char* dst, const char* src, long size);

/* ---- audio --------------------------------------------------------------------------------------- */

/* dsp64 method: void (t_object*, t_object* dsp64, short* count, double samplerate, long maxvectorsize,
   long flags); perform routine: void (t_object*, t_object* dsp64, double** ins, long numins,
   double** outs, long numouts, long sampleframes, long flags, void* userparam);
   "multichanneloutputs" method: long (t_object*, long outletIndex). */
void z_dsp_setup(t_pxobject* x, long nsignals);
/* Removes the object from the signal chain; returns once no perform routine of it runs. */
void z_dsp_free(t_pxobject* x);
float sys_getsr(void);
int sys_getblksize(void);
int sys_getdspstate(void);

#ifdef __cplusplus
}
#endif

#endif
