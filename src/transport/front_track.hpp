// Front tracking of one sorbing component through a column 0..length at pore velocity v:
//     dT(c)/dt + v dc/dx = 0,
// T(c) the total content per water volume, c the mobile concentration.
//
// The column is a row of constant states (c, T) parted by jumps.  Between the states the
// flux v*c is read as piecewise linear in T through a fixed table of levels c(1..nlev)
// with their T.  A jump between two states then moves at its Rankine-Hugoniot speed
// v (c_a - c_b) / (T_a - T_b), a Riemann problem resolves into a finite row of jumps (the
// convex or concave hull of the two states and the levels between them: one shock where
// the jump is compressive, one level step per gap where it is expansive), and the column
// is moved from event to event (two neighbours meeting, a jump leaving at the outlet) at
// their exact times, so that mass is kept to rounding and the outlet integral is exact.
// Jumps end on the states they part, so a state off the levels (after a reaction) keeps
// its content.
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
    // A state is a concentration c with its content T.  States need not sit on the level
    // table: a reaction leaves them anywhere.  All states of a column must come from one
    // strictly increasing T(c) that passes through the table's points (checked against
    // the neighbouring levels, within a relative 1e-12 of a level's c).

    // Levels c(1..nlev) and their T, tv(1..nlev), both strictly increasing (so every
    // jump moves downstream); v > 0; cell edges 0 = edges(1) < ... < edges(nix+1), the
    // last one the column length; room for `capacity` jumps (at least nlev: one inflow
    // change may start nlev-1 of them in the first cell); the column starts at level
    // `init` throughout, at time 0.  ierr 1 for a table, velocity, edges, capacity or
    // level out of these bounds.  Sizes every workspace: step allocates nothing.
    void setup(View<const double, 1> c, View<const double, 1> tv, double v, View<const double, 1> edges,
               int capacity, int init, int& ierr);
    // As above, the column starting from one state per cell, (cell_c(i), cell_t(i)); each
    // change between neighbouring cells is resolved as a Riemann problem at its edge at
    // time 0.  ierr 1 also for a state that does not fit the table, 2 when the jumps do
    // not fit the capacity.
    void setup(View<const double, 1> c, View<const double, 1> tv, double v, View<const double, 1> edges,
               int capacity, View<const double, 1> cell_c, View<const double, 1> cell_t, int& ierr);

    // Moves the column over dt with the inflow at state (c_in, t_in) from the start of the
    // step and returns the outflow, v times the integral of c at the outlet over the step.
    // ierr 1 for an inflow state that does not fit the table (nothing moved), ierr 2 when
    // a Riemann problem would hold more jumps than the capacity, 3 for two states that
    // meet with c and T ordered opposite ways: the column is then left at the time of
    // that event and must not be stepped further.
    double step(double dt, double c_in, double t_in, int& ierr) { return advance(t_ + dt, c_in, t_in, ierr); }
    // The same with the inflow at level `in`; ierr 1 also for a level outside the table.
    double step(double dt, int in, int& ierr);
    // The same up to the time t_end (ierr 1 also for a t_end before the present time): a
    // column fed by the outlet of another moves from one change of that outlet to the next.
    double advance(double t_end, double c_in, double t_in, int& ierr);

    // With the log on, the outlet's changes since log_outlet was called, in order: at
    // time log_time(k) the outlet turned to concentration log_c(k).  Changes at one time
    // keep the last.  More changes than the room for jumps end the step with ierr 2.
    void log_outlet(bool on) {
        logging_ = on;
        nlog_ = 0;
    }
    int log_size() const { return nlog_; }
    double log_time(int k) const { return log_t_(k); }
    double log_c(int k) const { return log_c_(k); }

    // Replaces the contents after a reaction: cell i is to hold amount(i) (integral of T),
    // and c_of_t(T, c_old) gives the concentration of a content, c_old the concentration
    // the piece had (a seed, or any number where the piece is new).
    // A cell that loses has the T of every constant piece scaled by amount(i) / (its old
    // content); one that gains has every piece moved toward the largest T of the cell or
    // of its mean plus twice the gain, whichever is higher, by one share of its distance
    // (so that no piece passes the cell's largest unless the cell's gain lifts its mean
    // past half the way there); each changed piece has its c re-derived by c_of_t; a cell
    // that held nothing becomes one piece.  The jumps
    // inside a cell so stay where they were, and the content of every cell is the given
    // one to rounding.  (One new state per cell would keep the mass as well, but would move
    // every jump to a cell edge at each reaction: a shock would then spread by up to a cell
    // per step, as in a cell scheme, which is what the tracking is meant to avoid.)  Each
    // change of state, old jumps and cell edges where the factor changes, then becomes a
    // Riemann problem at its place and the present time.  Pieces of a cell closer in c
    // than half the level gap are first pooled into one holding their content (else the
    // small steps left at the edges pile up in fans, one more per edge and reaction).  A
    // cell whose amount is unchanged and that holds no such steps keeps its states bit
    // for bit.  ierr 1 for a negative amount or a re-derived state that does not fit the
    // table (nothing changed), ierr 2 when the jumps exceed the capacity, 3 for
    // neighbouring states ordered opposite ways (the column is then unusable).
    // Allocates nothing.
    template <class F>
    void reset_contents(View<const double, 1> amount, F&& c_of_t, int& ierr) {
        if (!(scale_pieces(amount, ierr))) return;
        for (int p = 1; p <= np_; ++p) {
            if (pnew_(p) != kKept) pc_(p) = c_of_t(pt_(p), pc_(p));
        }
        rebuild(ierr);
    }

    // Integral of T over each cell, amount(1..nix).
    void cell_contents(View<double, 1> amount) const;
    // For each cell i the start xs(i) of its clean tail: the pieces at its downstream end
    // whose T is at most `share` of the largest T in the cell (a front that has entered
    // the cell and not yet left it); the cell's end where there are none or where they
    // fill the cell.  behind(i) and ahead(i) are the contents before and after xs(i).
    void clean_tails(double share, View<double, 1> xs, View<double, 1> behind, View<double, 1> ahead) const;
    // Integral of T over the column.
    double content() const;

    double time() const { return t_; }
    int levels() const { return nlev_; }
    // Jumps in the column, 1..jumps() from the inlet down.
    int jumps() const { return n_; }
    double position(int k) const;
    // States 1..jumps()+1 from the inlet down: jump k lies between states k and k+1.
    double state_c(int j) const { return sc_(j); }
    double state_t(int j) const { return st_(j); }
    double inlet_c() const { return sc_(1); }
    double outlet_c() const { return sc_(n_ + 1); }

private:
    // Sizes the tables and workspaces; false for arguments out of bounds.
    bool size(View<const double, 1> c, View<const double, 1> tv, double v, View<const double, 1> edges,
              int capacity);
    // Whether state (c, t) lies between the neighbouring levels in both c and T.
    bool fits(double c, double t) const;
    // The hull of the points {state l, levels strictly between, state r} into
    // (hc_, ht_)(1..m), ordered from state l to state r; returns m - 1, the number of
    // jumps, or -1 for two states ordered opposite ways in c and T beyond rounding.
    int riemann(double cl, double tl, double cr, double tr);
    // Gap of the levels around c (the nearest one outside the table).
    double gap(double c) const;
    // Rankine-Hugoniot speed of the jump from state a to state b.
    double speed(double ca, double ta, double cb, double tb) const;
    // Replaces jumps k..k+nold-1 by the m jumps of the hull starting at x at the present
    // time (states k..k+m from the hull); false (nothing changed) when they do not fit.
    bool put(int k, int nold, int m, double x);
    // Books the outlet's present state in the log; false when the log is full.
    bool log_change();
    // What became of a piece of scale_pieces.
    enum PieceState : int {
        kKept = 0,      // its state as it was, bit for bit
        kRescaled = 1,  // its T changed (scaled, pooled or new): its c is derived anew
    };
    // Splits the column into constant pieces per cell into (px_, pc_, pt_), scales the T of
    // each cell's pieces to amount(i) and marks the changed ones in pnew_.
    bool scale_pieces(View<const double, 1> amount, int& ierr);
    // The pieces first..np_ of one cell (ending at px_(np_ + 1)), holding `old`, brought
    // to hold a (see reset_contents).
    void relax_pieces(int first, double a, double old);
    // The same cell as one piece holding a.
    void level_cell(int first, double a);
    // Pools the neighbouring pieces first..np_ of one cell (ending at px_(np_ + 1)) that
    // lie closer in c than half the level gap.
    void pool_pieces(int first);
    // The jumps anew from the pieces, each change a Riemann problem at its start.
    void rebuild(int& ierr);
    // Calls piece(x0, x1, s) for the constant pieces of cell i from the inlet down, s the
    // index of the piece's state, the walk going on from jump j and state s (both left
    // past the cell).  Rounding may put a jump a hair behind its upstream neighbour: clamp
    // (the piece then has no width).
    template <class F>
    void walk_cell(int i, int& j, int& s, F&& piece) const {
        const double b = edges_(i + 1);
        double x = edges_(i);
        for (; j <= n_; ++j) {
            const double p = position(j);
            if (!(p < b)) break;
            const double xp = p > x ? p : x;
            piece(x, xp, s);
            x = xp;
            s = j + 1;
        }
        piece(x, b, s);
    }

    Real1 c_, tc_;      // levels and their T
    double ctol_ = 0.0;  // levels closer than this in c to a state count as that state
    Real1 edges_;       // cell edges
    double v_ = 0.0, length_ = 0.0;
    int nlev_ = 0, nix_ = 0, cap_ = 0;
    // Jump k: started at x0_ at time t0_, moves at s_.  Stored from where it started, not
    // moved event by event: a position summed up over a thousand steps drifts by rounding.
    Real1 x0_, t0_, s_;
    Real1 sc_, st_;  // states 1..n_+1
    int n_ = 0;
    double t_ = 0.0;
    Real1 hc_, ht_;  // Riemann workspace: hull points
    // Pieces 1..np_: from px_(p) to px_(p+1) at state (pc_, pt_), pnew_ 1 where rescaled.
    Real1 px_, pc_, pt_;
    Int1 pnew_;  // PieceState
    int np_ = 0;
    Real1 log_t_, log_c_;  // outlet changes 1..nlog_
    int nlog_ = 0;
    bool logging_ = false;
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
