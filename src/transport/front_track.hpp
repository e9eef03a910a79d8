// Front tracking of one sorbing component through a column 0..length at pore velocity v:
//     dT(c)/dt + v dc/dx = 0,
// T(c) the total content per water volume, c the mobile concentration.
//
// States live on a fixed table of levels c(1..nlev) with their T; the flux v*c is read
// as piecewise linear in T between levels.  A jump between two states then moves at its
// Rankine-Hugoniot speed v (c_a - c_b) / (T_a - T_b), a Riemann problem resolves into a
// finite row of jumps (the convex or concave hull of its level points: one shock where
// the jump is compressive, one level step per gap where it is expansive), and the column
// is moved from event to event (two neighbours meeting, a jump leaving at the outlet) at
// their exact times, so that mass is kept to rounding and the outlet integral is exact.
//
// The level table has to be fine where the isotherm bends: the gap of the levels must
// shrink with the cell size or the error stops falling with refinement
// (front_levels builds such a table).
#pragma once

#include <functional>

#include "runtime/array.hpp"

namespace torva {

class FrontTrack {
public:
    // Levels c(1..nlev) and their T, tv(1..nlev), both strictly increasing (so every
    // jump moves downstream); v > 0; cell edges 0 = edges(1) < ... < edges(nix+1), the
    // last one the column length; room for `capacity` jumps (at least nlev: one inflow
    // change may start nlev-1 of them in the first cell); the column starts at level
    // `init` throughout, at time 0.  ierr 1 for a table, velocity, edges, capacity or
    // level out of these bounds.  Sizes every workspace: step allocates nothing.
    void setup(View<const double, 1> c, View<const double, 1> tv, double v, View<const double, 1> edges,
               int capacity, int init, int& ierr);

    // Moves the column over dt with the inflow at level `in` from the start of the step
    // and returns the outflow, v times the integral of c at the outlet over the step.
    // ierr 1 for an inflow level outside the table (nothing moved), ierr 2 when a
    // Riemann problem would hold more jumps than the capacity: the column is then left
    // at the time of that event and must not be stepped further.
    double step(double dt, int in, int& ierr);

    // Integral of T over each cell, amount(1..nix).
    void cell_contents(View<double, 1> amount) const;
    // Integral of T over the column.
    double content() const;

    double time() const { return t_; }
    int levels() const { return nlev_; }
    // Jumps in the column, 1..jumps() from the inlet down.
    int jumps() const { return n_; }
    double position(int k) const;
    int left_level(int k) const { return il_(k); }
    int right_level(int k) const { return ir_(k); }
    // Level at the inlet and at the outlet end of the column.
    int inlet_level() const { return n_ > 0 ? il_(1) : base_; }
    int outlet_level() const { return n_ > 0 ? ir_(n_) : base_; }

private:
    // The hull of the level points between levels a and b into hull_(1..m), ordered from
    // state a to state b; returns m - 1, the number of jumps.
    int riemann(int a, int b);
    // Replaces jumps k..k+nold-1 by the m jumps of hull_ starting at x at the present
    // time; false (nothing changed) when they do not fit.
    bool put(int k, int nold, int m, double x);

    Real1 c_, tc_;      // levels and their T
    Real1 edges_;       // cell edges
    double v_ = 0.0, length_ = 0.0;
    int nlev_ = 0, nix_ = 0, cap_ = 0;
    // Jump k: started at x0_ at time t0_, moves at s_, level il_ upstream, ir_ downstream.
    // Stored from where it started, not moved event by event: a position summed up over
    // a thousand steps drifts by rounding.
    Real1 x0_, t0_, s_;
    Int1 il_, ir_;
    int n_ = 0;
    int base_ = 1;  // level of the column while it holds no jump
    double t_ = 0.0;
    Int1 hull_;  // Riemann workspace, level indices
};

// Levels over [cmin, cmax] for a run on nix cells, from the isotherm's total content T(c)
// and its derivative dT(c): the union of
//   - levels evenly spaced in the logarithm of the characteristic speed v/dT, one cell
//     length apart (as a fraction of the column) where neighbouring steps of a fan reach
//     the outlet, and
//   - levels evenly spaced by (cmax - cmin)/nix, which bound the gap where the speed
//     hardly changes.
// Where dT(cmin) is not finite (Freundlich exponent below 1 at 0) the speed spacing
// starts at cmin + (cmax - cmin)/nix: the step down to cmin then moves at its finite chord
// speed.  The speed is taken as monotone over the range.  Fills c and tv (allocated
// here); ierr 1 for cmax <= cmin, nix < 1 or a T that is not strictly increasing.
void front_levels(const std::function<double(double)>& t_of_c, const std::function<double(double)>& dt_of_c,
                  double cmin, double cmax, int nix, Real1& c, Real1& tv, int& ierr);

}  // namespace torva
