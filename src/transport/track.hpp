// Boundary tracking: one partition boundary walked downstream over one time step.
//
// In the start cell the decision is taken on distances (the distance still to go to the
// cell end against vret*dt), which is the time test multiplied by the velocity, so that
// a boundary that stays in its cell costs no division; only a boundary that leaves its
// start cell needs its time to get there.  Inline: it runs for every boundary of every
// parcel in every step.
#pragma once

#include <cmath>

#include "transport/pass.hpp"

namespace torva {

namespace track_trace {
enum class Outcome { fits, reached, jumps };
void start(StepTrace& tr, int ix, double pos, const TrackColumn& col);
void outcome(StepTrace& tr, Outcome o, int k);
void cell_time(StepTrace& tr, double t, double vret_start);
}  // namespace track_trace

// Fit: the boundary reaches the end of cell k at the end of the step.
inline void place_on_end(const TrackColumn& col, int k, int& ixnew, double& posnew, int& fit) {
    fit = 1;
    ixnew = k + 1;
    posnew = k + 1 <= col.nix ? col.x(k + 1) : col.xout;
}

inline void track(double pos, int ix, const TrackColumn& col, double dt, double tol, int& ixnew, double& posnew,
                  int& fit, StepTrace& tr) {
    using track_trace::Outcome;
    fit = 0;
    const int nix = col.nix;
    if (tr.on) track_trace::start(tr, ix, pos, col);
    double t = 0.0;  // travel time to the end of the cell being examined
    if (ix <= nix) {
        const double v = col.vret(ix);
        const double rem = col.x(ix) + col.delx(ix) - pos;  // distance to the cell end
        const double d = v * dt;                            // distance covered in the step
        if (std::fabs(d - rem) <= d * tol) {
            if (tr.on) track_trace::outcome(tr, Outcome::fits, ix);
            place_on_end(col, ix, ixnew, posnew, fit);
            return;
        }
        if (rem > d) {
            if (tr.on) track_trace::outcome(tr, Outcome::reached, ix);
            ixnew = ix;
            posnew = pos + d;
            return;
        }
        if (tr.on) track_trace::outcome(tr, Outcome::jumps, ix + 1);
        t = rem / v;
    }
    for (int k = ix + 1;; ++k) {
        if (k > nix) {
            // Beyond the outlet the boundary goes on with the last cell's velocity.
            ixnew = nix + 1;
            posnew = col.xout + col.vret(nix) * (dt - t);
            return;
        }
        const double t_in = t;  // time at which the boundary enters cell k
        t = t + col.passt(k);
        if (tr.on) track_trace::cell_time(tr, t, ix <= nix ? col.vret(ix) : col.vret(nix));
        if (std::fabs(dt - t) <= dt * tol) {
            if (tr.on) track_trace::outcome(tr, Outcome::fits, k);
            place_on_end(col, k, ixnew, posnew, fit);
            return;
        }
        if (t > dt) {
            if (tr.on) track_trace::outcome(tr, Outcome::reached, k);
            ixnew = k;
            posnew = col.x(k) + col.vret(k) * (dt - t_in);
            return;
        }
        if (tr.on) track_trace::outcome(tr, Outcome::jumps, k + 1);
    }
}

}  // namespace torva
