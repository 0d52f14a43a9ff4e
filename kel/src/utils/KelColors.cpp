#include "utils/KelColors.h"

#include "containers/KelStringMap.h"

namespace kel
{
namespace
{
constexpr unsigned int packed(unsigned int red, unsigned int green, unsigned int blue) noexcept
{
    return 0xff000000u | (red << 16) | (green << 8) | blue;
}
} // namespace

const StringMap<unsigned int>& Colors::getColorsNameMap()
{
    // The first seven names come again in the full list with the same values, so the table
    // keeps them in front and ends with one key per colour.
#define KEL_COLOR_ROW(name, red, green, blue) {packed(red, green, blue), {#name}},
    static const StringMap<unsigned int> theMap = StringMap<unsigned int>::MakeNamedTable({
        {packed(0, 0, 0), {"black"}},
        {packed(255, 255, 255), {"white"}},
        {packed(0, 0, 255), {"blue"}},
        {packed(128, 128, 128), {"grey"}},
        {packed(0, 128, 0), {"green"}},
        {packed(255, 0, 0), {"red"}},
        {packed(255, 255, 0), {"yellow"}},
        KEL_COLOR_LIST(KEL_COLOR_ROW)
    });
#undef KEL_COLOR_ROW
    return theMap;
}

bool Colors::IsValid(const String& name)
{
    return getColorsNameMap().ContainsKey(name);
}
} // namespace kel
