// Sorption closures at the grain nodes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "chemistry/isotherm.hpp"
#include "grain/closures.hpp"

namespace torva {
namespace {

// One lithocomponent (j = 1) with its closure and the library isotherm it stands for.
struct Litho {
    Litho(int t, double k, double n, double b3, double fe, double cr, int it, std::vector<double> p)
        : typ(t), kf(k), nf(n), bet3(b3), f_eq(fe), cref(cr), iso_type(it), psorp(std::move(p)) {}
    int typ;
    double kf, nf, bet3, f_eq, cref;
    int iso_type;                 // library isotherm the closure reproduces
    std::vector<double> psorp;    // its parameters
    Int1 typ_a{1};
    Real1 kf_a{1}, nf_a{1}, bet3_a{1}, feq_a{1}, nah1{1}, nah2{1};
    Int1 isorp{1};
    Real2 psorp_a;

    GrainSorption sorption() {
        typ_a(1) = typ;
        kf_a(1) = kf;
        nf_a(1) = nf;
        bet3_a(1) = bet3;
        feq_a(1) = f_eq;
        isorp(1) = iso_type;
        const int mxp = static_cast<int>(psorp.size());
        psorp_a.allocate(mxp, 1);
        for (int m = 1; m <= mxp; ++m) psorp_a(m, 1) = psorp[m - 1];
        if (typ == 1) nf_appro(1, cref, kf_a, nf_a, nah1, nah2);
        return GrainSorption{typ_a, kf_a, nf_a, bet3_a, feq_a, cref, isorp, psorp_a, mxp};
    }
};

// s and d of the closure at the concentrations c (one class of c.size() nodes).
struct Eval {
    std::vector<double> s, d;
};
Eval run(Units& u, Litho& l, std::vector<double> c) {
    const GrainSorption sp = l.sorption();
    const int n = static_cast<int>(c.size());
    GrainWork w;
    allocate_grain_work(w, 1, 1, n);
    w.nah1(1) = l.nah1(1);
    w.nah2(1) = l.nah2(1);
    Real3 con1(1, 1, n), s1(1, 1, n);
    for (int k = 1; k <= n; ++k) con1(1, 1, k) = c[k - 1];
    closure(u, sp, w, con1, s1, 1, 1);
    Eval e;
    for (int k = 1; k <= n; ++k) {
        e.s.push_back(s1(1, 1, k));
        e.d.push_back(w.ds(1, 1, k));
    }
    return e;
}

Litho freundlich(double f_eq) { return Litho{1, 2.0, 0.6, 0.0, f_eq, 1e-3, 2, {2.0, 0.6}}; }
// Library Langmuir p = (0.5, 2): the closure takes them swapped (Q = p(2), b = p(1)).
Litho langmuir(double f_eq) { return Litho{2, 2.0, 0.5, 0.0, f_eq, 1e-3, 3, {0.5, 2.0}}; }
Litho bet(double f_eq) { return Litho{3, 3.0, 0.4, 5.0, f_eq, 1e-3, 4, {3.0, 0.4, 5.0}}; }
// General closure over the piecewise-linear table: breakpoints 1, 2; slopes 3, 1.5, 0.5.
Litho table(double f_eq) { return Litho{4, 0.0, 0.0, 0.0, f_eq, 1e-3, 5, {3.0, 1.0, 2.0, 3.0, 1.5, 0.5}}; }

// Values and slopes against the isotherm library at the same nodes (value times the
// kinetic share g = 1 - f_eq, and so the slope: it linearises the value), and the
// slope against central differences of the value.
TEST(GrainClosures, AgreeWithLibraryAndDifferences) {
    std::ostringstream con;
    Units u(con);
    const std::vector<double> nodes = {0.002, 0.05, 0.7, 1.3, 2.5, 4.0};
    for (double f_eq : {0.0, 0.25}) {
        for (Litho l : {freundlich(f_eq), langmuir(f_eq), bet(f_eq), table(f_eq)}) {
            const Eval e = run(u, l, nodes);
            const double g = 1.0 - f_eq;
            const double dg = g;
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                const double c = nodes[k];
                const View<const double, 1> p = l.psorp_a.slice(1);
                const int mxp = static_cast<int>(l.psorp.size());
                int ierr = 0;
                const double q = iso_val(u, l.iso_type, p, c, c, mxp, ierr);
                const double dq = isod_val(u, l.iso_type, p, c, c, mxp, ierr);
                EXPECT_NEAR(e.s[k], g * q, 1e-14 * std::abs(q)) << l.typ << " c=" << c;
                EXPECT_NEAR(e.d[k], dg * dq, 1e-14 * std::abs(dq)) << l.typ << " c=" << c;
                const double h = 1e-6 * c;
                const Eval fd = run(u, l, {c - h, c + h});
                const double slope = (fd.s[1] - fd.s[0]) / (2.0 * h);
                EXPECT_NEAR(e.d[k], slope, 1e-6 * std::abs(slope)) << l.typ << " c=" << c;
            }
        }
    }
    EXPECT_EQ(con.str(), "");
}

// The Freundlich closure below cref: the quadratic nah1 c + nah2 c^2/2 and its slope
// nah1 + nah2 c, coefficients from a short Python script (K 2, m 0.6, cref 1e-3); the
// quadratic joins K c^m at cref in value and slope, and the slope stays positive and
// finite down to 0.  Value and slope from the same curve: a value of the power law
// with the quadratic's slope sends Newton's step past the root at the nodes near 0.
TEST(GrainClosures, FreundlichApproximationNearZero) {
    std::ostringstream con;
    Units u(con);
    Litho l = freundlich(0.25);
    l.sorption();
    EXPECT_NEAR(l.nah1(1), 44.377009388911176, 1e-12);
    EXPECT_NEAR(l.nah2(1), -25358.2910793778, 1e-9);
    const double cref = l.cref, k = l.kf, m = l.nf, g = 0.75;
    EXPECT_NEAR(l.nah1(1) * cref + l.nah2(1) * cref * cref / 2.0, k * std::pow(cref, m), 1e-15);
    EXPECT_NEAR(l.nah1(1) + l.nah2(1) * cref, k * m * std::pow(cref, m - 1.0), 1e-12);

    const double below = std::nextafter(cref, 0.0);
    const Eval e = run(u, l, {0.0, 0.25 * cref, below, cref});
    EXPECT_EQ(e.s[0], sorbed_floor);  // 0 stored as the floor
    EXPECT_EQ(e.d[0], g * l.nah1(1));
    const double q = 0.25 * cref;
    EXPECT_NEAR(e.s[1], g * (l.nah1(1) * q + l.nah2(1) * q * q / 2.0), 1e-17);
    EXPECT_NEAR(e.s[2], e.s[3], 1e-9 * e.s[3]);  // the two values join
    EXPECT_EQ(e.d[1], g * (l.nah1(1) + l.nah2(1) * 0.25 * cref));
    EXPECT_NEAR(e.d[2], e.d[3], 1e-9 * e.d[3]);                      // the two branches join
    EXPECT_EQ(e.d[3], g * k * m * std::pow(cref, m - 1.0));           // at cref: the power law
    for (double c = 0.0; c < cref; c += cref / 64.0) EXPECT_GT(run(u, l, {c}).d[0], 0.0) << c;

    // Exponent 1: s = g K c and d = g K on both sides of cref.
    Litho lin{1, 2.0, 1.0, 0.0, 0.25, 1e-3, 1, {2.0}};
    const Eval el = run(u, lin, {0.5e-3, 2e-3});
    EXPECT_EQ(el.s[0], 0.75 * 2.0 * 0.5e-3);
    EXPECT_EQ(el.s[1], 0.75 * 2.0 * 2e-3);
    EXPECT_EQ(el.d[0], 1.5);
    EXPECT_EQ(el.d[1], 1.5);
}

// The Freundlich closure's node block on the x86-64 baseline route and on the route
// this processor takes (AVX2 where it has it, which a build for x86-64 must offer):
// the same bits for every value and slope.  Blocks of ordinary nodes only (the
// branch-free pass alone), a block that also holds nodes the pass hands on (0, a
// subnormal, c = cref, powers beyond the block's bounds), a short tail; exponents
// below and above 1; nodes next to each other and strided.  Reference: the baseline
// route, which every processor runs.
TEST(GrainClosures, NodeBlockRoutesAgreeBitForBit) {
#if defined(__x86_64__)
    EXPECT_EQ(node_block_avx2(), __builtin_cpu_supports("avx2") != 0) << "the AVX2 route of an x86-64 build";
#endif
    std::ostringstream con;
    Units u(con);
    std::mt19937_64 gen(20261215);
    std::uniform_real_distribution<double> decade(-7.0, 4.0);
    std::vector<double> nodes;
    for (int k = 0; k < 128; ++k) nodes.push_back(std::pow(10.0, decade(gen)));
    for (int k = 0; k < 64; ++k) nodes.push_back(std::pow(10.0, decade(gen)));
    const double odd[] = {0.0, 5e-324, 1e-3, std::nextafter(1e-3, 0.0), 1e-200, 1e250, 2.2250738585072014e-308};
    for (int k = 0; k < 7; ++k) nodes[static_cast<std::size_t>(128 + 9 * k)] = odd[k];
    for (int k = 0; k < 11; ++k) nodes.push_back(std::pow(10.0, decade(gen)));
    const long n = static_cast<long>(nodes.size());
    for (const double m : {0.6, 0.31, 1.4, 2.5}) {
        for (const double cref : {1e-3, 0.0}) {
            Litho l{1, 2.0, m, 0.0, 0.25, cref, 2, {2.0, m}};
            const GrainSorption sp = l.sorption();
            for (const long step : {1L, 3L}) {
                std::vector<double> c(static_cast<std::size_t>(n * step), -1.0);
                for (long k = 0; k < n; ++k) c[static_cast<std::size_t>(k * step)] = nodes[static_cast<std::size_t>(k)];
                std::vector<double> s_base(c.size()), d_base(c.size()), s_mach(c.size()), d_mach(c.size());
                auto col = [&](std::vector<double>& v) { return NodeColumn{v.data(), n, step}; };
                s1_dsf(sp, l.nah1, l.nah2, 1, col(c), col(s_base), col(d_base), NodeBlockRoute::baseline);
                s1_dsf(sp, l.nah1, l.nah2, 1, col(c), col(s_mach), col(d_mach), NodeBlockRoute::machine);
                for (long k = 0; k < n; ++k) {
                    const auto i = static_cast<std::size_t>(k * step);
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(s_mach[i]), std::bit_cast<std::uint64_t>(s_base[i]))
                        << "s at c = " << c[i] << ", m = " << m << ", cref = " << cref << ", step " << step;
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(d_mach[i]), std::bit_cast<std::uint64_t>(d_base[i]))
                        << "d at c = " << c[i] << ", m = " << m << ", cref = " << cref << ", step " << step;
                }
            }
        }
    }
    EXPECT_EQ(con.str(), "");
}

// Concentration 0 and f_eq 1 give the floor; the slopes at 0 follow each closure (the
// general one has slope 0 there, its partner amount being the concentration).  A value
// that is not a number is kept.
TEST(GrainClosures, ZeroConcentrationAndFullEquilibrium) {
    std::ostringstream con;
    Units u(con);
    struct Case {
        Litho l;
        double d0;  // slope at c = 0 (f_eq 0.25)
    };
    Litho f = freundlich(0.25);
    f.sorption();
    Case cases[] = {{freundlich(0.25), 0.75 * f.nah1(1)},
                    {langmuir(0.25), 0.75 * 2.0 * 0.5},
                    {bet(0.25), 0.75 * 3.0 * 0.4 / 5.0},
                    {table(0.25), 0.0}};
    for (Case& cs : cases) {
        const Eval e = run(u, cs.l, {0.0});
        EXPECT_EQ(e.s[0], sorbed_floor) << cs.l.typ;
        EXPECT_NEAR(e.d[0], cs.d0, 1e-15 * std::abs(cs.d0)) << cs.l.typ;
        Litho full = cs.l;
        full.f_eq = 1.0;
        const Eval ef = run(u, full, {0.0, 0.3});
        EXPECT_EQ(ef.s[1], sorbed_floor) << cs.l.typ;
        EXPECT_EQ(ef.d[1], 0.0) << cs.l.typ;
        const Eval en = run(u, cs.l, {std::numeric_limits<double>::quiet_NaN()});
        EXPECT_TRUE(std::isnan(en.s[0])) << cs.l.typ;
    }
}

// BET at and above the saturation concentration K3: evaluated at bet_cap*K3, finite
// and positive, value and slope equal to those at the cap.
TEST(GrainClosures, BetClampedBelowSaturation) {
    std::ostringstream con;
    Units u(con);
    Litho l = bet(0.0);
    const double cap = bet_cap * l.bet3;
    const Eval e = run(u, l, {cap, l.bet3, 2.0 * l.bet3});
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(e.s[k], e.s[0]);
        EXPECT_EQ(e.d[k], e.d[0]);
    }
    EXPECT_TRUE(std::isfinite(e.s[0]) && e.s[0] > 0.0);
    EXPECT_TRUE(std::isfinite(e.d[0]) && e.d[0] > 0.0);
    Litho none = bet(0.0);
    none.bet3 = 0.0;
    const Eval ez = run(u, none, {0.5});
    EXPECT_EQ(ez.s[0], sorbed_floor);
    EXPECT_EQ(ez.d[0], 0.0);
}

// A closure type outside 1..4 leaves the class's s1 and ds alone.
TEST(GrainClosures, UnknownTypeChangesNothing) {
    std::ostringstream con;
    Units u(con);
    Litho l = langmuir(0.0);
    l.typ = 5;
    const GrainSorption sp = l.sorption();
    GrainWork w;
    allocate_grain_work(w, 1, 1, 2);
    Real3 con1(1, 1, 2), s1(1, 1, 2);
    con1.fill(0.4);
    s1.fill(7.0);
    w.ds.fill(8.0);
    closure(u, sp, w, con1, s1, 1, 1);
    EXPECT_EQ(s1(1, 1, 2), 7.0);
    EXPECT_EQ(w.ds(1, 1, 2), 8.0);
}

}  // namespace
}  // namespace torva
