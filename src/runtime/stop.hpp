// The few faults that end the program at once (no input file after the retry, an
// isotherm type outside 1 to 6 or a piecewise table that does not fit, an overflowing
// exponent of the analytic travel-time density, a zero pivot in the grain model) throw
// StopRun after writing their lines.  Only the run control (run/torva.cpp) catches it:
// a stop after the first input pass goes through the premature end ("err.msg" and the
// console line that points to the protocol); run_program flushes and closes every file
// and returns `status` as the program's exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace torva {

class StopRun : public std::runtime_error {
public:
    explicit StopRun(const std::string& where, int status = 1) : std::runtime_error(where), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace torva
