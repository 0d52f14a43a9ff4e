#pragma once

#include "text/KelString.h"

#include <cstdint>

namespace kel
{
/** The window types and the process-wide table of their names. */
class WindowFunction
{
public:
    enum Type : int32_t
    {
        rectangular = 0,
        hamming = 1,
        hann = 2,
        cosine = 3,
        lanczos = 4,
        bartlett = 5,
        triangular = 6,
        bartlettHann = 7,
        blackman = 8,
        kaiser = 9,
        nuttall = 10,
        blackmanHarris = 11,
        blackmanNuttall = 12,
        flatTop = 13,
        gauss = 14,
        tukey = 15,
        bohman = 16,
        taylor = 17,
        parzen = 18,
        welch = 19,
        hannPoisson = 20
    };

    WindowFunction() = delete;

    /**
        The type of a window name (ASCII case ignored, quoted names accepted); an unknown name
        raises kel::Exception "invalid window type : " followed by the quoted name.
    */
    static Type GetWindowType(const String& name);
};
} // namespace kel
