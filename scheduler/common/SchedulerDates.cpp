#include "scheduler/common/SchedulerDates.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cmath>
#include <ctime>

namespace Sched {

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double UnixEpochDays = 25569.0;

/// The value as milliseconds of a clock without time zone (the wall clock read as UTC).
qint64 WallMs(double value)
{
    return qint64(std::llround((value - UnixEpochDays) * double(MsPerDay)));
}

double FromWallMs(qint64 ms)
{
    return double(ms) / double(MsPerDay) + UnixEpochDays;
}

/// Local offset from UTC in seconds at the instant \a utcSeconds.
long LocalOffset(qint64 utcSeconds)
{
    const time_t t = time_t(utcSeconds);
    struct tm parts {};
    if (!localtime_r(&t, &parts))
        return 0;
    return parts.tm_gmtoff;
}

qint64 FloorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

double DateTimeFromUtcMs(qint64 utcMs)
{
    const qint64 seconds = FloorDiv(utcMs, 1000);
    return FromWallMs(utcMs + qint64(LocalOffset(seconds)) * 1000);
}

namespace {

/// The instant of a wall-clock value: its first occurrence, or with \a later its second (a value
/// that occurs twice in autumn); a value in the spring gap stands for the end of the gap.
qint64 UtcMsOf(double value, bool later)
{
    const qint64 wall = WallMs(value);
    const qint64 wallSeconds = FloorDiv(wall, 1000);
    // The offsets a day before and a day after bracket every transition near the value.
    const long before = LocalOffset(wallSeconds - 86400);
    const long after = LocalOffset(wallSeconds + 86400);
    const qint64 u1 = wall - qint64(before) * 1000;
    const qint64 u2 = wall - qint64(after) * 1000;
    const bool ok1 = LocalOffset(FloorDiv(u1, 1000)) == before;
    const bool ok2 = LocalOffset(FloorDiv(u2, 1000)) == after;
    if (ok1 && ok2)
        return later ? std::max(u1, u2) : std::min(u1, u2);
    if (ok1)
        return u1;
    if (ok2)
        return u2;
    // Spring gap: the first instant with the later offset (the end of the gap).
    qint64 lo = FloorDiv(std::min(u1, u2), 1000);
    qint64 hi = FloorDiv(std::max(u1, u2), 1000) + 1;
    const long loOffset = LocalOffset(lo);
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (LocalOffset(mid) == loOffset)
            lo = mid;
        else
            hi = mid;
    }
    return hi * 1000;
}

} // namespace

qint64 UtcMsFromDateTime(double value)
{
    return UtcMsOf(value, false);   // autumn: the first occurrence
}

qint64 LaterUtcMsFromDateTime(double value)
{
    return UtcMsOf(value, true);
}

qint64 UtcOffsetMs(qint64 utcMs)
{
    return qint64(LocalOffset(FloorDiv(utcMs, 1000))) * 1000;
}

double NowDateTime()
{
    return DateTimeFromUtcMs(QDateTime::currentMSecsSinceEpoch());
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const QDate date(year, month, day);
    const qint64 days = date.toJulianDay() - QDate(1899, 12, 30).toJulianDay();
    const qint64 ms = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return FromWallMs((days - qint64(UnixEpochDays)) * MsPerDay + ms);
}

TDateTimeParts DecodeDateTime(double value)
{
    const qint64 wall = WallMs(value);
    const qint64 dayIndex = FloorDiv(wall, MsPerDay);
    qint64 ms = wall - dayIndex * MsPerDay;
    const QDate date = QDate::fromJulianDay(dayIndex + QDate(1970, 1, 1).toJulianDay());
    TDateTimeParts parts;
    parts.Year = date.year();
    parts.Month = date.month();
    parts.Day = date.day();
    parts.Msec = int(ms % 1000);
    ms /= 1000;
    parts.Second = int(ms % 60);
    ms /= 60;
    parts.Minute = int(ms % 60);
    parts.Hour = int(ms / 60);
    return parts;
}

double DateOf(double value)
{
    return FromWallMs(FloorDiv(WallMs(value), MsPerDay) * MsPerDay);
}

double TimeOf(double value)
{
    const qint64 wall = WallMs(value);
    return double(wall - FloorDiv(wall, MsPerDay) * MsPerDay) / double(MsPerDay);
}

int DayOfTheWeek(double value)
{
    const qint64 dayIndex = FloorDiv(WallMs(value), MsPerDay);
    // 1970-01-01 was a Thursday (4).
    return int(((dayIndex + 3) % 7 + 7) % 7) + 1;
}

double IncMonth(double value, int months)
{
    const TDateTimeParts p = DecodeDateTime(value);
    const int index = p.Year * 12 + (p.Month - 1) + months;
    const int year = index / 12;
    const int month = index % 12 + 1;
    const int day = std::min(p.Day, QDate(year, month, 1).daysInMonth());
    return EncodeDateTime(year, month, day, p.Hour, p.Minute, p.Second, p.Msec);
}

double IncMilliseconds(double value, qint64 ms)
{
    return FromWallMs(WallMs(value) + ms);
}

QString DateTimeText(double value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                             p.Minute, p.Second);
}

} // namespace Sched
