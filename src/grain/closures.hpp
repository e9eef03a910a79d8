// Sorption closures at the grain nodes: the sorbed concentration s and its slope d
// from the pore-water concentration c at every node of one grain class.
//
// Sorption inside the grains is equilibrium on the kinetic share g = 1 - f_eq(j) of
// the sites.  The closure types are the grain model's own numbering:
//   1 Freundlich  s = g K c^m              (K = kf_iso, m = nf); below cref value and
//                                          slope from the quadratic g (nah1 c + nah2 c^2/2),
//                                          which joins the power law at cref
//   2 Langmuir    s = g Q b c/(b c + 1)    (Q = kf_iso, b = nf)
//   3 BET         s = g K1 K2 c/((K3 - c)((K1 - 1) c/K3 + 1))  (K1, K2, K3 = kf_iso, nf, bet3)
//   4 general     s = g iso_val(isorp_ct(j), psorp_ct(., j), c, c)
// Every slope is that of s, so g times the isotherm's: the slope linearises the sorbed
// mass of the next sweep, and a slope 1/g times too steep (the isotherm's own) leaves
// each sweep only the share g of the remaining step, so that grains whose sites lie
// mostly outside them (f_eq 0.9 or 1) took hundreds of sweeps.  A converged profile
// does not depend on it.
// A sorbed value of exactly 0 is stored as 1e-199.
#pragma once

#include <type_traits>

#include "grain/work.hpp"
#include "runtime/units.hpp"

namespace torva {

inline constexpr double sorbed_floor = 1.0e-199;

// BET above the saturation concentration K3 has no finite sorbed value (it diverges at
// K3 and turns negative above it).  A node concentration at or above bet_cap * K3 is
// evaluated at bet_cap * K3, value and slope; K3 <= 0 (refused by check_grain_params)
// gives the floor and slope 0.
inline constexpr double bet_cap = 1.0 - 1.0e-6;

// Coefficients of the Freundlich slope below cref: nah1 c + nah2 c^2/2 matches K c^m in
// value and slope at cref.  Writes nah1(j) and nah2(j).
void nf_appro(int j, double cref, View<const double, 1> kf_iso, View<const double, 1> nf, View<double, 1> nah1,
              View<double, 1> nah2);

// The route of the Freundlich closure's node block: the one the processor takes (AVX2
// where the build and the processor have it) or the x86-64 baseline, which every
// processor runs; both give the same bits.
enum class NodeBlockRoute { machine, baseline };

// Whether NodeBlockRoute::machine takes the AVX2 route on this processor.
bool node_block_avx2();

void s1_dsf(const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2, int j, NodeColumn c,
            NodeColumn s, NodeColumn d, NodeBlockRoute route = NodeBlockRoute::machine);
void s1_dsl(const GrainSorption& sp, int j, NodeColumn c, NodeColumn s, NodeColumn d);
void s1_dsbet(const GrainSorption& sp, int j, NodeColumn c, NodeColumn s, NodeColumn d);
// `units` receives the library's lines when isorp_ct(j) is undefined (the run stops).
void s1_dsmh(Units& units, const GrainSorption& sp, int j, NodeColumn c, NodeColumn s, NodeColumn d);

// The closure's sorbed value (kinetic share included) at the single concentration c;
// 0 for a type outside 1..4.  Type 1 reads nah1, nah2 only for its slope, not here.
double closure_value(Units& units, const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2,
                     int j, double c);

// The closure of typ(j) over class (i, j): s1 and ds from con1.  A type outside 1..4
// calls nothing.  Type 1 reads the nah1, nah2 that nf_appro left in `w`.
void closure(Units& units, const GrainSorption& sp, GrainWork& w, View<double, 3> con1, View<double, 3> s1, int i,
             int j);

// The linear Freundlich closure (exponent 1) of one lithocomponent, node by node: the
// operations of s1_dsf for that exponent.
struct LinearClosure {
    double g, gk, gkm, lin, quad, cref;
    LinearClosure(const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2, int j)
        : g(1.0 - sp.f_eq(j)), gk(g * sp.kf_iso(j)), gkm(gk * sp.nf(j)), lin(nah1(j)), quad(nah2(j)), cref(sp.cref) {}
    double sorbed(double c) const {
        const double s = gk * c;
        return s == 0.0 ? sorbed_floor : s;
    }
    double slope(double c) const { return cref > c ? g * (lin + quad * c) : gkm; }
};

// x where it is not below 0, else 0 (not a number stays one).
inline double clamped(double x) { return x < 0.0 ? 0.0 : x; }

// con = clamped x, node by node.
inline void clamp_into(const double* x, NodeColumn con) {
    auto put = [&](auto step) {
        for (long m = 0; m < con.n; ++m) con.p[m * step] = clamped(x[m]);
    };
    if (con.step == 1)
        put(std::integral_constant<long, 1>{});
    else
        put(con.step);
}

// con1 of class (i, j) set to the solution x (nrad values) where it is not below 0,
// else to 0 (not a number stays one), then the closure there, as `closure`.  A linear
// Freundlich closure (exponent 1) is formed in the same pass over the nodes.
void clamp_and_close(Units& units, const GrainSorption& sp, GrainWork& w, const double* x, View<double, 3> con1,
                     View<double, 3> s1, int i, int j);

}  // namespace torva
