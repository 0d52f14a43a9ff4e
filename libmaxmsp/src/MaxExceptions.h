#pragma once

#include "MaxAtomArrayRef.h"
#include "MaxSdk.h"
#include "text/KelString.h"

namespace maxmsp
{
/**
    Posts the exception being handled as a console error on the object: a kel::Exception its
    text, std::bad_alloc "out of memory : " and its text, anything else "unknown exception".
    Call it inside a catch block only.
*/
void PostThrownExceptionOn(t_object* object) noexcept;

/** PostThrownExceptionOn for any Max struct that begins with the object header (the generic
    signal object, an object's own struct, or Max's t_object). */
template <typename X>
void PostThrownException(X* x) noexcept
{
    PostThrownExceptionOn(reinterpret_cast<t_object*>(x));
}

/** Posts the exception being handled as PostThrownException does; returns null, the answer of
    a creation routine that failed. Call it inside a catch block only. */
template <typename X>
X* return_nullptr_if_exception(X* x) noexcept
{
    PostThrownExceptionOn(reinterpret_cast<t_object*>(x));
    return nullptr;
}

/** A console error on the object: the text, one blank, then the atoms' text. */
void post_error_message(t_object* object, long argc, const t_atom* argv, const kel::String& text);
void post_error_message(t_object* object, const AtomArrayRef& atoms, const kel::String& text);
} // namespace maxmsp
