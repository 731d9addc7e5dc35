/*
 * Implements the script's date routines on date values that are reals. The integer part counts
 * days from the start day, and the fraction is the time of day; values before the start day
 * subtract their fraction. ToTimeStamp rounds a value to a whole millisecond before any field is
 * read, and day numbers turn into proleptic Gregorian dates and back in 64-bit integers. Moving by
 * hours or days goes along a straight line through ToLinear and FromLinear, while moving by months
 * or years goes through the calendar. The current time comes from a replaceable source, the local
 * system clock by default. DateFunctions hands out the name, routine and argument count of each
 * routine.
 */
#include "script/function_date.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/numeric.h"
#include "script/builtin_args.h"
#include "script/value.h"

namespace kestrin {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMsPerHour = 3600000;
constexpr int64_t kMsPerMinute = 60000;
// Days from 1970-01-01 back to 1899-12-30.
constexpr int64_t kEpochOffset = 25569;
// Month increments beyond this (about 90 billion years) would overflow the calendar arithmetic.
constexpr int64_t kMaxMonthStep = int64_t{1} << 40;

// Rounds toward negative infinity where / truncates: FloorDiv(-7, 2) is -4, not -3. FloorMod's
// result therefore takes the sign of b: FloorMod(-1, 7) is 6.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
int64_t FloorMod(int64_t a, int64_t b) {
    return a - FloorDiv(a, b) * b;
}

// Also right for negative years, since a remainder of zero does not depend on sign. Year 0 is a
// leap year.
bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t DaysInMonth(int64_t year, int64_t month) {
    static constexpr int64_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12; it is not checked here.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day number (days since 1899-12-30) of a proleptic Gregorian date, for any year.
int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, so the leap day falls at the end of the year. January and
    // February count as months of the year before.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    // March..February become 0..11, and (153 * m + 2) / 5 adds up the 31/30-day pattern of the
    // months. m = 1 (April) gives 31.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // yearOfEra is 0..399, so plain division counts its leap years. Each whole era adds its 400
    // years of days.
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + kEpochOffset;
}

struct CalendarDate {
    int64_t year;
    int64_t month;
    int64_t day;
};

// The inverse of DayNumber. Taking the era with FloorDiv keeps negative day numbers right.
CalendarDate DateOfDayNumber(int64_t number) {
    const int64_t z = number - kEpochOffset + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    // Removes the leap days within the era before dividing by 365, which gives a year of the era
    // from 0 to 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    CalendarDate date;
    date.day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts from March, so 10 and 11 are January and February of the following year, hence the
    // + 1 on the year below.
    date.month = mp < 10 ? mp + 3 : mp - 9;
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

// A date value split into its day and its time of day, rounded to the millisecond as the
// calendar and clock fields are read.
struct TimeStamp {
    int64_t day; // toward zero
    int64_t ms;  // 0 .. kMsPerDay - 1
    // Milliseconds on a line that runs straight through the start day.
    int64_t Linear() const { return day * kMsPerDay + ms; }
};

// Example: 2.75 gives day 2 and 64800000 ms (18:00). -1.25 gives day -1, since the division
// truncates, and 21600000 ms (06:00), since the remainder's sign is dropped. A value within half a
// millisecond of the next day rounds into it.
TimeStamp ToTimeStamp(double value) {
    const int64_t total = RoundToInt64(value * static_cast<double>(kMsPerDay));
    const int64_t rest = total % kMsPerDay;
    return {total / kMsPerDay, rest < 0 ? -rest : rest};
}

// A day and a time of day (a fraction in [0, 1)) as a date value.
double Compose(double day, double time) {
    // A negative day subtracts its time, so day -1 at 06:00 is -1.25, as ToTimeStamp reads it.
    return day >= 0.0 ? day + time : day - time;
}

// Date values on a straight line (days since the start day, negative before it) and back, so
// that moving by hours or days works across the start day.
double ToLinear(double value) {
    // Mirrors a negative value within its day: -1.25 (day -1, 06:00) becomes -0.75, a quarter day
    // after -1 on the line. FromLinear(-0.75) gives back -1.25.
    return value >= 0.0 ? value : 2.0 * std::trunc(value) - value;
}
double FromLinear(double linear) {
    return linear >= 0.0 ? linear : 2.0 * std::floor(linear) - linear;
}

bool ValidDate(int64_t year, int64_t month, int64_t day) {
    // Creation and validity only accept years 1..9999. Reading fields and text accepts any year.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}
bool ValidTime(int64_t hour, int64_t minute, int64_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}
double TimeFraction(int64_t hour, int64_t minute, int64_t second) {
    return static_cast<double>(hour * 3600 + minute * 60 + second) / 86400.0;
}

double SystemLocalNow() {
    const auto now = std::chrono::system_clock::now();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const auto seconds = static_cast<std::time_t>(FloorDiv(ms, 1000));
    std::tm local{};
    // If localtime_r fails, the result is 0.0.
    if (!localtime_r(&seconds, &local)) return 0.0;
    // tm_sec can be 60; clamping keeps the time of day below one whole day.
    const int64_t second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second
    const int64_t dayMs =
        local.tm_hour * kMsPerHour + local.tm_min * kMsPerMinute + second * 1000 + FloorMod(ms, 1000);
    return Compose(static_cast<double>(DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)),
                   static_cast<double>(dayMs) / static_cast<double>(kMsPerDay));
}

// SetLocalTimeSource replaces this; a null source restores it.
LocalTimeSource g_now = &SystemLocalNow;

int64_t Field(const RValue& value) {
    return RoundToInt64(value.val());
}

double MoveByMonths(double value, int64_t months) {
    // The clamp keeps year * 12 + months inside int64.
    months = months > kMaxMonthStep ? kMaxMonthStep : (months < -kMaxMonthStep ? -kMaxMonthStep : months);
    // A date the fields cannot be read from faults as it does there; a larger day number would
    // overflow the calendar arithmetic.
    (void)ToTimeStamp(value);
    const double day = std::trunc(value);
    // The time is taken with its sign dropped, and Compose puts it back on the new day's side.
    const double time = std::fabs(value - day);
    const CalendarDate date = DateOfDayNumber(TruncToInt64(day));
    const int64_t total = date.year * 12 + (date.month - 1) + months;
    const int64_t year = FloorDiv(total, 12), month = FloorMod(total, 12) + 1;
    // The day is clamped to the length of the new month: day 31 moved one month into a 30-day
    // month becomes day 30.
    const int64_t dayOfMonth = std::min(date.day, DaysInMonth(year, month));
    return Compose(static_cast<double>(DayNumber(year, month, dayOfMonth)), time);
}

double MoveBy(double value, double days) {
    // Example: MoveBy(-1.25, 1) goes to -0.75 on the line, then 0.25, which is day 0 at 06:00.
    return FromLinear(ToLinear(value) + days);
}

// ISO 8601 week: weeks start on Monday and week 1 holds the year's first Thursday.
int64_t IsoWeek(int64_t dayNumber) {
    // Day 0 was a Saturday, and (0 + 5) mod 7 + 1 gives 6.
    const int64_t isoWeekday = FloorMod(dayNumber + 5, 7) + 1; // Monday 1 .. Sunday 7
    // The Thursday of this week decides the year the week belongs to.
    const int64_t thursday = dayNumber - isoWeekday + 4;
    const CalendarDate thursdayDate = DateOfDayNumber(thursday);
    // The week is counted from the first day of its Thursday's year: the year's n-th Thursday lies
    // in week n.
    return (thursday - DayNumber(thursdayDate.year, 1, 1)) / 7 + 1;
}

// ---- Routines ----

ROUTINE(date_current_datetime) {
    r.SetReal(LocalNow());
}

ROUTINE(date_current_date) {
    // The truncated day number of the rounded current value.
    r.SetReal(static_cast<double>(ToTimeStamp(LocalNow()).day));
}

ROUTINE(date_current_time) {
    r.SetReal(static_cast<double>(ToTimeStamp(LocalNow()).ms) / static_cast<double>(kMsPerDay));
}

ROUTINE(date_create_datetime) {
    double value;
    // Invalid fields leave the result as the routine received it.
    if (EncodeDateTime(Field(a[0]), Field(a[1]), Field(a[2]), Field(a[3]), Field(a[4]),
                       Field(a[5]), value))
        r.SetReal(value);
}

ROUTINE(date_create_date) {
    double value;
    if (EncodeDateTime(Field(a[0]), Field(a[1]), Field(a[2]), 0, 0, 0, value)) r.SetReal(value);
}

ROUTINE(date_create_time) {
    const int64_t hour = Field(a[0]), minute = Field(a[1]), second = Field(a[2]);
    if (ValidTime(hour, minute, second)) r.SetReal(TimeFraction(hour, minute, second));
}

ROUTINE(date_valid_datetime) {
    const bool valid = ValidDate(Field(a[0]), Field(a[1]), Field(a[2])) &&
                       ValidTime(Field(a[3]), Field(a[4]), Field(a[5]));
    r.SetReal(valid ? 1.0 : 0.0);
}

ROUTINE(date_valid_date) {
    r.SetReal(ValidDate(Field(a[0]), Field(a[1]), Field(a[2])) ? 1.0 : 0.0);
}

ROUTINE(date_valid_time) {
    r.SetReal(ValidTime(Field(a[0]), Field(a[1]), Field(a[2])) ? 1.0 : 0.0);
}

ROUTINE(date_inc_year) {
    const int64_t years = Field(a[1]);
    // The limit keeps 12 * years inside kMaxMonthStep.
    const int64_t limit = kMaxMonthStep / 12;
    r.SetReal(
        MoveByMonths(a[0].val(), 12 * (years > limit ? limit : (years < -limit ? -limit : years))));
}

ROUTINE(date_inc_month) {
    r.SetReal(MoveByMonths(a[0].val(), Field(a[1])));
}

template <int64_t kUnitMs>
ROUTINE(MoveByUnits) {
    // The count is rounded to a whole number first: date_inc_hour with 1.6 moves 2 hours.
    const double units = static_cast<double>(Field(a[1]));
    r.SetReal(
        MoveBy(a[0].val(), units * static_cast<double>(kUnitMs) / static_cast<double>(kMsPerDay)));
}

enum class DateField {
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    Week,
    Weekday,
    DayOfYear,
    HourOfYear,
    MinuteOfYear,
    SecondOfYear
};

int64_t GetField(double value, DateField field) {
    // Every field comes from the millisecond-rounded stamp, so 23:59:59.9996 reads as 00:00:00 of
    // the next day.
    const TimeStamp t = ToTimeStamp(value);
    const CalendarDate date = DateOfDayNumber(t.day);
    const int64_t hour = t.ms / kMsPerHour, minute = t.ms / kMsPerMinute % 60, second = t.ms / 1000 % 60;
    const int64_t dayOfYear = t.day - DayNumber(date.year, 1, 1) + 1;
    switch (field) {
    case DateField::Year:
        return date.year;
    case DateField::Month:
        return date.month;
    case DateField::Day:
        return date.day;
    case DateField::Hour:
        return hour;
    case DateField::Minute:
        return minute;
    case DateField::Second:
        return second;
    case DateField::Week:
        return IsoWeek(t.day);
    case DateField::Weekday:
        return FloorMod(t.day + 6, 7) + 1; // the start day was a Saturday
    case DateField::DayOfYear:
        return dayOfYear;
    case DateField::HourOfYear:
        return (dayOfYear - 1) * 24 + hour;
    case DateField::MinuteOfYear:
        return ((dayOfYear - 1) * 24 + hour) * 60 + minute;
    case DateField::SecondOfYear:
        break;
    }
    // SecondOfYear breaks out of the switch to reach this line.
    return (((dayOfYear - 1) * 24 + hour) * 60 + minute) * 60 + second;
}

template <DateField kField>
ROUTINE(GetFieldRoutine) {
    r.SetReal(Int64ToReal(GetField(a[0].val(), kField)));
}

template <int64_t kUnitMs>
ROUTINE(SpanRoutine) {
    // The distance along the line, never negative and possibly fractional: two values 6 hours
    // apart give a date_hour_span of 6.
    const double days = std::fabs(ToLinear(a[0].val()) - ToLinear(a[1].val()));
    r.SetReal(days * static_cast<double>(kMsPerDay) / static_cast<double>(kUnitMs));
}

ROUTINE(date_year_span) {
    // 365.25 is taken as the length of a year; date_month_span divides by a twelfth of it,
    // 30.4375.
    r.SetReal(std::fabs(ToLinear(a[0].val()) - ToLinear(a[1].val())) / 365.25);
}

ROUTINE(date_month_span) {
    r.SetReal(std::fabs(ToLinear(a[0].val()) - ToLinear(a[1].val())) / 30.4375);
}

double Order(int64_t a, int64_t b) {
    return a < b ? -1.0 : (a > b ? 1.0 : 0.0);
}

ROUTINE(date_compare_datetime) {
    // Compares rounded milliseconds, so values less than half a millisecond apart can compare
    // equal.
    r.SetReal(Order(ToTimeStamp(a[0].val()).Linear(), ToTimeStamp(a[1].val()).Linear()));
}

ROUTINE(date_compare_date) {
    r.SetReal(Order(ToTimeStamp(a[0].val()).day, ToTimeStamp(a[1].val()).day));
}

ROUTINE(date_compare_time) {
    r.SetReal(Order(ToTimeStamp(a[0].val()).ms, ToTimeStamp(a[1].val()).ms));
}

ROUTINE(date_date_of) {
    // Truncation keeps a negative value's day: -1.25 gives -1.
    r.SetReal(std::trunc(a[0].val()));
}

// The time of day, also for values before the start day (whose fraction is negative).
ROUTINE(date_time_of) {
    const double value = a[0].val();
    r.SetReal(std::fabs(value - std::trunc(value)));
}

ROUTINE(date_datetime_string) {
    const double value = a[0].val();
    std::string text = DateText(value);
    // A time of exactly midnight, after rounding, leaves out the time part.
    if (ToTimeStamp(value).ms != 0) text += " " + TimeText(value);
    r.SetString(text);
}

ROUTINE(date_date_string) {
    r.SetString(DateText(a[0].val()));
}

ROUTINE(date_time_string) {
    r.SetString(TimeText(a[0].val()));
}

ROUTINE(date_days_in_month) {
    const CalendarDate date = DateOfDayNumber(ToTimeStamp(a[0].val()).day);
    r.SetReal(Int64ToReal(DaysInMonth(date.year, date.month)));
}

ROUTINE(date_days_in_year) {
    r.SetReal(IsLeapYear(DateOfDayNumber(ToTimeStamp(a[0].val()).day).year) ? 366.0 : 365.0);
}

ROUTINE(date_leap_year) {
    r.SetReal(IsLeapYear(DateOfDayNumber(ToTimeStamp(a[0].val()).day).year) ? 1.0 : 0.0);
}

ROUTINE(date_is_today) {
    r.SetReal(ToTimeStamp(a[0].val()).day == ToTimeStamp(LocalNow()).day ? 1.0 : 0.0);
}

// Each entry gives the script name, the routine and its argument count. The template routines are
// instantiated once per unit in milliseconds.
constexpr RFunctionSpec kDateFunctions[] = {
    {"date_current_datetime", date_current_datetime, 0},
    {"date_current_date", date_current_date, 0},
    {"date_current_time", date_current_time, 0},
    {"date_create_datetime", date_create_datetime, 6},
    {"date_create_date", date_create_date, 3},
    {"date_create_time", date_create_time, 3},
    {"date_valid_datetime", date_valid_datetime, 6},
    {"date_valid_date", date_valid_date, 3},
    {"date_valid_time", date_valid_time, 3},
    {"date_inc_year", date_inc_year, 2},
    {"date_inc_month", date_inc_month, 2},
    {"date_inc_week", MoveByUnits<7 * kMsPerDay>, 2},
    {"date_inc_day", MoveByUnits<kMsPerDay>, 2},
    {"date_inc_hour", MoveByUnits<kMsPerHour>, 2},
    {"date_inc_minute", MoveByUnits<kMsPerMinute>, 2},
    {"date_inc_second", MoveByUnits<1000>, 2},
    {"date_get_year", GetFieldRoutine<DateField::Year>, 1},
    {"date_get_month", GetFieldRoutine<DateField::Month>, 1},
    {"date_get_day", GetFieldRoutine<DateField::Day>, 1},
    {"date_get_hour", GetFieldRoutine<DateField::Hour>, 1},
    {"date_get_minute", GetFieldRoutine<DateField::Minute>, 1},
    {"date_get_second", GetFieldRoutine<DateField::Second>, 1},
    {"date_get_week", GetFieldRoutine<DateField::Week>, 1},
    {"date_get_weekday", GetFieldRoutine<DateField::Weekday>, 1},
    {"date_get_day_of_year", GetFieldRoutine<DateField::DayOfYear>, 1},
    {"date_get_hour_of_year", GetFieldRoutine<DateField::HourOfYear>, 1},
    {"date_get_minute_of_year", GetFieldRoutine<DateField::MinuteOfYear>, 1},
    {"date_get_second_of_year", GetFieldRoutine<DateField::SecondOfYear>, 1},
    {"date_year_span", date_year_span, 2},
    {"date_month_span", date_month_span, 2},
    {"date_week_span", SpanRoutine<7 * kMsPerDay>, 2},
    {"date_day_span", SpanRoutine<kMsPerDay>, 2},
    {"date_hour_span", SpanRoutine<kMsPerHour>, 2},
    {"date_minute_span", SpanRoutine<kMsPerMinute>, 2},
    {"date_second_span", SpanRoutine<1000>, 2},
    {"date_compare_datetime", date_compare_datetime, 2},
    {"date_compare_date", date_compare_date, 2},
    {"date_compare_time", date_compare_time, 2},
    {"date_date_of", date_date_of, 1},
    {"date_time_of", date_time_of, 1},
    {"date_datetime_string", date_datetime_string, 1},
    {"date_date_string", date_date_string, 1},
    {"date_time_string", date_time_string, 1},
    {"date_days_in_month", date_days_in_month, 1},
    {"date_days_in_year", date_days_in_year, 1},
    {"date_leap_year", date_leap_year, 1},
    {"date_is_today", date_is_today, 1},
};

} // namespace

std::span<const RFunctionSpec> DateFunctions() {
    return kDateFunctions;
}

void SetLocalTimeSource(LocalTimeSource source) {
    g_now = source ? source : &SystemLocalNow;
}

double LocalNow() {
    return g_now();
}

bool EncodeDateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                    double& value) {
    // Invalid fields return false and leave value as it was.
    if (!ValidDate(year, month, day) || !ValidTime(hour, minute, second)) return false;
    value = Compose(static_cast<double>(DayNumber(year, month, day)), TimeFraction(hour, minute, second));
    return true;
}

std::string DateText(double value) {
    const CalendarDate date = DateOfDayNumber(ToTimeStamp(value).day);
    char buffer[48];
    // A negative year gets a leading minus before its four-digit padded size: year -5 prints as
    // "-0005". Longer years print in full, and 48 bytes hold any int64 field.
    std::snprintf(buffer, sizeof buffer, "%s%04lld-%02lld-%02lld", date.year < 0 ? "-" : "",
                  static_cast<long long>(date.year < 0 ? -date.year : date.year),
                  static_cast<long long>(date.month), static_cast<long long>(date.day));
    return buffer;
}

std::string TimeText(double value) {
    const int64_t ms = ToTimeStamp(value).ms;
    char buffer[48];
    // The time is read with its sign dropped, so a value before the start day shows its time of
    // day as a positive clock time.
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(ms / kMsPerHour),
                  static_cast<long long>(ms / kMsPerMinute % 60), static_cast<long long>(ms / 1000 % 60));
    return buffer;
}

} // namespace kestrin
