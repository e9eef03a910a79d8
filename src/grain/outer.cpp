#include "grain/outer.hpp"

#include <cmath>

#include "chemistry/isotherm.hpp"

namespace torva {

double outer_ratio(Units& units, const GrainSorption& sp, const OuterWater& ow, double c) {
    if (!(c > 0.0)) return 0.0;
    const int nj = static_cast<int>(ow.f_lith.extent(1));
    int flag = 0;
    double sorb = 0.0;
    for (int j = 1; j <= nj; ++j)
        sorb += ow.f_lith(j) * sp.f_eq(j) * iso_val(units, sp.isorp_ct(j), sp.psorp_ct.slice(j), c, c, sp.mxp, flag) / c;
    double mic = 0.0;
    double mono = 0.0;
    for (int s = 1; s <= ow.ns; ++s) {
        if (ow.s_mic(s) > 0.0)
            mic += iso_val(units, ow.imic_ct(s), ow.pmic_ct.slice(s), c, ow.s_mic(s), sp.mxp, flag) / c;
        for (int j = 1; j <= nj; ++j)
            if (ow.s_sorb(j, s) > 0.0)
                mono += ow.f_lith(j) * iso_val(units, ow.imono_ct(s), ow.pmono_ct.slice(s), c, ow.s_sorb(j, s), sp.mxp,
                                               flag) / c;
    }
    return (sorb * ow.masse / ow.vfl + mic) + mono * ow.masse / ow.vfl;
}

double outer_slope(Units& units, const GrainSorption& sp, const OuterWater& ow, double c) {
    if (!(c > 0.0)) return 0.0;
    const int nj = static_cast<int>(ow.f_lith.extent(1));
    double sorb = 0.0;
    for (int j = 1; j <= nj; ++j)
        if (ow.f_lith(j) * sp.f_eq(j) != 0.0)
            sorb += ow.f_lith(j) * sp.f_eq(j) * isod_val(units, sp.isorp_ct(j), sp.psorp_ct.slice(j), c, c, sp.mxp);
    double mic = 0.0;
    double mono = 0.0;
    for (int s = 1; s <= ow.ns; ++s) {
        if (ow.s_mic(s) > 0.0) mic += isod_val(units, ow.imic_ct(s), ow.pmic_ct.slice(s), c, ow.s_mic(s), sp.mxp);
        for (int j = 1; j <= nj; ++j)
            if (ow.s_sorb(j, s) > 0.0)
                mono += ow.f_lith(j) * isod_val(units, ow.imono_ct(s), ow.pmono_ct.slice(s), c, ow.s_sorb(j, s), sp.mxp);
    }
    return (sorb * ow.masse / ow.vfl + mic) + mono * ow.masse / ow.vfl;
}

double outer_pole(const GrainSorption& sp, const OuterWater& ow) {
    const int nj = static_cast<int>(ow.f_lith.extent(1));
    double pole = HUGE_VAL;
    for (int j = 1; j <= nj; ++j)
        if (ow.f_lith(j) * sp.f_eq(j) != 0.0) pole = std::fmin(pole, iso_pole(sp.isorp_ct(j), sp.psorp_ct.slice(j)));
    for (int s = 1; s <= ow.ns; ++s) {
        if (ow.s_mic(s) > 0.0) pole = std::fmin(pole, iso_pole(ow.imic_ct(s), ow.pmic_ct.slice(s)));
        for (int j = 1; j <= nj; ++j)
            if (ow.s_sorb(j, s) > 0.0) pole = std::fmin(pole, iso_pole(ow.imono_ct(s), ow.pmono_ct.slice(s)));
    }
    return pole;
}

double constant_outer_ratio(const GrainSorption& sp, const OuterWater& ow) {
    const int nj = static_cast<int>(ow.f_lith.extent(1));
    for (int s = 1; s <= ow.ns; ++s) {
        if (ow.s_mic(s) > 0.0) return -1.0;
        for (int j = 1; j <= nj; ++j)
            if (ow.s_sorb(j, s) > 0.0) return -1.0;
    }
    // outer_ratio at c = 1, where a linear isotherm's q/c is its K1.
    double sorb = 0.0;
    for (int j = 1; j <= nj; ++j) {
        if (ow.f_lith(j) * sp.f_eq(j) == 0.0) continue;
        const int type = sp.isorp_ct(j);
        if (!(type == 1 || (type == 2 && sp.psorp_ct(2, j) == 1.0))) return -1.0;
        sorb += ow.f_lith(j) * sp.f_eq(j) * sp.psorp_ct(1, j);
    }
    return sorb * ow.masse / ow.vfl;
}

double k_deg(const OuterWater& ow, double c_bar) {
    if (ow.half_time == 0.0) return 0.0;
    const double e = ow.bio_exp;
    if (ow.bio_type == 1) {
        const double base = e == 1.0 ? grain_ln2 / ow.half_time
                                     : (1.0 - std::pow(2.0, e - 1.0)) / ((1.0 - e) * ow.half_time);
        return c_bar > 0.0 ? base * std::pow(c_bar, e - 1.0) : 0.0;
    }
    if (ow.bio_type == 2) {
        if (e == 0.0) return grain_ln2 / ow.half_time;
        const double v = (0.5 * e + grain_ln2) / ow.half_time;
        // c_bar/(c_bar + e c_bar^2) tends to 1 as c_bar vanishes.
        if (c_bar == 0.0) return v;
        return v * c_bar / (c_bar + e * (c_bar * c_bar));
    }
    return 0.0;
}

namespace {
bool decays(const OuterWater& ow) { return ow.bio_type == 1 || ow.bio_type == 2; }
}  // namespace

double fac_w(const OuterWater& ow, double rw, double k, double dt) {
    if (!decays(ow)) return 1.0 + rw;
    const double e = std::exp(-k * dt);
    if (k == 0.0 || e == 1.0) return 1.0 + rw;
    return k * (rw + 1.0) * ((e + rw) / (rw + 1.0)) / (1.0 - e) * dt;
}

double fac_w1(const OuterWater& ow, double rw, double k, double dt) {
    if (!decays(ow)) return 1.0 + rw;
    const double e = std::exp(-k * dt);
    if (k == 0.0 || e == 1.0) return 1.0 + rw;
    return k * (rw + 1.0) * dt / (1.0 - e);
}

}  // namespace torva
