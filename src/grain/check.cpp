#include "grain/check.hpp"

#include <string_view>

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
        (st.soil.diff_mode == 2 && !isotherms_ok(rep, rs.par, st.iso, nc)))
        ierr = 1;
}

}  // namespace torva
