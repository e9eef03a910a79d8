// Equilibrium chemistry of one cell: isotherm values and slopes, the phase balances
// and retardation factors, safeguarded root finders on the balances, and the
// surfactant (group A) and contaminant (group B) equilibria.
//
// Nothing here keeps state: the caller hands in the slices of the run arrays that
// belong to one cell, surfactant or contaminant and receives the results in them.
// These routines run per cell and per time step, so the normal path neither
// allocates nor writes; protocol records appear only when the output control asks
// for them, and failure blocks only on failure.
//
// Units of measure: any consistent set; the names below use SI.
//   dissolved, monomer, micellar concentrations   kg per m3 of pore water
//   sorbed / surfactant-bound amounts              kg per kg of the lithocomponent
//   cell totals s_tot, c_tot                        kg per m3 of bulk volume
//   b_dens                                         kg of solid per m3 of bulk volume
//   por, epor                                      m3 of water per m3 of bulk volume
//   p_dens                                         kg of particle solid per m3 of particle
//   nip_lith                                       m3 of intra-particle pore per m3 of particle
#pragma once

#include <array>
#include <cmath>
#include <limits>

#include "chemistry/isotherm.hpp"
#include "input/outctl.hpp"
#include "runtime/array.hpp"
#include "runtime/units.hpp"
#include "state/run_setup.hpp"

namespace torva {

// ---------------------------------------------------------------------------------
// Argument groups
// ---------------------------------------------------------------------------------

// Counts that bound the loops.
struct ChemDims {
    int nj = 0;   // lithocomponents
    int ns = 0;   // surfactants
    int fs = 0;   // 1 when surfactants are simulated, else 0 (loops run over fs*ns)
    int mxp = 0;  // isotherm parameters per isotherm (first extent of the parameter tables)
};

// Soil and water of one cell.
struct CellSoil {
    View<const double, 1> f_lith;  // (nj) mass fraction of each lithocomponent in the solid [-]
    double b_dens = 0.0;           // bulk density [kg/m3]
    double por = 0.0;              // water-filled porosity, already times the saturation [-]
    double epor = 0.0;             // effective (mobile) porosity [-]
};

// Pore space inside the particles of each lithocomponent (initial contaminant state).
struct LithPores {
    View<const double, 1> nip_lith;  // (nj) intra-particle porosity [-]
    View<const double, 1> p_dens;    // (nj) particle density [kg/m3]
};

// Isotherms of one surfactant onto the lithocomponents.
struct SurfSorption {
    View<const int, 1> isorp_s;     // (nj) isotherm types 1..6
    View<const double, 2> psorp_s;  // (mxp, nj) their parameters
};

// Isotherms of one contaminant: onto the lithocomponents, onto the admicelle and into
// the micelles of each surfactant, with its equilibrium fractions.
struct ContSorption {
    View<const int, 1> isorp_ct;     // (nj) onto each lithocomponent
    View<const int, 1> imono_ct;     // (ns) onto the sorbed layer (admicelle) of each surfactant
    View<const int, 1> imic_ct;      // (ns) into the micelles of each surfactant
    View<const double, 2> psorp_ct;  // (mxp, nj)
    View<const double, 2> pmono_ct;  // (mxp, ns)
    View<const double, 2> pmic_ct;   // (mxp, ns)
    View<const double, 1> f_eq;      // (nj) share of the sorption sites in instantaneous equilibrium [-]
};

// Surfactant phases of the cell as the surfactant equilibrium left them.
struct SurfPhases {
    View<const double, 2> s_sorb;  // (nj, ns) sorbed surfactant [kg/kg]
    View<const double, 1> s_mic;   // (ns) micellar surfactant [kg/m3 water]
};

// Accuracy of the root searches and of the zero test of a total.
struct Tolerances {
    double tol_abs = 0.0;  // a total with |total| <= tol_abs counts as zero [kg/m3]
    double xacc = 0.0;     // relative accuracy of the root [-]
    int maxit = 0;         // iteration limit of the root search
};

// Where protocol records and failure blocks go and whether trace records are on.
struct ChemProtocol {
    Units& units;
    int iout;        // unit of the protocol file
    PrMode pr_mode;  // output control
    int it;          // time step; 0 during model preparation
};

// ---------------------------------------------------------------------------------
// Balances: value fval and derivative dfval at the trial concentration conc.  They
// cannot fail (an undefined isotherm stops the run).
// ---------------------------------------------------------------------------------

// Surfactant: b_dens*sum f_lith*q(c) + por*c - s_tot (s_tot per bulk volume).
void surf_eq(Units& units, double conc, double s_tot, const SurfSorption& sp, const ChemDims& d,
             const CellSoil& cell, double& fval, double& dfval);

// Contaminant with surfactant: b_dens*[sum f_eq*f_lith*q_sorb + sum f_lith*q_mono(s_sorb)]
// + por*[c + sum q_mic(s_mic)] - c_tot; admicelle and micelle terms only where the
// surfactant phase is positive.
void cont_eq(Units& units, double conc, double c_tot, const ContSorption& cs, const SurfPhases& sf,
             const ChemDims& d, const CellSoil& cell, double& fval, double& dfval);

// The root of a balance that is linear in c, in closed form: total over the balance's
// slope, when every isotherm it holds is k*c near 0 (linear, Freundlich of exponent 1,
// partner-proportional with a partner other than c, the first segment of a table) and
// the root lies where they all are; otherwise not a number.  A seed for s_root_from
// and c_root_from, which verify it.
double surf_linear_root(double s_tot, const SurfSorption& sp, const ChemDims& d, const CellSoil& cell);
double cont_linear_root(double c_tot, const ContSorption& cs, const SurfPhases& sf, const ChemDims& d,
                        const CellSoil& cell);

// Initial state, total per mass of solid: sum f_lith*q(c) + c*sum f_lith*nip_lith/p_dens - c_tot.
// Only isorp_ct, psorp_ct of cs and f_lith of cell are read.
void cwin_eq(Units& units, double conc, double c_tot, const ContSorption& cs, const ChemDims& d,
             const CellSoil& cell, const LithPores& lp, double& fval, double& dfval);
// The same without the intra-particle pore water.
void cwin_eq2(Units& units, double conc, double c_tot, const ContSorption& cs, const ChemDims& d,
              const CellSoil& cell, double& fval, double& dfval);

// ---------------------------------------------------------------------------------
// Retardation factors: surfactant or contaminant in the cell over that in the mobile water
// ---------------------------------------------------------------------------------

// (b_dens*S + por*(s_mono + s_mic)) / (epor*(s_mono + s_mic)).  1 when no surfactant is
// dissolved; a factor that is not a finite number writes its block, ierr 1.
double s_ret_02(const ChemProtocol& pc, double s_mono, double s_mic, const SurfSorption& sp, const ChemDims& d,
                const CellSoil& cell, int& ierr);

// (b_dens*S + por*P) / (epor*P), S sorbed and surfactant-bound, P dissolved plus micellar
// contaminant, counted as the contaminant balance counts them.  Exactly 1 at c_diss = 0.
// A factor below 1 (or not a finite number) writes its block, ierr 1; it is returned anyway.
double c_ret_02(const ChemProtocol& pc, const ChemDims& d, const ContSorption& cs, double c_diss, const SurfPhases& sf,
                const CellSoil& cell, int& ierr);

// The contaminant's mobile concentration (dissolved plus micellar) at dissolved c with
// surfactant phases sf, counted as the balance counts it: micelles only where they exist.
double c_mobile(Units& units, const ChemDims& d, const ContSorption& cs, double c, const SurfPhases& sf);

// The dissolved part of a contaminant's mobile concentration m in water whose
// surfactants stand at s_water (one concentration each, as an inflow gives them:
// monomers up to the cmc, micelles beyond): what the micelles of that water do not hold
// by the contaminant's micelle isotherms, by bisection on c_mobile (below the pole of a
// BET binding into micelles).  m itself where that water holds no micelles.
double c_dissolved_in(Units& units, const ChemDims& d, const ContSorption& cs, double m,
                      const View<const double, 1>& s_water, const View<const double, 1>& cmc);

// The factor of c_ret_02 and the contaminant's mobile concentration P there, without
// the block: for concentrations a search only probes, where a factor that is no finite
// number (or below 1) means the probe is no water to go by.
double c_ret_probe(Units& units, const ChemDims& d, const ContSorption& cs, double c_diss, const SurfPhases& sf,
                   const CellSoil& cell, double& mobile);

// c_ret_probe and c_mobile of one water (contaminant cs, surfactant phases sf as they
// stand when it is built, soil cell): its isotherm terms gathered once.  A search
// probes one water many times, and the loops over the lithocomponents and surfactants,
// with their views, cost more than the terms themselves.  The same terms are summed in
// the same order: the same bits as c_ret_probe and c_mobile.
class WaterTerms {
public:
    WaterTerms(Units& units, const ChemDims& d, const ContSorption& cs, const SurfPhases& sf, const CellSoil& cell);
    double ret_probe(double c, double& mobile) const;
    double mobile(double c) const;

private:
    // Sorption onto the lithocomponents (one per lithocomponent), then onto the
    // admicelles (where surfactant is sorbed): the bound sum; micelles where they exist.
    static constexpr int kBound = mxcomp * (mxcomp + 1);
    Units* units_;
    int mxp_;
    int n_bound_ = 0, n_mic_ = 0;
    double b_dens_, por_, epor_;
    std::array<IsoTerm, kBound> bound_;  // left unset beyond the terms in use
    std::array<IsoTerm, mxcomp> mic_;
};

inline double WaterTerms::mobile(double c) const {
    double p = c;
    for (int i = 0; i < n_mic_; ++i) {
        const IsoTerm& t = mic_[static_cast<std::size_t>(i)];
        p += t.value(*units_, c, mxp_);
    }
    return p;
}

inline double WaterTerms::ret_probe(double c, double& mobile_c) const {
    mobile_c = c;
    if (c == 0.0) return 1.0;
    double s = 0.0;
    for (int i = 0; i < n_bound_; ++i) {
        const IsoTerm& t = bound_[static_cast<std::size_t>(i)];
        s += t.weight * t.value(*units_, c, mxp_);
    }
    const double p = mobile(c);
    mobile_c = p;
    return (b_dens_ * s + (por_ - epor_) * p) / epor_ / p + 1.0;
}

// An isotherm that is k*c with 0 <= k <= 1e100 at every c > 0, its partner fixed; self:
// the partner is c itself (a partner-proportional one then is not).
bool proportional(int type, const View<const double, 1>& K, bool self);

// True when c_ret_02 gives one factor, up to a few units of round-off, at every
// c_diss in [1e-100, 1e100] of this cell: every isotherm of the contaminant's balance is
// k*c with 0 <= k <= 1e100 (linear, Freundlich of exponent 1, partner-proportional with
// a partner other than c), every weight is at least 0 and the immobile water is not
// negative, so that every term of the factor is a non-negative multiple of c.
bool c_ret_constant(const ContSorption& cs, const ChemDims& d, const CellSoil& cell);

// The smallest pole (iso_pole) of the isotherms a balance holds in the cell: for the
// contaminant the equilibrium sorption onto the lithocomponents present, the admicelles
// where surfactant is sorbed and the micelles where there are any; for the surfactant
// its sorption onto the lithocomponents present.  Infinity where none has one.  The
// dissolved concentration of any total lies below it.
double cont_pole(const ContSorption& cs, const SurfPhases& sf, const ChemDims& d, const CellSoil& cell);
double surf_pole(const SurfSorption& sp, const ChemDims& d, const CellSoil& cell);
// The same for the mobile concentration (c_mobile): the micelles where there are any.
double mobile_pole(const ContSorption& cs, const SurfPhases& sf, const ChemDims& d);

// ---------------------------------------------------------------------------------
// Safeguarded root finders on the balances (Newton with bisection, bracket [x1, x2])
// ---------------------------------------------------------------------------------
//
// ierr 1 with a block in the protocol when the bracket does not hold a root (also when
// an end is not a finite number or its balance is not a number) or when the search
// cannot finish (iteration limit, or a balance that is not a number inside the
// bracket); the value returned then has no meaning (it is finite).  Ends whose balances
// do not change sign are not refused when one of them already is a root within xacc
// (balance 0, or a Newton step from it shorter than xacc*|x|): that end is returned
// after 0 iterations.  A surfactant that does not sorb has its root exactly on the
// upper end of its bracket, where round-off leaves a balance of 0 or +-1 ulp.

double s_root(double x1, double x2, const Tolerances& tol, double s_tot, const SurfSorption& sp, const ChemDims& d,
              const CellSoil& cell, const ChemProtocol& pc, int& ierr);

double c_root(double x1, double x2, const Tolerances& tol, double c_tot, const ContSorption& cs, const SurfPhases& sf,
              const ChemDims& d, const CellSoil& cell, const ChemProtocol& pc, int& ierr);

// The same searches started at a seed x0 inside the bracket: when a Newton step from
// x0 is shorter than xacc*x0 (or the balance is 0 there) the search ends at once,
// after one iteration, with the stepped value; otherwise, or when x0 is not a number
// or not strictly inside the bracket, or maxit is below 2, the search runs as above.  One balance
// evaluation for a seed at the root instead of four or five.
double s_root_from(double x0, double x1, double x2, const Tolerances& tol, double s_tot, const SurfSorption& sp,
                   const ChemDims& d, const CellSoil& cell, const ChemProtocol& pc, int& ierr);
double c_root_from(double x0, double x1, double x2, const Tolerances& tol, double c_tot, const ContSorption& cs,
                   const SurfPhases& sf, const ChemDims& d, const CellSoil& cell, const ChemProtocol& pc, int& ierr);

// Initial contaminant state (total per mass of solid); the trace record depends on the
// preparation class of the output control only (pc.it is not read).
double c_wini(double x1, double x2, const Tolerances& tol, double c_tot, const ContSorption& cs, const ChemDims& d,
              const CellSoil& cell, const LithPores& lp, const ChemProtocol& pc, int& ierr);
double c_wini2(double x1, double x2, const Tolerances& tol, double c_tot, const ContSorption& cs, const ChemDims& d,
               const CellSoil& cell, const ChemProtocol& pc, int& ierr);

// ---------------------------------------------------------------------------------
// Equilibria of one cell
// ---------------------------------------------------------------------------------

// Surfactant: splits s_tot into monomers s_mono, micelles s_mic and the sorbed s_sorb(nj)
// (critical-micelle model with the capacities max_s_sorb(nj)), and sets the retardation
// factor retard.  A zero total (within tol_abs) empties the phases and leaves retard.
void group_a(const ChemProtocol& pc, const ChemDims& d, const Tolerances& tol, double s_tot, double cmc, double& s_mono,
             double& s_mic, View<double, 1> s_sorb, View<const double, 1> max_s_sorb, const CellSoil& cell,
             const SurfSorption& sp, double& retard, int& ierr);

// Relative change of a cell's total within which it counts as unchanged: above the
// round-off of rebuilding a total from its phases, far below any root accuracy a run
// takes.  The equilibrium leaves its phases' sum within an eighth of it of the total
// (close_to_total), so that a rebuild of the same phases in another order stays within
// it; the post-step stage counts a change of a total only beyond it.
inline constexpr double kRoundOffShare = 64.0 * std::numeric_limits<double>::epsilon();

// The phases of a root found to the accuracy xacc hold the total only to that accuracy;
// the total is what the cell carries, so where their sum misses c_tot by more than
// kRoundOffShare / 8 they are scaled onto it (their shape stays within the root's
// tolerance, no mass is made or lost).
void close_to_total(const ChemDims& d, const CellSoil& cell, double c_tot, double& c_diss, View<double, 2> c_mono,
                    View<double, 1> c_mic, View<double, 1> c_sorb);

// Contaminant: splits the working total c_tot_work into the dissolved c_diss and the
// amounts c_mono(nj, ns), c_mic(ns), c_sorb(nj).  With given false c_tot_work is set to
// c_tot (a zero total empties the phases, a negative one is refused); with given true the
// caller's c_tot_work is used.  inecess 1 solves the balance, any other value takes
// c_diss = c_tot_work/por.
void group_b(const ChemProtocol& pc, const ChemDims& d, const Tolerances& tol, double c_tot, double& c_tot_work,
             double& c_diss, View<double, 2> c_mono, View<double, 1> c_mic, View<double, 1> c_sorb,
             const SurfPhases& sf, const CellSoil& cell, const ContSorption& cs, int inecess, bool given, int& ierr);

}  // namespace torva
