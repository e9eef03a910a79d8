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

void gather_outer_terms(const GrainSorption& sp, const OuterWater& ow, OuterTerms& t) {
    const int nj = static_cast<int>(ow.f_lith.extent(1));
    t.ready = false;
    t.n_sorb = t.n_mic = t.n_mono = 0;
    t.masse = ow.masse;
    t.vfl = ow.vfl;
    t.pole = outer_pole(sp, ow);
    if (nj > mxcomp || ow.ns > mxcomp) return;  // the input refuses more
    for (int j = 1; j <= nj; ++j)
        t.sorb[static_cast<std::size_t>(t.n_sorb++)] =
            iso_term(sp.isorp_ct(j), sp.psorp_ct.slice(j), ow.f_lith(j) * sp.f_eq(j), NAN);
    for (int s = 1; s <= ow.ns; ++s) {
        if (ow.s_mic(s) > 0.0)
            t.mic[static_cast<std::size_t>(t.n_mic++)] = iso_term(ow.imic_ct(s), ow.pmic_ct.slice(s), 1.0, ow.s_mic(s));
        for (int j = 1; j <= nj; ++j)
            if (ow.s_sorb(j, s) > 0.0)
                t.mono[static_cast<std::size_t>(t.n_mono++)] =
                    iso_term(ow.imono_ct(s), ow.pmono_ct.slice(s), ow.f_lith(j), ow.s_sorb(j, s));
    }
    t.ready = true;
}

double outer_ratio(Units& units, const OuterTerms& t, int mxp, double c) {
    if (!(c > 0.0)) return 0.0;
    double sorb = 0.0;
    for (int i = 0; i < t.n_sorb; ++i) {
        const IsoTerm& term = t.sorb[static_cast<std::size_t>(i)];
        sorb += term.weight * term.value(units, c, mxp) / c;
    }
    double mic = 0.0;
    for (int i = 0; i < t.n_mic; ++i) mic += t.mic[static_cast<std::size_t>(i)].value(units, c, mxp) / c;
    double mono = 0.0;
    for (int i = 0; i < t.n_mono; ++i) {
        const IsoTerm& term = t.mono[static_cast<std::size_t>(i)];
        mono += term.weight * term.value(units, c, mxp) / c;
    }
    return (sorb * t.masse / t.vfl + mic) + mono * t.masse / t.vfl;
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

namespace {
// Smallest relative concentration at which a law of order below 1 takes its rate.
constexpr double kLeastCBar = 1e-150;
}  // namespace

double k_deg(const OuterWater& ow, double c_bar) {
    if (ow.half_time == 0.0) return 0.0;
    const double e = ow.bio_exp;
    if (ow.bio_type == 1) {
        const double base = e == 1.0 ? grain_ln2 / ow.half_time
                                     : (1.0 - std::pow(2.0, e - 1.0)) / ((1.0 - e) * ow.half_time);
        if (!(c_bar > 0.0)) return 0.0;
        // Below order 1 the rate per unit of concentration grows without bound as the
        // water empties (zero order: as 1/c_bar).  Below kLeastCBar it is held at its
        // value there: the rate stays finite, so the water's content coefficients and
        // their products with a vanishing concentration stay numbers, and the water
        // still runs down to nothing within a step (a water at 1e-150 Cref holds
        // nothing that counts).
        if (e < 1.0 && c_bar < kLeastCBar) return base * std::pow(kLeastCBar, e - 1.0);
        return base * std::pow(c_bar, e - 1.0);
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
    // 1 - e as -expm1(-k dt): formed as 1 - exp(-k dt) it is off by up to eps/(k dt) of
    // itself, and a decay far slower than the step made mass as the water changed.
    const double one_less_e = -std::expm1(-k * dt);
    const double e = 1.0 - one_less_e;
    if (k == 0.0 || e == 1.0) return 1.0 + rw;
    return k * dt * (e + rw) / one_less_e;
}

double fac_w1(const OuterWater& ow, double rw, double k, double dt) {
    if (!decays(ow)) return 1.0 + rw;
    const double one_less_e = -std::expm1(-k * dt);
    if (k == 0.0 || 1.0 - one_less_e == 1.0) return 1.0 + rw;
    return (rw + 1.0) * (k * dt / one_less_e);
}

}  // namespace torva
