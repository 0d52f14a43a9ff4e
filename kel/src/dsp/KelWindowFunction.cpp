/*
 * Turns a window's name into its type through a table of accepted spellings; a name the table
 * lacks raises an exception.
 */
#include "dsp/KelWindowFunction.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "containers/KelStringMap.h"
#include "text/KelErrorText.h"

namespace kel
{
namespace
{
// The table is built on the first call and kept for the life of the process; C++ runs that
// initialisation once even when threads race for it.
const StringMap<WindowFunction::Type>& getWindowTypeMap()
{
    using W = WindowFunction;
    // Hann-Poisson is added before Welch.
    static const StringMap<W::Type> map = StringMap<W::Type>::MakeNamedTable({
        {W::rectangular, {"dirichlet", "rectangular", "rectwin", "boxcar"}},
        {W::hamming, {"hamming"}},
        {W::hann, {"hann", "hanning"}},
        {W::cosine, {"cosine"}},
        {W::lanczos, {"lanczos", "sinc"}},
        {W::bartlett, {"bartlett"}},
        {W::triangular, {"triangular", "triang"}},
        {W::bartlettHann, {"bartletthann", "barthannwin", "bartlett-hann"}},
        {W::blackman, {"blackman"}},
        {W::kaiser, {"kaiser"}},
        {W::nuttall, {"nuttall", "nuttallwin"}},
        {W::blackmanHarris, {"blackmanharris", "blackman-harris"}},
        {W::blackmanNuttall, {"blackmannuttall", "blackman-nuttall"}},
        {W::flatTop, {"flattop", "flattopwin"}},
        {W::gauss, {"gauss", "gausswin"}},
        {W::tukey, {"tukey", "tukeywin"}},
        {W::bohman, {"bohman", "bohmanwin"}},
        {W::taylor, {"taylor", "taylorwin"}},
        {W::parzen, {"parzen", "parzenwin"}},
        {W::hannPoisson, {"hannpoisson", "hann-poisson"}},
        {W::welch, {"welch", "welchwin"}},
    });
    return map;
}
} // namespace

WindowFunction::Type WindowFunction::GetWindowType(const String& name)
{
    const StringMap<Type>& map = getWindowTypeMap();
    const long long index = map.indexOf(name);
    // This test must precede the cast below, which would turn a negative index into a huge
    // unsigned one.
    if (index < 0)
        KEL_THROW(String("invalid window type : ") << ErrorText::Quoted(name), "KelWindowing", 71);
    // The type is read from the table, not cast from the index: rows and enum numbers differ, as
    // Hann-Poisson (20) is listed before Welch (19).
    return map.GetValues()[static_cast<unsigned long>(index)];
}
} // namespace kel
