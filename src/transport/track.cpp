// Boundary tracking: one partition boundary walked downstream over one time step.
//
// In the start cell the decision is taken on distances (the distance still to go to the
// cell end against vret*dt), which is the time test multiplied by the velocity, so that
// a boundary that stays in its cell costs no division; only a boundary that leaves its
// start cell needs its time to get there.
#include <cmath>

#include "transport/pass.hpp"

namespace torva {

namespace {
void trace_start(StepTrace& tr, int ix, double pos, const TrackColumn& col) {
    static const Format t1("(\" time to pass start cell [ix= \",i3,\"] in s: \",e15.7)");
    static const Format t2("(\" retarded velocity in start cell = \",e15.7)");
    const double t = ix <= col.nix ? (col.x(ix) + col.delx(ix) - pos) / col.vret(ix) : 0.0;
    tr.units.write(tr.iout, t1, {ix, t});
    if (ix <= col.nix) tr.units.write(tr.iout, t2, {col.vret(ix)});
}
enum class Outcome { fits, reached, jumps };
void trace_outcome(StepTrace& tr, Outcome o, int k) {
    static const Format fits("(\" boundary fits onto next cell boundary\")");
    static const Format reached("(\"   -> target cell reached [ix=\",i3,\"]\")");
    static const Format jump("(\" ... jumping to next cell [ixnew=\",i3,\"]\")");
    if (o == Outcome::fits) tr.units.write(tr.iout, fits);
    if (o == Outcome::reached) tr.units.write(tr.iout, reached, {k});
    if (o == Outcome::jumps) tr.units.write(tr.iout, jump, {k});
}
// Fit: the boundary reaches the end of cell k at the end of the step.
void place_on_end(const TrackColumn& col, int k, int& ixnew, double& posnew, int& fit) {
    fit = 1;
    ixnew = k + 1;
    posnew = k + 1 <= col.nix ? col.x(k + 1) : col.xout;
}
}  // namespace

void track(double pos, int ix, const TrackColumn& col, double dt, double tol, int& ixnew, double& posnew, int& fit,
           StepTrace& tr) {
    fit = 0;
    const int nix = col.nix;
    if (tr.on) trace_start(tr, ix, pos, col);
    double t = 0.0;  // travel time to the end of the cell being examined
    if (ix <= nix) {
        const double v = col.vret(ix);
        const double rem = col.x(ix) + col.delx(ix) - pos;  // distance to the cell end
        const double d = v * dt;                            // distance covered in the step
        if (std::fabs(d - rem) <= d * tol) {
            if (tr.on) trace_outcome(tr, Outcome::fits, ix);
            place_on_end(col, ix, ixnew, posnew, fit);
            return;
        }
        if (rem > d) {
            if (tr.on) trace_outcome(tr, Outcome::reached, ix);
            ixnew = ix;
            posnew = pos + d;
            return;
        }
        if (tr.on) trace_outcome(tr, Outcome::jumps, ix + 1);
        t = rem / v;
    }
    static const Format tt("(\"     transp. time to cell end = \",e15.7)");
    static const Format tv("(\"     retarded velocity in start cell = \",e15.7)");
    for (int k = ix + 1;; ++k) {
        if (k > nix) {
            // Beyond the outlet the boundary goes on with the last cell's velocity.
            ixnew = nix + 1;
            posnew = col.xout + col.vret(nix) * (dt - t);
            return;
        }
        const double t_in = t;  // time at which the boundary enters cell k
        t = t + col.passt(k);
        if (tr.on) {
            tr.units.write(tr.iout, tt, {t});
            tr.units.write(tr.iout, tv, {ix <= nix ? col.vret(ix) : col.vret(nix)});
        }
        if (std::fabs(dt - t) <= dt * tol) {
            if (tr.on) trace_outcome(tr, Outcome::fits, k);
            place_on_end(col, k, ixnew, posnew, fit);
            return;
        }
        if (t > dt) {
            if (tr.on) trace_outcome(tr, Outcome::reached, k);
            ixnew = k;
            posnew = col.x(k) + col.vret(k) * (dt - t_in);
            return;
        }
        if (tr.on) trace_outcome(tr, Outcome::jumps, k + 1);
    }
}

}  // namespace torva
