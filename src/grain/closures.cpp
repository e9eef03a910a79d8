#include "grain/closures.hpp"

#include <cmath>
#include <limits>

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

void s1_dsf(const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2, int j, NodeColumn c,
            NodeColumn s, NodeColumn d) {
    const double g = 1.0 - sp.f_eq(j);
    const double k = sp.kf_iso(j);
    const double m = sp.nf(j);
    const double gk = g * k;
    const double gkm = gk * m;
    const double lin = nah1(j);
    const double quad = nah2(j);
    const double cref = sp.cref;
    if (m == 1.0) {  // linear: c^1 and c^0 need no power
        for (int kk = 1; kk <= c.n; ++kk) {
            const double ck = c(kk);
            const double sk = gk * ck;
            s(kk) = sk == 0.0 ? sorbed_floor : sk;
            d(kk) = cref > ck ? g * (lin + quad * ck) : gkm;
        }
        return;
    }
    // One power per node, c^(m-1) by pow_block over blocks of nodes: s = g K c c^(m-1)
    // and, above cref, the slope g K m c^(m-1) without a division.  Both differ from
    // the library's pow by round-off only; pow itself where the block's power does not
    // hold (c = 0, not positive or not normal, a power beyond its bounds) and at cref,
    // where the two branches of the slope join.
    constexpr int block = 64;
    double cb[block];
    double pb[block];
    const int n = static_cast<int>(c.n);
    for (int k0 = 1; k0 <= n; k0 += block) {
        const int len = n - k0 + 1 < block ? n - k0 + 1 : block;
        for (int t = 0; t < len; ++t) cb[t] = c(k0 + t);
        pow_block(cb, m - 1.0, pb, len);
        for (int t = 0; t < len; ++t) {
            const double ck = cb[t];
            const double p1 = pb[t];
            const bool fast = ck >= std::numeric_limits<double>::min() &&
                              ck <= std::numeric_limits<double>::max() && p1 > pow_fast_low && p1 < pow_fast_high;
            double sk;
            if (fast)
                sk = gk * (ck * p1);
            else if (ck == 0.0 && m > 0.0)  // an empty node (0^m = 0) needs no pow
                sk = 0.0;
            else
                sk = gk * std::pow(ck, m);
            double dk;
            if (cref > ck)
                dk = g * (lin + quad * ck);
            else if (fast && ck != cref)
                dk = gkm * p1;
            else
                dk = gkm * std::pow(ck, m - 1.0);
            s(k0 + t) = sk == 0.0 ? sorbed_floor : sk;
            d(k0 + t) = dk;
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
        d(kk) = q * b / (den * den);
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
        d(kk) = k1 * k2 * (k3 + ck * ck * (k1 - 1.0) / k3) / (den * den);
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
        d(kk) = isod_val(units, type, par, ck, ck, sp.mxp, flag);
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

}  // namespace torva
