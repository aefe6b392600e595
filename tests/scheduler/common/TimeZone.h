#pragma once

#include <cstdlib>
#include <ctime>

// The timetable tests state local wall-clock times of one fixed zone with daylight saving.
inline const bool BerlinTimeZone = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();
