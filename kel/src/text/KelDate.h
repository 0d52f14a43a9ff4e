#pragma once

#include "text/KelString.h"

namespace kel
{
/**
    A point in time: milliseconds since 1970-01-01 00:00:00 UTC, shown in local time.

    Calendar fields come from the local time of the whole seconds (counted down to the second
    that holds the instant, also before 1970); when that conversion fails every field is 0
    (year 1900, month 1, day 0). Seconds shown are the whole seconds modulo 60.
*/
class Date
{
public:
    explicit Date(long long millisecondsSinceEpoch) noexcept : milliseconds(millisecondsSinceEpoch) {}

    /** Now, to the millisecond. */
    static Date GetCurrentDate();
    static int GetCurrentYear();
    /** ToString of now. */
    static String GetCurrentDate(bool showDate, bool showTime, bool hmsLetters, bool showDayName, bool forFileName);

    long long GetMillisecondsSinceEpoch() const noexcept { return milliseconds; }

    int GetYear() const noexcept;
    /** 1 to 12. */
    int GetMonth() const noexcept;
    /** 1 to 31. */
    int GetDay() const noexcept;
    /** "Sun" to "Sat". */
    String GetDayOfWeekName() const;

    /** "YYYY-MM-DD HH:MM:SS", local time, no zone suffix. */
    String ToISO8601() const;

    /** "Mon - 04/05/2020 - 15:19", "Mon_04_05_2020_15h19m29s", ...: the day name only with
        the date; seconds only with the h/m/s letters; "_" separators for file names. */
    String ToString(bool showDate, bool showTime, bool hmsLetters, bool showDayName, bool forFileName) const;

private:
    struct Fields
    {
        int year;
        int month;
        int day;
        int hours;
        int minutes;
        int seconds;
        int dayOfWeek;
    };

    Fields getFields() const noexcept;

    long long milliseconds;
};
} // namespace kel
