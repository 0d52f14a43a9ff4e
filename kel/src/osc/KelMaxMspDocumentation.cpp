#include "osc/KelMaxMspDocumentation.h"

namespace kel
{
String MaxMspDocumentation::GetCompleteDescription() const
{
    String d(description);
    String r(references);
    if (d.IsNotEmpty() && !d.EndsWith('.'))
        d.Append('.');
    if (r.IsNotEmpty() && !r.EndsWith('.'))
        r.Append('.');
    if (r.IsNotEmpty())
        return d << "<br/><br/>Reference(s) : <br/>" << r << "<br/><br/>";
    return d << "<br/><br/>";
}
} // namespace kel
