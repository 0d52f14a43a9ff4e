#include "MaxExceptions.h"

#include "MaxConsole.h"
#include "common/KelException.h"
#include "text/KelErrorText.h"

#include <exception>
#include <new>

namespace maxmsp
{
namespace
{
/** The error line of a prefix and a text; lost when the text cannot be made. */
void postError(t_object* object, const char* prefix, const char* text) noexcept
{
    try
    {
        Console::postError(object, kel::String(prefix) << text);
    }
    catch (...)
    {
    }
}
} // namespace

void PostThrownExceptionOn(t_object* object) noexcept
{
    try
    {
        throw;
    }
    catch (const kel::Exception& e)
    {
        try
        {
            postError(object, "", kel::ErrorText::Reason(kel::String(e.what())).GetChars());
        }
        catch (...)
        {
        }
    }
    catch (const std::bad_alloc& e)
    {
        postError(object, "out of memory : ", e.what());
    }
    catch (...)
    {
        postError(object, "unknown exception", "");
    }
}

void post_error_message(t_object* object, long argc, const t_atom* argv, const kel::String& text)
{
    post_error_message(object, AtomArrayRef(argc, argv), text);
}

void post_error_message(t_object* object, const AtomArrayRef& atoms, const kel::String& text)
{
    Console::postError(object, kel::String(text) << " " << atoms.ToString());
}
} // namespace maxmsp
