#pragma once

#include <cstdlib>
#include <ctime>

// The timetable tests state local wall-clock times of one fixed zone with daylight saving.
inline const bool BerlinTimeZone = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

/// The process's time zone for a while (the scheduler reads local time through TZ); Berlin
/// again afterwards.
struct TZone
{
    explicit TZone(const char *zone) { Set(zone); }
    ~TZone() { Set("Europe/Berlin"); }
    TZone(const TZone &) = delete;
    TZone &operator=(const TZone &) = delete;
    static void Set(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
};
