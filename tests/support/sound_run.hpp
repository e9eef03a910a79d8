// One whole run of the built program in the current folder, checked for a sound end.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/program.hpp"
#include "support/run_outputs.hpp"
#include "support/scratch.hpp"

namespace torva::test_support {

// A normal end, only numbers in the files written (besides the run's `inputs`), and
// every cumulated balance within `max_percent` (in + start = out + held: the reference
// is the mass the run started with and let in, not a figure of the program's own).
inline void expect_sound_run(const std::string& what, const std::set<std::string>& inputs, double max_percent) {
    std::string console;
    EXPECT_EQ(run_exe(console), 0) << what << "\n" << console;
    EXPECT_FALSE(TempDir::exists("err.msg")) << what;
    EXPECT_EQ(nonfinite_value(inputs), "") << what;
    int lines = 0;
    for (const std::string& f : balance_faults(max_percent, lines)) ADD_FAILURE() << what << " " << f;
    EXPECT_GT(lines, 0) << what;
}

}  // namespace torva::test_support
