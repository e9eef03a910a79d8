// Wall clock for the date and time written into CSV headers.
#pragma once

namespace torva {

struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// The local date and time now.
DateTime wall_clock_now();

}  // namespace torva
