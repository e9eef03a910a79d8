// Safeguarded Newton search on a phase balance.
//
// One algorithm for the four finders: Newton steps while they stay inside the bracket
// and shrink fast enough, bisection otherwise, the bracket always kept.  The finders
// differ in the balance, the bracket test and their records.
#include <cmath>

#include "chemistry/reaclib.hpp"

namespace torva {

namespace {

enum class Finder { s_root, c_root, c_wini, c_wini2 };

[[gnu::cold]] void bracket_block(const ChemProtocol& pc, Finder who, double x1, double x2, double total, double fl,
                                 double fh) {
    static const Format head_s(R"((/,/," subroutine S_ROOT:"))");
    static const Format head_c(R"((/," subroutine C_ROOT:"))");
    static const Format product(R"((" Product fl*fh is greater or equal zero."))");
    static const Format lower(R"((" lower bracket := ",e12.5))");
    static const Format upper(R"((" upper bracket := ",e12.5))");
    static const Format ctot(R"((" total conc. ctot = ",e12.5))");
    static const Format f_low(R"((" F(lower bracket) fl = ",e12.5))");
    static const Format f_up(R"((" F(upper bracket) fh = ",e12.5))");
    static const Format ends(R"((" TORVA will stop now."))");
    Units& u = pc.units;
    u.write(pc.iout, who == Finder::s_root ? head_s : head_c);
    u.write(pc.iout, product);
    u.write(pc.iout, lower, {x1});
    u.write(pc.iout, upper, {x2});
    if (who == Finder::c_root) u.write(pc.iout, ctot, {total});
    u.write(pc.iout, f_low, {fl});
    u.write(pc.iout, f_up, {fh});
    u.write(pc.iout, ends);
}

[[gnu::cold]] void limit_block(const ChemProtocol& pc, Finder who, double total) {
    static const Format head_s(R"((/," subroutine S_ROOT:"))");
    static const Format head_c(R"((/," subroutine C_ROOT:"))");
    static const Format head_w(R"((/," subroutine C_WINI:"))");
    static const Format cause(R"((" -> exceeding maximum # of iterations."))");
    static const Format stot(R"((" total concentration s_tot = ",e12.5))");
    static const Format ctot(R"((" total concentration c_tot = ",e12.5))");
    static const Format ends_torva(R"((" TORVA will stop now."))");
    static const Format ends_prog(R"((" The program will stop now."))");
    Units& u = pc.units;
    const Format& head = who == Finder::s_root ? head_s : who == Finder::c_root ? head_c : head_w;
    u.write(pc.iout, head);
    u.write(pc.iout, cause);
    u.write(pc.iout, who == Finder::s_root ? stot : ctot, {total});
    u.write(pc.iout, who == Finder::c_wini ? ends_prog : ends_torva);
}

void found_record(const ChemProtocol& pc, Finder who, int j) {
    static const Format surf(R"((/," surfactant conc.: root found after ",i4," iterations"))");
    static const Format cont(R"((" contaminant conc.: root found after ",i4," iterations",/))");
    const Format& rec = who == Finder::s_root ? surf : cont;
    if (who == Finder::s_root || who == Finder::c_root) {
        if (pc.it == 0 && oc_chk(pc.pr_mode, 2)) pc.units.write(pc.iout, rec, {j});
        if (oc_chk(pc.pr_mode, 5) && timrang(pc.pr_mode, pc.it)) pc.units.write(pc.iout, rec, {j});
    } else if (oc_chk(pc.pr_mode, 2)) {
        pc.units.write(pc.iout, rec, {j});
    }
}

// An end of the bracket that already is a root within the accuracy the iteration
// itself accepts: a Newton step from it would be shorter than xacc*|x|.
bool end_is_root(double x, double f, double df, double xacc) {
    return f == 0.0 || std::fabs(f) < xacc * std::fabs(x) * std::fabs(df);
}

template <class Balance>
double search(Finder who, Balance&& bal, double x1, double x2, const Tolerances& tol, double total,
              const ChemProtocol& pc, int& ierr) {
    ierr = 0;
    double fl = 0.0;
    double dfl = 0.0;
    double fh = 0.0;
    double dfh = 0.0;
    bal(x1, fl, dfl);
    bal(x2, fh, dfh);

    // Bracket test.  Signs are compared rather than the product, which can underflow
    // to 0 or overflow; ends that are not numbers (zero porosity, an empty cell) never
    // make a bracket.  The surfactant finder refuses an end with a zero balance unless
    // that end is the root, which the test below accepts.
    const bool undefined = !std::isfinite(x1) || !std::isfinite(x2) || std::isnan(fl) || std::isnan(fh);
    const bool same_sign = (fl > 0.0 && fh > 0.0) || (fl < 0.0 && fh < 0.0);
    const bool touches = fl == 0.0 || fh == 0.0;
    if (undefined || same_sign || (who == Finder::s_root && touches)) {
        if (!undefined) {
            if (end_is_root(x1, fl, dfl, tol.xacc)) {
                found_record(pc, who, 0);
                return x1;
            }
            if (end_is_root(x2, fh, dfh, tol.xacc)) {
                found_record(pc, who, 0);
                return x2;
            }
        }
        bracket_block(pc, who, x1, x2, total, fl, fh);
        ierr = 1;
        return std::isfinite(x1) ? x1 : 0.0;
    }

    // xl is the end with the negative balance.  An end with a zero balance counts as
    // the negative one when the other end is positive: taking the positive end as xl
    // would lead the search away from the root onto that end.
    double xl = x1;
    double xh = x2;
    if (!(fl < 0.0 || (fl == 0.0 && fh > 0.0))) {
        xl = x2;
        xh = x1;
    }
    double x = 0.5 * (x1 + x2);
    double dxold = std::fabs(x2 - x1);
    double dx = dxold;
    double f = 0.0;
    double df = 0.0;
    bal(x, f, df);

    for (int j = 1; j <= tol.maxit && !std::isnan(f); ++j) {
        const bool newton_ok = std::isfinite(f) && std::isfinite(df) &&
                               ((x - xh) * df - f) * ((x - xl) * df - f) < 0.0 &&
                               !(std::fabs(2.0 * f) > std::fabs(dxold * df));
        if (!newton_ok) {
            dxold = dx;
            dx = 0.5 * (xh - xl);
            x = xl + dx;
            if (x == xl) {
                found_record(pc, who, j);
                return x;
            }
        } else {
            dxold = dx;
            dx = f / df;
            const double before = x;
            x -= dx;
            if (x == before) {
                found_record(pc, who, j);
                return x;
            }
        }
        if (x * tol.xacc > std::fabs(dx)) {
            found_record(pc, who, j);
            return x;
        }
        bal(x, f, df);
        // A step that lands exactly on the root ends the search: bisecting on from
        // there would only walk back to it within xacc.
        if (f == 0.0) {
            found_record(pc, who, j);
            return x;
        }
        if (f < 0.0)
            xl = x;
        else
            xh = x;
    }
    // Iteration limit, or a balance that is not a number inside the bracket: the search
    // cannot go on.
    limit_block(pc, who, total);
    ierr = 1;
    return x;
}

// A search started at x0: the first Newton step of the loop above, taken from x0; when
// it ends the search (or the balance is 0 at x0) that is the root, found in iteration
// 1, else the ordinary search.  An iteration limit below 2 keeps the ordinary search
// alone, so that such a limit still fails where it failed before.
template <class Balance>
double search_from(Finder who, Balance&& bal, double x0, double x1, double x2, const Tolerances& tol, double total,
                   const ChemProtocol& pc, int& ierr) {
    const bool inside = (x1 < x0 && x0 < x2) || (x2 < x0 && x0 < x1);
    if (inside && tol.maxit >= 2) {
        double f = 0.0;
        double df = 0.0;
        bal(x0, f, df);
        if (f == 0.0) {
            ierr = 0;
            found_record(pc, who, 1);
            return x0;
        }
        if (std::isfinite(f) && std::isfinite(df) && df != 0.0) {
            const double dx = f / df;
            const double x = x0 - dx;
            const bool stays = (x1 <= x && x <= x2) || (x2 <= x && x <= x1);
            if (stays && x * tol.xacc > std::fabs(dx)) {
                ierr = 0;
                found_record(pc, who, 1);
                return x;
            }
        }
    }
    return search(who, bal, x1, x2, tol, total, pc, ierr);
}

}  // namespace

double s_root_from(double x0, double x1, double x2, const Tolerances& tol, double s_tot, const SurfSorption& sp,
                   const ChemDims& d, const CellSoil& cell, const ChemProtocol& pc, int& ierr) {
    auto bal = [&](double x, double& f, double& df) {
        surf_eq(pc.units, x, s_tot, sp, d, cell, f, df);
    };
    return search_from(Finder::s_root, bal, x0, x1, x2, tol, s_tot, pc, ierr);
}

double c_root_from(double x0, double x1, double x2, const Tolerances& tol, double c_tot, const ContSorption& cs,
                   const SurfPhases& sf, const ChemDims& d, const CellSoil& cell, const ChemProtocol& pc, int& ierr) {
    auto bal = [&](double x, double& f, double& df) {
        cont_eq(pc.units, x, c_tot, cs, sf, d, cell, f, df);
    };
    return search_from(Finder::c_root, bal, x0, x1, x2, tol, c_tot, pc, ierr);
}

double s_root(double x1, double x2, const Tolerances& tol, double s_tot, const SurfSorption& sp, const ChemDims& d,
              const CellSoil& cell, const ChemProtocol& pc, int& ierr) {
    auto bal = [&](double x, double& f, double& df) {
        surf_eq(pc.units, x, s_tot, sp, d, cell, f, df);
    };
    return search(Finder::s_root, bal, x1, x2, tol, s_tot, pc, ierr);
}

double c_root(double x1, double x2, const Tolerances& tol, double c_tot, const ContSorption& cs, const SurfPhases& sf,
              const ChemDims& d, const CellSoil& cell, const ChemProtocol& pc, int& ierr) {
    auto bal = [&](double x, double& f, double& df) {
        cont_eq(pc.units, x, c_tot, cs, sf, d, cell, f, df);
    };
    return search(Finder::c_root, bal, x1, x2, tol, c_tot, pc, ierr);
}

double c_wini(double x1, double x2, const Tolerances& tol, double c_tot, const ContSorption& cs, const ChemDims& d,
              const CellSoil& cell, const LithPores& lp, const ChemProtocol& pc, int& ierr) {
    auto bal = [&](double x, double& f, double& df) {
        cwin_eq(pc.units, x, c_tot, cs, d, cell, lp, f, df);
    };
    return search(Finder::c_wini, bal, x1, x2, tol, c_tot, pc, ierr);
}

double c_wini2(double x1, double x2, const Tolerances& tol, double c_tot, const ContSorption& cs, const ChemDims& d,
               const CellSoil& cell, const ChemProtocol& pc, int& ierr) {
    auto bal = [&](double x, double& f, double& df) {
        cwin_eq2(pc.units, x, c_tot, cs, d, cell, f, df);
    };
    return search(Finder::c_wini2, bal, x1, x2, tol, c_tot, pc, ierr);
}

}  // namespace torva
