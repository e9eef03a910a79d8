// The stop blocks of the parcel capacities give the value a run needs: the column
// example stopped on a too small mxv or mxpic names a figure with which it runs to its
// end, and one less stops it again.  A run stopped for parcels goes on, writing
// nothing, to count them: its block gives what the run needs exactly, and its files
// end as the stop left them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "run/torva.hpp"
#include "support/example_edits.hpp"
#include "support/run_outputs.hpp"
#include "transport/flush_column.hpp"

namespace torva {
namespace {

using test_support::prepare;
using test_support::TempDir;

int run_here(std::string* console = nullptr) {
    std::ostringstream con;
    std::istringstream in;
    Units units(con, in);
    const int status = run_program(units);
    if (console != nullptr) *console = con.str();
    return status;
}

// The end of the block of mxv once the count has reached the run's end.
const std::string kNeeds = " The run went on to its end only to count its parcels, writing nothing:\n mxv =";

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
        {"mxv", "2000            mxv", 100, kNeeds, 152},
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
// step 80: no figure known when a run stops earlier is the need, which is 219 (found by
// trying: 218 stops in step 79, 219 runs).  With mxip 20 the run stops in step 125 for
// partitions, after the naphthalene has reached its 219 parcels.
void write_flush(int mxv, int mxip = 1000) {
    physics::FlushCase c;
    c.nix = 160;
    c.s_in = 10.0;
    c.sorption = "3\n50.0  2.0e-5  0.0";
    std::string text = physics::flush_input(c);
    const std::vector<std::pair<std::string, std::string>> edits = {
        {"__DIMENSIONS\n160\n800\n", "__DIMENSIONS\n160\n400\n"},
        {"__TIME_DATA\n1\n75\n", "__TIME_DATA\n1\n150\n"},
        {"__SIMULATION_PARAMETER\n5000\n1000\n",
         "__SIMULATION_PARAMETER\n" + std::to_string(mxv) + "\n" + std::to_string(mxip) + "\n"}};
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

// Every file a run left in the folder, by name, but the inputs.
std::map<std::string, std::string> outputs_here() {
    std::map<std::string, std::string> files;
    for (const std::string& name : test_support::files_here())
        if (name != "torva.inp" && name.find(".cat") == std::string::npos) files[name] = TempDir::read(name);
    return files;
}

// The protocol's end after a stop for parcels in `step`: the block of the parcel
// capacity (its fixed lines), `result`, and the lines of the premature end.
std::string stopped_protocol_end(int mxv, int step, const std::string& result) {
    char head[200];
    std::snprintf(head, sizeof head,
                  "\n\n Subroutine DISPLACE:\n\n No. of parcels has been exceeding maximum\n"
                  " dimension that is equal %4d\n\n It has happend in time step no. %4d\n\n",
                  mxv, step);
    return std::string(head) +
           " Equlibrium sorption and very high retard-\n ation factors or small time steps may be\n"
           " responsible for this situation.\n Please raise the maximum dimension [mxv]\n"
           " in the respective input section\n and try it again.\n The program will stop now.\n" +
           result +
           "\n Program TORVA:\n -> Error in main part of TORVA.\n The program will stop now.\n\n\n\n\n"
           " TORVA: Vorzeitiges Programmende\n\n\n Alle Dateien geschlossen.\n";
}

// mxv 218 stops in step 79; the count gives 219, with which the run ends (status 0).
// What the stopped run wrote is what the whole run writes up to the stop: every file of
// the layer the start of the whole run's (its step file of 78 rows, one per step
// before the stop), and the protocol that start followed by the block; the console
// says in one line that the run goes on only to count, and shows no step after 78.
TEST(ParcelCapacity, CountOfASurfactantFlushGivesWhatItNeedsAndWritesNothingMore) {
    std::map<std::string, std::string> stopped, whole;
    std::string console;
    {
        TempDir dir;
        write_flush(218);
        EXPECT_EQ(run_here(&console), 1);
        stopped = outputs_here();
    }
    {
        TempDir dir;
        write_flush(219);
        EXPECT_EQ(run_here(), 0);
        whole = outputs_here();
    }
    const std::string end = stopped_protocol_end(218, 79, kNeeds + "      219 is what this run needs (the most parcels of a component).\n");
    const std::string& protocol = stopped["flush.out"];
    ASSERT_GT(protocol.size(), end.size());
    EXPECT_EQ(protocol.substr(protocol.size() - end.size()), end);
    EXPECT_EQ(whole["flush.out"].substr(0, protocol.size() - end.size()), protocol.substr(0, protocol.size() - end.size()));
    EXPECT_EQ(stopped["err.msg"], "1\n");
    EXPECT_EQ(whole.count("err.msg"), 0u);
    for (const auto& [name, text] : stopped) {
        if (name == "flush.out" || name == "err.msg") continue;
        ASSERT_EQ(whole.count(name), 1u) << name;
        EXPECT_EQ(whole[name].substr(0, text.size()), text) << name;
        EXPECT_LT(text.size(), whole[name].size()) << name;
    }
    const std::string& steps = stopped["flush.00.btc.sdo"];
    EXPECT_EQ(std::count(steps.begin(), steps.end(), '\n'), 78);
    const std::string line = " TORVA: zu wenige Pakete (mxv); der Lauf geht nur weiter, um zu zaehlen, was er braucht.\n";
    const std::size_t said = console.find(line);
    ASSERT_NE(said, std::string::npos) << console;
    EXPECT_EQ(console.find(line, said + 1), std::string::npos);
    EXPECT_NE(console.rfind("\n    78 ", said), std::string::npos);
    EXPECT_EQ(console.find("\n    79 "), std::string::npos);
}

// The count of a run stopped earlier (mxv 200, step 55) gives the same 219.  Where the
// count meets a stop of its own (mxip 20, step 125) its block gives the most parcels up
// to there, 219 again, and the bound known at the first stop: the rest of the run adds
// at most one parcel per step, 201 + (400 - 55) = 546 by hand, within 2 * 160 + 400.
TEST(ParcelCapacity, CountCutShortByAnotherStopGivesWhatItKnows) {
    struct Case {
        int mxip;
        std::string result;
    };
    const Case cases[] = {
        {1000, kNeeds + "      219 is what this run needs (the most parcels of a component).\n"},
        {20, " The run went on only to count its parcels, writing nothing, but stopped\n"
             " again in time step no.   125 (another capacity or a numerical stop):\n"
             " mxv =      219 is what it needed up to there, and the run needs at least;\n"
             " mxv =      546 holds the rest of this run (one parcel per step left).\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_flush(200, c.mxip);
        EXPECT_EQ(run_here(), 1) << c.mxip;
        const std::string protocol = TempDir::read("flush.out");
        const std::string end = stopped_protocol_end(200, 55, c.result);
        ASSERT_GT(protocol.size(), end.size());
        EXPECT_EQ(protocol.substr(protocol.size() - end.size()), end) << c.mxip;
    }
}

// The layered example: its parcel arrays serve every layer, so the count goes on through
// the later layers, which create no file.  mxv 30 stops in step 1 of layer 1, before the
// layer of 40 cells (refused by that figure at its start); the count gives 136, with
// which the chain runs to its end, and 135 stops in the last step of layer 4.  Layer
// 1's files are the start of the whole run's.
TEST(ParcelCapacity, CountGoesOnThroughTheLayersOfAChain) {
    const auto with_mxv = [](int v) {
        return std::vector<test_support::Replace>{{"2000            mxv", std::to_string(v) + "            mxv"}};
    };
    std::map<std::string, std::string> stopped, whole;
    int given = -1;
    {
        TempDir dir;
        prepare("mode5", with_mxv(30));
        EXPECT_EQ(run_here(), 1);
        stopped = outputs_here();
        given = figure_after(stopped["chain.out"], kNeeds);
        EXPECT_EQ(figure_after(stopped["chain.out"], " It has happend in time step no."), 1);
    }
    EXPECT_EQ(given, 136);
    {
        TempDir dir;
        prepare("mode5", with_mxv(136));
        EXPECT_EQ(run_here(), 0);
        whole = outputs_here();
    }
    for (const auto& [name, text] : stopped) {
        // The travel-time densities of every layer are written before layer 1.
        const bool later_layer = name.rfind("chain.0", 0) == 0 && name.rfind("chain.01.", 0) != 0 &&
                                 name.find(".pdf.txt") == std::string::npos;
        EXPECT_FALSE(later_layer) << name << " written by the count";
        if (name == "chain.out" || name == "err.msg" || name == "console.txt") continue;
        ASSERT_EQ(whole.count(name), 1u) << name;
        EXPECT_EQ(whole[name].substr(0, text.size()), text) << name;
    }
    TempDir dir;
    prepare("mode5", with_mxv(135));
    EXPECT_EQ(run_here(), 1);
    EXPECT_EQ(figure_after(TempDir::read("chain.out"), kNeeds), 136);
}

}  // namespace
}  // namespace torva
