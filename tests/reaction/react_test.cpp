// The reactive step of one cell: mass balance over a step, closed forms, the sub-step
// and relaxation records, and every refusal block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chemistry/reaclib.hpp"
#include "chemistry/sphdif.hpp"
#include "support/reaction_cell.hpp"

namespace torva {
namespace {

using test_support::ReactionCell;
using test_support::ReactionSizes;

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

enum class Sorb { linear, freundlich, langmuir };
enum class Surf { none, below_cmc, above_cmc };
enum class Bio { none, first_order, second_order };

// A cell of two lithocomponents and two grain classes with the given chemistry.
void set_chemistry(ReactionCell& c, Sorb sorb, Surf surf, Bio bio, bool diffusion) {
    RunState& st = c.st;
    for (int l = 1; l <= 2; ++l) {
        st.iso.isorp_ct(l, 1) = sorb == Sorb::linear ? 1 : sorb == Sorb::freundlich ? 2 : 3;
        st.iso.psorp_ct(1, l, 1) = sorb == Sorb::langmuir ? 2.0 * l : 0.5 * l;
        st.iso.psorp_ct(2, l, 1) = sorb == Sorb::freundlich ? 0.7 : 0.5;
        st.soil.f_eq(l, 1) = 0.6;
        st.iso.psorp_s(1, l, 1) = 0.5;
        st.work.max_s_sorb(l, 1) = 0.05;
    }
    if (surf != Surf::none) {
        st.comp.cmc(1) = 0.1;
        st.conc.s_tot(1, 1) = surf == Surf::above_cmc ? 1.0 : 0.02;
        st.iso.imic_ct(1, 1) = 1;
        st.iso.pmic_ct(1, 1, 1) = 3.0;
        st.iso.imono_ct(1, 1) = 6;
        st.iso.pmono_ct(1, 1, 1) = 2.0;
    }
    st.soil.diff_mode = diffusion ? 2 : 0;
    st.soil.diff_cal = 1;
    if (bio != Bio::none) {
        st.conc.bio_type(1, 1) = 1;
        st.conc.bio_exp(1, 1) = bio == Bio::first_order ? 1.0 : 2.0;
        // Slow enough that degradation alone stays within allowed: a first-order law
        // cannot converge in the relaxed iteration of a sub-step it overruns.
        st.conc.half_time(1, 1) = 30.0;
        st.conc.half_conc(1, 1) = 10.0;
    }
}

// Reference: conservation.  Over every step the contaminant outside the grains, in the
// grains and degraded equals the cell total handed in plus the grains at the start:
// theta*(c_diss + c_mic + c_red) + rho*sum f_lith*(c_sorb + c_mono) + rho*sum f_grli*c_diff.
// The steps are long against the grain time r^2/dapp and allowed is small, so the table
// runs through sub-steps and relaxed corrections as well as single passes.
TEST(ReactBalance, MassOfEveryStepIsConserved) {
    int substepped = 0;
    int relaxed = 0;
    for (Sorb sorb : {Sorb::linear, Sorb::freundlich, Sorb::langmuir}) {
        for (Surf surf : {Surf::none, Surf::below_cmc, Surf::above_cmc}) {
            for (Bio bio : {Bio::none, Bio::first_order, Bio::second_order}) {
                for (bool diffusion : {false, true}) {
                    ReactionSizes z;
                    z.nj = 2;
                    z.nk = 2;
                    z.fs = surf == Surf::none ? 0 : 1;
                    ReactionCell c(z, 2.0);
                    set_chemistry(c, sorb, surf, bio, diffusion);
                    c.rs.par.allowed = 0.1;
                    c.rs.par.relax = 0.7;  // a relaxed correction takes over part of a pass
                    c.trace_on();
                    const double totals[] = {1.0, 1.3, 0.7, 1.0};
                    for (int it = 1; it <= 4; ++it) {
                        c.st.conc.c_tot(1, 1) = totals[it - 1];
                        const double before = totals[it - 1] + c.grain_mass(1);
                        ASSERT_EQ(c.react_step(it), 0) << c.protocol_text();
                        const double after = c.contaminant_mass(1);
                        EXPECT_NEAR(after, before, 1e-12 * before)
                            << "sorption " << int(sorb) << " surfactant " << int(surf) << " degradation " << int(bio)
                            << " diffusion " << diffusion << " step " << it;
                    }
                    const std::string text = c.protocol_text();
                    substepped += text.find("sub time step no.") != std::string::npos;
                    relaxed += text.find("iteration no.") != std::string::npos;
                }
            }
        }
    }
    EXPECT_GT(substepped, 0);
    EXPECT_GT(relaxed, 0);
}

// A closed cell (no transport: each step's total is what the last step left outside
// the grains) with steps so long that the grains settle within every sub-step, so the
// series leaves c_diff = K*c for the concentration c of the last group B, K =
// nip_lith/p_dens + (1 - f_eq)*kd (no sorption in the cell: f_eq 0).  The grain uptake
// of a step is computed from c before the uptake lowers it, so a pass within allowed
// maps the grains G to K*(M - rho*G)/theta: an offset from the equilibrium
// G* = K*M/(theta + rho*K) is multiplied by -b, b = rho*K/theta (2.16 for kd 0.5), and
// grows as an oscillation while the change stays within allowed; then sub-steps and
// relaxed corrections hold it in a cycle (period 3 with kd 0.7 and allowed 0.9).  The
// cycle is bounded: after every step c_diss = c*(1 - r) with |r| <= allowed, and
// theta*c_diss + rho*K*c = M, so G lies between K*M/(theta*(1 + allowed) + rho*K) and
// K*M/(theta*(1 - allowed) + rho*K).
TEST(ReactClosedCell, LongStepsOscillateWithinTheAllowedBand) {
    struct Case {
        double kd, allowed;
        int grow;  // steps over which the offset still grows by -b
    };
    for (const Case cs : {Case{0.5, 0.02, 8}, Case{0.7, 0.9, 0}}) {
        ReactionSizes z;
        z.nit = 60;
        ReactionCell c(z, 1e4 * 0.05 * 0.05 / 1e-3);
        RunState& st = c.st;
        st.soil.diff_mode = 2;
        st.soil.diff_cal = 1;
        st.soil.f_eq(1, 1) = 0.0;
        st.iso.psorp_ct(1, 1, 1) = cs.kd;
        c.rs.par.allowed = cs.allowed;
        const double theta = 0.4, rho = 1.6, mass = 1.0;
        const double K = 0.1 / 2.5 + cs.kd;
        const double b = rho * K / theta;
        const double g_eq = K * mass / (theta + rho * K);
        const double offset = 1e-6 * g_eq;
        c.ls.ph.c_diff(1, 1, 1, 1) = g_eq + offset;
        c.ls.hist.surf(0, 1, 1) = g_eq / K;
        const double g_low = K * mass / (theta * (1.0 + cs.allowed) + rho * K);
        const double g_high = K * mass / (theta * (1.0 - cs.allowed) + rho * K);
        double expected = offset;
        std::vector<double> grains;
        for (int it = 1; it <= z.nit; ++it) {
            st.conc.c_tot(1, 1) = mass - c.grain_mass(1);
            ASSERT_EQ(c.react_step(it), 0) << c.protocol_text();
            const double g = c.ls.ph.c_diff(1, 1, 1, 1);
            expected *= -b;
            if (it <= cs.grow) {
                EXPECT_NEAR(g - g_eq, expected, 1e-6 * std::fabs(expected)) << "step " << it;
            }
            EXPECT_NEAR(c.contaminant_mass(1), mass, 1e-14) << "step " << it;
            EXPECT_GT(c.ls.ph.c_diss(1, 1), 0.0) << "step " << it;
            EXPECT_GE(g, g_low * (1.0 - 1e-14)) << "step " << it;
            EXPECT_LE(g, g_high * (1.0 + 1e-14)) << "step " << it;
            grains.push_back(g);
        }
        if (cs.allowed == 0.9) {
            // The cycle of period 3 (as a separate model of the step's state machine with
            // c_diff = K*c gives it), well off the equilibrium.
            for (std::size_t n = grains.size() - 3; n < grains.size(); ++n) {
                EXPECT_NEAR(grains[n], grains[n - 3], 1e-12);
                EXPECT_GT(std::fabs(grains[n] - grains[n - 1]), 0.05 * g_eq);
            }
        }
    }
}

// Reference: the final surface history folded step by step, a sub-stepped step as the
// staircase of its sub-steps.  However many trial passes, sub-steps and relaxed
// corrections a step runs, the running sums of the grain diffusion hold, after the
// step, exactly that fold of what the step left behind, once per step: a trial pass
// that advanced them would show here.
TEST(ReactRunningSums, HoldTheFoldOfTheFinalHistory) {
    ReactionSizes z;
    z.nj = 2;
    z.nk = 3;
    z.nit = 40;
    ReactionCell c(z, 2.0);
    set_chemistry(c, Sorb::linear, Surf::none, Bio::first_order, true);
    c.rs.par.allowed = 0.1;
    c.rs.par.relax = 0.7;
    c.trace_on();
    const int n_inf = c.rs.par.n_inf;
    Real2 changed, all;
    changed.allocate(sphdif_sum_terms(n_inf), z.nk);
    all.allocate(sphdif_sum_terms(n_inf), z.nk);
    Real3 ref_changed, ref_all;  // (terms, nk, nj): the reference folded step by step
    ref_changed.allocate(sphdif_sum_terms(n_inf), z.nk, z.nj);
    ref_all.allocate(sphdif_sum_terms(n_inf), z.nk, z.nj);
    ref_changed.fill(0.0);
    ref_all.fill(0.0);
    std::size_t seen = 0;
    for (int it = 1; it <= z.nit; ++it) {
        // Totals that rise, fall and stand still (a repeated total after the grains
        // have settled leaves the surface unchanged).
        c.st.conc.c_tot(1, 1) = it % 5 == 0 ? c.st.conc.c_tot(1, 1) : 1.0 + 0.5 * std::sin(0.7 * it);
        ASSERT_EQ(c.react_step(it), 0) << c.protocol_text();
        // A step that ran in sub-steps is folded as the surface its sub-steps saw: the
        // sub-steps the trace counts, their surfaces as the step left them.
        const std::string step_text = c.protocol_text().substr(seen);
        seen += step_text.size();
        const int subs = count_of(step_text, " sub time step no. ");
        SphdifStairs stairs;
        if (subs > 0) stairs = SphdifStairs{it, subs, c.st.work.surf_sub, c.st.tim.tges_sub};
        ASSERT_EQ(c.ls.dsums.it_done(1, 1), it);
        SphdifHistory h;
        h.nit = z.nit;
        h.it = it;
        h.tges = c.st.tim.tges;
        h.delsurf = c.ls.hist.delsurf.slice(1).slice(1);
        h.c_equal = c.ls.hist.c_equal.slice(1).slice(1);
        SphdifGrains g;
        g.nk = z.nk;
        g.rr = c.st.soil.rr;
        g.expo = c.st.work.expo;
        g.mxterm = c.rs.par.mxterm;
        g.n_inf = n_inf;
        for (int l = 1; l <= z.nj; ++l) {
            g.dapp = c.st.comp.dapp(1, l);
            for (int i = 1; i <= z.nk; ++i)
                for (int k = 1; k <= sphdif_sum_terms(n_inf); ++k) {
                    changed(k, i) = ref_changed(k, i, l);
                    all(k, i) = ref_all(k, i, l);
                }
            sphdif_commit(h, g, it - 1, changed, all, stairs);
            for (int i = 1; i <= z.nk; ++i)
                for (int k = 1; k <= sphdif_sum_terms(n_inf); ++k) {
                    ref_changed(k, i, l) = changed(k, i);
                    ref_all(k, i, l) = all(k, i);
                }
            for (int i = 1; i <= z.nk; ++i)
                for (int k = 1; k <= sphdif_sum_terms(n_inf); ++k) {
                    ASSERT_EQ(c.ls.dsums.sum_changed(k, i, l, 1, 1), changed(k, i)) << "step " << it;
                    ASSERT_EQ(c.ls.dsums.sum_all(k, i, l, 1, 1), all(k, i)) << "step " << it;
                }
        }
    }
    const std::string text = c.protocol_text();
    EXPECT_NE(text.find("sub time step no."), std::string::npos);
    EXPECT_NE(text.find("iteration no."), std::string::npos);
}

// Reference: group_b itself.  Without diffusion and degradation the step is the
// equilibrium of the working total, bit for bit, with no group C.
TEST(ReactClosedForm, WithoutDiffusionAndDegradationTheStepIsGroupB) {
    ReactionSizes z;
    z.nj = 2;
    z.fs = 1;
    ReactionCell c(z);
    set_chemistry(c, Sorb::langmuir, Surf::above_cmc, Bio::none, false);
    c.trace_on();
    c.st.conc.c_tot(1, 1) = 1.7;
    ASSERT_EQ(c.react_step(1), 0);
    EXPECT_EQ(c.protocol_text().find("group C"), std::string::npos);

    const ChemProtocol pc{c.units, 99, PrMode{}, 1};
    const ChemDims d{2, 1, 1, c.rs.par.mxp};
    const Tolerances tol{c.rs.par.tol_abs, c.rs.par.xacc, c.rs.par.maxit};
    const CellSoil cell{c.ls.cells.f_lith.slice(1), 1.6, 0.4, 0.4};
    const SurfPhases sf{c.ls.ph.s_sorb.slice(1), c.ls.ph.s_mic.slice(1)};
    const IsothermState& iso = c.st.iso;
    const ContSorption cs{iso.isorp_ct.slice(1), iso.imono_ct.slice(1), iso.imic_ct.slice(1), iso.psorp_ct.slice(1),
                          iso.pmono_ct.slice(1), iso.pmic_ct.slice(1), c.st.soil.f_eq.slice(1)};
    Real2 c_mono(2, 1);
    Real1 c_mic(1), c_sorb(2);
    double c_tot_work = 0.0, c_diss = 0.0;
    int ierr = 1;
    group_b(pc, d, tol, 1.7, c_tot_work, c_diss, c_mono, c_mic, c_sorb, sf, cell, cs, 1, false, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(c.ls.ph.c_diss(1, 1), c_diss);
    EXPECT_EQ(c.ls.ph.c_mic(1, 1, 1), c_mic(1));
    for (int l = 1; l <= 2; ++l) {
        EXPECT_EQ(c.ls.ph.c_sorb(l, 1, 1), c_sorb(l));
        EXPECT_EQ(c.ls.ph.c_mono(l, 1, 1, 1), c_mono(l, 1));
    }
    EXPECT_EQ(c.ls.ret.retard(2, 1), c_ret_02(pc, d, cs, c_diss, sf, cell, ierr));
    EXPECT_EQ(c.ls.ph.c_red(1, 1), 0.0);
}

// Reference: first-order decay c0*2^(-t/t_half) of the dissolved contaminant (no
// sorption, so c0 = c_tot/theta).  A step of one half-life changes c_diss by 50 %:
// allowed 0.22 asks for 3 sub-steps (0.5/0.22 = 2.27), each changing it by
// 1 - 2^(-1/3) = 20.6 %, accepted; allowed 0.6 takes the step at once.  Sub-steps of a
// first-order law compose to the same closed form.
TEST(ReactClosedForm, FirstOrderDegradationAloneHalvesInOneHalfLife) {
    struct Case {
        double allowed;
        int n_sub;
    };
    for (const Case cs : {Case{0.6, 0}, Case{0.22, 3}}) {
        ReactionCell c(ReactionSizes{}, 5.0);
        c.st.iso.psorp_ct(1, 1, 1) = 0.0;
        c.st.conc.bio_type(1, 1) = 1;
        c.st.conc.bio_exp(1, 1) = 1.0;
        c.st.conc.half_time(1, 1) = 5.0;
        c.rs.par.allowed = cs.allowed;
        c.trace_on();
        c.st.conc.c_tot(1, 1) = 0.4 * 3.0;
        ASSERT_EQ(c.react_step(1), 0);
        EXPECT_NEAR(c.ls.ph.c_diss(1, 1), 1.5, 1e-14);
        EXPECT_NEAR(c.ls.ph.c_red(1, 1), 1.5, 1e-14);
        const std::string text = c.protocol_text();
        if (cs.n_sub == 0) {
            EXPECT_EQ(text.find("n_sub"), std::string::npos);
            EXPECT_NE(text.find("    new c_diss = 0.15000000E+01\n    ... change within allowed range.\n"
                                "    No [further] iteration required.\n"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_NE(text.find(" delta c_diss = 0.15000000E+01\n ... sub time steps needed.\n"
                                "   % actual difference = 0.50000000E+02\n"
                                "   % allowed difference = 0.22000000E+02\n"
                                " step     1; cell   1: n_sub =   3\n\n sub time step no.   1\n"),
                      std::string::npos)
                << text;
            EXPECT_EQ(count_of(text, " sub time step no."), 3);
            EXPECT_EQ(count_of(text, "iteration no."), 0);
            EXPECT_EQ(c.st.tim.tges_sub(3), 5.0);
        }
    }
}

// Reference: the closed forms of a closed cell degrading by dc/dt = -k c^n in its water
// with linear sorption (retardation R = 1 + rho*Kd/theta): dc/dt = -(k/R) c^n, so
// c(t)^(1-n) = c0^(1-n) - (1-n)(k/R) t until it reaches 0 at t = R c0^(1-n)/((1-n) k),
// and 0 from then on; the cell holds theta*R*c.  k follows from the half-life T at Cref,
// k = (1 - 2^(n-1)) Cref^(1-n)/((1-n) T) (zero order: Cref/(2T)).  Steps of 4 time
// units against a cell that runs down within 10 to 51: the water empties within a step
// or a sub-step, where the relative change of a law that does not slow down reaches 1.
// Without sorption every step is the closed form.  With sorption a zero-order law
// degrades theta*k per time unit whatever the split, exact also in the sub-step in
// which the cell runs down; the sub-steps of a half-order law split the degradation from the
// release of the solid: the cell lags the closed form by up to 0.96 % of the initial
// total (splitting error of sub-steps of a tenth of the change).  Every
// step conserves the mass (the degraded amount booked), and the cell ends empty.
TEST(ReactClosedForm, ZeroAndHalfOrderDecayRunsACellDown) {
    struct Case {
        double n, kd, tol;  // order, sorption coefficient, tolerance per initial total
    };
    for (const Case k : {Case{0.0, 0.0, 1e-12}, Case{0.5, 0.0, 1e-12}, Case{0.0, 0.5, 1e-12}, Case{0.5, 0.5, 0.01}}) {
        const double dt = 4.0, theta = 0.4, rho = 1.6, c0 = 1.0, t_half = 5.0, cref = 1.0;
        ReactionCell c(ReactionSizes{1, 1, 1, 1, 0, 16}, dt);
        c.st.iso.psorp_ct(1, 1, 1) = k.kd;
        c.st.conc.bio_type(1, 1) = 1;
        c.st.conc.bio_exp(1, 1) = k.n;
        c.st.conc.half_time(1, 1) = t_half;
        c.st.conc.half_conc(1, 1) = cref;
        c.rs.par.allowed = 0.1;
        c.rs.par.maxiter = 20;
        const double r = 1.0 + rho * k.kd / theta;
        const double rate = (1.0 - std::pow(2.0, k.n - 1.0)) * std::pow(cref, 1.0 - k.n) / ((1.0 - k.n) * t_half);
        const double m0 = theta * r * c0;
        double total = m0;
        for (int it = 1; it <= 16; ++it) {
            c.st.conc.c_tot(1, 1) = total;
            ASSERT_EQ(c.react_step(it), 0) << "order " << k.n << ", Kd " << k.kd << ", step " << it << "\n"
                                           << c.protocol_text();
            const double after = c.contaminant_mass(1) - theta * c.ls.ph.c_red(1, 1);
            EXPECT_NEAR(c.contaminant_mass(1), total, 1e-14) << "order " << k.n << ", step " << it;
            const double base = std::pow(c0, 1.0 - k.n) - (1.0 - k.n) * rate / r * it * dt;
            const double exact = base > 0.0 ? theta * r * std::pow(base, 1.0 / (1.0 - k.n)) : 0.0;
            EXPECT_NEAR(after, exact, k.tol * m0) << "order " << k.n << ", Kd " << k.kd << ", step " << it;
            EXPECT_GE(c.ls.ph.c_diss(1, 1), 0.0);
            total = after;
        }
        EXPECT_LT(total, 1e-9 * m0) << "order " << k.n << ", Kd " << k.kd;
    }
}

// Reference: the series at long times.  A step of 1000 grain times r^2/dapp leaves no
// series term; the grains hold (nip_lith/p_dens + (1 - f_eq)*kd)*c for the surface
// concentration c that group B found, which stays c while the cell total stays.  kd is
// the first isotherm parameter (diff_mode 2) or foc*10^(lkoc - 3) (diff_mode 1; lkoc 3
// makes it foc).  The grains are few (f_grli 0.01), so the first pass is accepted.
TEST(ReactClosedForm, GrainsReachEquilibriumWithAConstantCellConcentration) {
    for (int diff_mode : {1, 2}) {
        ReactionSizes z;
        z.nk = 2;
        ReactionCell c(z, 1000.0 * 0.1 * 0.1 / 1e-3);
        RunState& st = c.st;
        st.soil.diff_mode = diff_mode;
        st.soil.diff_cal = 1;
        st.soil.f_eq(1, 1) = 0.6;
        st.iso.psorp_ct(1, 1, 1) = 0.5;
        st.comp.foc(1) = 0.02;
        st.comp.lkoc(1) = 3.0;
        for (int k = 1; k <= 2; ++k) st.soil.f_grli(k, 1, 1) = 0.005;
        c.set_grain_counts();
        const double kd = diff_mode == 2 ? 0.5 : 0.02;
        for (int it = 1; it <= 3; ++it) {
            st.conc.c_tot(1, 1) = 2.0;
            ASSERT_EQ(c.react_step(it), 0) << c.protocol_text();
            const double surface = c.ls.hist.surf(it, 1, 1);
            EXPECT_NEAR(surface, 2.0 / (0.4 + 1.6 * 0.6 * 0.5), 1e-14);
            for (int k = 1; k <= 2; ++k)
                EXPECT_NEAR(c.ls.ph.c_diff(k, 1, 1, 1), (0.1 / 2.5 + 0.4 * kd) * surface, 1e-12)
                    << "diff_mode " << diff_mode << " class " << k << " step " << it;
        }
        EXPECT_EQ(c.ls.hist.c_equal(2, 1, 1), 1);
    }
}

// Output control outside the step range: flag 16 alone writes the group C heading of
// every pass and the sub-step count, nothing of the step's trace.  Reference: the
// sub-stepped case above (3 sub-steps, hence 3 group B passes), steps 2..4 traced.
TEST(ReactSubSteps, OutsideTheStepRangeOnlyHeadingsAndCountAreWritten) {
    ReactionCell c(ReactionSizes{}, 5.0);
    c.st.iso.psorp_ct(1, 1, 1) = 0.0;
    c.st.conc.bio_type(1, 1) = 1;
    c.st.conc.bio_exp(1, 1) = 1.0;
    c.st.conc.half_time(1, 1) = 5.0;
    c.rs.par.allowed = 0.22;
    c.rs.sw.pr_mode(1) = 16;
    c.rs.sw.pr_mode(2) = 2;
    c.rs.sw.pr_mode(3) = 4;
    c.st.conc.c_tot(1, 1) = 1.2;
    ASSERT_EQ(c.react_step(1), 0);
    const std::string heading = "\n group C:\n --------\n";
    EXPECT_EQ(c.protocol_text(), heading + " step     1; cell   1: n_sub =   3\n" + heading + heading);
    EXPECT_NEAR(c.ls.ph.c_diss(1, 1), 1.5, 1e-14);
}

// Second-order decay (bio_exp 2, half_conc 1, half-life 1, c = 1): over a step t the
// concentration falls to c/(1 + t), a relative change of t/(1 + t).
// A step of 1 changes 50 %; allowed 0.2 asks for 3 sub-steps; mxitsub 2 cuts them to 2
// with the warning lines, whatever the output control.  The sub-steps then need
// relaxed corrections (a half step changes 33 %).
TEST(ReactSubSteps, MoreThanMxitsubAreCutWithWarning) {
    ReactionSizes z;
    z.mxitsub = 2;
    ReactionCell c(z);
    c.st.iso.psorp_ct(1, 1, 1) = 0.0;
    c.st.conc.bio_type(1, 1) = 1;
    c.st.conc.bio_exp(1, 1) = 2.0;
    c.st.conc.half_time(1, 1) = 1.0;
    c.st.conc.half_conc(1, 1) = 1.0;
    c.rs.par.allowed = 0.2;
    c.rs.par.maxiter = 50;
    c.st.conc.c_tot(1, 1) = 0.4;
    ASSERT_EQ(c.react_step(1), 0);
    EXPECT_EQ(c.protocol_text(), " # of sub time steps needed > mxitsub\n # needed =        3\n mxitsub =         2\n"
                                 " ... creating        2 instead of        3 sub time steps.\n");
    EXPECT_NEAR(c.contaminant_mass(1), 0.4, 1e-15);
    EXPECT_LT(c.ls.ph.c_diss(1, 1), 1.0);
}

// More than 10*mxitsub sub-steps stop the step.  Reference: first order over one
// half-life changes 50 %; allowed 1/32 asks for 17 > 10*1.  An allowed of 1e-300 asks
// for a count no integer holds, and a change that is not a number (a half-life that is
// not one) for no count at all: written as asterisks, refused the same way.
TEST(ReactSubSteps, FarTooManyAreRefused) {
    struct Case {
        double allowed;
        double half_time;
        const char* needed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case cs : {Case{1.0 / 32.0, 1.0, "      17"}, Case{1e-300, 1.0, "********"},
                          Case{0.5, nan, "********"}}) {
        ReactionSizes z;
        z.mxitsub = 1;
        ReactionCell c(z);
        c.st.iso.psorp_ct(1, 1, 1) = 0.0;
        c.st.conc.bio_type(1, 1) = 1;
        c.st.conc.bio_exp(1, 1) = 1.0;
        c.st.conc.half_time(1, 1) = cs.half_time;
        c.rs.par.allowed = cs.allowed;
        c.st.conc.c_tot(1, 1) = 0.4;
        EXPECT_EQ(c.react_step(1), 1);
        const std::string needed = cs.needed;
        EXPECT_EQ(c.protocol_text(), " # of sub time steps needed > mxitsub\n # needed = " + needed +
                                         "\n mxitsub =         1\n\n\n Subroutine REACT:\n\n"
                                         " Number of sub time steps needed to\n"
                                         " calculate intraparticle diffusion correctly\n"
                                         " is far too large in time step no.     1\n # needed = " +
                                         needed +
                                         "\n mxitsub =         1\n Maximum allowed is 10 * mxitsub.\n"
                                         " Reduce time step width and retry.\n TORVA will stop now.\n");
    }
}

// Relaxation with maxiter 0: every failing pass halves relax at once.  Reference
// (second order as above, c = 1, step 1, allowed 0.3): 2 sub-steps; the first half step
// changes 1/3 > 0.3, relax 1 -> 0.5, the corrected total 1 - 0.5/3 = 5/6 then changes
// (5/12)/(17/12) = 29 % and is accepted; the second sub-step (c = 0.588, 23 %) too.
// The second contaminant starts again from relax 1 and halves to 0.5 again.
TEST(ReactRelaxation, HalvingHoldsForTheContaminantOnly) {
    ReactionSizes z;
    z.nc = 2;
    ReactionCell c(z);
    for (int ict = 1; ict <= 2; ++ict) {
        c.st.iso.psorp_ct(1, 1, ict) = 0.0;
        c.st.conc.bio_type(ict, 1) = 1;
        c.st.conc.bio_exp(ict, 1) = 2.0;
        c.st.conc.half_time(ict, 1) = 1.0;
        c.st.conc.half_conc(ict, 1) = 1.0;
        c.st.conc.c_tot(ict, 1) = 0.4;
    }
    c.rs.par.allowed = 0.3;
    c.rs.par.maxiter = 0;
    c.trace_on();
    ASSERT_EQ(c.react_step(1), 0);
    const std::string text = c.protocol_text();
    EXPECT_EQ(count_of(text, "\n    !! convergence problems !!\n    parameter relax changed to   0.5000\n"
                             "\n    iteration no.   1\n    c-tot is changed:\n"
                             "       old value = 0.40000000E+00\n"
                             "       new value = 0.33333333E+00\n"),
              2)
        << text;
    EXPECT_EQ(count_of(text, "relax changed"), 2);
    EXPECT_EQ(count_of(text, "    delta c_diss = 0.33333333E+00\n   ... need iteration between B & C.\n"), 2);
    for (int ict = 1; ict <= 2; ++ict) EXPECT_NEAR(c.contaminant_mass(ict), 0.4, 1e-15);
}

// A degradation alone that no sub-step brings within `allowed` (first order over one
// half-life, allowed 1/8: 5 sub-steps of 12.9 % each) converges in one relaxed
// correction per sub-step: a sub-step degrades once, from the water its first pass
// sees, even where maxiter 0 halves relax at every correction.  The water is the cell
// (no sorption), so the sub-steps compound to the closed form: half of the start left
// after one half-life, the other half booked as degraded.  (Each pass used to degrade
// the sub-step again, and the step stopped after ten halvings.)
TEST(ReactRelaxation, DegradationConvergesToItsClosedForm) {
    ReactionCell c(ReactionSizes{});
    c.st.iso.psorp_ct(1, 1, 1) = 0.0;
    c.st.conc.bio_type(1, 1) = 1;
    c.st.conc.bio_exp(1, 1) = 1.0;
    c.st.conc.half_time(1, 1) = 1.0;
    c.st.conc.c_tot(1, 1) = 0.4;
    c.rs.par.allowed = 0.125;
    c.rs.par.maxiter = 0;
    ASSERT_EQ(c.react_step(1), 0);
    const double c0 = 0.4 / c.st.col.por(1);
    EXPECT_NEAR(c.ls.ph.c_diss(1, 1), 0.5 * c0, 1e-14 * c0);
    EXPECT_NEAR(c.ls.ph.c_red(1, 1), 0.5 * c0, 1e-14 * c0);
}

// A closed cell on the analytic series (grains holding 16 times what the water holds
// at equilibrium and reaching it within a step, f_eq 0, kd 4) under zero-order decay in
// its water: k0 = Cref (1 - 2^-1) / T = 1e-3 per second with Cref 1 and T 500.  Closed
// form: whatever the split, the cell loses theta k0 = 4e-4 per second while its water
// holds anything, so its total 0.4 falls by 0.02 per step of 50 s and reaches 0 after
// 20 steps.  The program follows it to 1e-3 of the start while the water holds more
// than a sub-step degrades; then the water runs dry within sub-steps before the grains
// refill it, so the cell lags (by at most 4 % of its start) and is empty from step 23
// on.  Every step books as degraded exactly what left the cell.  (The grains' first
// draw on a sub-step's water used to leave it undegraded, or each relaxed correction
// degraded the sub-step again.)
TEST(ReactRelaxation, SeriesZeroOrderDecayFollowsItsClosedForm) {
    ReactionSizes z;
    z.mxitsub = 100;
    z.nit = 30;
    ReactionCell c(z, 50.0);
    c.fast_series_grains(0.4);
    c.st.conc.bio_type(1, 1) = 1;
    c.st.conc.bio_exp(1, 1) = 0.0;
    c.st.conc.half_time(1, 1) = 500.0;
    c.st.conc.half_conc(1, 1) = 1.0;
    const double theta = c.st.col.por(1);
    double before = 0.4;
    for (int it = 1; it <= 30; ++it) {
        ASSERT_EQ(c.react_step(it), 0) << "step " << it;
        const double degraded = theta * c.ls.ph.c_red(1, 1);
        const double outside = c.contaminant_mass(1) - c.grain_mass(1) - degraded;
        const double total = outside + c.grain_mass(1);
        EXPECT_NEAR(before - total, degraded, 1e-14) << "step " << it;
        const double closed = std::fmax(0.4 - 0.02 * it, 0.0);
        if (it <= 16) {
            EXPECT_NEAR(total, closed, 1e-3 * 0.4) << "step " << it;
        }
        EXPECT_LE(total - closed, 0.04 * 0.4) << "step " << it;
        if (it >= 23) {
            EXPECT_EQ(total, 0.0) << "step " << it;
        }
        c.st.conc.c_tot(1, 1) = outside;
        before = total;
    }
}

// Grains that hold 16 times what the water holds (f_eq 0, kd 4) with allowed 1 %: every
// relaxed correction takes at most relax of the grains' uptake, so the next pass
// still changes the water by more than 1 %; with maxiter 0 every such pass halves
// relax, ten times (down to 1/1024), and the next failing pass stops the step.
TEST(ReactRelaxation, TenHalvingsWithoutSuccessAreRefused) {
    ReactionSizes z;
    z.mxitsub = 200;
    ReactionCell c(z, 50.0);
    c.fast_series_grains(0.4);
    c.rs.par.allowed = 0.01;
    c.rs.par.maxiter = 0;
    c.trace_on();
    EXPECT_EQ(c.react_step(1), 1);
    const std::string text = c.protocol_text();
    EXPECT_EQ(count_of(text, "!! convergence problems !!"), 10);
    EXPECT_NE(text.find("    parameter relax changed to   0.0010\n"), std::string::npos);
    // The block names the step, cell, contaminant and sub-step, the change the last pass
    // reached against allowed, and what to change.
    const std::string block =
        "\n\n Subroutine REACT:\n\n Relax change failed after 10 trials!\n"
        " -> Time step      1, cell      1, contaminant  1 (), sub-step    1 of  200:\n"
        "    the grains and the degradation still changed c_diss by  0.430E+02 %, allowed is  0.100E+01 %.\n"
        " -> Raise allowed (now  0.100E-01, at most 1), raise mxitsub (now    200), or shorten the time step.\n"
        " TORVA will stop now.\n";
    ASSERT_GE(text.size(), block.size());
    EXPECT_EQ(text.substr(text.size() - block.size()), block);
}

// A correction that would take more than nine tenths of the working total is capped
// (grains that hold 16 times what the water holds, f_eq 0, kd 4): relax is adjusted so
// that one tenth remains.  Reference: new value = old value / 10.
TEST(ReactRelaxation, CapLeavesATenthOfTheWorkingTotal) {
    ReactionSizes z;
    z.mxitsub = 40;
    ReactionCell c(z, 50.0);
    c.fast_series_grains(0.4);
    c.rs.par.allowed = 0.5;
    c.rs.par.maxiter = 50;
    c.trace_on();
    ASSERT_EQ(c.react_step(1), 0);
    const std::string text = c.protocol_text();
    const std::size_t p = text.find("    parameter relax adjusted:\n      relax = ");
    ASSERT_NE(p, std::string::npos) << text;
    const std::size_t old_at = text.rfind("       old value = ", p);
    const std::size_t new_at = text.find("       new value = ", p);
    ASSERT_NE(old_at, std::string::npos);
    ASSERT_NE(new_at, std::string::npos);
    const double before = std::stod(text.substr(old_at + 19, 14));
    const double after = std::stod(text.substr(new_at + 19, 14));
    EXPECT_NEAR(after, before / 10.0, 1e-8 * before);
    EXPECT_NEAR(c.contaminant_mass(1), 0.4, 1e-12);
}

// A pass that changes c_diss by less than eps_nochange ends group C: c_diss keeps the
// value of group B, and what the pass would have degraded (first order, one hundredth
// of a half-life: 0.69 % < 1 %) is not booked, so the cell keeps its total (by hand:
// theta c_diss = 0.4 without sorption).
TEST(ReactClosedForm, NoChangeExitKeepsGroupB) {
    ReactionCell c(ReactionSizes{}, 0.01);
    c.st.iso.psorp_ct(1, 1, 1) = 0.0;
    c.st.conc.bio_type(1, 1) = 1;
    c.st.conc.bio_exp(1, 1) = 1.0;
    c.st.conc.half_time(1, 1) = 1.0;
    c.rs.par.eps_nochange = 0.01;
    c.trace_on();
    c.st.conc.c_tot(1, 1) = 0.4;
    ASSERT_EQ(c.react_step(1), 0);
    // The degradation of the pass (1 - 2^-0.01 = 0.69 % of c_diss) is neither applied
    // nor booked: the cell holds its total.
    EXPECT_EQ(c.ls.ph.c_diss(1, 1), 1.0);
    EXPECT_EQ(c.ls.ph.c_red(1, 1), 0.0);
    EXPECT_EQ(c.contaminant_mass(1), 0.4);
    EXPECT_NE(c.protocol_text().find(" no change in concentration due to diffusion in step no.     1"
                                     " in cell no.     1\n"),
              std::string::npos);
}

// Within bound stages a cell keeps its equilibrium while its total stays the same, and
// takes a new one as soon as the total changes, also back to an earlier value; an
// unbound call always computes.  A kept step still writes the cell's factor and
// clears its evening-out flag, whatever was stored there in between.  Reference:
// linear sorption, c_diss = c_tot / (theta + rho*Kd) and R = 1 + rho*Kd/theta with
// theta 0.4, rho 1.6, Kd 0.5.
TEST(ReactKeptEquilibrium, FollowsTheTotal) {
    ReactionSizes z;
    ReactionCell c(z);
    c.st.iso.psorp_ct(1, 1, 1) = 0.5;
    bind_reaction_stage(c.work, c.st);
    const double totals[] = {0.6, 0.6, 1.2, 0.6};
    for (int it = 1; it <= 4; ++it) {
        const double total = totals[it - 1];
        c.st.conc.c_tot(1, 1) = total;
        c.ls.ret.retard(1, 1) = 99.0;
        c.ls.ret.even(1, 1) = 1;
        ASSERT_EQ(c.react_step(it), 0);
        EXPECT_NEAR(c.ls.ph.c_diss(1, 1), total / 1.2, 1e-15) << "step " << it;
        EXPECT_NEAR(c.ls.ph.c_sorb(1, 1, 1), 0.5 * total / 1.2, 1e-15) << "step " << it;
        EXPECT_NEAR(c.ls.ret.retard(1, 1), 3.0, 1e-14) << "step " << it;
        EXPECT_EQ(c.ls.ret.even(1, 1), 0) << "step " << it;
    }
    unbind_reaction_stage(c.work);
    c.st.iso.psorp_ct(1, 1, 1) = 1.0;
    ASSERT_EQ(c.react_step(4), 0);
    EXPECT_NEAR(c.ls.ph.c_diss(1, 1), 0.6 / 2.0, 1e-15);
}

// A kept step writes what the full step of such a cell writes: no mass degraded,
// whatever was stored there in between; also after the binding was taken again for
// another step.  Reference: no degradation law, so nothing is degraded.
TEST(ReactKeptEquilibrium, DegradesNothing) {
    ReactionSizes z;
    ReactionCell c(z);
    c.st.iso.psorp_ct(1, 1, 1) = 0.5;
    c.st.conc.c_tot(1, 1) = 0.6;
    for (int it = 1; it <= 3; ++it) {
        bind_reaction_stage(c.work, c.st);
        c.ls.ph.c_red(1, 1) = 5.0;
        ASSERT_EQ(c.react_step(it), 0);
        EXPECT_EQ(c.ls.ph.c_red(1, 1), 0.0) << "step " << it;
        EXPECT_NEAR(c.ls.ret.retard(1, 1), 3.0, 1e-14) << "step " << it;
        unbind_reaction_stage(c.work);
    }
}


// Within bound stages a cell whose total has not changed keeps its equilibrium, unless
// richer water enters it: then the full step looks at the front.  Bound and unbound
// calls (the latter always the full step) must leave every phase, factor, evening-out
// flag and degraded amount the same to the bit, step after step.  Five cells under a
// concave Freundlich isotherm (the entering water's factor is smaller), and a second
// contaminant under a linear one (a factor the same at every concentration: a front
// there changes nothing); step 2 raises the inflow above cell 1 and leaves every total,
// step 3 raises cell 3's total so that cell 4, whose own total stays, takes richer
// water; step 4 lowers it again.  Cells 2 and 4 hold water in their partitions (a
// front there evens the cell out), the others none (the front's factor replaces the
// cell's).  Without transport (sim_mode 2) no front is looked at.  Reference: the
// unbound call on an identical cell.
TEST(ReactKeptEquilibrium, KeptRouteMatchesFullRouteBitForBit) {
    struct Case {
        int nc, mode;
    };
    for (const Case k : {Case{1, 1}, Case{2, 1}, Case{2, 2}}) {
        ReactionSizes z;
        z.nix = 5;
        z.nc = k.nc;
        z.nit = 4;
        auto make = [&](ReactionCell& c) {
            c.rs.sw.sim_mode = k.mode;
            for (int ict = 1; ict <= k.nc; ++ict) {
                c.st.iso.isorp_ct(1, ict) = ict == 1 ? 2 : 1;  // Freundlich, linear
                c.st.iso.psorp_ct(1, 1, ict) = 0.5;
                c.st.iso.psorp_ct(2, 1, ict) = ict == 1 ? 0.6 : 1.0;
                c.st.conc.c_inp(ict, 1) = 0.3;
                c.st.conc.c_inp(ict, 2) = 1.5;
                c.st.conc.c_inp(ict, 3) = 1.5;
                c.st.conc.c_inp(ict, 4) = 0.2;
            }
            c.st.parc.yv(1, 1, 1) = 1.0;
            for (int ix : {2, 4}) {
                for (int ict = 1; ict <= k.nc; ++ict) {
                    c.ls.rel.npincell(ict, ix) = 1;
                    c.ls.rel.ipincell(1, 1, ict, ix) = 1;
                    c.ls.rel.ipincell(2, 1, ict, ix) = 1;
                }
            }
        };
        ReactionCell kept(z), full(z);
        make(kept);
        make(full);
        const double totals[4][5] = {{0.4, 0.2, 0.6, 0.6, 0.3},
                                     {0.4, 0.2, 0.6, 0.6, 0.3},
                                     {0.4, 0.2, 1.7, 0.6, 0.3},
                                     {0.4, 0.2, 0.6, 0.6, 0.3}};
        int fronts = 0;  // cells a front evened out
        for (int it = 1; it <= 4; ++it) {
            for (ReactionCell* c : {&kept, &full}) {
                for (int ix = 1; ix <= 5; ++ix)
                    for (int ict = 1; ict <= k.nc; ++ict) c->st.conc.c_tot(ict, ix) = totals[it - 1][ix - 1] * ict;
                if (c == &kept) bind_reaction_stage(c->work, c->st);
                for (int ix = 1; ix <= 5; ++ix) ASSERT_EQ(c->react_step(it, ix), 0);
                if (c == &kept) unbind_reaction_stage(c->work);
            }
            for (int ix = 1; ix <= 5; ++ix) {
                for (int ict = 1; ict <= k.nc; ++ict) {
                    const std::string at = "nc " + std::to_string(k.nc) + " mode " + std::to_string(k.mode) +
                                           " step " + std::to_string(it) + " cell " + std::to_string(ix) +
                                           " contaminant " + std::to_string(ict);
                    EXPECT_EQ(kept.ls.ph.c_diss(ict, ix), full.ls.ph.c_diss(ict, ix)) << at;
                    EXPECT_EQ(kept.ls.ph.c_sorb(1, ict, ix), full.ls.ph.c_sorb(1, ict, ix)) << at;
                    EXPECT_EQ(kept.ls.ph.c_red(ict, ix), full.ls.ph.c_red(ict, ix)) << at;
                    EXPECT_EQ(kept.ls.ret.retard(ict, ix), full.ls.ret.retard(ict, ix)) << at;
                    EXPECT_EQ(kept.ls.ret.even(ict, ix), full.ls.ret.even(ict, ix)) << at;
                    if (full.ls.ret.even(ict, ix) != 0) ++fronts;
                }
            }
        }
        if (k.mode == 1) {
            EXPECT_GT(fronts, 0) << "no cell was evened out";
        } else {
            EXPECT_EQ(fronts, 0);
        }
    }
}

// Clean water entering a cell whose contaminant is in surfactant water (a run with a
// surfactant, here none in the cells, so the factor is that of the soil alone): the
// cell is evened where the factor stays finite toward nothing, a fan a cell resolves,
// and keeps its partitions where the factor grows without bound, a fan whose clean end
// never leaves.  The judgment is the factor's step from the trace 1e-9 c to twice it as
// a share of the concentration's, ln 2, against 1 %: from the closed form R(c) = 1 +
// (rho / theta) q(c) / c with rho / theta = 4, q = c^n (Freundlich) or 2 * 0.5 c /
// (2c + 1) (Langmuir, share 0).  Freundlich 0.995, 0.985 and 0.95 at c about 0.3 follow
// by 0.4 %, 1.3 % and 4.6 % (the plain relative difference of 0.985's factors, 0.88 %,
// would have taken it for finite).
TEST(ReactCleanWaterEntering, EvensOnlyAFanWhoseFactorStaysFinite) {
    struct Case {
        const char* name;
        int type;
        double k1, k2;
    };
    const Case cases[] = {
        {"Langmuir", 3, 2.0, 0.5},
        {"Freundlich 0.995", 2, 1.0, 0.995},
        {"Freundlich 0.985", 2, 1.0, 0.985},
        {"Freundlich 0.95", 2, 1.0, 0.95},
    };
    for (const Case& k : cases) {
        ReactionSizes z;
        z.nix = 2;
        z.fs = 1;
        z.ns = 1;
        z.nit = 1;
        ReactionCell c(z);
        c.rs.sw.sim_mode = 1;
        c.st.iso.isorp_ct(1, 1) = k.type;
        c.st.iso.psorp_ct(1, 1, 1) = k.k1;
        c.st.iso.psorp_ct(2, 1, 1) = k.k2;
        c.st.conc.c_tot(1, 1) = 0.0;
        c.st.conc.c_tot(1, 2) = 1.2;
        for (int ix = 1; ix <= 2; ++ix) ASSERT_EQ(c.react_step(1, ix), 0) << k.name;
        const double cell = c.ls.ph.c_diss(1, 2);
        ASSERT_GT(cell, 0.1) << k.name;
        const auto factor = [&](double x) {
            const double q = k.type == 2 ? k.k1 * std::pow(x, k.k2) : k.k1 * k.k2 * x / (k.k1 * x + 1.0);
            return 1.0 + 4.0 * q / x;
        };
        const double trace = 1.0e-9 * cell;
        const double share = std::fabs(std::log(factor(2.0 * trace) / factor(trace))) / std::log(2.0);
        EXPECT_EQ(c.ls.ret.even(2, 2), share < 0.01 ? 1 : 0) << k.name << ": share " << share;
    }
}

// The one cell (the outlet) of the parted-cell tests: a tracked surfactant's front has
// crossed 0.3 of it, its partitions the water behind the front (total 0.8) and clean
// water ahead (0.7).  The surfactant (cmc 0.5, monomers sorbing 0.5 c up to the capacity
// 0.25) is split behind the front into monomers 0.5, micelles (0.8 - 0.4) / 0.4 - 0.5 =
// 0.5 and sorbed 0.25, and its factor is 0.8 / (0.4 * 1) = 2.  The contaminant (Kd 0.1)
// is bound 2 s_sorb c to the sorbed surfactant and k_mic s_mic c into the micelles.
ReactionSizes parted_sizes(int nix = 1) {
    ReactionSizes z;
    z.nix = nix;
    z.fs = 1;
    z.ns = 1;
    z.nit = 1;
    z.mxpic = 2;
    return z;
}

void set_parted_cell(ReactionCell& c, double k_mic, int ix = 1) {
    c.rs.sw.sim_mode = 1;
    c.st.comp.cmc(1) = 0.5;
    c.st.iso.psorp_s(1, 1, 1) = 0.5;
    c.st.work.max_s_sorb(1, 1) = 0.25;
    c.st.iso.psorp_ct(1, 1, 1) = 0.1;
    c.st.iso.imono_ct(1, 1) = 6;
    c.st.iso.pmono_ct(1, 1, 1) = 2.0;
    c.st.iso.imic_ct(1, 1) = 6;
    c.st.iso.pmic_ct(1, 1, 1) = k_mic;
    c.ls.ret.tracked.allocate(2);
    c.ls.ret.tracked.fill(0);
    c.ls.ret.tracked(1) = 1;
    // One parcel of two partitions, the first the clean water ahead.
    c.st.parc.nip(1, 1) = 2;
    c.st.parc.xv(1, 1, 1) = 0.7;
    c.st.parc.yv(1, 1, 1) = 0.0;
    c.st.parc.xv(1, 2, 1) = 0.3;
    c.st.parc.yv(1, 2, 1) = 0.8;
    c.ls.rel.npincell(1, ix) = 2;
    for (int k = 1; k <= 2; ++k) {
        c.ls.rel.ipincell(1, k, 1, ix) = 1;
        c.ls.rel.ipincell(2, k, 1, ix) = k;
    }
    c.st.conc.s_tot(1, ix) = 0.3 * 0.8;
}

// The parted cell above with k_mic 2: the contaminant holds per dissolved c, by hand, 0.4 (1 + 1) + 1.6 (0.1 + 0.5) = 1.76
// behind the front (mobile 2 c) and 0.4 + 0.16 = 0.56 ahead.  The inflow (surfactant 1,
// the water behind's state) and its mobile 0.2
// fill the water behind at c = 0.1: 0.3 * 1.76 * 0.1 = 0.0528 of the cell's 0.2488;
// the rest, 0.196, is the water ahead's, c = 0.196 / (0.7 * 0.56) = 0.5 (linear
// sorption: the span it is taken over cancels in the cell's sums).  So the cell's
// dissolved 0.3 * 0.1 + 0.7 * 0.5 = 0.38, its micelles and admicelles hold
// 0.3 * 2 * 0.5 * 0.1 and 0.3 * 2 * 0.25 * 0.1 (the water behind's only), and
// first-order decay (half-life 30, step 1) takes 0.38 (1 - 2^(-1/30)) of the water,
// where one concentration shared by both waters, 0.2488 / (0.528 + 0.392), would give
// 0.2704 and 0.0811 in the micelles.  The same whether the two waters come from the
// record the reactive stage fills before its cell loop or from the cell's own step (a
// caller without that loop).
TEST(ReactPartedCell, EachWaterHoldsItsShare) {
    for (const bool before_loop : {false, true}) {
        const char* way = before_loop ? "record filled before the cell loop" : "filled by the cell's step";
        ReactionCell c(parted_sizes());
        set_parted_cell(c, 2.0);
        c.st.conc.c_tot(1, 1) = 0.2488;
        c.st.conc.c_inp(1, 1) = 1.0;
        c.st.conc.c_inp(2, 1) = 0.2;
        c.st.conc.bio_type(1, 1) = 1;
        c.st.conc.bio_exp(1, 1) = 1.0;
        c.st.conc.half_time(1, 1) = 30.0;
        if (before_loop) {
            int ierr = -1;
            fill_front_waters(c.units, c.rs, c.st, c.ls, c.work, 1, ierr);
            ASSERT_EQ(ierr, 0) << way;
        }
        ASSERT_EQ(c.react_step(1), 0) << way;
        const double decayed = 0.38 * (1.0 - std::pow(2.0, -1.0 / 30.0));
        EXPECT_NEAR(c.ls.ph.c_red(1, 1), decayed, 1.0e-13) << way;
        EXPECT_NEAR(c.ls.ph.c_diss(1, 1), 0.38 - decayed, 1.0e-13) << way;
        EXPECT_NEAR(c.ls.ph.c_mic(1, 1, 1), 0.3 * 2.0 * 0.5 * 0.1, 1.0e-13) << way;
        EXPECT_NEAR(c.ls.ph.c_mono(1, 1, 1, 1), 0.3 * 2.0 * 0.25 * 0.1, 1.0e-13) << way;
        EXPECT_NEAR(c.contaminant_mass(1), 0.2488, 1.0e-13) << way;
    }
}

// The contaminant overtakes the front at the outlet (k_mic 6): behind it, per dissolved
// c, 0.4 (1 + 3) + 1.6 (0.1 + 0.5) = 2.56, mobile 4 c, factor 1.6; ahead 0.56, mobile c,
// factor 1.4; the front's 2.  The inflow's mobile 0.2 carries the flux 0.2 (1 - 1.6 / 2)
// = 0.04 across the front, which the water ahead carries at c (1 - 1.4 / 2): c_a =
// 0.1333.  The cell holds the water behind at dissolved 0.05 (0.3 * 2.56 * 0.05) and c_a
// ahead of the front up to the contaminant's own front at 0.5 of the cell (0.2 * 0.56
// c_a).  In the next step (dt 1, cell passage 5: the front crosses 0.1 of the cell) that
// front moves 0.1 * 2 / 1.4 = 0.143, short of the face: where the water the front met at
// the outlet held none of the contaminant, the cell passes on at most a thousandth of
// c_a; where that water held as much as c_a, its own front is no front, and the cell
// passes on c_a.  Below the outlet no cell tells which: the water the front met there
// does.
TEST(ReactPartedCell, OutletHoldsWhatCrossedTheFrontUntilItsOwnFrontArrives) {
    const double c_a = 0.04 / 0.3;
    struct Case {
        const char* name;
        double met;   // the dissolved concentration of the water the front met
        double most;  // the mobile concentration passed on at most
        double least;
    };
    const Case cases[] = {
        {"clean water met: held", 0.0, 1.0e-3 * c_a, 0.0},
        {"water met as rich: passed on", c_a, c_a * (1.0 + 1.0e-9), c_a * (1.0 - 1.0e-9)},
    };
    for (const Case& k : cases) {
        ReactionCell c(parted_sizes());
        set_parted_cell(c, 6.0);
        c.ls.cells.maxt(1) = 5.0;
        c.st.conc.c_inp(1, 1) = 1.0;
        c.st.conc.c_inp(2, 1) = 0.2;
        c.st.conc.c_tot(1, 1) = 0.3 * 2.56 * 0.05 + 0.2 * 0.56 * c_a;
        c.work.crossings(1, 1).before = k.met;
        ASSERT_EQ(c.react_step(1), 0) << k.name;
        const std::optional<FrontCrossing::Passed> crossed = c.work.crossings(1, 1).passed;
        ASSERT_TRUE(crossed && crossed->step == 1) << k.name << ": no crossing";
        const double passed = crossed->mobile;
        EXPECT_LE(passed, k.most) << k.name;
        EXPECT_GE(passed, k.least) << k.name;
    }
}

// Two neighbouring cells, each parted as the outlet above (k_mic 6, the front's factor 2,
// the contaminant's 1.6 behind it and 1.4 ahead).  The water that enters the lower cell
// is the upper cell's water at its lower face, the water ahead of its front: c_a =
// 0.1333, no micelles, passed on whole (the lower cell already holds as much).  Its
// group B fills the water behind its own front with what that water carries at its own
// state (factor 1.4): 0.3 * 1.4 * 0.4 c_a per bulk volume, at 2.56 per dissolved over
// 0.3 of the cell: dissolved 0.21875 c_a, micelles 3 * 0.21875 c_a over 0.3 of the
// cell, 0.196875 c_a.  The upper cell's mean,
// 0.3 * 0.05 * 4 + 0.2 * c_a = 0.0867 (dissolved 0.05 behind its front at the inflow's
// 0.2, c_a over 0.2 ahead), is no water that leaves it: 0.0195 in the micelles.
TEST(ReactPartedCell, WaterEnteringBelowIsTheWaterAheadOfTheFrontAbove) {
    const double c_a = 0.04 / 0.3;
    ReactionCell c(parted_sizes(2));
    for (int ix = 1; ix <= 2; ++ix) {
        set_parted_cell(c, 6.0, ix);
        c.ls.cells.maxt(ix) = 5.0;
        c.st.conc.c_tot(1, ix) = 0.3 * 2.56 * 0.05 + 0.2 * 0.56 * c_a;
    }
    c.st.conc.c_inp(1, 1) = 1.0;
    c.st.conc.c_inp(2, 1) = 0.2;
    c.ls.ph.c_diss(1, 2) = c_a;
    ASSERT_EQ(c.react_step(1, 1), 0);
    ASSERT_NEAR(c.work.crossings(1, 1).ahead_diss.value_or(NAN), c_a, 1.0e-12);
    ASSERT_TRUE(c.work.crossings(1, 1).passed);
    ASSERT_NEAR(c.work.crossings(1, 1).passed->mobile, c_a, 1.0e-12);
    ASSERT_EQ(c.react_step(1, 2), 0);
    EXPECT_NEAR(c.ls.ph.c_mic(1, 1, 2), 0.196875 * c_a, 1.0e-12);
    EXPECT_NEAR(c.contaminant_mass(1, 2), c.st.conc.c_tot(1, 2), 1.0e-13);
}

// The parted outlet of the tests above with a contaminant slower than the front on both
// sides of it (Kd 0.5, k_mic 1): behind, per dissolved c, 0.4 (1 + 0.5) + 1.6 (0.5 +
// 0.5) = 2.2, mobile 1.5 c, factor 3.67; ahead 0.4 + 0.8 = 1.2, factor 3; the front's 2.
// The inflow (mobile 0.2, dissolved 0.133) does not overtake the front.  Ahead of the
// front the contaminant fills the cell from the front down to 0.7 of it at c = 0.1, its
// own front inside the cell; the lower 0.3 at the face is clean.  In the next step that
// front moves 1 / (5 * 3) of the cell (step 1, passage 5), so no contaminant reaches the
// face and none leaves: moved at a factor of 3 or more with its partitions as they are,
// the clean face partition leaves; evened out, a share of the cell's total would.
TEST(ReactPartedCell, NothingLeavesBeforeTheContaminantsOwnFrontReachesTheFace) {
    ReactionCell c(parted_sizes());
    set_parted_cell(c, 1.0);
    c.st.iso.psorp_ct(1, 1, 1) = 0.5;
    c.ls.cells.maxt(1) = 5.0;
    c.st.col.delx(1) = 1.0;
    c.st.conc.c_inp(1, 1) = 1.0;
    c.st.conc.c_inp(2, 1) = 0.2;
    const double total = 0.3 * 2.2 * 0.2 / 1.5 + 0.4 * 1.2 * 0.1;
    // The contaminant's partitions, from the inflow to the face: [0, 0.7] holding it all,
    // [0.7, 1] clean.
    c.st.parc.posx.allocate(1, 3, 2);  // room for the bounds of both
    c.st.parc.nip(1, 2) = 2;
    const double x[] = {0.0, 0.7, 1.0}, h[] = {total / 0.7, 0.0};
    for (int ip = 1; ip <= 2; ++ip) {
        c.st.parc.posx(1, ip, 2) = x[ip - 1];
        c.st.parc.xv(1, ip, 2) = x[ip] - x[ip - 1];
        c.st.parc.yv(1, ip, 2) = h[ip - 1];
        c.ls.rel.ipincell(1, ip, 2, 1) = 1;
        c.ls.rel.ipincell(2, ip, 2, 1) = ip;
    }
    c.st.parc.posx(1, 3, 2) = x[2];
    c.ls.rel.npincell(2, 1) = 2;
    c.st.conc.c_tot(1, 1) = total;
    c.work.crossings(1, 1).before = 0.0;
    ASSERT_EQ(c.react_step(1), 0);
    // What leaves in the next step: the lowest `moved` of the cell, evened out or as its
    // partitions lie.
    const double moved = 1.0 / (c.ls.cells.maxt(1) * c.ls.ret.retard(2, 1));
    double out = 0.0;
    if (c.ls.ret.even(2, 1) != 0) {
        out = moved * total;
    } else {
        for (int ip = 1; ip <= 2; ++ip) out += h[ip - 1] * std::max(0.0, x[ip] - std::max(x[ip - 1], 1.0 - moved));
    }
    EXPECT_EQ(out, 0.0) << "factor " << c.ls.ret.retard(2, 1) << ", evened " << c.ls.ret.even(2, 1);
}

// The crossing outlet above (k_mic 6: the contaminant's factor 1.6 behind the front, 1.4
// ahead, the front's 2) with the front about to leave the cell: it has crossed 0.95 of
// it and crosses 0.2 in a step (passage 2.5).  The water behind at the inflow's state
// holds 0.95 * 2.56 * 0.05; what crossed the front in the last step lies ahead of it at
// the jump state c_a = 0.1333 over the 0.2 of the cell the front crossed in it.  The
// water ahead that leaves the cell at its face is water at c_a: pressed into the 0.05 of
// the cell left ahead of the front it would stand at four times that, a water no jump
// makes.
TEST(ReactPartedCell, WaterAheadOfAFrontAboutToLeaveStaysAtTheJumpState) {
    const double c_a = 0.04 / 0.3;
    ReactionCell c(parted_sizes());
    set_parted_cell(c, 6.0);
    c.st.parc.xv(1, 1, 1) = 0.05;
    c.st.parc.xv(1, 2, 1) = 0.95;
    c.st.conc.s_tot(1, 1) = 0.95 * 0.8;
    c.ls.cells.maxt(1) = 2.5;
    c.st.conc.c_inp(1, 1) = 1.0;
    c.st.conc.c_inp(2, 1) = 0.2;
    c.st.conc.c_tot(1, 1) = 0.95 * 2.56 * 0.05 + 0.2 * 0.56 * c_a;
    ASSERT_EQ(c.react_step(1), 0);
    EXPECT_NEAR(c.work.crossings(1, 1).ahead_diss.value_or(NAN), c_a, 1.0e-12);
    EXPECT_NEAR(c.contaminant_mass(1), c.st.conc.c_tot(1, 1), 1.0e-13);
}

// Group B splits a parted cell's total between its waters before the reaction, and the
// step's end splits it again to choose what the cell passes on: without a reaction the
// two must be one split.  The parted outlet with k_mic 1 and Freundlich sorption (0.1,
// 0.8) on the soil: behind the front, at the inflow's mobile 0.2, slower than the front
// (factor about 2.7 against 2), so the inflow does not overtake it; ahead of it the cell
// holds 0.7 * (0.4 c + 1.6 * 0.1 c^0.8) at c = 0.5, water that outruns the front (factor
// about 1.5) and leaves the cell at its own concentration.  The water the cell passes
// on is then the water ahead its group B kept, to rounding.  Also where the partition
// behind the front holds less surfactant than the inflow brings (0.7 against 0.8 per
// bulk volume, an inflow that rose while the front entered): the water behind still
// holds what the inflow carries at its own state, the same total, but the surfactant's
// total over the inflow's (0.21 / 0.8) puts the front at 0.2625 of the cell, not at the
// 0.3 where its partitions place it; split so at the step's end, the cell passed on
// another water ahead (0.49) than group B kept.
TEST(ReactPartedCell, PassesOnTheWaterAheadItsGroupBKept) {
    struct Case {
        const char* name;
        double height;  // the surfactant's partition behind the front, per bulk volume
    };
    const Case cases[] = {{"water behind at the inflow's state", 0.8}, {"water behind leaner than the inflow", 0.7}};
    for (const Case& h : cases) {
        ReactionCell c(parted_sizes());
        set_parted_cell(c, 1.0);
        c.st.parc.yv(1, 2, 1) = h.height;
        c.st.conc.s_tot(1, 1) = 0.3 * h.height;
        c.st.iso.isorp_ct(1, 1) = 2;
        c.st.iso.psorp_ct(2, 1, 1) = 0.8;
        c.ls.cells.maxt(1) = 5.0;
        c.st.conc.c_inp(1, 1) = 1.0;
        c.st.conc.c_inp(2, 1) = 0.2;
        // Behind: dissolved 0.2 / 1.5 at 0.4 (1 + 0.5) c + 1.6 (0.1 c^0.8 + 0.5 c).
        const double c_b = 0.2 / 1.5, c_a = 0.5;
        const double behind = 0.3 * (0.6 * c_b + 1.6 * (0.1 * std::pow(c_b, 0.8) + 0.5 * c_b));
        c.st.conc.c_tot(1, 1) = behind + 0.7 * (0.4 * c_a + 1.6 * 0.1 * std::pow(c_a, 0.8));
        ASSERT_EQ(c.react_step(1), 0) << h.name;
        const FrontCrossing& k = c.work.crossings(1, 1);
        ASSERT_TRUE(k.ahead_diss && k.passed) << h.name;
        EXPECT_NEAR(*k.ahead_diss, c_a, 1.0e-12) << h.name;
        EXPECT_NEAR(k.passed->mobile, *k.ahead_diss, 1.0e-14 * c_a) << h.name;
    }
}

// The parted cell above with the water behind the front at its cmc: its partition holds
// 0.6 (sorbed layer full, 1.6 * 0.25, and the cmc 0.5 in 0.4 of water: no micelles by
// hand) plus 1e-15, an excess over the cmc of 2.5e-15 that is the rounding of a total
// the transport carried, not micelles.  The contaminant is bound into micelles at full
// strength wherever they exist (type 1, 900 c, as mode4's phenanthrene): at the cmc it
// ends the step with nothing in micelles; with the water behind at 0.8 (micelles 0.5)
// it is bound there.
TEST(ReactPartedCell, WaterBehindAtItsCmcHoldsNoMicellarContaminant) {
    struct Case {
        const char* name;
        double height;  // the surfactant's partition behind the front, per bulk volume
        bool micelles;
    };
    const Case cases[] = {{"water behind at its cmc", 0.6 + 1.0e-15, false}, {"water behind with micelles", 0.8, true}};
    for (const Case& h : cases) {
        ReactionCell c(parted_sizes());
        set_parted_cell(c, 1.0);
        c.st.iso.imic_ct(1, 1) = 1;
        c.st.iso.pmic_ct(1, 1, 1) = 900.0;
        c.st.parc.yv(1, 2, 1) = h.height;
        c.st.conc.s_tot(1, 1) = 0.3 * h.height;
        c.st.conc.c_inp(1, 1) = 1.0;
        c.st.conc.c_inp(2, 1) = 0.2;
        c.st.conc.c_tot(1, 1) = 0.05;
        int ierr = -1;
        fill_front_waters(c.units, c.rs, c.st, c.ls, c.work, 1, ierr);
        ASSERT_EQ(ierr, 0) << h.name;
        ASSERT_EQ(c.work.fronts.surf(1), 1) << h.name << ": the cell is parted";
        ASSERT_EQ(c.react_step(1), 0) << h.name;
        if (h.micelles)
            EXPECT_GT(c.ls.ph.c_mic(1, 1, 1), 0.0) << h.name;
        else
            EXPECT_EQ(c.ls.ph.c_mic(1, 1, 1), 0.0) << h.name;
        EXPECT_NEAR(c.contaminant_mass(1), 0.05, 1.0e-15) << h.name;
    }
}

// A cell whose state is no longer a number stops the run in the step it turns so: the
// block names the step, the cell and the component (surfactants numbered first), and
// react returns 1.  Forced: grains of cell 2 that hold NaN, a phase the step does not
// touch without diffusion; cell 1 beside it runs.
TEST(ReactNonFinite, StopsTheRunNamingStepCellAndComponent) {
    ReactionSizes z;
    z.fs = 1;
    z.nix = 2;
    ReactionCell c(z);
    c.st.comp.cont_nam(1) = "naphthalene";
    for (int ix = 1; ix <= 2; ++ix) c.st.conc.c_tot(1, ix) = 0.5;
    c.ls.ph.c_diff(1, 1, 1, 2) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(c.react_step(3, 1), 0);
    EXPECT_EQ(c.react_step(3, 2), 1);
    const std::string text = c.protocol_text();
    EXPECT_NE(text.find("\n\n Subroutine REACT:\n -> The state of a cell is not a finite number (NaN or Inf)\n"
                        " -> after the reactive step of time step     3 in cell no.     2\n"
                        " -> component no.  2: naphthalene\n TORVA will stop now.\n"),
              std::string::npos)
        << text;
}

// A surfactant whose phases are no longer numbers stops the run at its own stage, named
// as component 1, before any contaminant runs beside it (there, with micelles of no
// number, a contaminant's stage may fail in its turn, or, with none in the cell, end
// as if all were well).  Forced: a surfactant factor of NaN in a cell without the
// surfactant, which group A leaves as it is.
TEST(ReactNonFinite, SurfactantOfNoNumberIsNamed) {
    for (const double c_tot : {0.0, 0.5}) {
        ReactionSizes z;
        z.fs = 1;
        ReactionCell c(z);
        c.st.comp.surf_nam(1) = "SDS";
        c.ls.ret.retard(1, 1) = std::numeric_limits<double>::quiet_NaN();
        c.st.conc.c_tot(1, 1) = c_tot;
        EXPECT_EQ(c.react_step(4), 1) << "c_tot " << c_tot;
        const std::string text = c.protocol_text();
        EXPECT_NE(text.find(" -> after the reactive step of time step     4 in cell no.     1\n"
                            " -> component no.  1: SDS\n TORVA will stop now.\n"),
                  std::string::npos)
            << "c_tot " << c_tot << "\n" << text;
    }
}

}  // namespace
}  // namespace torva
