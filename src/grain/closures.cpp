#include "grain/closures.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

#include "chemistry/isotherm.hpp"
#include "grain/power.hpp"

namespace torva {

void nf_appro(int j, double cref, View<const double, 1> kf_iso, View<const double, 1> nf, View<double, 1> nah1,
              View<double, 1> nah2) {
    const double k = kf_iso(j);
    const double m = nf(j);
    nah1(j) = -(k * std::pow(cref, m - 1.0) * (m - 2.0));
    nah2(j) = 2.0 * k * std::pow(cref, m - 2.0) * (m - 1.0);
}

namespace {

// The Freundlich closure's constants: g K, g K m, g, the slope's coefficients below
// cref, cref and the exponent m.
struct FreundlichNodes {
    double gk, gkm, g, lin, quad, cref, m;
};

// s and d at one node from c and p1 = c^(m-1) by the block's power (any value where
// that does not hold): below cref the quadratic, value and slope; above it the
// block's formula where it holds and c /= cref, the library's pow elsewhere.
void freundlich_node(const FreundlichNodes& f, double ck, double p1, double& s, double& d) {
    const bool fast = ck >= std::numeric_limits<double>::min() && ck <= std::numeric_limits<double>::max() &&
                      p1 > pow_fast_low && p1 < pow_fast_high;
    double sk;
    if (f.cref > ck)
        sk = f.g * (f.lin * ck + 0.5 * (f.quad * (ck * ck)));
    else if (fast)
        sk = f.gk * (ck * p1);
    else if (ck == 0.0 && f.m > 0.0)  // an empty node (0^m = 0) needs no pow
        sk = 0.0;
    else
        sk = f.gk * std::pow(ck, f.m);
    double dk;
    if (f.cref > ck)
        dk = f.g * (f.lin + f.quad * ck);
    else if (fast && ck != f.cref)
        dk = f.gkm * p1;
    else
        dk = f.gkm * std::pow(ck, f.m - 1.0);
    s = sk == 0.0 ? sorbed_floor : sk;
    d = dk;
}

// s and d of len contiguous nodes c; p (len) is scratch.  The common case, a power
// that holds, an empty node below cref, is formed without a branch, every node alike;
// the nodes it does not cover go through freundlich_node, which gives the same value
// where both apply.  Compiled into each route of the block below.
[[gnu::always_inline]] inline void freundlich_nodes(const FreundlichNodes& f, const double* c, double* p, double* s,
                                                    double* d, int len) {
    pow_block(c, f.m - 1.0, p, len);
    const double gk = f.gk, gkm = f.gkm, g = f.g, lin = f.lin, quad = f.quad, cref = f.cref;
    const double lo = std::numeric_limits<double>::min();
    const double hi = std::numeric_limits<double>::max();
    const bool empty_ok = f.m > 0.0 && cref > 0.0;
    double odd = 0.0;  // nodes left to freundlich_node (a count in a double: it runs in the same lanes)
    for (int t = 0; t < len; ++t) {
        const double ck = c[t];
        const double p1 = p[t];
        const bool fast = (ck >= lo) & (ck <= hi) & (p1 > pow_fast_low) & (p1 < pow_fast_high);
        const double below = g * (lin * ck + 0.5 * (quad * (ck * ck)));
        const double sk = cref > ck ? below : fast ? gk * (ck * p1) : 0.0;
        s[t] = sk == 0.0 ? sorbed_floor : sk;
        d[t] = cref > ck ? g * (lin + quad * ck) : gkm * p1;
        odd += (fast & (ck != cref)) | (empty_ok & (ck == 0.0)) ? 0.0 : 1.0;
    }
    if (odd == 0.0) return;
    for (int t = 0; t < len; ++t) freundlich_node(f, c[t], p[t], s[t], d[t]);
}

using FreundlichBlock = void (*)(const FreundlichNodes&, const double*, double*, double*, double*, int);

// The block for the x86-64 baseline (two nodes at a time) and, where the build has it,
// for AVX2 (four): the same operations in the same order, the same bits.
void freundlich_block_baseline(const FreundlichNodes& f, const double* c, double* p, double* s, double* d, int len) {
    freundlich_nodes(f, c, p, s, d, len);
}
#ifdef TORVA_NODE_BLOCK_AVX2
TORVA_NODE_BLOCK_AVX2 void freundlich_block_avx2(const FreundlichNodes& f, const double* c, double* p, double* s,
                                                 double* d, int len) {
    freundlich_nodes(f, c, p, s, d, len);
}
#endif

FreundlichBlock freundlich_block(NodeBlockRoute route) {
#ifdef TORVA_NODE_BLOCK_AVX2
    if (route == NodeBlockRoute::machine && node_block_avx2()) return freundlich_block_avx2;
#endif
    (void)route;
    return freundlich_block_baseline;
}

}  // namespace

bool node_block_avx2() {
#ifdef TORVA_NODE_BLOCK_AVX2
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

void s1_dsf(const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2, int j, NodeColumn c,
            NodeColumn s, NodeColumn d, NodeBlockRoute route) {
    const double g = 1.0 - sp.f_eq(j);
    const double k = sp.kf_iso(j);
    const double m = sp.nf(j);
    const double gk = g * k;
    const double gkm = gk * m;
    const double lin = nah1(j);
    const double quad = nah2(j);
    const double cref = sp.cref;
    if (m == 1.0) {  // linear: c^1 and c^0 need no power
        const LinearClosure lc(sp, nah1, nah2, j);
        // One class has contiguous columns: plain pointers then let the loop run
        // several nodes at once.
        auto nodes = [&](auto step) {
            const double* cp = c.p;
            double* sv = s.p;
            double* dv = d.p;
            for (long kk = 0; kk < c.n; ++kk) {
                const double ck = cp[kk * step];
                sv[kk * step] = lc.sorbed(ck);
                dv[kk * step] = lc.slope(ck);
            }
        };
        if (c.step == 1 && s.step == 1 && d.step == 1)
            nodes(std::integral_constant<long, 1>{});
        else if (c.step == s.step && c.step == d.step)
            nodes(c.step);
        else
            for (int kk = 1; kk <= c.n; ++kk) {
                s(kk) = lc.sorbed(c(kk));
                d(kk) = lc.slope(c(kk));
            }
        return;
    }
    // One power per node, c^(m-1) by pow_block over blocks of nodes: above cref
    // s = g K c c^(m-1) and the slope g K m c^(m-1) without a division; below it both
    // from the quadratic.  Both differ from
    // the library's pow by round-off only.  The block is formed branch-free, so that
    // it runs several nodes at once; a node where the block's power does not hold (not
    // positive or not normal, a power beyond its bounds) or where the two branches of
    // the slope join (c = cref) is formed again by the node's own route.
    constexpr int block = 64;
    double cb[block];
    double pb[block];
    double sb[block];
    double db[block];
    const FreundlichNodes fr{gk, gkm, g, lin, quad, cref, m};
    const int n = static_cast<int>(c.n);
    const bool contiguous = c.step == 1 && s.step == 1 && d.step == 1;
    const FreundlichBlock nodes = freundlich_block(route);
    for (int k0 = 1; k0 <= n; k0 += block) {
        const int len = n - k0 + 1 < block ? n - k0 + 1 : block;
        if (contiguous) {
            nodes(fr, &c(k0), pb, &s(k0), &d(k0), len);
            continue;
        }
        for (int t = 0; t < len; ++t) cb[t] = c(k0 + t);
        nodes(fr, cb, pb, sb, db, len);
        for (int t = 0; t < len; ++t) {
            s(k0 + t) = sb[t];
            d(k0 + t) = db[t];
        }
    }
}

void s1_dsl(const GrainSorption& sp, int j, NodeColumn c, NodeColumn s, NodeColumn d) {
    const double g = 1.0 - sp.f_eq(j);
    const double q = sp.kf_iso(j);
    const double b = sp.nf(j);
    for (int kk = 1; kk <= c.n; ++kk) {
        const double ck = c(kk);
        const double den = b * ck + 1.0;
        const double sk = g * q * b * ck / den;
        s(kk) = sk == 0.0 ? sorbed_floor : sk;
        d(kk) = g * (q * b / (den * den));
    }
}

void s1_dsbet(const GrainSorption& sp, int j, NodeColumn c, NodeColumn s, NodeColumn d) {
    const double g = 1.0 - sp.f_eq(j);
    const double k1 = sp.kf_iso(j);
    const double k2 = sp.nf(j);
    const double k3 = sp.bet3(j);
    if (!(k3 > 0.0)) {
        for (int kk = 1; kk <= c.n; ++kk) {
            s(kk) = sorbed_floor;
            d(kk) = 0.0;
        }
        return;
    }
    const double cap = bet_cap * k3;
    for (int kk = 1; kk <= c.n; ++kk) {
        const double ck = c(kk) >= cap ? cap : c(kk);  // not a number stays one
        const double sk = g * (k1 * k2 * ck / (k3 - ck)) / ((k1 - 1.0) * ck / k3 + 1.0);
        s(kk) = sk == 0.0 ? sorbed_floor : sk;
        const double den = (k3 - ck) * ((k1 - 1.0) * ck / k3 + 1.0);
        d(kk) = g * (k1 * k2 * (k3 + ck * ck * (k1 - 1.0) / k3) / (den * den));
    }
}

void s1_dsmh(Units& units, const GrainSorption& sp, int j, NodeColumn c, NodeColumn s, NodeColumn d) {
    const double g = 1.0 - sp.f_eq(j);
    const int type = sp.isorp_ct(j);
    const View<const double, 1> par = sp.psorp_ct.slice(j);
    int flag = 0;
    for (int kk = 1; kk <= c.n; ++kk) {
        const double ck = c(kk);
        const double sk = g * iso_val(units, type, par, ck, ck, sp.mxp, flag);
        s(kk) = sk == 0.0 ? sorbed_floor : sk;
        d(kk) = g * isod_val(units, type, par, ck, ck, sp.mxp, flag);
    }
}

double closure_value(Units& units, const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2,
                     int j, double c) {
    double cv = c;
    double sv = 0.0;
    double dv = 0.0;
    const NodeColumn cc{&cv, 1, 1};
    const NodeColumn sc{&sv, 1, 1};
    const NodeColumn dc{&dv, 1, 1};
    switch (sp.typ(j)) {
        case 1: s1_dsf(sp, nah1, nah2, j, cc, sc, dc); break;
        case 2: s1_dsl(sp, j, cc, sc, dc); break;
        case 3: s1_dsbet(sp, j, cc, sc, dc); break;
        case 4: s1_dsmh(units, sp, j, cc, sc, dc); break;
        default: break;
    }
    return sv;
}

void closure(Units& units, const GrainSorption& sp, GrainWork& w, View<double, 3> con1, View<double, 3> s1, int i,
             int j) {
    const NodeColumn c = node_column(con1, i, j);
    const NodeColumn s = node_column(s1, i, j);
    const NodeColumn d = node_column(w.ds, i, j);
    switch (sp.typ(j)) {
        case 1: s1_dsf(sp, w.nah1, w.nah2, j, c, s, d); break;
        case 2: s1_dsl(sp, j, c, s, d); break;
        case 3: s1_dsbet(sp, j, c, s, d); break;
        case 4: s1_dsmh(units, sp, j, c, s, d); break;
        default: break;
    }
}

void clamp_and_close(Units& units, const GrainSorption& sp, GrainWork& w, const double* x, View<double, 3> con1,
                     View<double, 3> s1, int i, int j) {
    const NodeColumn c = node_column(con1, i, j);
    if (!(sp.typ(j) == 1 && sp.nf(j) == 1.0)) {
        clamp_into(x, c);
        closure(units, sp, w, con1, s1, i, j);
        return;
    }
    // The linear closure formed in the same pass.
    const NodeColumn s = node_column(s1, i, j);
    const NodeColumn d = node_column(w.ds, i, j);
    const LinearClosure lc(sp, w.nah1, w.nah2, j);
    auto nodes = [&](auto step) {
        for (long kk = 0; kk < c.n; ++kk) {
            const double ck = clamped(x[kk]);
            c.p[kk * step] = ck;
            s.p[kk * step] = lc.sorbed(ck);
            d.p[kk * step] = lc.slope(ck);
        }
    };
    if (c.step == 1)  // one class: contiguous columns
        nodes(std::integral_constant<long, 1>{});
    else
        nodes(c.step);
}

}  // namespace torva
