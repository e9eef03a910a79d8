// What the phases of one component's transport step share: the component's columns of
// the parcel arrays, the work arrays, the cell data and the trace switch.  Built once per
// component and step from the run's and the layer's state; holds views, owns nothing.
#pragma once

#include <limits>

#include "runtime/array.hpp"
#include "runtime/units.hpp"
#include "runtime/window.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Entries of one component in the cell-parcel relation: npincell(ic, ix) and
// ipincell(j, k, ic, ix).
struct CompRelation {
    Strided1<int> np;      // (nix) entry counts, stride ncomp
    int* entry = nullptr;  // ipincell(1, 1, ic, 1)
    long per_cell = 0;     // stride of ix in ipincell
    int mxpic = 0;
    int* slot(int k, int ix) const { return &at(1, k, ix); }  // the entry's pair (iv, ip)
    int& iv(int k, int ix) const { return at(1, k, ix); }
    int& ip(int k, int ix) const { return at(2, k, ix); }
    int& at(int j, int k, int ix) const {
#ifdef TORVA_BOUNDS_CHECK
        if (k < 1 || k > mxpic) detail::bounds_fail(4, 1, k, 1, mxpic);
        if (ix < 1 || ix > np.n) detail::bounds_fail(4, 3, ix, 1, np.n);
#endif
        return entry[(j - 1) + 2 * (k - 1) + (ix - 1) * per_cell];
    }
};

// Cell data of one component as the tracking reads it.
struct TrackColumn {
    Col1<const double> x{};      // (nix) cell start coordinates (L)
    Col1<const double> delx{};   // (nix) cell lengths (L)
    Col1<const double> vret{};   // (nix) retarded velocity of the component (L/T)
    Col1<const double> passt{};  // (nix) retarded passage time of the component (T)
    int nix = 0;
    double xout = 0.0;            // outlet coordinate x(nix)+delx(nix) (L)
    // Margin of the tracking's stay shortcut for this step (stay_margin in track.hpp);
    // infinite switches the shortcut off.
    double far = std::numeric_limits<double>::infinity();
};

// Protocol unit and whether the trace of this step is switched on.
struct StepTrace {
    Units& units;
    int iout;
    bool on;
};

struct CompPass {
    StepTrace& tr;
    int it = 0;
    int nit = 0;  // steps of the layer
    int ic = 0;
    bool surfactants = false;  // the run simulates surfactants (fs = 1)
    int mxv = 0, mxip = 0, mxpic = 0;  // mxv: the rows of the parcel arrays while a count goes on
    double dt = 0.0;         // step length (T)
    double tol = 0.0;        // relative time tolerance of the fit
    double flow_area = 0.0;  // column cross-section (L2)
    TrackColumn col{};
    // Parcels of component ic.
    Col1<int> nip{};       // (mxv)
    Grid2<double> xv{};    // (mxv,mxip)
    Grid2<double> yv{};    // (mxv,mxip)
    Grid2<double> posx{};  // (mxv,mxip)
    Grid2<int> iposx{};    // (mxv,mxip)
    // Work arrays of the parcel in hand.  A parcel is tracked, rebuilt and written back
    // before the next one moves, so one stretch of mxip elements at the start of each
    // work array serves every parcel and stays in the first-level cache.
    Col1<double> xv_new{}, yv_new{};  // (mxip) widths and heights of the rebuilt partitions
    Col1<int> ipos1{}, ipos2{};       // (mxip) cells of the tracked and the rebuilt boundaries
    Col1<double> pos1{}, pos2{};      // (mxip) their positions
    Col1<int> ifit{};                 // (mxip) boundary placed exactly on a cell start
    Col1<int> icell{};                // (mxip) cell of each rebuilt partition
    Col1<int> ivtype{};               // (mxv) position type of each parcel
    // Cell-parcel relation of component ic.
    CompRelation rel{};
    // Set by the inflow, which then adds nothing, where the new parcel would be number
    // mxv + 1: the transport step makes room and lets the inflow enter again.
    bool wants_room = false;
};

// The views of component ic for time step it.
CompPass make_pass(StepTrace& tr, const RunSetup& rs, RunState& st, LayerState& ls, int ic, int it);

// track (track.hpp) moves one boundary over the step: new cell (nix+1 at or beyond the
// outlet), new position and whether it was placed exactly on a cell start.

// Turns the tracked partitions of parcel iv, from partition `first` on, into partitions
// that each lie in one cell (work arrays); `offset` grows by one per cut.
void rebuild_parcel(CompPass& cp, int iv, int first, int& offset, int& ierr);

// Writes the rebuilt partitions of parcel iv back as parcel `iv_to` (iv less the parcels
// departed before it), merging neighbours in one cell, and registers them.
void write_back(CompPass& cp, int iv, int iv_to, int offset, int& ierr);

// Drops the nout departed parcels from the count; their places were taken as the others
// were written back.
void remove_departed(CompPass& cp, int& nv, int nout);

// Lets the step's inflow mass m0 enter at the column inflow; books it into massinp.
// Where that needs parcel mxv + 1 it changes nothing and sets cp.wants_room.
void inflow(CompPass& cp, int& nv, double m0, double& massinp, int& ierr);

// Message blocks of the transport step (protocol file).
namespace blocks {
// The partition-capacity block; `nix` the layer's cells, from which it gives the value
// of mxip that holds any parcel.
void partition_count(Units& units, int iout, int mxip, int it, int nix);
void crossing(Units& units, int iout);
void step_too_long(Units& units, int iout, int ic, int iv, int cell, int it);
void out_of_range(Units& units, int iout, int ic, int iv, int cell, int nix, int it);
void capacity(Units& units, int iout, int mxip, int it, int nix);
void zero_velocity(Units& units, int iout, int ic, int cell, int it);
void negative_ratio(Units& units, int iout, double vold, double vnew, int ic, int cell, int it);
void negative_height_moved(Units& units, int iout, double yold, double vnew, double vold, double ynew, int iv,
                           int ip_new);
void negative_height_cut(Units& units, int iout, double ynew, int iv, int ip_new);
void zero_width_merge(Units& units, int iout, int j, int iv, int ic, int it);
// The block of more than mxpic entries in cell ix; it gives the entries the cell holds
// at its retarded passage time.
void entries_exceeded(const CompPass& cp, int ix);
void zero_width_inflow(Units& units, int iout, int ic, int it);
// The block of more than mxv parcels; what the run needs follows when its count has
// ended (parcel_count_result).
void parcel_count(const CompPass& cp);
}  // namespace blocks

}  // namespace torva
