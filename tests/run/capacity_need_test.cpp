// The stop blocks of the parcel capacities give the value a run needs: the column
// example stopped on a too small mxv or mxpic names a figure with which it runs to its
// end, and one less stops it again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "run/torva.hpp"
#include "support/example_edits.hpp"

namespace torva {
namespace {

using test_support::prepare;
using test_support::TempDir;

int run_here() {
    std::ostringstream con;
    std::istringstream in;
    Units units(con, in);
    return run_program(units);
}

// The integer that follows `label` in the protocol; -1 when it is missing.
int figure_after(const std::string& protocol, const std::string& label) {
    const std::size_t at = protocol.find(label);
    if (at == std::string::npos) return -1;
    int n = -1;
    std::istringstream(protocol.substr(at + label.size())) >> n;
    return n;
}

// The column example: retarded passage time T = R L / v = 90,620 s over the column and
// t = 4,531 s over a cell (its README), steps of 600 s.  By hand the column holds
// T/dt = 151.03, rounded up 152 parcels, a cell t/dt = 7.55, rounded up 8 entries and one
// cut at its end: 9.
TEST(ParcelCapacity, StopBlockGivesWhatTheColumnExampleNeeds) {
    struct Case {
        const char* name;
        std::string line;  // the capacity's line in the example
        int small;  // stops the run
        std::string label;
        int hand;
    };
    const Case cases[] = {
        {"mxv", "2000            mxv", 100, " The column holds about T/dt =", 152},
        {"mxpic", "200             mxpic", 4, " holds about t/dt + 1 =", 9},
    };
    for (const Case& c : cases) {
        const auto with_value = [&](int v) {
            return std::to_string(v) + c.line.substr(c.line.find_first_of(' '));
        };
        int given = -1;
        {
            TempDir dir;
            prepare("column", {{c.line, with_value(c.small)}});
            EXPECT_EQ(run_here(), 1) << c.name;
            given = figure_after(TempDir::read("column.out"), c.label);
            EXPECT_EQ(given, c.hand) << c.name;
        }
        ASSERT_GT(given, 0) << c.name;
        for (const int v : {given - 1, given}) {
            TempDir dir;
            prepare("column", {{c.line, with_value(v)}});
            EXPECT_EQ(run_here(), v == given ? 0 : 1) << c.name << " " << v;
        }
    }
}

}  // namespace
}  // namespace torva
