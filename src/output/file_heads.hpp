// What the headers of the breakthrough and profile files share: the component names in
// row order, their trimmed labels, runs of separators and the date stamp of the CSV form.
#pragma once

#include <string>
#include <vector>

#include "runtime/clock.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// The names of the simulated components in row order, contaminants first, each
// as stored (20 characters).
std::vector<std::string> names_in_row_order(const RunSetup& rs, const RunState& st);

// A name without its trailing blanks.
std::string trimmed(const std::string& name);

// k semicolons (none when k is 0 or below).
std::string semicolons(int k);

// Labels joined by `sep`, then `last` after the final one (nothing more when empty).
std::string joined(const std::vector<std::string>& labels, const std::string& sep, const std::string& last);

// Date and time of day of the CSV headers: "CCYYMMDD" and "hhmm".
struct DateStamp {
    std::string date;  // CCYYMMDD
    std::string time;  // hhmm
};
DateStamp date_stamp(const DateTime& now);

}  // namespace torva
