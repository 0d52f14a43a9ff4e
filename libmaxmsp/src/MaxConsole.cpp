#include "MaxConsole.h"

namespace maxmsp
{
namespace
{
using PostFunction = void (*)(t_object*, const char*, ...);

void post(PostFunction function, t_object* object, const kel::String& text) noexcept
{
    try
    {
        if (text.GetLength() <= Console::maximumLineLength)
        {
            function(object, "%s ", text.GetChars());
            return;
        }
        const kel::StringArray chunks = Console::splitInChunks(text);
        for (unsigned long i = 0; i < chunks.Size(); ++i)
            function(object, "%s ", chunks[i].GetChars());
    }
    catch (...)
    {
        // Posting never raises: a line that cannot be cut (out of memory) is lost.
    }
}
} // namespace

void Console::postMessage(t_object* object, const kel::String& text)
{
    post(&object_post, object, text);
}

void Console::postWarning(t_object* object, const kel::String& text)
{
    post(&object_warn, object, text);
}

void Console::postError(t_object* object, const kel::String& text)
{
    post(&object_error, object, text);
}

void Console::postBug(t_object* object, const kel::String& text)
{
    post(&object_bug, object, text);
}

kel::StringArray Console::splitInChunks(const kel::String& text)
{
    kel::StringArray chunks;
    const unsigned long size = text.GetLength();
    if (size < chunkLength)
        return chunks;
    unsigned long start = 0;
    unsigned long end = chunkLength;
    for (;;)
    {
        const unsigned long remaining = size - end;
        kel::String chunk;
        if (start > 0)
            chunk << " ... ";
        chunk << text.SubString(start, end);
        if (remaining > 0)
            chunk << " ...";
        chunks.PushBack(chunk);
        const unsigned long next = end + (remaining < chunkLength ? remaining : chunkLength);
        if (next == end || next > size)
            break;
        start = end;
        end = next;
    }
    return chunks;
}

kel::String MaxErrToString(t_max_err code)
{
    switch (code)
    {
    case MAX_ERR_OUT_OF_MEM:
        return "MAX_ERR_OUT_OF_MEM";
    case MAX_ERR_DUPLICATE:
        return "MAX_ERR_DUPLICATE";
    case MAX_ERR_INVALID_PTR:
        return "MAX_ERR_INVALID_PTR";
    case MAX_ERR_GENERIC:
        return "MAX_ERR_GENERIC";
    case MAX_ERR_NONE:
        return "MAX_ERR_NONE";
    default:
        return "unknown MAX_ERR";
    }
}
} // namespace maxmsp
