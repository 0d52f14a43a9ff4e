/*
 * Checks Date's texts against those of coreutils date for the same moments and time zone, then
 * against fixed literals, and checks the current date against the system clock. Each row of forms
 * pairs one way of writing a Date with the date format that must give the same text. The time zone
 * is a setting of the whole process, so tests that depend on it hold a TimeZone object while they
 * run.
 */
#include "text/KelDate.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using kel::Date;

namespace
{
/** Sets the process's time zone for one test; the test main's UTC comes back afterwards. */
class TimeZone
{
public:
    explicit TimeZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ; a conversion is not bound to look at the
        // variable again by itself.
        tzset();
    }
    ~TimeZone()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

/** coreutils date's text of a whole second, in the C locale. */
std::string dateText(const char* zone, long long seconds, const std::string& format)
{
    int status = -1;
    std::string text = kel_test::RunProgram({"env", std::string("TZ=") + zone, "LC_ALL=C", "date", "-d",
                                             "@" + std::to_string(seconds), "+" + format},
                                            &status);
    EXPECT_EQ(status, 0);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

long long floorSeconds(long long milliseconds)
{
    // Division drops the fraction towards zero, so negative values with a remainder need one less:
    // -1 gives -1 and -86401500 gives -86402, while -1000 divides evenly and stays at -1.
    return milliseconds >= 0 || milliseconds % 1000 == 0 ? milliseconds / 1000 : milliseconds / 1000 - 1;
}

struct Form
{
    // A plain function pointer, which the lambdas in the table can turn into because they capture
    // nothing.
    std::string (*ours)(const Date&);
    const char* dateFormat;
};

// The flags of ToString are, in order, date, time, seconds, weekday and the form with underscores.
// A weekday without a date adds nothing, and the time alone keeps its colon even in the underscore
// form.
const Form forms[] = {
    {[](const Date& d) { return d.ToISO8601().GetStdString(); }, "%Y-%m-%d %H:%M:%S"},
    {[](const Date& d) { return d.ToString(true, true, false, false, false).GetStdString(); }, "%d/%m/%Y - %H:%M"},
    {[](const Date& d) { return d.ToString(true, true, true, true, true).GetStdString(); },
     "%a_%d_%m_%Y_%Hh%Mm%Ss"},
    {[](const Date& d) { return d.ToString(true, true, true, true, false).GetStdString(); },
     "%a - %d/%m/%Y - %Hh%Mm%Ss"},
    {[](const Date& d) { return d.ToString(false, true, true, false, false).GetStdString(); }, "%Hh%Mm%Ss"},
    {[](const Date& d) { return d.ToString(false, true, false, true, true).GetStdString(); }, "%H:%M"},
    {[](const Date& d) { return d.ToString(true, false, false, true, false).GetStdString(); }, "%a - %d/%m/%Y"},
    {[](const Date& d) { return d.ToString(true, false, false, false, true).GetStdString(); }, "%d_%m_%Y"},
    {[](const Date& d) { return d.GetDayOfWeekName().GetStdString(); }, "%a"},
    {[](const Date& d) {
         return std::to_string(d.GetYear()) + " " + std::to_string(d.GetMonth()) + " " + std::to_string(d.GetDay());
     },
     "%Y %-m %-d"},
};

void expectAgreesWithDate(const char* zone)
{
    const TimeZone timeZone(zone);
    // Ordinary dates, both daylight-saving changes of 2021 in Paris, leap days, both sides of
    // 1970 and of 2038, and milliseconds that belong to the second before.
    const std::vector<long long> milliseconds = {
        0,           1588598369000, 1588598369999, 1610179503000, 1616893199000, 1616893200000,
        1635641999000, 1635642000000, 1582934400000, 951782400123, -1,      -1000,
        -86401500,   -1000000000000, 2147483647000, 2147483648000, 4102444799999, 253402300799000};
    // In Paris 1616893199000 is 01:59:59 and the next second is 03:00:00. The last value is the
    // end of the year 9999 in UTC but already falls in the year 10000 in Paris.
    for (long long ms : milliseconds)
    {
        const Date date(ms);
        for (const auto& form : forms)
            EXPECT_EQ(form.ours(date), dateText(zone, floorSeconds(ms), form.dateFormat))
                << zone << " " << ms << " " << form.dateFormat;
    }
}
} // namespace

TEST(Date, AgreesWithCoreutilsDateInUtc)
{
    expectAgreesWithDate("UTC");
}

TEST(Date, AgreesWithCoreutilsDateInParis)
{
    expectAgreesWithDate("Europe/Paris");
}

TEST(Date, WritesTheDocumentedForms)
{
    const TimeZone timeZone("UTC");
    const Date may4(1588605569000); // 4 May 2020 15:19:29 UTC
    EXPECT_EQ(may4.ToString(true, true, false, false, false).GetStdString(), "04/05/2020 - 15:19");
    EXPECT_EQ(may4.ToString(true, true, true, true, true).GetStdString(), "Mon_04_05_2020_15h19m29s");
    EXPECT_EQ(may4.ToString(false, true, true, false, false).GetStdString(), "15h19m29s");
    EXPECT_EQ(may4.ToString(true, false, false, true, false).GetStdString(), "Mon - 04/05/2020");
    // Seconds and weekday only add to a time or a date, so with neither of these the text is
    // empty.
    EXPECT_EQ(may4.ToString(false, false, true, true, true).GetStdString(), "");
    EXPECT_EQ(Date(1610179503000).ToISO8601().GetStdString(), "2021-01-09 08:05:03");
}

TEST(Date, NowFollowsTheSystemClock)
{
    // The system clock itself: time() reads a coarser clock that may trail it by a few ms.
    const auto millisecondsNow = [] {
        using namespace std::chrono;
        return static_cast<long long>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    };
    // Readings of the same clock on both sides bound the date, with no tolerance needed.
    const long long before = millisecondsNow();
    const Date now = Date::GetCurrentDate();
    const long long after = millisecondsNow();
    EXPECT_GE(now.GetMillisecondsSinceEpoch(), before);
    EXPECT_LE(now.GetMillisecondsSinceEpoch(), after);

    const int year = Date::GetCurrentYear();
    EXPECT_GE(year, 2024);
    // Skips the six characters of day and month, as in "04_05_2020".
    EXPECT_EQ(Date::GetCurrentDate(true, false, false, false, true).GetStdString().substr(6), std::to_string(year));
    // Only its length of 28 is used: the current text changes from second to second, but each of
    // its parts has a fixed width.
    const std::string sample = "Mon - 04/05/2020 - 15h19m29s";
    EXPECT_EQ(Date::GetCurrentDate(true, true, true, true, false).GetLength(), sample.size());
}
