#include "utils/KelColors.h"

#include "containers/KelStringMap.h"

namespace kel
{
namespace
{
// Each colour packed as 0xAARRGGBB, opaque.
namespace packed
{
#define KEL_COLOR_PACKED(name, red, green, blue) \
    constexpr unsigned int name = 0xff000000u | (red##u << 16) | (green##u << 8) | blue##u;
KEL_COLOR_LIST(KEL_COLOR_PACKED)
#undef KEL_COLOR_PACKED
} // namespace packed
} // namespace

const StringMap<unsigned int>& Colors::getColorsNameMap()
{
    // The first seven names come again in the full list with the same values, so the table
    // keeps them in front and ends with one key per colour.
#define KEL_COLOR_ROW(name, red, green, blue) {packed::name, {#name}},
    static const StringMap<unsigned int> theMap = StringMap<unsigned int>::MakeNamedTable({
        {packed::black, {"black"}},
        {packed::white, {"white"}},
        {packed::blue, {"blue"}},
        {packed::grey, {"grey"}},
        {packed::green, {"green"}},
        {packed::red, {"red"}},
        {packed::yellow, {"yellow"}},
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
