// The run-level state: every array the main program allocates once, before the
// second input pass, and keeps to the end of the run, grouped by what it describes.
// The main program owns one RunState (allocated by run/allocate.hpp); the second pass
// fills what the input gives, the layer driver and its callees the rest.
//
// Extents are the named counts (an extent of zero when a count is zero or below);
// lower bounds are 1 except where a range 0:n is noted.  Every element is zero after
// allocation.  Units follow the input; the catalogue values (daq in m2/s, Koc in L/kg,
// turned into m3/kg for the linear sorption default) make it m, s and kg.
//
// The thirteen column arrays (kf, por, epor, sat, delx, f_grain, f_grli, s_tot, c_tot
// and the four degradation arrays) hold one value per cell of the whole column; the
// layered mode later re-creates them per layer with the layer's cell count.
#pragma once

#include <string>

#include "state/run_setup.hpp"
#include "runtime/array.hpp"

namespace torva {

// Column geometry and hydraulics.
struct ColumnState {
    double flow_area = 0.0;  // cross-section of the column (L2)
    Real1 delx;              // (nix) cell lengths (L); column
    int bc_case = 0;         // boundary-condition case (which of heads and flow rate are given)
    double head_in = 0.0;    // hydraulic head at the inlet (L)
    double head_out = 0.0;   // hydraulic head at the outlet (L)
    double flow_rate = 0.0;  // volumetric flow rate (L3/T)
    Real1 kf;                // (nix) hydraulic conductivity (L/T); column
    Real1 por;               // (nix) porosity (-); column
    Real1 epor;              // (nix) effective porosity (-); column
    Real1 sat;               // (nix) saturation (-), 1 in a saturated column; column
    Real1 h1;                // (nmod) head at the inlet of each layer (L), layered mode
    Real1 h2;                // (nmod) head at the outlet of each layer (L), layered mode
};

// Soil composition: grain size classes and the lithocomponents within them.
struct SoilState {
    int diff_mode = 0;  // intra-particle diffusion mode (0: none)
    int diff_cal = 0;   // method of the intra-particle diffusion (analytic or grain model)
    Real1 rr;           // (nk) grain radius of each class (L)
    Real2 f_grain;      // (nk,nix) mass fraction of grain class k in cell ix (-); column
    Real3 f_grli;       // (nk,nj,nix) fraction of lithocomponent j in class k of cell ix (-); column
    Real2 f_eq;         // (nj,nc) fraction of sorption sites in instantaneous equilibrium (-)
};

// Components: names and catalogue numbers from the main input file, properties from
// the catalogue files.
struct ComponentState {
    Fixed<std::string, mxcomp> lith_nam;  // lithocomponent names (20 characters)
    Fixed<std::string, mxcomp> cont_nam;  // contaminant names (20 characters)
    Fixed<std::string, mxcomp> surf_nam;  // surfactant names (20 characters)
    Real1 p_dens;                         // (nj) particle density of each lithocomponent (M/L3), set by the preparation
    Real1 l_dens;                         // (nj) solid density of each lithocomponent (M/L3), catalogue
    Real1 nip_lith;                       // (nj) intra-particle porosity (-), catalogue
    Real1 const_m;                        // (nj) exponent m of the intra-particle porosity (-), catalogue
    Real1 foc;                            // (nj) fraction of organic carbon (-), catalogue
    Int1 lith_cat;                        // (nj) catalogue entry number of each lithocomponent
    Real1 daq;                            // (nc) aqueous diffusion coefficient (m2/s), catalogue
    Real1 lkow;                           // (nc) log Kow (log(L/kg)), catalogue
    Real1 lkoc;                           // (nc) log Koc (log(L/kg)), catalogue
    Real1 cmc;                            // (ns) critical micelle concentration (M/L3), catalogue
    Int1 cont_cat;                        // (nc) catalogue entry number of each contaminant
    Int1 surf_cat;                        // (ns) catalogue entry number of each surfactant
    Real2 dapp;                           // (nc,nj) apparent diffusion coefficient (L2/T), set by the preparation
};

// Isotherm definitions: types 1 to 6 and their parameter vectors.
struct IsothermState {
    int iso_source = 0;  // 1: contaminant sorption linear from the catalogues, 2: given in the input
    Int2 isorp_ct;       // (nj,nc) contaminant c on the mineral surface of lithocomponent j
    Int2 imono_ct;       // (ns,nc) contaminant c on the sorbed layer of surfactant s
    Int2 imic_ct;        // (ns,nc) contaminant c into the micelles of surfactant s
    Int2 isorp_s;        // (nj,ns) surfactant s on lithocomponent j
    Real3 psorp_ct;      // (mxp,nj,nc) parameters of isorp_ct
    Real3 pmono_ct;      // (mxp,ns,nc) parameters of imono_ct
    Real3 pmic_ct;       // (mxp,ns,nc) parameters of imic_ct
    Real3 psorp_s;       // (mxp,nj,ns) parameters of isorp_s
};

// Concentrations, inflow, outflow, balances and degradation parameters.
// Components are numbered surfactants first, then contaminants.
struct ConcentrationState {
    Real2 s_tot;        // (ns,nix) total surfactant concentration (M/L3); column
    Real2 c_tot;        // (nc,nix) total contaminant content; given per mass of soil (M/M); column
    Real2 m0;           // (ncomp,nit) inflow mass of each component and step (M)
    Real2 c_inp;        // (ncomp,nit) inflow concentration of each component and step (M/L3)
    Real1 mass0;        // (ncomp) initial mass in the column (M)
    Real1 massinp;      // (ncomp) inflow mass of the current step (M)
    Real1 massout;      // (ncomp) outflow mass of the current step (M)
    Real1 tot_massinp;  // (ncomp) cumulated inflow mass (M)
    Real1 tot_massout;  // (ncomp) cumulated outflow mass (M)
    Real1 c_btc;        // (ncomp) outlet concentration of the current step (M/L3)
    Real2 c_out;        // (ncomp,nit) outlet concentrations of a layer, the next layer's inflow (M/L3)
    Real2 half_time;    // (nc,nix) degradation half-life (T); column
    Int2 bio_type;      // (nc,nix) degradation law (0 none, 1, 2); column
    Real2 bio_exp;      // (nc,nix) exponent of the degradation law (-); column
    Real2 half_conc;    // (nc,nix) reference concentration of the half-life (M/L3); column
};

// Time steps and output positions.
struct TimeState {
    int tmode = 0;       // time data mode: +-1 equal steps, +-2 step blocks
    Real1 step;          // (nit) length of each time step (T)
    Real1 tges;          // (0:nit) elapsed time at the end of each step (T)
    Real1 tges_sub;      // (0:mxitsub) elapsed times of the sub-time-steps (T)
    Real1 tprof;         // (nprf) profile times (T)
    Real1 xbtc;          // (nbtc) breakthrough positions besides the outlet (L)
    Int2 is_relf_btc;    // (nbtc,2) cells weighted for each breakthrough position
    Real2 ipollvr_btc;   // (nbtc,2) their weights (-)
    Int2 is_relf_prof;   // (nprf,2) steps weighted for each profile time
    Real2 ipollvr_prof;  // (nprf,2) their weights (-)
    Real4 cbtc;          // (ncomp_btc,nbtc+1,nit,2) breakthrough values (M/L3)
    Real4 cprof_lay;     // (ncomp,nprf,0:nmod,2) layered-mode profile rows, row 0 the inflow,
                         // row m the end of layer m, in row order; slots as in cprof (M/L3);
                         // kept for the run, as the Tecplot file takes them after the last layer
};

// Travel-time distributions: the static tables of mxlay models and the per-model
// description.  The cell count of each model is ntimecells of the layer geometry.
struct TravelTimeState {
    Real2 deltime{mxdt, mxlay};  // (mxdt,mxlay) travel-time cell widths of each model (T)
    Real2 pdf_arr{mxdt, mxlay};  // (mxdt,mxlay) travel-time distribution of each model (-)
    Int1 pdftype;                // (nmod) 0 analytic, 1 log-normal, 2 normal, 3 external file, 4 values in the input
    Real1 pdfmean;               // (nmod) mean of types 1 and 2 (T)
    Real1 pdfvar;                // (nmod) variance of types 1 and 2 (T2)
    Int1 lana;                   // (nmod) switch of the analytic distribution, type 0
    Real1 lalpha;                // (nmod) dispersivity, type 0 (L)
    Real1 rlength;               // (nmod) length of the model, type 0 (L)
    Real1 totrlength;            // (nmod) length of the layers up to the end of each model (L)
};

// A run whose component needs more than mxv parcels stops, but first goes on to its end
// writing nothing, with its parcel arrays grown as it needs, to count what it needs.
struct ParcelCount {
    int stop_it = 0;    // step in which a component first needed more than mxv parcels (0: none)
    int stop_imod = 0;  // and its layer
    int bound = 0;      // parcels no step after the stop can exceed, known at the stop
    int peak = 0;       // most parcels a component held after a step's inflow since the stop
    int at_it = 0;      // step the count is in (0: a layer's preparation)
    int at_imod = 0;    // and its layer
    bool ended = false; // the count met a stop of its own before the run's end
};

// Parcels and their partitions, per component.  While a count goes on (count.stop_it
// not 0) the arrays indexed by parcel hold more than mxv rows.
struct ParcelState {
    Int1 nv;       // (ncomp) parcels of each component
    Int2 nip;      // (mxv,ncomp) partition boundaries of each parcel
    Real3 xv;      // (mxv,mxip,ncomp) partition widths (L)
    Real2 xv_new;  // (mxv,mxip) scratch widths of the transport step (L)
    Real3 yv;      // (mxv,mxip,ncomp) partition heights (M/L3)
    Real2 yv_new;  // (mxv,mxip) scratch heights (M/L3)
    Real1 rellev;  // (mxpic) relative levels of the partitions of a cell (-)
    Int3 iposx;    // (mxv,mxip,ncomp) cell of each partition boundary
    Real3 posx;    // (mxv,mxip,ncomp) position of each partition boundary (L)
    Int3 ipos2x;   // (mxv,mxip,2) scratch cells of the transport step
    Real3 pos2x;   // (mxv,mxip,2) scratch positions of the transport step (L)
    Int2 ifit;     // (mxv,mxip) boundary-fits-cell marks
    Int1 icell;    // (mxip) scratch cell numbers
    Int1 ivtype;   // (mxv) parcel kinds
    ParcelCount count;
};

// Work arrays of the reactive step that live for the run.
struct ReactionWorkState {
    Real2 max_s_sorb;    // (nj,ns) largest sorbed surfactant (M/M)
    Real1 c_diff_delta;  // (nj) change inside the grains (M/M)
    Real3 c_diff_old;    // (nk,nj,nc) grain concentrations before the step (M/M)
    Real1 surf_sub;      // (0:mxitsub) sorbed surfactant at the sub-time-steps (M/M)
    Real2 expo;          // (nk,mxterm) exponential terms of the diffusion series (-)
};

// Per-layer copies of the column data in the layered mode, one value per model.
struct LayerCopyState {
    Real1 kf5, por5, epor5;  // (nmod) hydraulic conductivity (L/T), porosity, effective porosity
    Real2 f_grain5;          // (nk,nmod) grain class fractions
    Real3 f_grli5;           // (nk,nj,nmod) lithocomponent fractions per class
    Real1 sat5;              // (nmod) saturation
    Real2 s_tot5;            // (ns,nmod) initial surfactant totals (M/L3)
    Real2 c_tot5;            // (nc,nmod) initial contaminant totals (M/M)
    Real2 half_time5;        // (nc,nmod) degradation half-life (T)
    Int2 bio_type5;          // (nc,nmod) degradation law
    Real2 bio_exp5;          // (nc,nmod) degradation exponent
    Real2 half_conc5;        // (nc,nmod) reference concentration (M/L3)
};

struct RunState {
    ColumnState col;
    SoilState soil;
    ComponentState comp;
    IsothermState iso;
    ConcentrationState conc;
    TimeState tim;
    TravelTimeState tt;
    ParcelState parc;
    ReactionWorkState work;
    LayerCopyState copies;
};

}  // namespace torva
