// The grain model's entry zanto_2 and the operations of its inner time loop: the
// boundary period (eingabe_rb, intro), the step control (zeit), old values from new
// (neubelegung), the first-call and later-call set-up (start, start1) and the booking
// of the grains' contents (bilanz).
#pragma once

#include "grain/work.hpp"
#include "runtime/units.hpp"
#include "state/run_setup.hpp"

namespace torva {

// The grain classes of the cell for one call, besides their sorption.
struct GrainCall {
    View<const double, 2> f;        // (nk,nj) mass fraction of the cell's solid in class (i, j)
    View<const double, 1> radien;   // (nk) grain radius of each size class
    View<const double, 1> por;      // (nj) intra-particle porosity
    View<const double, 1> por_ef;   // (nj) porosity of the effective diffusion coefficient
    View<const double, 1> dich;     // (nj) solid density of each lithocomponent
    View<const double, 1> const_m;  // (nj) exponent of por_ef in the effective diffusion coefficient
    View<const double, 2> cstart;   // (nk,nj) content of each class per mass of its solid, first call
    double daq = 0.0;               // aqueous diffusion coefficient of the contaminant
};

// Advances diffusion and sorption inside the grains of every class of one cell and
// contaminant over the span t_end (returned unchanged), coupled at the grain surfaces
// to the cell water of dissolved concentration ow.c_diss0, with degradation in that
// water.  Returns the new dissolved concentration c_diss, the grain content c_diff
// (nk,nj) per mass of solid of each class (0 for a class without mass), and updates
// the grain state `prof` in place.  istart 0: the grains start in equilibrium with
// call.cstart; 1: they continue from `prof`; set to 1.  Reads of `par`: nrad, itmax,
// dtmin, dtmax, dtfac, wtime, tol_conv, tol_t, agrid, xacc.  `w` is sized for the
// call's classes and par.nrad (allocated here only when it is not).  Without an active
// class, with a span that is not positive, or with tol_t or dtmin not above 0 (refused
// by check_grain_params), the cell comes back unchanged (c_diss = c_diss0, c_diff 0
// where f is 0, else from the stored masses).  The only
// message is the line written when an inner step runs out of iterations, to the
// console and to the protocol unit w.iout (when set); such steps are counted in w
// with the largest imbalance they left.  w.degraded receives the mass that the
// degradation removed from the cell water over the call, as the scheme integrates
// it.
void zanto_2(Units& units, const RunParams& par, double& t_end, const GrainCall& call, const GrainSorption& sp,
             const OuterWater& ow, GrainProfile& prof, int& istart, View<double, 2> c_diff, double& c_diss,
             GrainWork& w);

// New values become old values for every active class: f2, con2, s2.
void neubelegung(GrainWork& w, const GrainProfile& prof);

// Outer boundary condition: the grain surface coupled to the cell water (type 1).
void eingabe_rb(int& rb_type, double& rb_value, double& rb_flux);

// Start of the boundary period: dt = dtmin, the surface coefficient a1(nrad), the
// surface node of every active class at the cell water's c_diss0 (0 if negative) and
// its initial surface flux f1 = f2.
void intro(GrainWork& w, const GrainClasses& gc, double c_diss0, double wtime, double dtmin, GrainProfile& prof);

// Length of the next inner step (dtmin first, then growing by dtfac, capped at dtmax,
// never below dtmin) and the advance of t; a step that would end within tol_t of the
// period's end, or beyond it, ends on it exactly.
void zeit(GrainWork& w, double dtmax, double dtmin, double dtfac, double tol_t);

// Set-up of a call from the start contents (first call of a layer): the call's
// scalars, fw, a uniform profile at the closures' equilibrium with call.cstart, s1 and
// ds, and the masses mf, msorb by integration over the grain volume.
void start(Units& units, GrainWork& w, const GrainCall& call, const GrainSorption& sp, const OuterWater& ow,
           double wtime, double xacc, GrainProfile& prof);

// Set-up of a later call: the call's scalars, fw, and s1, ds from the stored con1.
void start1(Units& units, GrainWork& w, const GrainCall& call, const GrainSorption& sp, const OuterWater& ow,
            double wtime, GrainProfile& prof);

// Volume of the finite volume of every node (between the faces midway to its
// neighbours; the centre's from 0, the surface node's to the surface) per grain radius
// cubed, into w.vol from w.r.
void node_volumes(GrainWork& w);

// Contaminant in one grain of class (i, j) per grain radius cubed: the content
// por c + dich_temp s of every node of con1, s1 times its volume w.vol, summed.  These
// are the volumes of the scheme's node balances, so this is the content that the
// scheme moves between nodes and the cell water.
double class_content(const GrainWork& w, double por, const GrainProfile& prof, int i, int j);

// Books the grains after an inner step: mf of every active class becomes the content
// of its profile (class_content of one grain times grains and radius cubed), msorb
// their sum.  Returns what the grains gained against the mf they held, which the cell
// water gives; booking the profile itself, converged or not, keeps the two sides
// equal.  The contents per grain radius cubed stay in w.m_iter.
double bilanz(GrainWork& w, const GrainClasses& gc, double masse, GrainProfile& prof);

}  // namespace torva
