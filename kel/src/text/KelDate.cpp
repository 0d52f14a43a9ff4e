/*
 * Turns a millisecond count into local calendar fields and texts. The calendar getters and the
 * formatters all go through getFields, which rounds down to whole seconds, asks the C library for
 * the local time and copies the parts out. Nothing is cached, so each getter converts anew, while
 * a formatter converts once and takes all its parts from that one result.
 */
#include "text/KelDate.h"

#include "text/KelFormattingTables.h"

#include <ctime>
#include <sys/time.h>

namespace kel
{
namespace
{
// Rounds towards minus infinity for a positive divisor, where plain division rounds towards zero:
// -1500 / 1000 gives -1 with a remainder, so the result is -2.
long long floorDivide(long long value, long long divisor) noexcept
{
    const long long quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

String twoDigits(int value)
{
    return String(value, String("%02d"));
}
} // namespace

//==============================================================================
Date Date::GetCurrentDate()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    // The seconds are widened before the multiplication so that the product is a long long. The
    // microseconds are cut, not rounded: 999999 gives 999 and never spills into the next second.
    return Date(static_cast<long long>(now.tv_sec) * 1000 + static_cast<long long>(now.tv_usec) / 1000);
}

int Date::GetCurrentYear()
{
    return GetCurrentDate().GetYear();
}

String Date::GetCurrentDate(bool showDate, bool showTime, bool hmsLetters, bool showDayName, bool forFileName)
{
    return GetCurrentDate().ToString(showDate, showTime, hmsLetters, showDayName, forFileName);
}

//==============================================================================
Date::Fields Date::getFields() const noexcept
{
    const long long seconds = floorDivide(milliseconds, 1000);
    const auto t = static_cast<time_t>(seconds);

    tm local{};
    // A failed call gives no usable fields, so the struct is zeroed before it is read below.
    if (localtime_r(&t, &local) == nullptr)
        local = tm{};

    Fields f{};
    // The C library counts years from 1900 and months from 0.
    f.year = local.tm_year + 1900;
    f.month = local.tm_mon + 1;
    f.day = local.tm_mday;
    f.hours = local.tm_hour;
    f.minutes = local.tm_min;
    // Taken from the count instead of tm_sec. Flooring keeps it within 0 to 59 before 1970 too: -1
    // gives -1 - (-1 * 60) = 59.
    f.seconds = static_cast<int>(seconds - floorDivide(seconds, 60) * 60);
    f.dayOfWeek = local.tm_wday;
    return f;
}

int Date::GetYear() const noexcept
{
    return getFields().year;
}

int Date::GetMonth() const noexcept
{
    return getFields().month;
}

int Date::GetDay() const noexcept
{
    return getFields().day;
}

String Date::GetDayOfWeekName() const
{
    return String(FormattingTables::DayOfWeekName(getFields().dayOfWeek));
}

String Date::ToISO8601() const
{
    const Fields f = getFields();
    String text(f.year);
    text << "-" << twoDigits(f.month) << "-" << twoDigits(f.day) << " " << twoDigits(f.hours) << ":"
         << twoDigits(f.minutes) << ":" << twoDigits(f.seconds);
    return text;
}

String Date::ToString(bool showDate, bool showTime, bool hmsLetters, bool showDayName, bool forFileName) const
{
    if (!showDate && !showTime)
        return String();

    const Fields f = getFields();
    const char* separator = forFileName ? "_" : " - ";
    const char* dateSeparator = forFileName ? "_" : "/";

    String text;
    if (showDate)
    {
        if (showDayName)
            text << FormattingTables::DayOfWeekName(f.dayOfWeek) << separator;
        text << twoDigits(f.day) << dateSeparator << twoDigits(f.month) << dateSeparator << String(f.year);
        // Written only when a time follows, so a text with the date alone has no separator at its
        // end.
        if (showTime)
            text << separator;
    }
    if (showTime)
    {
        text << twoDigits(f.hours) << (hmsLetters ? "h" : ":") << twoDigits(f.minutes);
        if (hmsLetters)
            text << "m" << twoDigits(f.seconds) << "s";
    }
    return text;
}
} // namespace kel
