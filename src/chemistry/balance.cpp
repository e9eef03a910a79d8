// Phase balances of a cell and the retardation factors.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "chemistry/bisect.hpp"
#include "chemistry/reaclib.hpp"
#include "state/run_setup.hpp"

namespace torva {

namespace {

// Adds w q and w q' of one isotherm at c (partner r).  A Freundlich term's slope is
// K2 q / c from the value just found, one power per term instead of two (the balances
// spend most of their time in these powers); at c = 0, or where q is no normal positive
// number, the slope's own formula.
[[gnu::always_inline]] inline void add_weighted(Units& units, int type, const View<const double, 1>& K, double c,
                                                double r, int mxp, double w, double& s, double& ds) {
    const double q = iso_val(units, type, K, c, r, mxp);
    s += w * q;
    if (type == 2 && r > 0.0 && c > 0.0 && q >= std::numeric_limits<double>::min() && std::isfinite(q))
        ds += w * (K(2) * q / c);
    else
        ds += w * isod_val(units, type, K, c, r, mxp);
}

}  // namespace

// Only a BET isotherm has a pole: the type is tested before its parameters are read, as
// the equilibrium asks for the pole at every root search.
double cont_pole(const ContSorption& cs, const SurfPhases& sf, const ChemDims& d, const CellSoil& cell) {
    double pole = HUGE_VAL;
    for (int l = 1; l <= d.nj; ++l) {
        if (cs.isorp_ct(l) == kBetIsotherm && cs.f_eq(l) * cell.f_lith(l) > 0.0)
            pole = std::fmin(pole, iso_pole(kBetIsotherm, cs.psorp_ct.slice(l)));
    }
    for (int s = 1; s <= d.fs * d.ns; ++s) {
        if (cs.imono_ct(s) == kBetIsotherm) {
            for (int l = 1; l <= d.nj; ++l) {
                if (sf.s_sorb(l, s) > 0.0 && cell.f_lith(l) > 0.0)
                    pole = std::fmin(pole, iso_pole(kBetIsotherm, cs.pmono_ct.slice(s)));
            }
        }
        if (cs.imic_ct(s) == kBetIsotherm && sf.s_mic(s) > 0.0)
            pole = std::fmin(pole, iso_pole(kBetIsotherm, cs.pmic_ct.slice(s)));
    }
    return pole;
}

double mobile_pole(const ContSorption& cs, const SurfPhases& sf, const ChemDims& d) {
    double pole = HUGE_VAL;
    for (int s = 1; s <= d.fs * d.ns; ++s) {
        if (cs.imic_ct(s) == kBetIsotherm && sf.s_mic(s) > 0.0)
            pole = std::fmin(pole, iso_pole(kBetIsotherm, cs.pmic_ct.slice(s)));
    }
    return pole;
}

double surf_pole(const SurfSorption& sp, const ChemDims& d, const CellSoil& cell) {
    double pole = HUGE_VAL;
    for (int l = 1; l <= d.nj; ++l) {
        if (sp.isorp_s(l) == kBetIsotherm && cell.f_lith(l) > 0.0)
            pole = std::fmin(pole, iso_pole(kBetIsotherm, sp.psorp_s.slice(l)));
    }
    return pole;
}

void surf_eq(Units& units, double conc, double s_tot, const SurfSorption& sp, const ChemDims& d,
             const CellSoil& cell, double& fval, double& dfval) {
    fval = 0.0;
    dfval = 0.0;
    double s = 0.0;
    double ds = 0.0;
    for (int l = 1; l <= d.nj; ++l) {
        add_weighted(units, sp.isorp_s(l), sp.psorp_s.slice(l), conc, conc, d.mxp, cell.f_lith(l), s, ds);
    }
    fval += cell.b_dens * s;
    dfval += cell.b_dens * ds;
    fval = fval - s_tot + conc * cell.por;
    dfval += cell.por;
}

void cont_eq(Units& units, double conc, double c_tot, const ContSorption& cs, const SurfPhases& sf,
             const ChemDims& d, const CellSoil& cell, double& fval, double& dfval) {
    fval = 0.0;
    dfval = 0.0;
    const double c = conc;

    // Equilibrium share of the sorption onto the lithocomponents.
    if (d.nj > 0) {
        double s1 = 0.0;
        double d1 = 0.0;
        for (int l = 1; l <= d.nj; ++l) {
            const double w = cs.f_eq(l) * cell.f_lith(l);
            add_weighted(units, cs.isorp_ct(l), cs.psorp_ct.slice(l), c, c, d.mxp, w, s1, d1);
        }
        fval += cell.b_dens * s1;
        dfval += cell.b_dens * d1;
    }

    // Binding to the admicelles, where the surfactant has a sorbed layer.
    const int nsurf = d.fs * d.ns;
    double s2 = 0.0;
    double d2 = 0.0;
    for (int s = 1; s <= nsurf; ++s) {
        const auto K = cs.pmono_ct.slice(s);
        for (int l = 1; l <= d.nj; ++l) {
            const double r = sf.s_sorb(l, s);
            if (!(r > 0.0)) continue;
            add_weighted(units, cs.imono_ct(s), K, c, r, d.mxp, cell.f_lith(l), s2, d2);
        }
    }
    fval += cell.b_dens * s2;
    dfval += cell.b_dens * d2;

    // Solution in the micelles, counted per water volume like the dissolved part.
    double s3 = 0.0;
    double d3 = 0.0;
    for (int s = 1; s <= nsurf; ++s) {
        const double r = sf.s_mic(s);
        if (!(r > 0.0)) continue;
        add_weighted(units, cs.imic_ct(s), cs.pmic_ct.slice(s), c, r, d.mxp, 1.0, s3, d3);
    }
    fval += cell.por * s3;
    dfval += cell.por * d3;

    fval = fval - c_tot + c * cell.por;
    dfval += cell.por;
}

namespace {

// An isotherm that is k*c for 0 <= c <= lim (partner r; self when the partner is c
// itself): adds w*k to `slope` and lowers `lim` to its range; false when it is not
// linear in c.
bool add_linear(int type, const View<const double, 1>& K, double r, bool self, int mxp, double w, double& slope,
                double& lim) {
    switch (type) {
        case 1: slope += w * K(1); return true;
        case 2:  // 0 below 0, K1 c above: linear on the bracket
            if (K(2) != 1.0) return false;
            slope += w * K(1);
            return true;
        case 5: {
            const double nr = K(1);
            if (!(nr >= 1.0) || 2.0 * nr > mxp) return false;
            const int n = static_cast<int>(nr);
            slope += w * K(n + 1);
            if (n > 1 && K(2) < lim) lim = K(2);
            return true;
        }
        case 6:
            if (self) return false;
            slope += w * (K(1) * r);
            return true;
        default: return false;
    }
}

// total/slope when that lies in [0, lim]; else not a number.
double linear_root(double total, double slope, double lim) {
    const double x = total / slope;
    return x >= 0.0 && x <= lim ? x : std::nan("");
}

constexpr double no_limit = std::numeric_limits<double>::infinity();

}  // namespace

double surf_linear_root(double s_tot, const SurfSorption& sp, const ChemDims& d, const CellSoil& cell) {
    double k = 0.0;
    double lim = no_limit;
    for (int l = 1; l <= d.nj; ++l)
        if (!add_linear(sp.isorp_s(l), sp.psorp_s.slice(l), 0.0, true, d.mxp, cell.f_lith(l), k, lim))
            return std::nan("");
    return linear_root(s_tot, cell.b_dens * k + cell.por, lim);
}

double cont_linear_root(double c_tot, const ContSorption& cs, const SurfPhases& sf, const ChemDims& d,
                        const CellSoil& cell) {
    double sorb = 0.0;
    double lim = no_limit;
    for (int l = 1; l <= d.nj; ++l)
        if (!add_linear(cs.isorp_ct(l), cs.psorp_ct.slice(l), 0.0, true, d.mxp, cs.f_eq(l) * cell.f_lith(l), sorb, lim))
            return std::nan("");
    const int nsurf = d.fs * d.ns;
    double mic = 0.0;
    for (int s = 1; s <= nsurf; ++s) {
        for (int l = 1; l <= d.nj; ++l) {
            const double r = sf.s_sorb(l, s);
            if (r > 0.0 && !add_linear(cs.imono_ct(s), cs.pmono_ct.slice(s), r, false, d.mxp, cell.f_lith(l), sorb, lim))
                return std::nan("");
        }
        const double r = sf.s_mic(s);
        if (r > 0.0 && !add_linear(cs.imic_ct(s), cs.pmic_ct.slice(s), r, false, d.mxp, 1.0, mic, lim))
            return std::nan("");
    }
    return linear_root(c_tot, cell.b_dens * sorb + cell.por * mic + cell.por, lim);
}

namespace {

// Balance of the contaminant in the grains: sorbed on the lithocomponents at c (partner
// c), and with pore data also dissolved in the pore water inside the particles.
void grain_balance(Units& units, double conc, double c_tot, const ContSorption& cs, const ChemDims& d,
                   const CellSoil& cell, const LithPores* lp, double& fval, double& dfval) {
    fval = 0.0;
    dfval = 0.0;
    if (d.nj > 0) {
        double s = 0.0;
        double ds = 0.0;
        const double c = conc;
        for (int l = 1; l <= d.nj; ++l) {
            add_weighted(units, cs.isorp_ct(l), cs.psorp_ct.slice(l), c, c, d.mxp, cell.f_lith(l), s, ds);
        }
        if (lp != nullptr) {
            for (int l = 1; l <= d.nj; ++l) {
                const double v = cell.f_lith(l) * lp->nip_lith(l) / lp->p_dens(l);
                s += v * c;
                ds += v;
            }
        }
        fval += s;
        dfval += ds;
    }
    fval -= c_tot;
}

}  // namespace

void cwin_eq(Units& units, double conc, double c_tot, const ContSorption& cs, const ChemDims& d,
             const CellSoil& cell, const LithPores& lp, double& fval, double& dfval) {
    grain_balance(units, conc, c_tot, cs, d, cell, &lp, fval, dfval);
}

void cwin_eq2(Units& units, double conc, double c_tot, const ContSorption& cs, const ChemDims& d,
              const CellSoil& cell, double& fval, double& dfval) {
    grain_balance(units, conc, c_tot, cs, d, cell, nullptr, fval, dfval);
}

namespace {

[[gnu::cold]] void retardation_block(const ChemProtocol& pc, bool surfactant, double r) {
    static const Format head_s(R"((/,/," Error in function S_RET_02:"))");
    static const Format head_c(R"((/,/," Error in function C_RET_02:"))");
    static const Format cause(R"((" Retardation factor makes no sense!"))");
    static const Format val_s(R"((" s_ret_02 = ",g11.4))");
    static const Format val_c(R"((" c_ret_02 = ",g11.4))");
    static const Format ends(R"((" TORVA will stop now."))");
    pc.units.write(pc.iout, surfactant ? head_s : head_c);
    pc.units.write(pc.iout, cause);
    pc.units.write(pc.iout, surfactant ? val_s : val_c, {r});
    pc.units.write(pc.iout, ends);
}

}  // namespace

double s_ret_02(const ChemProtocol& pc, double s_mono, double s_mic, const SurfSorption& sp, const ChemDims& d,
                const CellSoil& cell, int& ierr) {
    ierr = 0;
    double s = 0.0;
    for (int l = 1; l <= d.nj; ++l) {
        s += cell.f_lith(l) * iso_val(pc.units, sp.isorp_s(l), sp.psorp_s.slice(l), s_mono, s_mono, d.mxp);
    }
    const double mobile = s_mono + s_mic;
    // Without dissolved surfactant nothing moves that could be retarded; the factor is
    // taken as 1, as for a contaminant without dissolved amount.
    if (mobile == 0.0) return 1.0;
    const double r = (cell.b_dens * s + mobile * (cell.por - cell.epor)) / mobile / cell.epor + 1.0;
    if (!std::isfinite(r)) {
        retardation_block(pc, true, r);
        ierr = 1;
    }
    return r;
}

bool proportional(int type, const View<const double, 1>& K, bool self) {
    const bool bounded = K(1) >= 0.0 && K(1) <= 1.0e100;
    switch (type) {
        case 1: return bounded;
        case 2: return bounded && K(2) == 1.0;
        case 6: return !self && bounded;
        default: return false;
    }
}

bool c_ret_constant(const ContSorption& cs, const ChemDims& d, const CellSoil& cell) {
    if (!(cell.b_dens >= 0.0 && cell.por >= cell.epor)) return false;
    for (int l = 1; l <= d.nj; ++l)
        if (!(cs.f_eq(l) >= 0.0 && cell.f_lith(l) >= 0.0) || !proportional(cs.isorp_ct(l), cs.psorp_ct.slice(l), true))
            return false;
    const int nsurf = d.fs * d.ns;
    for (int s = 1; s <= nsurf; ++s)
        if (!proportional(cs.imono_ct(s), cs.pmono_ct.slice(s), false) ||
            !proportional(cs.imic_ct(s), cs.pmic_ct.slice(s), false))
            return false;
    return true;
}

double c_mobile(Units& units, const ChemDims& d, const ContSorption& cs, double c, const SurfPhases& sf) {
    double p = c;
    for (int is = 1; is <= d.fs * d.ns; ++is) {
        const double r = sf.s_mic(is);
        if (!(r > 0.0)) continue;
        p += iso_val(units, cs.imic_ct(is), cs.pmic_ct.slice(is), c, r, d.mxp);
    }
    return p;
}

double c_dissolved_in(Units& units, const ChemDims& d, const ContSorption& cs, double m,
                      const View<const double, 1>& s_water, const View<const double, 1>& cmc) {
    const int nsurf = d.fs * d.ns;
    std::array<double, mxcomp> mic{};
    bool micelles = false;
    if (nsurf > mxcomp) return m;  // the input refuses more surfactants
    for (int is = 1; is <= nsurf; ++is) {
        const double s = s_water(is);
        mic[static_cast<std::size_t>(is - 1)] = s - std::min(s, cmc(is));
        micelles = micelles || mic[static_cast<std::size_t>(is - 1)] > 0.0;
    }
    if (!micelles || !(m > 0.0)) return m;
    const SurfPhases sf{View<const double, 2>{}, View<const double, 1>(mic.data(), {Dim(1, nsurf)})};
    return bisect_rising(0.0, below_pole(m, mobile_pole(cs, sf, d)),
                         [&](double x) { return c_mobile(units, d, cs, x, sf) < m; });
}

double c_ret_probe(Units& units, const ChemDims& d, const ContSorption& cs, double c_diss, const SurfPhases& sf,
                   const CellSoil& cell, double& mobile) {
    const double c = c_diss;
    mobile = c;
    if (c == 0.0) return 1.0;

    // Bound amounts counted exactly as the contaminant balance counts them: the
    // admicelle and micelle terms only where the surfactant phase exists.  Counting
    // them elsewhere would retard the contaminant by surfactant the cell does not hold.
    double s = 0.0;
    for (int l = 1; l <= d.nj; ++l) {
        s += cs.f_eq(l) * cell.f_lith(l) *
             iso_val(units, cs.isorp_ct(l), cs.psorp_ct.slice(l), c, c, d.mxp);
    }
    const int nsurf = d.fs * d.ns;
    for (int is = 1; is <= nsurf; ++is) {
        for (int l = 1; l <= d.nj; ++l) {
            const double r = sf.s_sorb(l, is);
            if (!(r > 0.0)) continue;
            s += cell.f_lith(l) * iso_val(units, cs.imono_ct(is), cs.pmono_ct.slice(is), c, r, d.mxp);
        }
    }
    const double p = c_mobile(units, d, cs, c, sf);
    mobile = p;
    return (cell.b_dens * s + (cell.por - cell.epor) * p) / cell.epor / p + 1.0;
}

WaterTerms::WaterTerms(Units& units, const ChemDims& d, const ContSorption& cs, const SurfPhases& sf,
                       const CellSoil& cell)
    : units_(&units), mxp_(d.mxp), b_dens_(cell.b_dens), por_(cell.por), epor_(cell.epor) {
    for (int l = 1; l <= d.nj; ++l)
        bound_[static_cast<std::size_t>(n_bound_++)] =
            iso_term(cs.isorp_ct(l), cs.psorp_ct.slice(l), cs.f_eq(l) * cell.f_lith(l), NAN);
    const int nsurf = d.fs * d.ns;
    for (int is = 1; is <= nsurf; ++is)
        for (int l = 1; l <= d.nj; ++l) {
            const double r = sf.s_sorb(l, is);
            if (!(r > 0.0)) continue;
            bound_[static_cast<std::size_t>(n_bound_++)] = iso_term(cs.imono_ct(is), cs.pmono_ct.slice(is), cell.f_lith(l), r);
        }
    for (int is = 1; is <= nsurf; ++is) {
        const double r = sf.s_mic(is);
        if (!(r > 0.0)) continue;
        mic_[static_cast<std::size_t>(n_mic_++)] = iso_term(cs.imic_ct(is), cs.pmic_ct.slice(is), 1.0, r);
    }
}

double c_ret_02(const ChemProtocol& pc, const ChemDims& d, const ContSorption& cs, double c_diss, const SurfPhases& sf,
                const CellSoil& cell, int& ierr) {
    ierr = 0;
    double mobile = 0.0;
    const double rf = c_ret_probe(pc.units, d, cs, c_diss, sf, cell, mobile);
    if (c_diss != 0.0 && (rf < 1.0 || !std::isfinite(rf))) {
        retardation_block(pc, false, rf);
        ierr = 1;
    }
    return rf;
}

}  // namespace torva
