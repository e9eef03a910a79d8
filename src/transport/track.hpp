// Boundary tracking: one partition boundary walked downstream over one time step.
//
// The decision is taken on travel times, the time to the end of the start cell being
// (distance to go) / vret.  A boundary that is clearly far from its cell end, by a margin
// far above rounding (see stay_margin), is known to stay without that division.  Inline:
// it runs for every boundary of every parcel in every step.
#pragma once

#include <cmath>
#include <limits>

#include "transport/pass.hpp"

namespace torva {

namespace track_trace {
enum class Outcome { fits, reached, jumps };
void start(StepTrace& tr, int ix, double pos, const TrackColumn& col);
void outcome(StepTrace& tr, Outcome o, int k);
void cell_time(StepTrace& tr, double t, double vret_start);
}  // namespace track_trace

// Smallest step distance for which the shortcut's rounding bound holds (normal numbers).
inline constexpr double kTrackTiny = 1e-290;

// Margin of the stay shortcut for a step of length dt and relative tolerance tol: a
// boundary whose distance to its cell end exceeds vret*dt*margin has a travel time
// above dt by more than dt*tol even after the rounding of all operations (relative
// 1e-9 against a few units of 2^-53), so the time test finds "target reached".  Infinite
// (no shortcut) for a step too short for that bound or a tolerance that is not a number.
inline double stay_margin(double dt, double tol) {
    if (!(dt >= kTrackTiny) || std::isnan(tol)) return std::numeric_limits<double>::infinity();
    return (1.0 + (tol > 0.0 ? tol : 0.0)) * (1.0 + 1e-9);
}

// Fit: the boundary reaches the end of cell k at the end of the step.
inline void place_on_end(const TrackColumn& col, int k, int& ixnew, double& posnew, int& fit) {
    fit = 1;
    ixnew = k + 1;
    posnew = k + 1 <= col.nix ? col.x(k + 1) : col.xout;
}

// Traced: the trace of this step is on (tr.on); the untraced form holds no trace code.
// Always inlined: called from several routes of the transport step, it would otherwise
// be left out of line, and the call costs a quarter of the tracking.
template <bool Traced>
[[gnu::always_inline]] inline void track(double pos, int ix, const TrackColumn& col, double dt, double tol,
                                         int& ixnew, double& posnew, int& fit, StepTrace& tr) {
    using track_trace::Outcome;
    fit = 0;
    const int nix = col.nix;
    if (Traced) track_trace::start(tr, ix, pos, col);
    double t = 0.0;  // travel time to the end of the cell being examined
    if (ix <= nix) {
        const double v = col.vret(ix);
        const double rem = col.x(ix) + col.delx(ix) - pos;  // distance to the cell end
        const double d = v * dt;                            // distance covered in the step
        // Far from the cell end (by the margin of col.far) the time test below could
        // only find "target reached": skip its division.
        if (d >= kTrackTiny && rem > d * col.far) {
            if (Traced) track_trace::outcome(tr, Outcome::reached, ix);
            ixnew = ix;
            posnew = pos + d;
            return;
        }
        t = rem / v;
        if (std::fabs(dt - t) <= dt * tol) {
            if (Traced) track_trace::outcome(tr, Outcome::fits, ix);
            place_on_end(col, ix, ixnew, posnew, fit);
            return;
        }
        if (t > dt) {
            if (Traced) track_trace::outcome(tr, Outcome::reached, ix);
            ixnew = ix;
            posnew = pos + d;
            return;
        }
        if (Traced) track_trace::outcome(tr, Outcome::jumps, ix + 1);
    }
    for (int k = ix + 1;; ++k) {
        if (k > nix) {
            // Beyond the outlet the boundary goes on with the last cell's velocity.
            ixnew = nix + 1;
            posnew = col.xout + col.vret(nix) * (dt - t);
            return;
        }
        t = t + col.passt(k);
        if (Traced) track_trace::cell_time(tr, t, ix <= nix ? col.vret(ix) : col.vret(nix));
        if (std::fabs(dt - t) <= dt * tol) {
            if (Traced) track_trace::outcome(tr, Outcome::fits, k);
            place_on_end(col, k, ixnew, posnew, fit);
            return;
        }
        if (t > dt) {
            if (Traced) track_trace::outcome(tr, Outcome::reached, k);
            ixnew = k;
            // The time left on entering cell k, formed as dt - t + passt(k).
            posnew = col.x(k) + col.vret(k) * (dt - t + col.passt(k));
            return;
        }
        if (Traced) track_trace::outcome(tr, Outcome::jumps, k + 1);
    }
}

}  // namespace torva
