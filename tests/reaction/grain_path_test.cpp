// The grain-model path of the reactive step: conservation of the cell with the
// equilibrium phases outside the grains, the phases that exist only with their
// surfactant, the closures from the isotherms, the refusals, and the equilibrium that
// the analytic series reaches on the same cell.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/reaction_cell.hpp"

namespace torva {
namespace {

using test_support::ReactionCell;
using test_support::ReactionSizes;

// The grain model's scheme and a cell of unit cross-section and length (masse =
// b_dens, vfl = por), grains of lithocomponent density p_dens/(1 - nip_lith) so that
// the grain material per grain volume is p_dens, as the series assumes.
void grain_model(ReactionCell& c, int diff_mode = 2) {
    RunParams& p = c.rs.par;
    p.itmax = 100;
    p.dtmin = 1e-3;
    p.dtmax = 0.5;
    p.dtfac = 1.5;
    p.wtime = 0.0;
    p.tol_conv = 1e-15;
    p.tol_t = 1e-9;
    p.cref = 1e-15;
    p.agrid = 1.5;
    c.st.soil.diff_mode = diff_mode;
    c.st.soil.diff_cal = 2;
    for (int l = 1; l <= c.rs.dim.nj; ++l) {
        c.st.comp.l_dens(l) = c.st.comp.p_dens(l) / (1.0 - c.st.comp.nip_lith(l));
        c.st.comp.const_m(l) = 1.0;
    }
    for (int ict = 1; ict <= c.rs.dim.nc; ++ict) c.st.comp.daq(ict) = 1e-2;
    for (int ix = 1; ix <= c.rs.dim.nix; ++ix) {
        c.ls.cells.masse(ix) = c.ls.cells.b_dens(ix);
        c.ls.cells.vfl(ix) = c.st.col.por(ix);
    }
}

ReactionSizes grain_sizes(int fs) {
    ReactionSizes z;
    z.nj = 2;
    z.nk = 2;
    z.fs = fs;
    z.nrad = 15;
    return z;
}

// The cell total after the step, as the post-step processing rebuilds it.
double rebuilt_total(const ReactionCell& c) {
    const LayerPhases& ph = c.ls.ph;
    double water = ph.c_diss(1, 1);
    double solid = 0.0;
    for (int s = 1; s <= c.rs.dim.fs * c.rs.dim.ns; ++s) water += ph.c_mic(s, 1, 1);
    for (int l = 1; l <= c.rs.dim.nj; ++l) {
        double on = ph.c_sorb(l, 1, 1);
        for (int s = 1; s <= c.rs.dim.fs * c.rs.dim.ns; ++s) on += ph.c_mono(l, s, 1, 1);
        solid += c.ls.cells.f_lith(l, 1) * on;
    }
    return c.st.col.por(1) * water + c.ls.cells.b_dens(1) * solid;
}

// Reference: conservation.  Half the sites in equilibrium (f_eq 0.5), linear sorption
// (inside the grains from the isotherms, diff_mode 2, or from foc Koc, diff_mode 1),
// micelles above the cmc (linear partition) and sorbed surfactant (type 6, linear in
// c): over every step the water, the equilibrium phases, the grains and the degraded
// amount hold the cell total plus the grains at the start, to 1e-10; the grains start
// loaded, so the first step books against their start content.  Each step starts from
// the total the post-step processing rebuilds from the phases.
TEST(GrainPath, ConservesTheCellWithEquilibriumPhases) {
    for (const int mode : {1, 2}) {
        for (const bool surf : {false, true}) {
            for (const int law : {0, 1}) {
                ReactionCell c(grain_sizes(surf ? 1 : 0), 2.0);
                grain_model(c, mode);
                c.st.comp.foc(1) = 0.01;
                c.st.comp.foc(2) = 0.03;
                c.st.comp.lkoc(1) = 2.0;
                RunState& st = c.st;
                for (int l = 1; l <= 2; ++l) {
                    st.soil.f_eq(l, 1) = 0.5;
                    st.iso.psorp_ct(1, l, 1) = 0.3 * l;
                    st.iso.psorp_s(1, l, 1) = 0.5;
                    st.work.max_s_sorb(l, 1) = 0.05;
                }
                if (surf) {
                    st.comp.cmc(1) = 0.1;
                    st.conc.s_tot(1, 1) = 1.0;
                    st.iso.imic_ct(1, 1) = 1;
                    st.iso.pmic_ct(1, 1, 1) = 3.0;
                    st.iso.imono_ct(1, 1) = 6;
                    st.iso.pmono_ct(1, 1, 1) = 2.0;
                }
                st.conc.bio_type(1, 1) = law;
                st.conc.bio_exp(1, 1) = 1.0;
                st.conc.half_time(1, 1) = 5.0;
                st.conc.c_tot(1, 1) = 1.0;
                for (int l = 1; l <= 2; ++l)  // grains loaded at the start of the layer
                    for (int k = 1; k <= 2; ++k) c.ls.ph.c_diff(k, l, 1, 1) = 0.1 * k + 0.05 * l;
                for (int it = 1; it <= 4; ++it) {
                    const double before = st.conc.c_tot(1, 1) + c.grain_mass(1);
                    ASSERT_EQ(c.react_step(it), 0) << c.protocol_text();
                    EXPECT_NEAR(c.contaminant_mass(1), before, 1e-10 * before)
                        << "diff_mode " << mode << " surfactant " << surf << " law " << law << " step " << it;
                    if (law == 0) {
                        EXPECT_EQ(c.ls.ph.c_red(1, 1), 0.0);
                    } else {
                        EXPECT_GT(c.ls.ph.c_red(1, 1), 0.0);
                    }
                    for (int l = 1; l <= 2; ++l)  // the equilibrium share of the library isotherm
                        EXPECT_NEAR(c.ls.ph.c_sorb(l, 1, 1), 0.5 * 0.3 * l * c.ls.ph.c_diss(1, 1), 1e-15) << l;
                    st.conc.c_tot(1, 1) = rebuilt_total(c);
                }
                if (surf) {
                    EXPECT_GT(c.ls.ph.c_mic(1, 1, 1), 0.0);
                }
                EXPECT_EQ(c.con.str(), "");
            }
        }
    }
}

// Surfactant below the cmc: no micelles, so a linear micelle partition must leave the
// contaminant in micelles at 0, as the cell equilibrium does.
TEST(GrainPath, NoContaminantInMicellesThatDoNotExist) {
    ReactionCell c(grain_sizes(1), 2.0);
    grain_model(c);
    RunState& st = c.st;
    st.comp.cmc(1) = 0.1;
    st.conc.s_tot(1, 1) = 0.02;  // below the cmc
    st.iso.imic_ct(1, 1) = 1;
    st.iso.pmic_ct(1, 1, 1) = 3.0;
    st.iso.psorp_ct(1, 1, 1) = 0.3;
    st.iso.psorp_ct(1, 2, 1) = 0.3;
    st.conc.c_tot(1, 1) = 1.0;
    ASSERT_EQ(c.react_step(1), 0) << c.protocol_text();
    EXPECT_EQ(c.ls.ph.s_mic(1, 1), 0.0);
    EXPECT_EQ(c.ls.ph.c_mic(1, 1, 1), 0.0);
}

// The closures taken from the isotherms: a Langmuir isotherm p1 = 0.5, p2 = 2 becomes
// kf_iso 2, nf 0.5; Freundlich keeps its parameters; diff_mode 1 is linear with
// foc 10^(lkoc - 3).
TEST(GrainPath, ClosuresFromTheIsotherms) {
    ReactionCell c(grain_sizes(0), 2.0);
    grain_model(c);
    RunState& st = c.st;
    st.iso.isorp_ct(1, 1) = 3;
    st.iso.psorp_ct(1, 1, 1) = 0.5;
    st.iso.psorp_ct(2, 1, 1) = 2.0;
    st.iso.isorp_ct(2, 1) = 2;
    st.iso.psorp_ct(1, 2, 1) = 0.4;
    st.iso.psorp_ct(2, 2, 1) = 0.8;
    st.conc.c_tot(1, 1) = 1.0;
    ASSERT_EQ(c.react_step(1), 0) << c.protocol_text();
    EXPECT_EQ(c.work.typ(1), 2);
    EXPECT_EQ(c.work.para1(1), 2.0);
    EXPECT_EQ(c.work.para2(1), 0.5);
    EXPECT_EQ(c.work.typ(2), 1);
    EXPECT_EQ(c.work.para1(2), 0.4);
    EXPECT_EQ(c.work.para2(2), 0.8);

    st.soil.diff_mode = 1;
    st.comp.foc(2) = 0.02;
    st.comp.lkoc(1) = 3.5;
    st.conc.c_tot(1, 1) = rebuilt_total(c);
    ASSERT_EQ(c.react_step(2), 0) << c.protocol_text();
    EXPECT_EQ(c.work.typ(2), 1);
    EXPECT_NEAR(c.work.para1(2), 0.02 * std::pow(10.0, 0.5), 1e-16);
    EXPECT_EQ(c.work.para2(2), 1.0);
}

// Refusals before the grain model runs: an isotherm type the closures do not know
// (type 6) and diff_mode 3; the grains are not touched.
TEST(GrainPath, RefusesWhatTheClosuresCannotHold) {
    struct Case {
        int diff_mode, type;
        std::string text;
    };
    const Case cases[] = {{2, 6, "\n\n Range of isotherm type: 1 and 5 \n"},
                          {3, 1, "\n\n diff_mode=3 for diff_cal = 2 not\n implemented yet\n"}};
    for (const Case& cs : cases) {
        ReactionCell c(grain_sizes(0), 2.0);
        grain_model(c, cs.diff_mode);
        c.st.iso.isorp_ct(2, 1) = cs.type;
        c.st.conc.c_tot(1, 1) = 1.0;
        EXPECT_EQ(c.react_step(1), 1);
        EXPECT_EQ(c.protocol_text(), cs.text);
        EXPECT_EQ(c.ls.grain.msorb(1, 1), 0.0);
        EXPECT_EQ(c.ls.ph.c_diff(1, 1, 1, 1), 0.0);
    }
}

// Reference: the same closed cell (grains empty at the start, linear sorption, f_eq 0,
// the total carried from step to step) run with the analytic series and with the
// grain model for steps long against the grain time: both reach the equilibrium
// c = T/(por + b_dens sum f_grli (nip_lith/p_dens + K)) within 1e-6.  The grains hold a
// tenth of the water's capacity: the series couples the grains to the water of the
// step's start, which settles by that factor per step.
TEST(GrainPath, SameEquilibriumAsTheAnalyticSeries) {
    double c_end[2] = {0.0, 0.0};
    for (const int cal : {1, 2}) {
        ReactionSizes z = grain_sizes(0);
        z.nit = 8;
        ReactionCell c(z, 200.0);
        grain_model(c);
        RunState& st = c.st;
        st.soil.diff_cal = cal;
        for (int l = 1; l <= 2; ++l) {
            st.soil.f_eq(l, 1) = 0.0;
            st.iso.psorp_ct(1, l, 1) = 0.2 * l;
            for (int k = 1; k <= 2; ++k) st.soil.f_grli(k, l, 1) = 0.02;
        }
        c.set_grain_counts();
        c.rs.par.allowed = 0.9;
        st.conc.c_tot(1, 1) = 1.0;
        for (int it = 1; it <= 8; ++it) {
            ASSERT_EQ(c.react_step(it), 0) << c.protocol_text();
            st.conc.c_tot(1, 1) = rebuilt_total(c);
        }
        c_end[cal - 1] = c.ls.ph.c_diss(1, 1);
        double cap = 0.4;
        for (int l = 1; l <= 2; ++l)
            for (int k = 1; k <= 2; ++k) cap += 1.6 * 0.02 * (0.1 / 2.5 + 0.2 * l);
        EXPECT_NEAR(c_end[cal - 1], 1.0 / cap, 1e-6) << "diff_cal " << cal;
    }
    EXPECT_NEAR(c_end[0], c_end[1], 1e-6);
}

// Reference: conservation, as above, with curved equilibrium sites (Langmuir 2, 0.5 and
// Freundlich 0.6, 0.6; f_eq 0.5) whose split of the total group B finds only to the
// root accuracy xacc, up to its largest accepted value: water, sites and grains hold
// the total plus the grains of the start to rounding (1e-13) at every xacc, also in the
// steps that release what the grains took (the total lowered to a tenth).
TEST(GrainPath, CurvedSitesKeepTheTotalAtAnyRootAccuracy) {
    for (const double xacc : {1e-12, 1e-3, 0.5, 0.999}) {
        ReactionSizes z = grain_sizes(0);
        z.nit = 6;
        ReactionCell c(z, 2.0);
        grain_model(c);
        c.rs.par.xacc = xacc;
        RunState& st = c.st;
        st.iso.isorp_ct(1, 1) = 3;
        st.iso.psorp_ct(1, 1, 1) = 2.0;
        st.iso.psorp_ct(2, 1, 1) = 0.5;
        st.iso.isorp_ct(2, 1) = 2;
        st.iso.psorp_ct(1, 2, 1) = 0.6;
        st.iso.psorp_ct(2, 2, 1) = 0.6;
        for (int l = 1; l <= 2; ++l) st.soil.f_eq(l, 1) = 0.5;
        st.conc.c_tot(1, 1) = 1.0;
        for (int it = 1; it <= 6; ++it) {
            if (it == 4) st.conc.c_tot(1, 1) *= 0.1;
            const double before = st.conc.c_tot(1, 1) + c.grain_mass(1);
            ASSERT_EQ(c.react_step(it), 0) << c.protocol_text();
            EXPECT_NEAR(c.contaminant_mass(1), before, 1e-13 * before) << "xacc " << xacc << " step " << it;
            st.conc.c_tot(1, 1) = rebuilt_total(c);
        }
    }
}

// The sizes of the parted grain cell: one surfactant, one step, two partitions per
// cell, 15 grain nodes.
ReactionSizes parted_grain_sizes() {
    ReactionSizes z;
    z.fs = 1;
    z.nit = 1;
    z.mxpic = 2;
    z.nrad = 15;
    return z;
}

// A cell that a tracked surfactant's front has crossed to 0.3 (one parcel, clean water
// ahead, total 0.8 per water behind: monomers 0.5, micelles 0.5, sorbed 0.25 behind;
// the cell's mean total 0.24 forms no micelles), so that group B holds the contaminant
// (Kd 0.1; bound 2 s_sorb c to the sorbed surfactant, k_mic s_mic c in the micelles)
// in two waters, the micelles in the one behind.  Grains loaded with 0.05 per mass of
// soil exchange with the cell water over the step.
void set_parted_grain_cell(ReactionCell& c, double k_mic) {
    grain_model(c);
    c.rs.sw.sim_mode = 1;
    RunState& st = c.st;
    st.comp.cmc(1) = 0.5;
    st.iso.psorp_s(1, 1, 1) = 0.5;
    st.work.max_s_sorb(1, 1) = 0.25;
    st.iso.psorp_ct(1, 1, 1) = 0.1;
    st.soil.f_eq(1, 1) = 0.3;
    st.iso.imono_ct(1, 1) = 6;
    st.iso.pmono_ct(1, 1, 1) = 2.0;
    st.iso.imic_ct(1, 1) = 6;
    st.iso.pmic_ct(1, 1, 1) = k_mic;
    c.ls.ret.tracked.allocate(2);
    c.ls.ret.tracked.fill(0);
    c.ls.ret.tracked(1) = 1;
    st.parc.nip(1, 1) = 2;
    st.parc.xv(1, 1, 1) = 0.7;
    st.parc.yv(1, 1, 1) = 0.0;
    st.parc.xv(1, 2, 1) = 0.3;
    st.parc.yv(1, 2, 1) = 0.8;
    c.ls.rel.npincell(1, 1) = 2;
    for (int k = 1; k <= 2; ++k) {
        c.ls.rel.ipincell(1, k, 1, 1) = 1;
        c.ls.rel.ipincell(2, k, 1, 1) = k;
    }
    st.conc.s_tot(1, 1) = 0.3 * 0.8;
    st.conc.c_inp(2, 1) = 0.2;
    c.ls.ph.c_diff(1, 1, 1, 1) = 0.05;
}

// Reference: the cell's contaminant by hand, 0.2488 outside the grains plus
// b_dens 0.05 = 0.08 in them (f_grli 1), is what water, sites, micelles, sorbed
// surfactant, grains and the degraded amount hold after the exchange, to rounding
// (1e-13), with and without first-order decay (half-life 30 over the step of 2); a
// half-life of 1e30 books no degradation (below 1e-18) however the micelles' share
// moved.  The micelles exist only in the water behind the front, so the admicelles
// (0.3 * 2 * 0.25 c_b) and the micelles (0.3 * k_mic * 0.5 c_b) stand in the ratio
// 1 / k_mic of that one water.  The grains' exchange once re-formed the cell as one
// water at the cell's mean surfactant, without micelles, and left group B's micellar
// contaminant beside it: 0.7 % of the cell made per step.
TEST(GrainPath, PartedCellKeepsItsTotalOverTheExchange) {
    struct Case {
        int law;
        double half_time;
    };
    for (const Case k : {Case{0, 0.0}, Case{1, 30.0}, Case{1, 1.0e30}}) {
        for (const double k_mic : {2.0, 6.0}) {
            ReactionCell c(parted_grain_sizes(), 2.0);
            set_parted_grain_cell(c, k_mic);
            c.st.conc.bio_type(1, 1) = k.law;
            c.st.conc.bio_exp(1, 1) = 1.0;
            c.st.conc.half_time(1, 1) = k.half_time;
            c.st.conc.c_tot(1, 1) = 0.2488;
            ASSERT_EQ(c.react_step(1), 0) << c.protocol_text();
            const std::string what = "law " + std::to_string(k.law) + " half-life " + std::to_string(k.half_time) +
                                     " k_mic " + std::to_string(k_mic);
            EXPECT_NEAR(c.contaminant_mass(1), 0.2488 + 1.6 * 0.05, 1e-13) << what;
            EXPECT_NE(c.ls.ph.c_diff(1, 1, 1, 1), 0.05) << what;  // the grains exchanged
            ASSERT_GT(c.ls.ph.c_mic(1, 1, 1), 0.0) << what;
            EXPECT_NEAR(c.ls.ph.c_mono(1, 1, 1, 1) / c.ls.ph.c_mic(1, 1, 1), 1.0 / k_mic, 1e-12) << what;
            if (k.half_time > 1.0e20) {
                EXPECT_LT(std::fabs(c.ls.ph.c_red(1, 1)), 1e-18) << what;
            } else if (k.half_time > 0.0) {
                EXPECT_GT(c.ls.ph.c_red(1, 1), 1e-4) << what;
            }
        }
    }
}

// The same parted cell with its grains in no active class (f_grli 0): the grain model
// leaves the water as it came, so the cell keeps group B's two waters, each with its
// own micelles and sorbed surfactant.  Reference: the hand total 0.2488 to rounding,
// and the micelles and admicelles in the ratio k_mic / 1 of the water behind (see the
// test above).  Re-forming the phases from the unchanged mean water took the micelles
// to the cell's mean surfactant, which forms none, and split that total again.
TEST(GrainPath, PartedCellWithoutActiveGrainsKeepsGroupBsWaters) {
    ReactionCell c(parted_grain_sizes(), 2.0);
    const double k_mic = 6.0;
    set_parted_grain_cell(c, k_mic);
    c.st.soil.f_grli(1, 1, 1) = 0.0;
    c.ls.ph.c_diff(1, 1, 1, 1) = 0.0;
    c.st.conc.c_tot(1, 1) = 0.2488;
    ASSERT_EQ(c.react_step(1), 0) << c.protocol_text();
    EXPECT_NEAR(c.contaminant_mass(1), 0.2488, 1e-13);
    ASSERT_GT(c.ls.ph.c_mic(1, 1, 1), 0.0);
    EXPECT_NEAR(c.ls.ph.c_mono(1, 1, 1, 1) / c.ls.ph.c_mic(1, 1, 1), 1.0 / k_mic, 1e-12);
}

// What the grains exchange with a parted cell is shared by its two waters in
// proportion to what each held: every phase here is linear in its water's concentration
// (Kd 0.1, 2 s_sorb c, k_mic s_mic c), so each water's concentration moves by the
// ratio of the cell's contaminant outside the grains after to before the exchange.
// Reference: group B's split of the same total without an exchange (no active grain
// class); the sorbed-surfactant phase (the water behind only) and the dissolved mean
// (both waters) then move by the same factor, to rounding.  Booking the exchange onto
// the clean water ahead alone kept the micellar water's phases as group B left them.
TEST(GrainPath, PartedCellSharesTheExchangeBetweenItsWaters) {
    const double k_mic = 6.0;
    ReactionCell still(parted_grain_sizes(), 2.0);
    set_parted_grain_cell(still, k_mic);
    still.st.soil.f_grli(1, 1, 1) = 0.0;
    still.ls.ph.c_diff(1, 1, 1, 1) = 0.0;
    still.st.conc.c_tot(1, 1) = 0.2488;
    ASSERT_EQ(still.react_step(1), 0) << still.protocol_text();
    ReactionCell moved(parted_grain_sizes(), 2.0);
    set_parted_grain_cell(moved, k_mic);
    moved.st.conc.c_tot(1, 1) = 0.2488;
    ASSERT_EQ(moved.react_step(1), 0) << moved.protocol_text();
    const double diss = moved.ls.ph.c_diss(1, 1) / still.ls.ph.c_diss(1, 1);
    const double mono = moved.ls.ph.c_mono(1, 1, 1, 1) / still.ls.ph.c_mono(1, 1, 1, 1);
    ASSERT_GT(std::fabs(diss - 1.0), 1e-3);  // the grains gave the water a share that counts
    EXPECT_NEAR(mono, diss, 1e-12 * diss);
}

}  // namespace
}  // namespace torva
