#pragma once

namespace kel
{
/** The address texts entered in the process-wide address cache when the library starts. */
class OscVocabulary
{
public:
    static constexpr unsigned long numTexts = 455;

    static const char* const* GetTexts() noexcept { return texts; }

private:
    static const char* const texts[numTexts];
};
} // namespace kel
