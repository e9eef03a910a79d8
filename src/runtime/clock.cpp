/*
 * Returns the local date and time, turning tm's year-since-1900 and zero-based month into calendar
 * numbers.
 */
#include "runtime/clock.hpp"

#include <ctime>

namespace torva {

DateTime wall_clock_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace torva
