// Refusal blocks of the reactive step and the faults it mends: the history of a
// skipped step, degradation never below zero and never left over from an earlier pass.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/reaction_cell.hpp"

namespace torva {
namespace {

using test_support::ReactionCell;
using test_support::ReactionSizes;

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string kCellStepLine = " Error happens in cell no.     1 at time step no.     1\n";

// allowed divides the sub-step count and bounds an accepted change: 0 < allowed <= 1
// (at 1 a change of the whole dissolved concentration leaves 0, above 1 it goes below).
// Checked only where the series pass reads it: series diffusion (diffusion on, diff_cal
// not 2) or degradation without the grain model, in a run with contaminants and a
// reactive step.
TEST(ReactRefusal, AllowedOnlyWhereTheSeriesReadsIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Run {
        const char* what;
        int sim_mode, fc, diff_mode, diff_cal, bio_type;  // bio_type of the second cell
        bool checked;
    };
    const Run runs[] = {
        {"series diffusion", 1, 1, 2, 1, 0, true},
        {"degradation without diffusion", 3, 1, 0, 1, 1, true},
        {"degradation, diff_cal 2 but no diffusion", 5, 1, 0, 2, 2, true},
        {"grain model with degradation", 1, 1, 1, 2, 1, false},
        {"neither diffusion nor degradation", 1, 1, 0, 1, 0, false},
        {"no reactive step", 0, 1, 2, 1, 1, false},
        {"no contaminants", 1, 0, 2, 1, 1, false},
    };
    struct Value {
        double allowed;
        const char* shown;  // e12.5; "" accepted
    };
    const Value values[] = {{0.0, "  0.00000E+00"}, {-0.5, " -0.50000E+00"}, {1.0000001, "  0.10000E+01"},
                            {nan, "          NaN"},  {1.0, ""},              {1e-9, ""}};
    for (const Run& r : runs) {
        for (const Value& v : values) {
            SCOPED_TRACE(std::string(r.what) + ", allowed " + std::to_string(v.allowed));
            ReactionSizes z;
            z.nix = 2;
            ReactionCell c(z);
            c.rs.sw.sim_mode = r.sim_mode;
            c.rs.dim.fc = r.fc;
            c.st.soil.diff_mode = r.diff_mode;
            c.st.soil.diff_cal = r.diff_cal;
            c.st.conc.bio_type(1, 2) = r.bio_type;
            c.rs.par.allowed = v.allowed;
            int ierr = -1;
            check_reaction_params(c.units, c.rs, c.st, ierr);
            const bool refused = r.checked && *v.shown != '\0';
            EXPECT_EQ(ierr, refused ? 1 : 0);
            EXPECT_EQ(c.protocol_text(),
                      refused ? std::string("\n\n Subroutine REACT:\n"
                                            " -> allowed (relative change of c_diss) must be greater than 0\n"
                                            "    and at most 1: allowed =") +
                                    v.shown + "\n TORVA will stop now.\n"
                              : std::string());
        }
    }
}

// More contaminants than the flag table holds: refused before anything is touched.
TEST(ReactRefusal, MoreThanHundredContaminants) {
    ReactionCell c(ReactionSizes{});
    c.st.conc.c_tot(1, 1) = 1.0;
    c.ls.ph.c_red(1, 1) = 7.0;
    c.rs.dim.nc = 101;
    EXPECT_EQ(c.react_step(1), 1);
    EXPECT_EQ(c.protocol_text(), " SUBROUTINE reaction:\n\n Local array iloc_necess not properly dimensioned.\n"
                                 " TORVA will stop now.\n");
    EXPECT_EQ(c.ls.ph.c_red(1, 1), 7.0);
    EXPECT_EQ(c.ls.ph.c_diss(1, 1), 0.0);
}

// Group A fails (no iteration allowed for a surfactant below its cmc): its block, then
// the cell-and-step line; no contaminant is touched.
TEST(ReactRefusal, SurfactantEquilibriumFails) {
    ReactionSizes z;
    z.fs = 1;
    ReactionCell c(z);
    c.st.comp.cmc(1) = 10.0;
    c.st.iso.psorp_s(1, 1, 1) = 0.5;
    c.st.conc.s_tot(1, 1) = 0.3;
    c.st.conc.c_tot(1, 1) = 1.0;
    c.rs.par.maxit = 0;
    EXPECT_EQ(c.react_step(1), 1);
    const std::string text = c.protocol_text();
    EXPECT_NE(text.find(" subroutine S_ROOT:"), std::string::npos) << text;
    EXPECT_TRUE(ends_with(text, " TORVA will stop now.\n" + kCellStepLine)) << text;
    EXPECT_EQ(c.ls.ph.c_diss(1, 1), 0.0);
}

// Group B refuses a negative total on the first pass: its block and the cell-and-step
// line, no sub-loop line.
TEST(ReactRefusal, NegativeContaminantTotal) {
    ReactionCell c(ReactionSizes{});
    c.st.conc.c_tot(1, 1) = -1e-3;
    EXPECT_EQ(c.react_step(1), 1);
    EXPECT_EQ(c.protocol_text(), "\n\n Subroutine GROUP_B:\n Bad luck: negative concentration occured.\n"
                                 " c_tot = -0.10000E-02\n TORVA will stop now.\n" +
                                     kCellStepLine);
}

// Group B fails on a later pass while sub-steps run: the sub-loop line follows.  The
// linear balance of the first pass is solved by one Newton step that lands exactly on
// its root, which a limit of one iteration allows; the pass after the first relaxed
// correction needs a second one (found by running the case).
TEST(ReactRefusal, ContaminantEquilibriumFailsWhileSubStepping) {
    ReactionCell c(ReactionSizes{}, 2.0);
    c.st.soil.diff_mode = 2;
    c.st.soil.diff_cal = 1;
    c.st.iso.psorp_ct(1, 1, 1) = 0.5;
    c.st.soil.f_eq(1, 1) = 0.6;
    c.rs.par.allowed = 0.1;
    c.rs.par.maxit = 1;
    c.rs.par.xacc = 1e-10;
    c.st.conc.c_tot(1, 1) = 0.3;
    EXPECT_EQ(c.react_step(1), 1);
    const std::string text = c.protocol_text();
    EXPECT_NE(text.find(" subroutine C_ROOT:\n -> exceeding maximum # of iterations.\n"), std::string::npos) << text;
    EXPECT_TRUE(ends_with(text, " TORVA will stop now.\n" + kCellStepLine + " ... sub_loop no.   1\n")) << text;
}

// A retardation factor below 1 (effective porosity above the porosity): c_ret_02's
// block, the factor stored anyway.
TEST(ReactRefusal, RetardationBelowOne) {
    ReactionCell c(ReactionSizes{});
    c.st.iso.psorp_ct(1, 1, 1) = 0.0;
    c.st.col.epor(1) = 0.5;
    c.st.conc.c_tot(1, 1) = 0.4;
    EXPECT_EQ(c.react_step(1), 1);
    EXPECT_NE(c.protocol_text().find(" Retardation factor makes no sense!"), std::string::npos);
    EXPECT_NEAR(c.ls.ret.retard(1, 1), 0.8, 1e-15);  // 1 + (0.4 - 0.5)/0.5
}

// A step skipped for low concentrations still gets its surface history, without change,
// so the series of the next steps see no jump back to 0.  The skip line needs flag 16
// only, not the step range.
TEST(ReactFaults, LowConcentrationSkipWritesAnUnchangedHistory) {
    ReactionCell c(ReactionSizes{});
    c.st.soil.diff_mode = 2;
    c.st.soil.diff_cal = 1;
    c.rs.par.eps_low = 1e-6;
    c.rs.sw.pr_mode(1) = 16;
    c.ls.hist.surf(0, 1, 1) = 5e-7;
    c.ls.hist.surf(1, 1, 1) = 99.0;  // whatever the entry held
    c.st.conc.c_tot(1, 1) = 1e-9;
    ASSERT_EQ(c.react_step(1), 0);
    EXPECT_EQ(c.protocol_text(), " c_diss and c_diff very low --> group C skipped\n");
    EXPECT_EQ(c.ls.hist.surf(1, 1, 1), 5e-7);
    EXPECT_EQ(c.ls.hist.delsurf(1, 1, 1), 0.0);
    EXPECT_EQ(c.ls.hist.c_equal(1, 1, 1), 1);
}

// A later group B whose concentration falls below eps_low also ends the step, but the
// history keeps the last group B that led into group C.  Grains that take up 16 times
// what the water holds (f_eq 0, kd 4): c_diss 1 -> sub-steps; each relaxed correction is
// capped to leave a tenth of the working total: c_diss 0.1 (history), then 0.01, below
// eps_low 0.05 with empty grains at the start: skipped.  Reference: the capped
// correction (a tenth) and conservation.
TEST(ReactFaults, LaterLowConcentrationSkipKeepsTheLastHistory) {
    ReactionSizes z;
    z.mxitsub = 40;
    ReactionCell c(z, 50.0);
    c.fast_series_grains(0.4);
    c.rs.par.allowed = 0.5;
    c.rs.par.maxiter = 50;
    c.rs.par.eps_low = 0.05;
    c.rs.sw.pr_mode(1) = 16;
    ASSERT_EQ(c.react_step(1), 0);
    const std::string text = c.protocol_text();
    EXPECT_TRUE(ends_with(text, " c_diss and c_diff very low --> group C skipped\n")) << text;
    EXPECT_NEAR(c.ls.hist.surf(1, 1, 1), 0.1, 1e-15);
    EXPECT_NEAR(c.ls.hist.delsurf(1, 1, 1), 0.1, 1e-15);
    EXPECT_EQ(c.ls.hist.c_equal(1, 1, 1), 0);
    EXPECT_NEAR(c.ls.ph.c_diss(1, 1), 0.01, 1e-15);
    EXPECT_NEAR(c.contaminant_mass(1), 0.4, 1e-15);
}

// Degradation never books a negative amount: a pass whose grains take up more than the
// water holds (16 times, f_eq 0, kd 4) leaves nothing to degrade, so its change is that
// of the same pass without degradation.  Degradation laws the step does not know (3)
// degrade nothing, whatever another contaminant degraded.  Reference: the run without
// degradation, and conservation.
TEST(ReactFaults, DegradationNeverBelowZeroNorLeftOver) {
    auto first_change = [](const std::string& text) {
        const std::size_t p = text.find(" delta c_diss = ");
        return p == std::string::npos ? std::string() : text.substr(p, text.find('\n', p) - p);
    };
    std::string change[2];
    for (int bio : {0, 1}) {
        ReactionSizes z;
        z.nc = 2;
        z.mxitsub = 40;
        ReactionCell c(z, 50.0);
        c.st.soil.diff_mode = 2;
        c.st.soil.diff_cal = 1;
        c.rs.par.allowed = 0.5;
        c.rs.par.relax = 0.5;
        c.rs.par.maxiter = 50;
        c.trace_on();
        for (int ict = 1; ict <= 2; ++ict) {
            c.st.iso.psorp_ct(1, 1, ict) = 4.0;
            c.st.soil.f_eq(1, ict) = 0.0;
            c.st.conc.c_tot(ict, 1) = 0.4;
            c.st.conc.bio_type(ict, 1) = bio == 0 ? 0 : ict == 1 ? 1 : 3;
            c.st.conc.bio_exp(ict, 1) = 1.0;
            c.st.conc.half_time(ict, 1) = 10.0;
        }
        ASSERT_EQ(c.react_step(1), 0) << c.protocol_text();
        change[bio] = first_change(c.protocol_text());
        if (bio == 1) {
            EXPECT_GT(c.ls.ph.c_red(1, 1), 0.0);
            EXPECT_EQ(c.ls.ph.c_red(2, 1), 0.0);
        }
        for (int ict = 1; ict <= 2; ++ict) EXPECT_NEAR(c.contaminant_mass(ict), 0.4, 1e-12);
    }
    EXPECT_FALSE(change[0].empty());
    EXPECT_EQ(change[1], change[0]);
}

}  // namespace
}  // namespace torva
