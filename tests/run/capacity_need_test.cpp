// The stop blocks of the parcel capacities give the value a run needs: the column
// example stopped on a too small mxv or mxpic names a figure with which it runs to its
// end, and one less stops it again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "run/torva.hpp"
#include "support/example_edits.hpp"
#include "transport/flush_column.hpp"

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

// The surfactant flush of docs/input.md (the column example's column loaded with
// naphthalene, Langmuir K1 50, K2 2e-5, flushed with SDS at 10 kg/m3) on 160 cells with
// steps of 150 s over 60,000 s.  Its naphthalene moves in parcels and gains one per step
// while cell 1 still releases a trace into the clean water behind the front, up to
// about step 80: no figure known when a run stops earlier is the need, which is 219
// (measured: 218 stops in step 79).  What the block gives must suffice: with mxv 200 it
// stops in step 55, and the rest of the run can add at most one parcel per step, 201 +
// (400 - 55) = 546 by hand, within 2 * 160 + 400 = 720.
void write_flush(int mxv) {
    physics::FlushCase c;
    c.nix = 160;
    c.s_in = 10.0;
    c.sorption = "3\n50.0  2.0e-5  0.0";
    std::string text = physics::flush_input(c);
    const std::vector<std::pair<std::string, std::string>> edits = {
        {"__DIMENSIONS\n160\n800\n", "__DIMENSIONS\n160\n400\n"},
        {"__TIME_DATA\n1\n75\n", "__TIME_DATA\n1\n150\n"},
        {"__SIMULATION_PARAMETER\n5000\n", "__SIMULATION_PARAMETER\n" + std::to_string(mxv) + "\n"}};
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    TempDir::write("torva.inp", text);
    TempDir::write("cont.cat", "contaminants\nno name daq logkow logkoc\n__DATA\n1  naphthalene  7.5e-10  3.36  2.97\n");
    TempDir::write("lith.cat", "lithocomponents\nno name const_m foc l_dens nip_lith\n__DATA\n"
                               "1  \"quartz sand\"  2.0  0.0005  2650.0  0.0\n");
    TempDir::write("surf.cat", "surfactants\nno name cmc\n__DATA\n1  SDS  2.3\n");
}

TEST(ParcelCapacity, StopBlockOfASurfactantFlushGivesWhatSuffices) {
    int rest = -1, any = -1;
    {
        TempDir dir;
        write_flush(200);
        EXPECT_EQ(run_here(), 1);
        const std::string protocol = TempDir::read("flush.out");
        EXPECT_EQ(figure_after(protocol, " It has happend in time step no."), 55);
        any = figure_after(protocol, " mxv = 2 * nix + nit =");
        const std::size_t last = protocol.rfind(" mxv =");
        ASSERT_NE(last, std::string::npos);
        rest = figure_after(protocol.substr(last), " mxv =");
    }
    EXPECT_EQ(any, 720);
    EXPECT_EQ(rest, 546);
    for (const int v : {218, 219, rest}) {
        TempDir dir;
        write_flush(v);
        EXPECT_EQ(run_here(), v == 218 ? 1 : 0) << v;
    }
}

}  // namespace
}  // namespace torva
