#include "grain/check.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "grain/closures.hpp"

#include "runtime/format.hpp"

namespace torva {

bool uses_grain_model(const SoilState& soil) { return soil.diff_cal == 2 && soil.diff_mode != 0; }

namespace {

struct Reporter {
    Units& units;
    int iout;
    void text(std::string_view t) const {
        units.write_text(iout, t);
        units.write_text(kConsole, t);
    }
    void record(const Format& f, std::initializer_list<FmtArg> items) const {
        units.write(iout, f, items);
        units.write(kConsole, f, items);
    }
    void head() const {
        text("");
        text(" Subroutine CHECK_GRAIN_PARAMS:");
    }
    void tail() const { text(" TORVA will stop now."); }
    void value(const char* name, double v) const {
        static const Format val("(4x,a,' = ',e12.5)");
        record(val, {name, v});
    }
    // Block of one refused real run parameter.
    void real(std::string_view cause, const char* name, double v) const {
        head();
        text(cause);
        value(name, v);
        tail();
    }
};

// The radial grid puts node m (from the surface) at 1 - 10^(agrid (m/nrad - 1)) of the
// grain radius.  Its narrowest spacing, between the two outer nodes for a grid refined
// toward the surface, is 10^(agrid (1/nrad - 1)) (10^(agrid/nrad) - 1): it shrinks
// like 10^-agrid as agrid grows and like agrid ln 10/nrad as agrid vanishes.  The node
// positions are formed from a single-precision quotient (relative precision 2^-24) and
// held as differences from 1 in double precision (2^-52): a spacing below 2^-28 is
// then known to less than the quotient's precision, and below 2^-52 the nodes
// coincide and the grid's coefficients divide by 0.
constexpr double kLeastSpacing = 0x1p-28;

double narrowest_spacing(double agrid, int nrad) {
    const double n = nrad;
    const double l10 = std::log(10.0);
    return std::exp(agrid * (1.0 / n - 1.0) * l10) * std::expm1(agrid * l10 / n);
}

bool grid_resolved(double agrid, int nrad) { return narrowest_spacing(agrid, nrad) >= kLeastSpacing; }

// The spacing peaks at agrid = nrad ln((nrad-1)/(nrad-2))/ln 10 (nrad >= 3; for 2
// nodes it grows without bound); the accepted range lies around the peak.
double agrid_peak(int nrad) {
    return nrad < 3 ? HUGE_VAL : nrad * std::log((nrad - 1.0) / (nrad - 2.0)) / std::log(10.0);
}

// Bisection for the edge of the accepted range between an accepted and a refused value.
double range_edge(double ok, double bad, int nrad) {
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (ok + bad);
        if (mid == ok || mid == bad) break;
        (grid_resolved(mid, nrad) ? ok : bad) = mid;
    }
    return ok;
}

double agrid_bottom(int nrad) {
    const double peak = std::isfinite(agrid_peak(nrad)) ? agrid_peak(nrad) : 1.0;
    return range_edge(peak, 0.0, nrad);
}

double agrid_top(int nrad) {
    const double peak = agrid_peak(nrad);
    if (!std::isfinite(peak)) return HUGE_VAL;
    double bad = 2.0 * peak + 1.0;
    while (grid_resolved(bad, nrad)) bad *= 2.0;
    return range_edge(peak, bad, nrad);
}

// The Freundlich closure approximates the isotherm below cref by a quadratic whose
// coefficients K cref^(m-1) (2 - m) and 2 K cref^(m-2) (m - 1) grow without bound as
// cref vanishes for an exponent m below 2: they must be numbers.
bool cref_usable(double cref, double k, double m) {
    if (!(cref > 0.0)) return true;  // no node lies below it (m < 1 is refused apart)
    Fixed<double, 1> kf, nf, nah1, nah2;
    kf(1) = k;
    nf(1) = m;
    nf_appro(1, cref, kf.view(), nf.view(), nah1.view(), nah2.view());
    return std::isfinite(nah1(1)) && std::isfinite(nah2(1));
}

// The smallest cref whose quadratic the closure of K and m can use, above the refused
// one (bisection on its logarithm; the predicate holds from there upward to 1e300).
double cref_bottom(double cref, double k, double m) {
    double ok = 300.0, bad = std::log10(cref);
    for (int it = 0; it < 200 && ok - bad > 1e-9; ++it) {
        const double mid = 0.5 * (ok + bad);
        (cref_usable(std::pow(10.0, mid), k, m) ? ok : bad) = mid;
    }
    return std::pow(10.0, ok);
}

// The run parameters of the scheme; false after a block.
bool scheme_ok(const Reporter& rep, const RunParams& p) {
    static const Format ival("(4x,a,' = ',i6)");
    if (p.nrad < 2) {
        rep.head();
        rep.text(" -> The grain model needs at least 2 radial nodes.");
        rep.record(ival, {"nrad", p.nrad});
        rep.tail();
        return false;
    }
    if (!(p.agrid > 0.0)) {
        rep.real(" -> The grid refinement of the grain model must be greater than 0.", "agrid", p.agrid);
        return false;
    }
    if (!grid_resolved(p.agrid, p.nrad)) {
        static const Format range("(4x,'with nrad = ',i6,' agrid must lie between ',e12.5,' and ',e12.5)");
        static const Format least("(4x,'with nrad = ',i6,' agrid must be at least ',e12.5)");
        const double hi = agrid_top(p.nrad);
        rep.head();
        rep.text(" -> The grid refinement of the grain model puts two radial nodes closer than");
        rep.text(" -> 2**-28 of the grain radius, where a double no longer holds the grid's spacing");
        rep.text(" -> to the precision its positions are formed in (at 1e-16 its nodes coincide).");
        rep.value("agrid", p.agrid);
        if (std::isfinite(hi))
            rep.record(range, {p.nrad, agrid_bottom(p.nrad), hi});
        else
            rep.record(least, {p.nrad, agrid_bottom(p.nrad)});
        rep.tail();
        return false;
    }
    // wtime weights the old time level: up to 0.5 the inner steps are stable at any
    // length; above it they grow without bound unless they are shorter than the grid
    // allows (the grain example diverges at 0.51), and the files would fill with
    // numbers that are none.
    if (!(p.wtime >= 0.0 && p.wtime <= 0.5)) {
        rep.head();
        rep.text(" -> The time weight of the grain model must be at least 0 and at most 0.5:");
        rep.text(" -> above 0.5 the inner time steps are unstable.");
        rep.value("wtime", p.wtime);
        rep.tail();
        return false;
    }
    if (!(p.tol_t > 0.0)) {
        rep.real(" -> The time tolerance of the grain model must be greater than 0.", "tol_t", p.tol_t);
        return false;
    }
    if (!(p.dtmin > 0.0)) {
        rep.real(" -> The smallest time step of the grain model must be greater than 0.", "dtmin", p.dtmin);
        return false;
    }
    return true;
}

bool degradation_ok(const Reporter& rep, const ConcentrationState& conc) {
    static const Format where("(4x,'bio_type = ',i6,' for contaminant ',i3,' in cell ',i6)");
    const View<const int, 2> bt = conc.bio_type.view();
    for (long ix = 1; ix <= bt.extent(2); ++ix)
        for (long ict = 1; ict <= bt.extent(1); ++ict) {
            const int law = bt(ict, ix);
            if (law >= 0 && law <= 2) continue;
            rep.head();
            rep.text(" -> The grain model knows the degradation laws 0, 1 and 2 only.");
            rep.record(where, {law, static_cast<int>(ict), static_cast<int>(ix)});
            rep.tail();
            return false;
        }
    return true;
}

// A cref the closure of K and m cannot use, by name; false after the block.
bool cref_refused(const Reporter& rep, double cref, double k, double m, int ict, int l) {
    if (cref_usable(cref, k, m)) return true;
    static const Format where("(4x,'contaminant ',i3,', lithocomponent ',i3,', K = ',e12.5,', exponent = ',e12.5)");
    static const Format range("(4x,'cref must be at least ',e12.5,' for this isotherm')");
    rep.head();
    rep.text(" -> The grain model approximates a Freundlich isotherm below cref by a quadratic");
    rep.text(" -> whose coefficients overflow for this cref.");
    rep.value("cref", cref);
    rep.record(where, {ict, l, k, m});
    rep.record(range, {cref_bottom(cref, k, m) * (1.0 + 1e-9)});
    rep.tail();
    return false;
}

// The organic-carbon closures of diff_mode 1 (linear): their quadratic below cref.
bool carbon_ok(const Reporter& rep, const RunParams& p, const ComponentState& comp, int nc) {
    for (int ict = 1; ict <= nc; ++ict)
        for (long l = 1; l <= comp.foc.extent(1); ++l)
            if (!cref_refused(rep, p.cref, comp.foc(l) * std::pow(10.0, comp.lkoc(ict) - 3.0), 1.0, ict,
                              static_cast<int>(l)))
                return false;
    return true;
}

// The isotherm parameters that the closures take from the contaminant's isotherms.
bool isotherms_ok(const Reporter& rep, const RunParams& p, const IsothermState& iso, int nc) {
    static const Format where("(4x,'contaminant ',i3,', lithocomponent ',i3,', ',a,' = ',e12.5)");
    const View<const int, 2> it = iso.isorp_ct.view();
    const View<const double, 3> pp = iso.psorp_ct.view();
    for (int ict = 1; ict <= nc; ++ict)
        for (long l = 1; l <= it.extent(1); ++l) {
            const int type = it(l, ict);
            if (type == 4 && pp.extent(1) >= 3 && !(pp(3, l, ict) > 0.0)) {
                rep.head();
                rep.text(" -> The BET isotherm needs a saturation concentration K3 greater than 0.");
                rep.record(where, {ict, static_cast<int>(l), "K3", pp(3, l, ict)});
                rep.tail();
                return false;
            }
            if (type == 2 && pp.extent(1) >= 2 && pp(2, l, ict) < 1.0 && !(p.cref > 0.0)) {
                rep.head();
                rep.text(" -> A Freundlich exponent below 1 needs cref greater than 0.");
                rep.record(where, {ict, static_cast<int>(l), "exponent", pp(2, l, ict)});
                rep.value("cref", p.cref);
                rep.tail();
                return false;
            }
            const bool freundlich = type == 1 || (type == 2 && pp.extent(1) >= 2);
            const double m = type == 1 ? 1.0 : freundlich ? pp(2, l, ict) : 0.0;
            if (freundlich && !cref_refused(rep, p.cref, pp(1, l, ict), m, ict, static_cast<int>(l))) return false;
        }
    return true;
}

// The closures of the grains come from diff_mode 1 (organic carbon) or 2 (the
// contaminant's isotherms); a negative mode sets none.
bool mode_ok(const Reporter& rep, int diff_mode) {
    static const Format ival("(4x,a,' = ',i6)");
    if (diff_mode > 0) return true;
    rep.head();
    rep.text(" -> The grain model (diff_cal = 2) needs diff_mode 1 or 2.");
    rep.record(ival, {"diff_mode", diff_mode});
    rep.tail();
    return false;
}

// Every time step is a span of the grain model, which divides by its inner steps.
bool steps_ok(const Reporter& rep, const TimeState& time) {
    static const Format where("(4x,'step(',i6,') = ',e12.5)");
    const long nit = time.step.extent(1);
    for (long it = 1; it <= nit; ++it) {
        if (time.step(it) > 0.0) continue;
        rep.head();
        rep.text(" -> The grain model needs time steps longer than 0.");
        rep.record(where, {static_cast<int>(it), time.step(it)});
        rep.tail();
        return false;
    }
    return true;
}

}  // namespace

void check_grain_params(Units& units, const RunSetup& rs, const RunState& st, int& ierr) {
    ierr = 0;
    if (!uses_grain_model(st.soil)) return;
    const Reporter rep{units, rs.un.iout};
    const int nc = rs.dim.fc * rs.dim.nc;
    if (!mode_ok(rep, st.soil.diff_mode) || !scheme_ok(rep, rs.par) || !steps_ok(rep, st.tim) || !degradation_ok(rep, st.conc) ||
        (st.soil.diff_mode == 2 && !isotherms_ok(rep, rs.par, st.iso, nc)) ||
        (st.soil.diff_mode == 1 && !carbon_ok(rep, rs.par, st.comp, nc)))
        ierr = 1;
}

}  // namespace torva
