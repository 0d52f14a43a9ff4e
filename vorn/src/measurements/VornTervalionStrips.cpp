/*
 * Expands the group tables into full OSC addresses, one message each, in a local bundle dropped on
 * return: 27 * 128 + 7 * 8 + 4 * 6 = 3536.
 */
#include "measurements/VornTervalionStrips.h"

#include "osc/KelOscBundle.h"
#include "text/KelString.h"

#include <string>

namespace Tervalion
{
void Strips::InitializeSymbolList()
{
    kel::OscBundle bundle;
    for (unsigned int g = 0; g < numGroups; ++g)
    {
        const Group& group = groups[g];
        for (unsigned int k = 0; k < group.numKeys; ++k)
        {
            // Numeric keys start at 1: k = 0 gives "1", or "A" with letters "ABCDEF", which must
            // hold at least numKeys characters.
            const kel::String key = group.letters != nullptr ? kel::String(std::string(1, group.letters[k]))
                                                             : kel::String(static_cast<int>(k + 1));
            for (unsigned int f = 0; f < group.numForms; ++f)
            {
                const Form& form = group.forms[f];
                bundle.AddNewMessage(kel::String(form.prefix) << key << form.suffix, 0.0f);
            }
        }
    }
}
} // namespace Tervalion
