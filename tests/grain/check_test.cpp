// The parameters of the grain model refused before it runs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "grain/check.hpp"
#include "support/scratch.hpp"
#include "support/files.hpp"

namespace torva {
namespace {

// A run with the grain model (diff_cal 2, diff_mode 2): two contaminants, two
// lithocomponents, three cells, every value valid until a case spoils one.
struct GrainRun {
    RunSetup rs;
    RunState st;
    GrainRun() {
        rs.dim.nc = 2;
        rs.dim.fc = 1;
        rs.un.iout = 13;
        RunParams& p = rs.par;
        p.nrad = 10;
        p.agrid = 1.5;
        p.wtime = 0.5;
        p.tol_t = 1e-6;
        p.dtmin = 1.0;
        p.cref = 1e-9;
        p.mxp = 3;
        st.soil.diff_cal = 2;
        st.soil.diff_mode = 2;
        st.conc.bio_type.allocate(2, 3);
        st.tim.step.allocate(3);
        st.tim.step.fill(10.0);
        st.iso.isorp_ct.allocate(2, 2);
        st.iso.psorp_ct.allocate(3, 2, 2);
        st.iso.isorp_ct.fill(2);  // Freundlich, exponent 0.8
        for (int ict = 1; ict <= 2; ++ict)
            for (int l = 1; l <= 2; ++l) {
                st.iso.psorp_ct(1, l, ict) = 1.0;
                st.iso.psorp_ct(2, l, ict) = 0.8;
            }
    }
};

struct Outcome {
    int ierr;
    std::string console;
    std::string protocol;
};

Outcome check(const std::function<void(GrainRun&)>& spoil) {
    test_support::TempDir dir;
    std::ostringstream con;
    Outcome o;
    {
        Units units(con);
        GrainRun run;
        spoil(run);
        units.open(13, "prot.out", OpenMode::replace);
        o.ierr = 7;
        check_grain_params(units, run.rs, run.st, o.ierr);
    }
    o.console = con.str();
    o.protocol = test_support::read_file("prot.out");
    return o;
}

// The grid's narrowest spacing 10^(agrid (1/nrad - 1)) (10^(agrid/nrad) - 1) of the
// grain radius must be at least 2^-28.  The bounds of agrid, from that closed form by
// an independent bisection: nrad 10 from 1.61787e-8 to 10.4852 (the spacing peaks at
// agrid 10 ln(9/8)/ln 10); nrad 2 (spacing 1 - 10^(-agrid/2), no top) from
// -2 log10(1 - 2^-28) = 3.23575e-9.
std::string grid_block(const std::string& value, const std::string& range) {
    return " -> The grid refinement of the grain model puts two radial nodes closer than\n"
           " -> 2**-28 of the grain radius, where a double no longer holds the grid's spacing\n"
           " -> to the precision its positions are formed in (at 1e-16 its nodes coincide).\n"
           "    agrid =  " + value + "\n" + range + "\n";
}

// The Freundlich closure's quadratic below cref has the coefficient 2 K cref^(m-2)
// (m - 1), formed as (2 K cref^(m-2)) (m - 1); for K = 1 and m = 0.8 its first product
// overflows below (DBL_MAX/2)^(-1/1.2) = 2.35467e-257.
std::string cref_block(const std::string& value, const std::string& where) {
    return " -> The grain model approximates a Freundlich isotherm below cref by a quadratic\n"
           " -> whose coefficients overflow for this cref.\n"
           "    cref =  " + value + "\n" + where + "\n    cref must be at least  0.23547-256 for this isotherm\n";
}

std::string wtime_block(const std::string& value) {
    return " -> The time weight of the grain model must be at least 0 and at most 0.5:\n"
           " -> above 0.5 the inner time steps are unstable.\n    wtime = " +
           std::string(value[0] == '-' ? "" : " ") + value + "\n";
}

TEST(GrainCheck, RefusesValuesTheModelCannotRunWith) {
    const std::string head = "\n Subroutine CHECK_GRAIN_PARAMS:\n";
    const std::string tail = " TORVA will stop now.\n";
    struct Case {
        const char* what;
        std::function<void(GrainRun&)> spoil;
        std::string block;  // between head and tail
    };
    const Case cases[] = {
        {"diff_mode -1", [](GrainRun& r) { r.st.soil.diff_mode = -1; },
         " -> The grain model (diff_cal = 2) needs diff_mode 1 or 2.\n    diff_mode =     -1\n"},
        {"nrad 1", [](GrainRun& r) { r.rs.par.nrad = 1; },
         " -> The grain model needs at least 2 radial nodes.\n    nrad =      1\n"},
        {"agrid 0", [](GrainRun& r) { r.rs.par.agrid = 0.0; },
         " -> The grid refinement of the grain model must be greater than 0.\n    agrid =  0.00000E+00\n"},
        {"agrid 30", [](GrainRun& r) { r.rs.par.agrid = 30.0; },
         grid_block("0.30000E+02", "    with nrad =     10 agrid must lie between  0.16179E-07 and  0.10485E+02")},
        {"agrid 10.49", [](GrainRun& r) { r.rs.par.agrid = 10.49; },
         grid_block("0.10490E+02", "    with nrad =     10 agrid must lie between  0.16179E-07 and  0.10485E+02")},
        {"agrid 1e-8", [](GrainRun& r) { r.rs.par.agrid = 1e-8; },
         grid_block("0.10000E-07", "    with nrad =     10 agrid must lie between  0.16179E-07 and  0.10485E+02")},
        {"nrad 2, agrid 3e-9",
         [](GrainRun& r) {
             r.rs.par.nrad = 2;
             r.rs.par.agrid = 3e-9;
         },
         grid_block("0.30000E-08", "    with nrad =      2 agrid must be at least  0.32357E-08")},
        // Above 0.5 the time-weighted scheme is only conditionally stable: the grain
        // example diverges from 0.51 on (see the run check's table).
        {"wtime 1", [](GrainRun& r) { r.rs.par.wtime = 1.0; }, wtime_block("0.10000E+01")},
        {"wtime 0.51", [](GrainRun& r) { r.rs.par.wtime = 0.51; }, wtime_block("0.51000E+00")},
        {"wtime -0.1", [](GrainRun& r) { r.rs.par.wtime = -0.1; }, wtime_block("-0.10000E+00")},
        {"tol_t 0", [](GrainRun& r) { r.rs.par.tol_t = 0.0; },
         " -> The time tolerance of the grain model must be greater than 0.\n    tol_t =  0.00000E+00\n"},
        {"tol_t NaN", [](GrainRun& r) { r.rs.par.tol_t = std::nan(""); },
         " -> The time tolerance of the grain model must be greater than 0.\n    tol_t =          NaN\n"},
        {"dtmin 0", [](GrainRun& r) { r.rs.par.dtmin = 0.0; },
         " -> The smallest time step of the grain model must be greater than 0.\n    dtmin =  0.00000E+00\n"},
        {"step 0", [](GrainRun& r) { r.st.tim.step(2) = 0.0; },
         " -> The grain model needs time steps longer than 0.\n    step(     2) =  0.00000E+00\n"},
        {"bio_type 3", [](GrainRun& r) { r.st.conc.bio_type(2, 3) = 3; },
         " -> The grain model knows the degradation laws 0, 1 and 2 only.\n"
         "    bio_type =      3 for contaminant   2 in cell      3\n"},
        {"BET K3 0",
         [](GrainRun& r) {
             r.st.iso.isorp_ct(2, 1) = 4;
             r.st.iso.psorp_ct(3, 2, 1) = 0.0;
         },
         " -> The BET isotherm needs a saturation concentration K3 greater than 0.\n"
         "    contaminant   1, lithocomponent   2, K3 =  0.00000E+00\n"},
        {"cref 0", [](GrainRun& r) { r.rs.par.cref = 0.0; },
         " -> A Freundlich exponent below 1 needs cref greater than 0.\n"
         "    contaminant   1, lithocomponent   1, exponent =  0.80000E+00\n    cref =  0.00000E+00\n"},
        {"cref 1e-300", [](GrainRun& r) { r.rs.par.cref = 1e-300; },
         cref_block("0.10000-299", "    contaminant   1, lithocomponent   1, K =  0.10000E+01, exponent =  0.80000E+00")},
        {"cref 1e-258, linear on lithocomponent 2 of contaminant 2",
         [](GrainRun& r) {
             r.rs.par.cref = 1e-258;
             for (int ict = 1; ict <= 2; ++ict)
                 for (int l = 1; l <= 2; ++l) r.st.iso.psorp_ct(2, l, ict) = ict == 2 && l == 2 ? 0.8 : 1.0;
         },
         cref_block("0.10000-257", "    contaminant   2, lithocomponent   2, K =  0.10000E+01, exponent =  0.80000E+00")},
    };
    for (const Case& cs : cases) {
        const Outcome o = check(cs.spoil);
        EXPECT_EQ(o.ierr, 1) << cs.what;
        EXPECT_EQ(o.console, head + cs.block + tail) << cs.what;
        EXPECT_EQ(o.protocol, o.console) << cs.what;
    }
}

// Valid values pass silently; a run without the grain model is not looked at (the
// analytic series runs with wtime 1), nor are the isotherms with linear sorption
// from the organic carbon (diff_mode 1).
TEST(GrainCheck, AcceptsValidAndUnusedValues) {
    const std::function<void(GrainRun&)> fine[] = {
        [](GrainRun&) {},
        [](GrainRun& r) { r.rs.par.wtime = 0.0; },
        [](GrainRun& r) {
            r.st.soil.diff_cal = 1;
            r.rs.par.wtime = 1.0;
            r.rs.par.nrad = 1;
        },
        [](GrainRun& r) {
            r.st.soil.diff_mode = 0;
            r.rs.par.agrid = 0.0;
        },
        [](GrainRun& r) {
            r.st.soil.diff_mode = 1;
            r.rs.par.cref = 0.0;
        },
        [](GrainRun& r) { r.st.conc.bio_type.fill(2); },
        // Just inside the bounds of the grid's spacing and of the closure's quadratic
        // (see grid_block and cref_block); a linear closure takes any cref from the
        // smallest normal number on.
        [](GrainRun& r) { r.rs.par.agrid = 10.48; },
        [](GrainRun& r) { r.rs.par.agrid = 1.62e-8; },
        [](GrainRun& r) { r.rs.par.cref = 2.36e-257; },
        [](GrainRun& r) {
            r.rs.par.cref = 1e-300;
            r.st.iso.isorp_ct.fill(1);
        },
    };
    for (const auto& f : fine) {
        const Outcome o = check(f);
        EXPECT_EQ(o.ierr, 0);
        EXPECT_EQ(o.console, "");
        EXPECT_EQ(o.protocol, "");
    }
}

}  // namespace
}  // namespace torva
