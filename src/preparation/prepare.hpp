// Preparation of a layer before its time loop: column set-up, hydraulics, soil
// composition, initial states, parcels, retardation, the headers of the layer's files.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Values that pass from one section of the preparation to a later one.
struct PrepareContext {
    double step_min = 0.0;  // shortest time step of the run (T), set by the column set-up
};

// What every section of the preparation works on: the run's and the layer's state.
struct PrepareArgs {
    Units& units;
    const RunSetup& rs;
    const Counts& counts;
    RunState& st;
    LayerState& ls;
    PrepareContext& ctx;
    int lang;
};

// Zeroes the concentration state of the layer before its preparation.
void iniconc(const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls);

// Prepares layer ls.imod of ls.nix cells; ierr 1 after a message block in the protocol.
void prepare(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int lang,
             int& ierr);

// ---- Sections of the preparation, in their order (each sets ierr 0 or 1) ----

// Caption, cleared grain state and surface history, cell coordinates, column protocol,
// saturated porosities, uniform column (modes 3, 4), hydraulics, passage times (outside mode 2 a cell
// without a finite passage time is refused), time-step check, elapsed times,
// ctx.step_min, travel-time distribution (modes 3, 4).
void prep_column(PrepareArgs& a, int& ierr);
// Refuses a diffusion mode outside -3..3 (nothing would define its grain contents).
void prep_check_diff_mode(PrepareArgs& a, int& ierr);
// Particle densities, mass fractions and their sum tests, bulk densities, grains per
// bulk volume, solid masses and water volumes; refuses zero divisors.
void prep_soil(PrepareArgs& a, int& ierr);
// Surfactant split into monomers, micelles and sorbed surfactant; s_tot per bulk volume.
void prep_surf_init(PrepareArgs& a, int& ierr);
// Contaminant speciation from the given amount per mass of soil; c_tot per bulk volume.
void prep_cont_init(PrepareArgs& a, int& ierr);
// Apparent diffusion coefficients dapp of every contaminant and lithocomponent.
void prep_dapp(PrepareArgs& a, int& ierr);
// Simulation mode 0, before the parcels: every component is a conservative tracer, so
// the given amounts are dissolved concentrations and the totals follow with the porosity.
void prep_tracer_state(PrepareArgs& a, int& ierr);

// Properties of one contaminant-lithocomponent pair for its apparent diffusion coefficient.
struct DappPair {
    int isorp_ct = 0;       // isotherm type of the pair (1 linear)
    double daq = 0.0;       // aqueous diffusion coefficient (L2/T)
    double nip_lith = 0.0;  // intra-particle porosity (-)
    double foc = 0.0;       // fraction of organic carbon (-)
    double lkoc = 0.0;      // log10 Koc (log(L/kg))
    double const_m = 0.0;   // exponent of the intra-particle porosity (-)
    double p_dens = 0.0;    // particle density (M/L3)
    double kd = 0.0;        // first isotherm parameter of the pair, Kd when linear (L3/M)
};

// Apparent diffusion coefficient by |diff_mode| (1 Koc*foc, 2 Kd; others leave dapp).
// Mode 2 with a non-linear isotherm and the analytic series: console block, ierr 1.
void c_dapp(Units& units, int diff_mode, int diff_cal, const DappPair& p, double& dapp, int& ierr);

}  // namespace torva
