// Per-step rows byte for byte: the parcel listing's header and step line and the
// progress row by mode.
//
// Expected texts are hand-written from the edit descriptors: 1x,e16.5 of 1.5 is
// "      0.15000E+01".
#include "run/step_rows.hpp"
#include "transport/pdi.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::TempDir;

struct Written {
    std::string console, file;
};

template <class Write>
Written capture(Write write) {
    TempDir dir;
    std::ostringstream con;
    {
        Units units(con);
        EXPECT_TRUE(units.open(30, "f.txt", OpenMode::replace));
        write(units, 30);
    }
    return {con.str(), TempDir::read("f.txt")};
}

TEST(StepRows, ParcelListingHeaderAndStepLine) {
    const Written w = capture([](Units& u, int unit) {
        write_pdi_header(u, unit);
        write_pdi_step(u, unit, 7);
        write_pdi_step(u, unit, 12345);  // does not fit i4
    });
    EXPECT_EQ(w.file, "\n  ix   ic   np    [iv:ip]       [iv:ip]\n\n Time step no.    7\n\n Time step no. ****\n");
}

// Outlet column of step 4: surfactants first (value 10 + s), then contaminants (k + 0.5).
TEST(StepRows, ProgressRowByMode) {
    struct Case {
        const char* name;
        int sim_mode, nc, ns, fc, fs;
        std::string row;       // console
        bool protocol_copy;    // mode 1
    };
    const std::string t = "      0.15000E+01";  // tges 1.5
    const Case cases[] = {
        {"mode 3: contaminants only", 3, 2, 1, 1, 1, "     4" + t + "      0.15000E+01      0.25000E+01\n", false},
        {"mode 5 without contaminants", 5, 1, 1, 0, 1, "     4" + t + "\n", false},
        {"mode 1 without surfactants", 1, 2, 1, 1, 0, "     4" + t + "      0.15000E+01      0.25000E+01\n", true},
        {"mode 1: contaminants, then surfactants", 1, 1, 2, 1, 1,
         "     4" + t + "      0.15000E+01      0.11000E+02      0.12000E+02\n", true},
        {"mode 1 with surfactants only", 1, 1, 1, 0, 1, "     4" + t + "      0.11000E+02\n", true},
        {"mode 0", 0, 1, 1, 1, 1, "", false},
        {"mode 2", 2, 1, 1, 1, 1, "", false},
        {"mode 4", 4, 1, 1, 1, 1, "", false},
    };
    for (const Case& c : cases) {
        RunSetup rs;
        rs.sw.sim_mode = c.sim_mode;
        rs.dim.nc = c.nc;
        rs.dim.ns = c.ns;
        rs.dim.fc = c.fc;
        rs.dim.fs = c.fs;
        rs.un.iout = 30;
        const int krot = c.fs * c.ns, ncomp = krot + c.fc * c.nc;
        Real1 out(ncomp);
        for (int s = 1; s <= krot; ++s) out(s) = 10.0 + s;
        for (int k = 1; k <= c.fc * c.nc; ++k) out(krot + k) = k + 0.5;
        const Written w = capture([&](Units& u, int) { progress_row(u, rs, 4, 1.5, out); });
        EXPECT_EQ(w.console, c.row) << c.name;
        EXPECT_EQ(w.file, c.protocol_copy ? c.row : "") << c.name;
    }
}

// Mode 1 with 10 contaminants and 10 surfactants: the time and 19 values on the first
// line, the tenth surfactant alone on the second.
TEST(StepRows, ProgressRowContinuesOnASecondLine) {
    RunSetup rs;
    rs.sw.sim_mode = 1;
    rs.dim.nc = 10;
    rs.dim.ns = 10;
    rs.dim.fc = 1;
    rs.dim.fs = 1;
    rs.un.iout = 30;
    Real1 out(20);
    for (int q = 1; q <= 20; ++q) out(q) = 2.0;
    const Written w = capture([&](Units& u, int) { progress_row(u, rs, 12, 2.0, out); });
    std::string first = "    12";
    for (int f = 0; f < 20; ++f) first += "      0.20000E+01";
    EXPECT_EQ(w.console, first + "\n      0.20000E+01\n");
}

}  // namespace
}  // namespace torva
