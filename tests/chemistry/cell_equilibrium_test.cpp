// Surfactant and contaminant equilibrium of a cell: mass conservation in every regime,
// closed forms for linear sorption, and the guarded paths.
#include <gtest/gtest.h>

#include <cmath>

#include "chem_fixture.hpp"
#include "output/redistribute.hpp"

namespace torva {
namespace {

using chemtest::Cell;
using chemtest::Io;

// Surfactant state of one cell after group_a.
struct SurfState {
    double s_mono = -1, s_mic = -1, retard = -7;
    Real1 s_sorb;
    explicit SurfState(int nj) : s_sorb(nj) {}
};

// A cell whose critical-micelle threshold is easy to reach by hand: rho 2, por 0.5,
// epor 0.4, one lithocomponent with linear surfactant sorption K 0.25, cmc 1.  The
// capacity is q(cmc) = 0.25, so the threshold total is 2*0.25 + 0.5*1 = 1.
struct SurfCell {
    Cell c{1, 1, 1};
    Real1 max_s_sorb{1};
    double cmc = 1.0;
    SurfCell() {
        c.b_dens = 2.0;
        c.por = 0.5;
        c.epor = 0.4;
        c.f_lith(1) = 1.0;
        Cell::set(c.psorp_s, 1, {0.25});
        max_s_sorb(1) = 0.25;
    }
    int run(Io& io, double s_tot, SurfState& st, const Tolerances& tol = Tolerances{1e-12, 1e-12, 100}) {
        int ierr = 9;
        group_a(io.protocol(), c.dims(), tol, s_tot, cmc, st.s_mono, st.s_mic, st.s_sorb, max_s_sorb.view(),
                c.soil(), c.surf(), st.retard, ierr);
        return ierr;
    }
};

// Reference: mass balance b_dens*f_lith*s_sorb + por*(s_mono + s_mic) = s_tot, and the
// hand-worked speciation of SurfCell: below (s_tot 0.5) c = 0.5/(2*0.25 + 0.5) = 0.5;
// at the threshold (s_tot 1) c = cmc = 1 by root search; above (s_tot 2) the excess
// (2 - 0.5)/0.5 = 3 gives s_mono = 1, s_mic = 2.  The retardation factor is all
// surfactant over the mobile part, s_tot/(epor*(s_mono + s_mic)).
TEST(GroupAAnalytic, PhasesAddBackToTotalInEveryRegime) {
    struct Case {
        const char* regime;
        double s_tot, s_mono, s_mic;
    };
    const Case cases[] = {{"below cmc", 0.5, 0.5, 0.0}, {"at cmc", 1.0, 1.0, 0.0}, {"above cmc", 2.0, 1.0, 2.0}};
    for (const Case& cs : cases) {
        Io io;
        SurfCell sc;
        SurfState st(1);
        ASSERT_EQ(sc.run(io, cs.s_tot, st), 0) << cs.regime;
        EXPECT_NEAR(st.s_mono, cs.s_mono, 1e-11) << cs.regime;
        EXPECT_EQ(st.s_mic, cs.s_mic) << cs.regime;
        const double back = 2.0 * st.s_sorb(1) + 0.5 * (st.s_mono + st.s_mic);
        EXPECT_NEAR(back, cs.s_tot, 1e-11 * cs.s_tot) << cs.regime;
        EXPECT_NEAR(st.retard, cs.s_tot / (0.4 * (st.s_mono + st.s_mic)), 1e-10) << cs.regime;
    }
}

// A total at the threshold plus its rounding forms no micelles: the excess over the cmc
// within 64 eps of it is the rounding of a total the transport carried (a plateau at the
// cmc), and a contaminant bound into micelles at full strength wherever they exist would
// be bound by that rounding alone (mode4's phenanthrene in a cell at the cmc: factor 4.8
// for 283 beside it).  Reference: SurfCell's threshold total 1; at 1 + 2e-15 the excess
// 4e-15 is no micelle and the monomers stand at the cmc; at 1 + 1e-9 the micelles hold
// (1e-9)/0.5 = 2e-9.
TEST(GroupA, ExcessWithinRoundingOfTheCmcFormsNoMicelles) {
    struct Case {
        double s_tot, s_mic;
    };
    for (const Case cs : {Case{1.0 + 2.0e-15, 0.0}, Case{1.0 + 1.0e-9, 2.0e-9}}) {
        Io io;
        SurfCell sc;
        SurfState st(1);
        ASSERT_EQ(sc.run(io, cs.s_tot, st), 0) << cs.s_tot;
        EXPECT_NEAR(st.s_mic, cs.s_mic, 1e-15) << cs.s_tot;
        if (cs.s_mic == 0.0) {
            EXPECT_EQ(st.s_mic, 0.0) << cs.s_tot;
        }
        EXPECT_NEAR(st.s_mono, 1.0, 1e-11) << cs.s_tot;
        EXPECT_NEAR(2.0 * st.s_sorb(1) + 0.5 * (st.s_mono + st.s_mic), cs.s_tot, 1e-15) << cs.s_tot;
    }
}

// A Langmuir layer of monomers, 4 * 0.5 c / (4c + 1), below a cmc of 5.
void langmuir_monomers(SurfCell& sc) {
    sc.c.isorp_s(1) = 3;
    Cell::set(sc.c.psorp_s, 1, {4.0, 0.5});
    sc.cmc = 5.0;
    sc.max_s_sorb(1) = 4.0 * 0.5 * 5.0 / 21.0;
}

// Reference: mass balance with a nonlinear (Langmuir) surfactant isotherm below the cmc;
// the balance itself is the only reference, within the accuracy of the search.
TEST(GroupAAnalytic, LangmuirSurfactantBalanceCloses) {
    Io io;
    SurfCell sc;
    langmuir_monomers(sc);
    SurfState st(1);
    ASSERT_EQ(sc.run(io, 0.9, st, Tolerances{1e-12, 1e-10, 100}), 0);
    EXPECT_EQ(st.s_mic, 0.0);
    EXPECT_NEAR(2.0 * st.s_sorb(1) + 0.5 * st.s_mono, 0.9, 1e-9);
}

// A loose root accuracy still leaves the surfactant's phases holding its total: the
// post-step stage counts a rebuilt total more than 16 eps off as a change of the
// surfactant and stops the run (a Langmuir monomer layer at xacc 1e-4 stopped a column
// so, 1.5e-9 off).  Reference: the total itself, to 16 eps; the sorbed layer still the
// isotherm 4 * 0.5 c / (4c + 1) of the monomers, to the root's accuracy.
TEST(GroupAAnalytic, LangmuirSurfactantHoldsItsTotalAtAnyRootAccuracy) {
    for (const double xacc : {1e-2, 1e-4, 1e-8}) {
        for (const double s_tot : {0.05, 0.9, 1.7}) {
            Io io;
            SurfCell sc;
            langmuir_monomers(sc);
            SurfState st(1);
            ASSERT_EQ(sc.run(io, s_tot, st, Tolerances{1e-12, xacc, 100}), 0) << xacc << " " << s_tot;
            const double back = 2.0 * st.s_sorb(1) + 0.5 * st.s_mono;
            EXPECT_NEAR(back, s_tot, 16.0 * 2.2205e-16 * s_tot) << xacc << " " << s_tot;
            const double q = 2.0 * st.s_mono / (4.0 * st.s_mono + 1.0);
            EXPECT_NEAR(st.s_sorb(1), q, xacc * q) << xacc << " " << s_tot;
        }
    }
}

// A surfactant that does not sorb, below the threshold: its root lies on the upper end
// s_tot/por of the bracket.  Reference: no sorption, so s_mono = s_tot/por = 0.9/0.75
// (a round-off case, por*(s_tot/por) - s_tot = -1.1e-16) and 0.2/0.5 (exact).
TEST(GroupA, NonSorbingSurfactantBelowCmc) {
    for (double por : {0.75, 0.5}) {
        Io io;
        SurfCell sc;
        sc.c.por = por;
        sc.c.epor = por;
        Cell::set(sc.c.psorp_s, 1, {0.0});
        sc.max_s_sorb(1) = 0.0;
        sc.cmc = 5.0;
        const double s_tot = por == 0.75 ? 0.9 : 0.2;
        SurfState st(1);
        ASSERT_EQ(sc.run(io, s_tot, st, Tolerances{1e-12, 1e-12, 5}), 0) << por;
        EXPECT_NEAR(st.s_mono, s_tot / por, 1e-15);
        EXPECT_EQ(st.s_sorb(1), 0.0);
        EXPECT_NEAR(st.retard, 1.0, 1e-15);  // no sorption, epor = por
    }
}

// Reference: the zero-total path: all phases 0, retard left as it was.
TEST(GroupA, ZeroTotalEmptiesPhasesAndKeepsRetard) {
    Io io;
    SurfCell sc;
    SurfState st(1);
    st.s_sorb(1) = 3.0;
    EXPECT_EQ(sc.run(io, -1e-13, st), 0);
    EXPECT_EQ(st.s_mono, 0.0);
    EXPECT_EQ(st.s_mic, 0.0);
    EXPECT_EQ(st.s_sorb(1), 0.0);
    EXPECT_EQ(st.retard, -7.0);
}

// A positive total within tol_abs keeps its amount, all as monomers: no sorbed layer
// or micelle for a contaminant to bind to, and the retardation as it was (the cell
// counts as empty for it).  Reference: s_mono = s_tot/por = 4e-13/0.5.
TEST(GroupA, TraceTotalStaysAsMonomers) {
    Io io;
    SurfCell sc;
    SurfState st(1);
    st.s_sorb(1) = 3.0;
    EXPECT_EQ(sc.run(io, 4e-13, st), 0);
    EXPECT_EQ(st.s_mono, 8e-13);
    EXPECT_EQ(st.s_mic, 0.0);
    EXPECT_EQ(st.s_sorb(1), 0.0);
    EXPECT_EQ(st.retard, -7.0);
}

// Contaminant state of one cell after group_b.
struct ContState {
    double c_tot_work = -3, c_diss = -5;
    Real2 c_mono;
    Real1 c_mic, c_sorb;
    ContState(int nj, int ns) : c_mono(nj, ns), c_mic(ns), c_sorb(nj) {
        c_mono.fill(-1);
        c_mic.fill(-1);
        c_sorb.fill(-1);
    }
};

int run_b(Io& io, const Cell& c, double c_tot, ContState& st, int inecess = 1, bool given = false,
          const Tolerances& tol = Tolerances{1e-12, 1e-12, 100}) {
    int ierr = 9;
    group_b(io.protocol(), c.dims(), tol, c_tot, st.c_tot_work, st.c_diss, st.c_mono, st.c_mic, st.c_sorb,
            c.phases(), c.soil(), c.cont(), inecess, given, ierr);
    return ierr;
}

// Reference: linear sorption only, f_eq 1: the balance (theta + rho*Kd)*c = c_tot gives
// c_diss = c_tot/(theta + rho*Kd) = 1.8/(0.4 + 1.6*2) = 0.5, c_sorb = Kd*c_diss, and the
// factor 1 + rho*Kd/theta = 9.  Without root search c_diss = c_tot/theta = 4.5.
TEST(GroupBAnalytic, LinearSorption) {
    Io io;
    Cell c(1, 1, 0);
    c.f_lith(1) = 1.0;
    Cell::set(c.psorp_ct, 1, {2.0});
    ContState st(1, 1);
    ASSERT_EQ(run_b(io, c, 1.8, st), 0);
    EXPECT_NEAR(st.c_diss, 0.5, 1e-12);
    EXPECT_NEAR(st.c_sorb(1), 1.0, 1e-12);
    EXPECT_EQ(st.c_tot_work, 1.8);
    int ierr = 0;
    EXPECT_NEAR(c_ret_02(io.protocol(), c.dims(), c.cont(), st.c_diss, c.phases(), c.soil(), ierr), 9.0, 1e-12);

    ASSERT_EQ(run_b(io, c, 1.8, st, 0), 0);
    EXPECT_NEAR(st.c_diss, 4.5, 1e-15);
    EXPECT_NEAR(st.c_sorb(1), 9.0, 1e-14);
}

// Surfactant from group_a in each regime, then the contaminant with every kind of
// binding.  Reference: the cell's contaminant mass balance
//   b_dens*[sum f_lith*c_sorb + sum f_lith*c_mono] + por*[c_diss + sum c_mic] = c_tot
// to round-off also where the search stops at a loose accuracy (the phases are then
// scaled onto the total), and the retardation factor as the ratio of that total to the
// mobile part, R*epor*(c_diss + sum c_mic) = c_tot, within the accuracy of the search,
// which holds only when the factor counts the phases the speciation has (no micelles
// below the cmc).
TEST(GroupBAnalytic, PhasesAddBackToTotalInEveryRegime) {
    for (double xacc : {1e-12, 0.5})
    for (double s_tot : {0.5, 1.0, 2.0}) {  // below, at, above the cmc of SurfCell
        Io io;
        SurfCell sc;
        SurfState ss(1);
        ASSERT_EQ(sc.run(io, s_tot, ss), 0);
        Cell& c = sc.c;
        c.s_sorb(1, 1) = ss.s_sorb(1);
        c.s_mic(1) = ss.s_mic;
        c.f_eq(1) = 0.7;
        c.isorp_ct(1) = 3;
        Cell::set(c.psorp_ct, 1, {4.0, 0.5});
        c.imono_ct(1) = 6;
        Cell::set(c.pmono_ct, 1, {3.0});
        c.imic_ct(1) = 1;
        Cell::set(c.pmic_ct, 1, {5.0});
        const double c_tot = 0.8;
        ContState st(1, 1);
        ASSERT_EQ(run_b(io, c, c_tot, st, 1, false, Tolerances{1e-12, xacc, 100}), 0) << s_tot;
        const double mobile = st.c_diss + st.c_mic(1);
        const double back = c.b_dens * (st.c_sorb(1) + st.c_mono(1, 1)) + c.por * mobile;
        EXPECT_NEAR(back, c_tot, 1e-13) << s_tot << ", xacc " << xacc;
        if (ss.s_mic == 0.0) {
            EXPECT_EQ(st.c_mic(1), 0.0);
        }
        int ierr = 0;
        const double r = c_ret_02(io.protocol(), c.dims(), c.cont(), st.c_diss, c.phases(), c.soil(), ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_NEAR(r * c.epor * mobile, c_tot, xacc > 1e-6 ? xacc * c_tot : 1e-10) << s_tot << ", xacc " << xacc;
    }
}

// The phases group B leaves, summed again in the post-step stage's order (por (c_diss +
// c_mic) + b_dens (f_lith c_mono + f_lith c_sorb)), give back the total within the
// round-off share from which on that stage counts the total as changed: a curved
// contaminant that does not react is then never evened out for the equilibrium's own
// round-off.  Totals over twelve decades, Freundlich and Langmuir sorption, with
// surfactant in the three regimes of SurfCell, tight and loose root accuracy.
TEST(GroupB, RebuiltTotalStaysWithinTheRoundOffShare) {
    struct Iso {
        int type;
        double k1, k2;
    };
    for (const Iso iso : {Iso{2, 0.7, 0.6}, Iso{3, 4.0, 0.5}})
    for (double s_tot : {0.5, 1.0, 2.0})
    for (double xacc : {1e-15, 1e-12, 1e-6}) {
        Io io;
        SurfCell sc;
        SurfState ss(1);
        ASSERT_EQ(sc.run(io, s_tot, ss), 0);
        Cell& c = sc.c;
        c.s_sorb(1, 1) = ss.s_sorb(1);
        c.s_mic(1) = ss.s_mic;
        c.isorp_ct(1) = iso.type;
        Cell::set(c.psorp_ct, 1, {iso.k1, iso.k2});
        c.imono_ct(1) = 6;
        Cell::set(c.pmono_ct, 1, {3.0});
        c.imic_ct(1) = 6;
        Cell::set(c.pmic_ct, 1, {5.0});
        for (double c_tot = 1.0e-6; c_tot < 1.0e6; c_tot *= 3.7) {
            ContState st(1, 1);
            ASSERT_EQ(run_b(io, c, c_tot, st, 1, false, Tolerances{1e-30, xacc, 200}), 0);
            const double rebuilt =
                c.por * (st.c_diss + st.c_mic(1)) + c.b_dens * (c.f_lith(1) * st.c_mono(1, 1) + c.f_lith(1) * st.c_sorb(1));
            EXPECT_FALSE(redistribution_needed(1, c_tot, rebuilt))
                << "isotherm " << iso.type << ", s_tot " << s_tot << ", xacc " << xacc << ", total " << c_tot
                << ": off by " << (rebuilt - c_tot) / c_tot;
        }
    }
}

// A total that round-off has left just below 0, within the tolerance, is a zero total,
// not a negative one.  Reference: the zero path (every phase 0, c_tot_work kept).
TEST(GroupB, RoundOffNegativeTotalCountsAsZero) {
    Io io;
    Cell c(2, 1, 1);
    ContState st(2, 1);
    ASSERT_EQ(run_b(io, c, -1e-15, st), 0);
    EXPECT_EQ(st.c_diss, 0.0);
    EXPECT_EQ(st.c_sorb(1), 0.0);
    EXPECT_EQ(st.c_sorb(2), 0.0);
    EXPECT_EQ(st.c_mono(1, 1), 0.0);
    EXPECT_EQ(st.c_mono(2, 1), 0.0);
    EXPECT_EQ(st.c_mic(1), 0.0);
    EXPECT_EQ(st.c_tot_work, -3.0);
}

// A positive total within tol_abs gets no root search of the protocol but keeps its
// amount, split over the phases in equilibrium and becoming the working total.
// Reference, with rho 1.6, theta 0.4, f_eq 0.5 and c_tot = 1e-9 (tol_abs 1e-6):
// - linear Kd 2: c_diss = c_tot/(theta + rho*f_eq*Kd) = 1e-9/2.0 = 5e-10, c_sorb =
//   f_eq*Kd*c_diss;
// - Freundlich 2*c^0.5: the balance 0.4 c + 1.6*0.5*2 sqrt(c) = 1e-9 is a quadratic in
//   u = sqrt(c), u = 2e-9/(1.6 + sqrt(1.6^2 + 1.6e-9)); c_diss = u^2, about 3.9e-19 (the
//   secant over [0, c_tot/theta] would leave 3.1e-14 dissolved, 80000 times as much);
// - with micelles (linear, 5 times c_diss in the micelles, whatever s_mic 0.2) and
//   an admicelle (linear, 3 times c_diss, on s_sorb 0.1): the water holds
//   theta*(1 + 5)*c_diss and the solid rho*(f_eq*Kd + 3)*c_diss.
// In every case the phases add back to c_tot.
TEST(GroupB, TraceTotalKeepsItsAmountInTheIsothermsSplit) {
    const double u = 2e-9 / (1.6 + std::sqrt(1.6 * 1.6 + 1.6e-9));
    struct Case {
        int isorp;
        double p1, p2;
        bool surfactant;
        double want_diss;
        double rel;  // the linear splits are closed, the Freundlich one a root to xacc
    } cases[] = {
        {1, 2.0, 0.0, false, 1e-9 / 2.0, 1e-14},
        {2, 2.0, 0.5, false, u * u, 1e-10},
        // micelles: theta*(1 + 5) of the water; admicelle 3 per lithocomponent mass
        {1, 2.0, 0.0, true, 1e-9 / (0.4 * (1.0 + 5.0) + 1.6 * (0.5 * 2.0 + 3.0)), 1e-14},
    };
    for (const Case& k : cases) {
        Io io;
        Cell c(1, 1, 1);
        c.b_dens = 1.6;
        c.por = 0.4;
        c.f_lith(1) = 1.0;
        c.f_eq(1) = 0.5;
        c.isorp_ct(1) = k.isorp;
        Cell::set(c.psorp_ct, 1, {k.p1, k.p2});
        c.imic_ct(1) = 1;
        Cell::set(c.pmic_ct, 1, {5.0});
        c.imono_ct(1) = 1;
        Cell::set(c.pmono_ct, 1, {3.0});
        c.s_mic(1) = k.surfactant ? 0.2 : 0.0;
        c.s_sorb(1, 1) = k.surfactant ? 0.1 : 0.0;
        ContState st(1, 1);
        ASSERT_EQ(run_b(io, c, 1e-9, st, 1, false, Tolerances{1e-6, 1e-12, 100}), 0);
        EXPECT_NEAR(st.c_diss, k.want_diss, k.rel * k.want_diss) << k.isorp;
        EXPECT_EQ(st.c_tot_work, 1e-9);
        const double back = c.b_dens * (st.c_sorb(1) + st.c_mono(1, 1)) + c.por * (st.c_diss + st.c_mic(1));
        EXPECT_NEAR(back, 1e-9, 1e-24) << k.isorp;
        if (!k.surfactant) {
            EXPECT_EQ(st.c_mic(1), 0.0);
            EXPECT_EQ(st.c_mono(1, 1), 0.0);
        }
    }
}

// A failed root search: its value is stored in c_diss, the working total has been set and
// the bound amounts keep what they held.  Reference: maxit 0 ends the search after the
// evaluation in the middle of [0, 1.1*c_tot/por], whose factor 1.1 is the single-precision
// constant, 1.100000023841858 widened; with c_tot 1 and por 0.5 the middle is that
// constant itself (a double 1.1 would give 1.1000000000000001).
TEST(GroupB, FailedSearchKeepsBoundAmounts) {
    Io io;
    Cell c(1, 1, 1);
    c.por = 0.5;
    Cell::set(c.psorp_ct, 1, {2.0});
    c.s_sorb(1, 1) = 0.1;
    c.s_mic(1) = 0.1;
    ContState st(1, 1);
    ASSERT_EQ(run_b(io, c, 1.0, st, 1, false, Tolerances{1e-12, 1e-12, 0}), 1);
    EXPECT_EQ(st.c_diss, 1.100000023841858);
    EXPECT_EQ(st.c_tot_work, 1.0);
    EXPECT_EQ(st.c_sorb(1), -1.0);
    EXPECT_EQ(st.c_mono(1, 1), -1.0);
    EXPECT_EQ(st.c_mic(1), -1.0);
}

// Reference: the paths with a given working total, and surfactant phases of 0
// that clear the bound amounts whatever they held.
TEST(GroupB, GivenWorkingTotalAndAbsentSurfactant) {
    Io io;
    Cell c(1, 1, 1);
    Cell::set(c.psorp_ct, 1, {2.0});
    ContState st(1, 1);
    st.c_tot_work = 0.0;
    ASSERT_EQ(run_b(io, c, -5.0, st, 1, true), 0);  // c_tot is not looked at
    EXPECT_EQ(st.c_diss, 0.0);
    EXPECT_EQ(st.c_sorb(1), 0.0);
    EXPECT_EQ(st.c_mono(1, 1), 0.0);
    EXPECT_EQ(st.c_mic(1), 0.0);

    st.c_tot_work = 1.8;  // linear: 1.8/(0.4 + 1.6*2) = 0.5
    ASSERT_EQ(run_b(io, c, 100.0, st, 1, true), 0);
    EXPECT_NEAR(st.c_diss, 0.5, 1e-12);
    EXPECT_EQ(st.c_tot_work, 1.8);
}

// BET: q(c) = K1*K2*c/(K3 - c)/((K1 - 1)*c/K3 + 1) grows without bound toward the
// saturation concentration K3 and is negative beyond it, so every total has its
// dissolved concentration below K3, also where all of it dissolved (total/por) would lie
// above K3.  Reference: a dissolved concentration c* chosen below K3, its total
// por*c* + b_dens*q(c*) (sorbed, or bound to the admicelles of a sorbed surfactant) or
// por*(c* + q(c*)) (micelles) formed here from the formula, and the root the cell
// equilibria must find for that total.  The surfactant's the same with its BET sorption
// in group A, below the cmc.
TEST(BetAnalytic, EveryTotalHasItsRootBelowTheSaturationConcentration) {
    const double k1 = 10.0, k2 = 1.0e-2, k3 = 0.03;
    const auto bet = [&](double c) { return k1 * k2 * c / (k3 - c) / ((k1 - 1.0) * c / k3 + 1.0); };
    struct Case {
        const char* where;
        double share;  // c* over K3
    };
    const Case cases[] = {{"sorbed", 1.0 / 1.5}, {"sorbed", 0.2}, {"sorbed", 1.0 - 1.0e-6},
                          {"micelles", 1.0 / 1.5}, {"micelles", 1.0 - 1.0e-6}, {"admicelles", 1.0 / 1.5},
                          {"admicelles", 1.0 - 1.0e-6}, {"surfactant", 1.0 / 1.5},
                          {"surfactant", 1.0 - 1.0e-6}};
    for (const Case& k : cases) {
        Io io;
        const std::string where = k.where;
        const double cs = k.share * k3;
        if (where == "surfactant") {
            SurfCell sc;
            sc.cmc = 1.0;
            sc.c.isorp_s(1) = 4;
            Cell::set(sc.c.psorp_s, 1, {k1, k2, k3});
            sc.max_s_sorb(1) = 1.0e30;
            SurfState ss(1);
            const double s_tot = sc.c.por * cs + sc.c.b_dens * bet(cs);
            ASSERT_EQ(sc.run(io, s_tot, ss), 0) << k.share << io.protocol_text();
            EXPECT_NEAR(ss.s_mono, cs, 1e-9 * cs) << k.share;
            continue;
        }
        Cell c(1, 1, 1);
        c.f_lith(1) = 1.0;
        double total = 0.0;
        if (where == "sorbed") {
            c.isorp_ct(1) = 4;
            Cell::set(c.psorp_ct, 1, {k1, k2, k3});
            total = c.por * cs + c.b_dens * bet(cs);
        } else if (where == "admicelles") {
            Cell::set(c.psorp_ct, 1, {0.0});
            c.s_sorb(1, 1) = 1.0;
            c.imono_ct(1) = 4;
            Cell::set(c.pmono_ct, 1, {k1, k2, k3});
            total = c.por * cs + c.b_dens * bet(cs);
        } else {
            Cell::set(c.psorp_ct, 1, {0.0});
            c.s_mic(1) = 1.0;
            c.imic_ct(1) = 4;
            Cell::set(c.pmic_ct, 1, {k1, k2, k3});
            total = c.por * (cs + bet(cs));
        }
        ASSERT_GT(total / c.por, k3) << where << k.share;  // all of it dissolved lies beyond the pole
        ContState st(1, 1);
        ASSERT_EQ(run_b(io, c, total, st), 0) << where << " " << k.share << io.protocol_text();
        EXPECT_NEAR(st.c_diss, cs, 1e-9 * cs) << where << " " << k.share;
        int ierr = 0;
        const double r = c_ret_02(io.protocol(), c.dims(), c.cont(), st.c_diss, c.phases(), c.soil(), ierr);
        EXPECT_EQ(ierr, 0) << where << " " << k.share;
        EXPECT_GE(r, 1.0) << where << " " << k.share;
    }
}

}  // namespace
}  // namespace torva
