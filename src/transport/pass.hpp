// What the phases of one component's transport step share: the component's columns of
// the parcel arrays, the work arrays, the cell data and the trace switch.  Built once per
// component and step from the run's and the layer's state; holds views, owns nothing.
#pragma once

#include "runtime/array.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Cell data of one component as the tracking reads it.
struct TrackColumn {
    View<const double, 1> x{};      // (nix) cell start coordinates (L)
    View<const double, 1> delx{};   // (nix) cell lengths (L)
    View<const double, 1> vret{};   // (nix) retarded velocity of the component (L/T)
    View<const double, 1> passt{};  // (nix) retarded passage time of the component (T)
    int nix = 0;
    double xout = 0.0;            // outlet coordinate x(nix)+delx(nix) (L)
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
    int ic = 0;
    int mxv = 0, mxip = 0, mxpic = 0;
    double dt = 0.0;         // step length (T)
    double tol = 0.0;        // relative time tolerance of the fit
    double flow_area = 0.0;  // column cross-section (L2)
    TrackColumn col{};
    // Parcels of component ic.
    View<int, 1> nip{};       // (mxv)
    View<double, 2> xv{};     // (mxv,mxip)
    View<double, 2> yv{};     // (mxv,mxip)
    View<double, 2> posx{};   // (mxv,mxip)
    View<int, 2> iposx{};     // (mxv,mxip)
    // Work arrays of the step.
    View<double, 2> xv_new{}, yv_new{};  // (mxv,mxip)
    View<int, 2> ipos1{}, ipos2{};       // (mxv,mxip) slots 1 and 2 of ipos2x
    View<double, 2> pos1{}, pos2{};      // (mxv,mxip) slots 1 and 2 of pos2x
    View<int, 2> ifit{};               // (mxv,mxip)
    View<int, 1> icell{};              // (mxip)
    View<int, 1> ivtype{};             // (mxv)
    // Cell-parcel relation of all components.
    View<int, 2> npincell{};  // (ncomp,nix)
    View<int, 4> ipincell{};  // (2,mxpic,ncomp,nix)
};

// The views of component ic for time step it.
CompPass make_pass(StepTrace& tr, const RunSetup& rs, RunState& st, LayerState& ls, int ic, int it);

// Moves one boundary over the step: new cell (nix+1 at or beyond the outlet), new
// position and whether it was placed exactly on a cell start.
void track(double pos, int ix, const TrackColumn& col, double dt, double tol, int& ixnew, double& posnew, int& fit,
           StepTrace& tr);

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
void inflow(CompPass& cp, int& nv, double m0, double& massinp, int& ierr);

// Message blocks of the transport step (protocol file).
namespace blocks {
void partition_count(Units& units, int iout, int mxip, int it);
void crossing(Units& units, int iout);
void step_too_long(Units& units, int iout, int ic, int iv, int cell, int it);
void out_of_range(Units& units, int iout, int ic, int iv, int cell, int nix, int it);
void capacity(Units& units, int iout, int mxip, int it);
void zero_velocity(Units& units, int iout, int ic, int cell, int it);
void negative_ratio(Units& units, int iout, double vold, double vnew, int ic, int cell, int it);
void negative_height_moved(Units& units, int iout, double yold, double vnew, double vold, double ynew, int iv,
                           int ip_new);
void negative_height_cut(Units& units, int iout, double ynew, int iv, int ip_new);
void zero_width_merge(Units& units, int iout, int j, int iv, int ic, int it);
void entries_exceeded(Units& units, int iout, int mxpic, int ix, int it);
void zero_width_inflow(Units& units, int iout, int ic, int it);
void parcel_count(Units& units, int iout, int mxv, int it);
}  // namespace blocks

}  // namespace torva
