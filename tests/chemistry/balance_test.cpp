// Phase balances and retardation factors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "chem_fixture.hpp"

namespace torva {
namespace {

using chemtest::Cell;
using chemtest::Io;

// A cell with every kind of term: two lithocomponents (Langmuir, Freundlich), one
// surfactant with an admicelle only on lithocomponent 1 and micelles.
Cell mixed_cell() {
    Cell c(2, 1, 1);
    c.f_lith(1) = 0.3;
    c.f_lith(2) = 0.7;
    c.f_eq(1) = 0.8;
    c.f_eq(2) = 0.5;
    c.isorp_ct(1) = 3;
    Cell::set(c.psorp_ct, 1, {4.0, 0.5});
    c.isorp_ct(2) = 2;
    Cell::set(c.psorp_ct, 2, {1.3, 0.6});
    c.imono_ct(1) = 6;
    Cell::set(c.pmono_ct, 1, {0.3});
    c.imic_ct(1) = 3;
    Cell::set(c.pmic_ct, 1, {2.0, 1.5});
    c.s_sorb(1, 1) = 0.2;
    c.s_sorb(2, 1) = 0.0;
    c.s_mic(1) = 0.5;
    c.isorp_s(1) = 4;
    Cell::set(c.psorp_s, 1, {20.0, 0.1, 5.0});
    c.isorp_s(2) = 3;
    Cell::set(c.psorp_s, 2, {4.0, 0.5});
    c.nip_lith(1) = 0.1;
    c.nip_lith(2) = 0.25;
    c.p_dens(1) = 2.6;
    c.p_dens(2) = 2.2;
    return c;
}

// Reference: central differences of each balance's value; a derivative that misses a
// weight (f_eq, f_lith, b_dens, por) or a term shows here.
TEST(BalanceAnalytic, DerivativeMatchesCentralDifference) {
    Io io;
    Units& u = io.units;
    const Cell c = mixed_cell();
    const auto d = c.dims();
    const auto soil = c.soil();
    using Bal = std::function<void(double, double&, double&)>;
    const struct {
        const char* name;
        Bal bal;
    } cases[] = {
        {"surf_eq", [&](double x, double& f, double& df) { surf_eq(u, x, 2.0, c.surf(), d, soil, f, df); }},
        {"cont_eq",
         [&](double x, double& f, double& df) { cont_eq(u, x, 1.0, c.cont(), c.phases(), d, soil, f, df); }},
        {"cwin_eq",
         [&](double x, double& f, double& df) { cwin_eq(u, x, 1.0, c.cont(), d, soil, c.pores(), f, df); }},
        {"cwin_eq2", [&](double x, double& f, double& df) { cwin_eq2(u, x, 1.0, c.cont(), d, soil, f, df); }},
    };
    for (const auto& cs : cases) {
        for (double x : {0.3, 1.7}) {
            const double h = 1e-6;
            double fp, fm, f, df, dummy;
            cs.bal(x + h, fp, dummy);
            cs.bal(x - h, fm, dummy);
            cs.bal(x, f, df);
            EXPECT_NEAR(df, (fp - fm) / (2 * h), 1e-7 * std::fabs(df)) << cs.name << " at " << x;
        }
    }
}

// Reference: hand evaluation of the contaminant balance of mixed_cell at c = 1:
//   sorption   1.6*(0.8*0.3*4*0.5*1/5 + 0.5*0.7*1.3)        = 1.6*(0.096 + 0.455)
//   admicelle  1.6*0.3*(0.3*0.2*1)  (lithocomponent 2 has no sorbed layer)
//   micelles   0.4*(2*1.5*1/3)      dissolved 0.4*1          total 1
TEST(BalanceAnalytic, ContaminantBalanceCountsOnlyExistingPhases) {
    Io io;
    Cell c = mixed_cell();
    c.imono_ct(1) = 1;  // value independent of the partner: a term where s_sorb = 0 would show
    Cell::set(c.pmono_ct, 1, {0.06});
    double f = 0, df = 0;
    cont_eq(io.units, 1.0, 1.0, c.cont(), c.phases(), c.dims(), c.soil(), f, df);
    const double want = 1.6 * (0.096 + 0.455) + 1.6 * 0.3 * 0.06 + 0.4 * 1.0 + 0.4 * 1.0 - 1.0;
    EXPECT_NEAR(f, want, 1e-14);
}

// Reference: closed forms of the retardation factors for linear sorption,
// 1 + rho*Kd/theta (1.6, 2, 0.4 -> 9) for a contaminant and
// (rho*K1*sum f_lith + theta)/theta_m for a surfactant ((1.6*0.5 + 0.4)/0.3 = 4).
TEST(RetardationAnalytic, LinearSorption) {
    Io io;
    auto pc = io.protocol();
    Cell c(1, 1, 0);
    c.f_lith(1) = 1.0;
    Cell::set(c.psorp_ct, 1, {2.0});
    int ierr = 5;
    EXPECT_NEAR(c_ret_02(pc, c.dims(), c.cont(), 0.37, c.phases(), c.soil(), ierr), 9.0, 1e-13);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(c_ret_02(pc, c.dims(), c.cont(), 0.0, c.phases(), c.soil(), ierr), 1.0);

    Cell s(1, 1, 1);
    s.epor = 0.3;
    Cell::set(s.psorp_s, 1, {0.5});
    EXPECT_NEAR(s_ret_02(pc, 0.2, 0.0, s.surf(), s.dims(), s.soil(), ierr), 4.0, 1e-13);
    EXPECT_EQ(ierr, 0);
    // No dissolved surfactant: nothing to retard, factor 1 instead of 0/0.
    EXPECT_EQ(s_ret_02(pc, 0.0, 0.0, s.surf(), s.dims(), s.soil(), ierr), 1.0);
    EXPECT_EQ(ierr, 0);
}

// The contaminant factor counts admicelle and micelle binding only where the cell holds
// sorbed surfactant or micelles, as the balance does.  Reference: with s_sorb = s_mic = 0
// the surfactant terms vanish and the factor is the linear 1 + rho*Kd/theta = 9, although
// the admicelle and micelle isotherms (linear, K = 10) do not depend on the partner.
TEST(RetardationAnalytic, ContaminantFactorIgnoresAbsentSurfactantPhases) {
    Io io;
    auto pc = io.protocol();
    Cell c(1, 1, 1);
    c.f_lith(1) = 1.0;
    Cell::set(c.psorp_ct, 1, {2.0});
    Cell::set(c.pmono_ct, 1, {10.0});
    Cell::set(c.pmic_ct, 1, {10.0});
    int ierr = 0;
    EXPECT_NEAR(c_ret_02(pc, c.dims(), c.cont(), 0.37, c.phases(), c.soil(), ierr), 9.0, 1e-13);
    // With the phases present: (rho*(Kd + 10) + theta*(1 + 10)) / (theta*(1 + 10)).
    c.s_sorb(1, 1) = 0.1;
    c.s_mic(1) = 0.1;
    EXPECT_NEAR(c_ret_02(pc, c.dims(), c.cont(), 0.37, c.phases(), c.soil(), ierr),
                (1.6 * 12.0 + 0.4 * 11.0) / (0.4 * 11.0), 1e-13);
}

// A factor that does not depend on the concentration is told from the isotherms alone.
// Reference: the factor's closed form; where every term is a non-negative multiple of
// c it is one number at every c, which c_ret_02 at 1e-6 and 1e3 must agree on to
// round-off; each other case names what makes the factor depend on c (or its terms
// cancel).
TEST(RetardationAnalytic, FactorIndependentOfConcentration) {
    struct Case {
        const char* what;
        int type;
        std::initializer_list<double> k;
        double epor;
        bool constant;
    };
    const Case cases[] = {
        {"linear", 1, {2.0}, 0.3, true},
        {"Freundlich of exponent 1", 2, {2.0, 1.0}, 0.3, true},
        {"Freundlich below 1", 2, {2.0, 0.7}, 0.3, false},
        {"Langmuir", 3, {2.0, 1.0}, 0.3, false},
        {"table of two segments", 5, {2.0, 0.5, 2.0, 1.0}, 0.3, false},
        {"partner-proportional on the solid, partner c", 6, {2.0}, 0.3, false},
        {"negative slope", 1, {-0.1}, 0.3, false},
        {"mobile water above the water content", 1, {2.0}, 0.5, false},
    };
    Io io;
    auto pc = io.protocol();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Cell c(1, 1, 1);
        c.epor = k.epor;
        c.isorp_ct(1) = k.type;
        Cell::set(c.psorp_ct, 1, k.k);
        c.imono_ct(1) = 6;  // partner s_sorb, fixed in the cell: proportional to c
        Cell::set(c.pmono_ct, 1, {3.0});
        Cell::set(c.pmic_ct, 1, {10.0});
        c.s_sorb(1, 1) = 0.1;
        c.s_mic(1) = 0.1;
        EXPECT_EQ(c_ret_constant(c.cont(), c.dims(), c.soil()), k.constant);
        if (!k.constant) continue;
        int ierr = 0;
        const double lo = c_ret_02(pc, c.dims(), c.cont(), 1.0e-6, c.phases(), c.soil(), ierr);
        const double hi = c_ret_02(pc, c.dims(), c.cont(), 1.0e3, c.phases(), c.soil(), ierr);
        // (rho*(Kd + 3*0.1) + (theta - theta_m)*(1 + 10)) / (theta_m*(1 + 10)) + 1
        const double want = (1.6 * 2.3 + 0.1 * 11.0) / (0.3 * 11.0) + 1.0;
        EXPECT_NEAR(lo, want, 1e-13);
        EXPECT_NEAR(hi, lo, 1e-14 * lo);
    }
    // A surfactant-bound isotherm that depends on c makes the factor depend on it.
    Cell c(1, 1, 1);
    c.imic_ct(1) = 3;
    Cell::set(c.pmic_ct, 1, {2.0, 1.0});
    EXPECT_FALSE(c_ret_constant(c.cont(), c.dims(), c.soil()));
}

}  // namespace
}  // namespace torva
