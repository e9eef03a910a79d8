// The grain-scale diffusion model: what its routines share.
//
// Index letters: i grain-size class (1..nk), j lithocomponent (1..nj), k radial node
// (1..nrad) from the grain centre (1) to the surface (nrad).  A pair (i, j) is a grain
// class with its own radial profile; node arrays are (nk, nj, nrad), first index
// fastest, class arrays (nk, nj).  Suffix 1 is the new time level (the current
// iterate), suffix 2 the old one.  Inside the grain model `por` is the intra-particle
// porosity of the lithocomponent (the caller's nip_lith), `dich_temp` the mass of grain
// material per grain volume and `radien` the grain radius of a size class (rr).
#pragma once

#include <array>
#include <cmath>

#include "chemistry/isotherm.hpp"
#include "runtime/array.hpp"
#include "runtime/window.hpp"
#include "state/run_setup.hpp"

namespace torva {

// One node column (i, j, 1..nrad) of a node array: nrad values, stride nk*nj apart.
using NodeColumn = Strided1<double>;

inline NodeColumn node_column(View<double, 3> arr, int i, int j) {
    return NodeColumn{&arr(i, j, 1), arr.extent(3), arr.extent(1) * arr.extent(2)};
}

// Factorisations kept in a GrainWork: the slots, and the numbers that make up a class's
// matrix besides the grid (its key): 1/dt, de/R^2, por, dich_temp, the slope ds, the
// cell water's term of the surface row and a1(nrad).
inline constexpr int grain_factor_slots = 32;
inline constexpr int grain_factor_key = 7;

// The phases outside the grains as the terms of the outer-water ratio (outer_ratio),
// and the pole below which its root searches stay, gathered by the entry for its call
// (ready) and dropped at its end: the ratio is taken at every step of the water's root
// searches, where its loops, views and isotherm calls cost more than its terms.
struct OuterTerms {
    bool ready = false;
    int n_sorb = 0, n_mic = 0, n_mono = 0;
    double masse = 0.0, vfl = 0.0;
    double pole = HUGE_VAL;
    std::array<IsoTerm, mxcomp> sorb;          // per lithocomponent, weight f_lith f_eq
    std::array<IsoTerm, mxcomp> mic;           // per surfactant with micelles
    std::array<IsoTerm, mxcomp * mxcomp> mono;  // per sorbed surfactant, weight f_lith
};

// Working arrays and scalars of one call of the grain model.  The caller allocates
// one per layer (allocate_grain_work) and hands it to every call; reset_grain_work
// gives it the state of freshly created arrays at the start of a call.
struct GrainWork {
    int nk = 0;
    int nj = 0;
    int nrad = 0;

    Real3 con2;  // (nk,nj,nrad) con1 at the old level of the inner step
    Real3 s2;    // (nk,nj,nrad) s1 at the old level
    Real3 ds;    // (nk,nj,nrad) slope of the sorbed by the pore-water concentration
    Real3 unab;  // (nk,nj,nrad) old-level (explicit) part of every row
    Real2 f1;    // (nk,nj) surface flux at the new level, positive out of the grain
    Real2 f2;    // (nk,nj) surface flux at the old level
    Real2 fw;    // (nk,nj) grains of the class per mass of solid; 0: class inactive
    Real1 r;     // (nrad) relative node radii, r(nrad) = 1
    Real1 a1;    // (nrad) coefficient toward the inner neighbour, weighted by 1 - wtime
    Real1 c1;    // (nrad) coefficient toward the outer neighbour, weighted by 1 - wtime
    Real1 a;     // (nrad) sub-diagonal of the system of one class
    Real1 b;     // (nrad) diagonal
    Real1 c;     // (nrad) super-diagonal
    Real1 rese;  // (nrad) right-hand side
    Real1 gam;   // (nrad) elimination factors of tridag
    Real1 x;     // (nrad) solution of one class before it is clamped into con1
    Real1 de;         // (nj) effective diffusion coefficient
    Real1 dich_temp;  // (nj) mass of grain material per grain volume
    Real1 nah1;       // (nj) linear coefficient of the Freundlich slope below cref
    Real1 nah2;       // (nj) doubled quadratic coefficient of that slope
    Real1 vol;        // (nrad) volume of each node's finite volume per grain radius cubed
    Real2 m_iter;     // (nk,nj) content of each class at the previous iteration, per radius cubed
    Real3 con_try;  // (nk,nj,nrad) con1 of an unconverged step while it is scaled back
    // Several classes solved together: each class's profile as p + q c_w in the
    // common surface value c_w.
    Real3 pp;
    Real3 qq;

    double t_end = 0.0;   // end of the current boundary period
    double t_span = 0.0;  // length of the span of the call
    double t = 0.0;       // inner time (already advanced to the end of the current step)
    double dt = 0.0;      // length of the current inner step
    int first_step = 0;   // 1 from a boundary event to the end of the first step after it
    int cut_mark = 0;     // set when an inner step reaches the end of the span
    int n_event = 0;      // boundary events met in this call
    int rb_type = 1;      // outer boundary type; 1: surface coupled to the cell water
    double rb_value = 0.0;
    int n_step = 0;   // inner steps begun in this call (1 in the first)
    int n_iter = 0;   // iteration of the current inner step
    int n_conv = 0;   // converged nodes after the last iteration
    double outer_fac = 0.0;  // 6/(8 r(n)^3 - (r(n) + r(n-1))^3)
    double fluid_fac = 0.0;  // vfl/(pi masse)
    double w_ratio = 0.0;    // wtime/(1 - wtime)
    double c_water = 0.0;    // concentration of the cell water at the old level of the step
    double surplus = 0.0;    // content of that water per volume beyond that of c_water (see held0)
    // Set by the entry for its call: rw_const the outer-water ratio where it does not
    // depend on the concentration (the ratio at any c > 0; it is 0 at c = 0), -1
    // otherwise; linear_grains: every step of the call is linear (linear closures in
    // every active class, rw_const set, no degradation), so that one sweep that
    // clamps nothing solves it.
    double rw_const = -1.0;
    OuterTerms outer;
    bool linear_grains = false;
    int i_last = 0;  // last active class, i outer and j inner; 0 when none is active
    int j_last = 0;
    int n_active = 0;  // active classes
    // Set by the entry for the inner steps of its call, whose fw do not change:
    // i_last, j_last and n_active hold from its find_last_active.
    bool active_known = false;
    // The grid r, a1(1..nrad-1), c1 depends on nrad, agrid and wtime only: the entry
    // rebuilds it when one of them differs from the values it was built for.
    bool grid_built = false;
    double grid_agrid = 0.0;
    double grid_wtime = 0.0;

    // Set by the entry for its call: one class is active and its slope ds is one
    // number, the same at every node and in every sweep (a linear closure), so that
    // its matrix depends on its key alone and its factors are kept for reuse, across
    // sweeps, steps and calls.  reuse_factors false: every sweep factors its matrix
    // afresh (the general path; for tests).
    bool fixed_matrix = false;
    bool reuse_factors = true;
    // The kept factors, slot s: its key lu_key(., s); inv, ainv, gam, beta of
    // TridagFactors in lu_nodes(., 1..4, s); a(nrad), the last pivot and the halves
    // flag in lu_last(1..3, s).  Valid for the grid they were made on: emptied when it
    // is rebuilt.
    Real2 lu_key;    // (grain_factor_key, grain_factor_slots)
    Real3 lu_nodes;  // (nrad, 4, grain_factor_slots)
    // The slot's rows a(k), c(k) and a(k) + c(k) side by side in lu_rows(1..3, k, s):
    // the old level's interior rows are formed of the same products.
    Real3 lu_rows;  // (3, nrad, grain_factor_slots)
    Real2 lu_last;   // (3, grain_factor_slots)
    int lu_filled = 0;     // slots in use
    int lu_next = 0;       // slot the next new matrix takes (round robin), 0-based
    int lu_hit = 0;        // slot of the last match, 0-based: the next is mostly the one after
    long lu_factored = 0;  // matrices factored into a slot since the work space was made

    // What the inner steps leave for the caller.  degraded: the mass degraded in the
    // cell water over the call, as the scheme integrates it (set by every call).
    // iout: protocol unit that receives the iteration-limit line besides the console
    // (none when 0; set by the caller).  unconverged: the inner steps that ran out of
    // iterations, also at their shortest step, since the work space was made;
    // unconverged_calls: the calls (a cell's time step for one contaminant) among them.
    // worst_imbalance: the largest mass the cell water could not give because a step
    // took more into the grains than the water held, as the step asked it before it
    // was scaled back to what the water held, at most what the water held (0
    // otherwise: the water gives exactly what the grains gain).
    double degraded = 0.0;
    double msorb_start = 0.0;  // msorb once the call had set up the grains (start or start1)
    int iout = 0;
    long unconverged = 0;
    long unconverged_calls = 0;
    double worst_imbalance = 0.0;
};

// Sizes every array of `w` for nk classes, nj lithocomponents and nrad nodes, zeroed.
void allocate_grain_work(GrainWork& w, int nk, int nj, int nrad);

// Start of a call: f1, f2, ds, nah1, nah2 and the step count back to 0, as the call's
// arrays were created afresh.  The other arrays are filled before they are read.
void reset_grain_work(GrainWork& w);

// Finds the last class with fw /= 0 (i outer, j inner) into i_last, j_last, and counts
// the active classes into n_active; false and all 0 when no class is active.
bool find_last_active(GrainWork& w);

// find_last_active, or what it found for the call where w.active_known.
inline bool last_active(GrainWork& w) { return w.active_known ? w.i_last != 0 : find_last_active(w); }

// The persistent grain state of one cell and contaminant, the caller's sections.
struct GrainProfile {
    View<double, 3> con1;  // (nk,nj,nrad) pore-water concentration at the nodes
    View<double, 3> s1;    // (nk,nj,nrad) sorbed concentration at the nodes
    View<double, 3> cm;    // (nk,nj,nrad) previous iterate of con1
    View<double, 2> mf;    // (nk,nj) contaminant mass in the grains of the class
    double* msorb;         // mass in all grains of the cell
};

// The grain classes: radius of each size class, porosity of each lithocomponent.
struct GrainClasses {
    View<const double, 1> radien;  // (nk) grain radius
    View<const double, 1> por;     // (nj) intra-particle porosity
};

// Sorption inside the grains, for the contaminant of the call.  The closure type is
// the grain model's own numbering, not the isotherm type of the library.
struct GrainSorption {
    View<const int, 1> typ;          // (nj) 1 Freundlich, 2 Langmuir, 3 BET, 4 general
    View<const double, 1> kf_iso;    // (nj) first closure parameter
    View<const double, 1> nf;        // (nj) second closure parameter
    View<const double, 1> bet3;      // (nj) third closure parameter (BET)
    View<const double, 1> f_eq;      // (nj) fraction of sites in instantaneous equilibrium
    double cref = 0.0;               // below it the Freundlich slope is approximated
    View<const int, 1> isorp_ct;     // (nj) library isotherm type of each lithocomponent
    View<const double, 2> psorp_ct;  // (mxp,nj) its parameters
    int mxp = 0;
};

// The cell water outside the grains: volumes, the phases in instantaneous equilibrium
// with it, and the degradation law of the contaminant in it.
struct OuterWater {
    double vfl = 0.0;      // water volume of the cell
    double masse = 0.0;    // solid mass of the cell
    double c_diss0 = 0.0;  // dissolved concentration when the grain model was entered
    // Content outside the grains per unit of water volume that the cell carries at entry
    // (its total); below 0: none given, the content is that of c_diss0.  A root found
    // to a loose accuracy splits a total into phases that hold it only to that accuracy:
    // the first inner step's water starts from the total, not from its split.
    double held0 = -1.0;
    View<const double, 1> f_lith;    // (nj) mass fraction of each lithocomponent
    int ns = 0;
    View<const int, 1> imic_ct;      // (ns) partition into the micelles of each surfactant
    View<const double, 2> pmic_ct;   // (mxp,ns)
    View<const double, 1> s_mic;     // (ns) surfactant in micelles
    View<const int, 1> imono_ct;     // (ns) partition onto sorbed surfactant
    View<const double, 2> pmono_ct;  // (mxp,ns)
    View<const double, 2> s_sorb;    // (nj,ns) sorbed surfactant
    double half_time = 0.0;
    int bio_type = 0;  // 0 none, 1 n-th order, 2 mixed order
    double bio_exp = 0.0;
    double half_conc = 0.0;
};

// pi and 4 pi as the single-precision constants of the grain model.
inline constexpr double grain_pi = 3.1415927410125732;
inline constexpr double grain_4pi = 12.566370964050293;

}  // namespace torva
