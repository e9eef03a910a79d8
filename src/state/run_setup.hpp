// What the first input pass hands to the rest of the run: dimensions, layer geometry,
// switches, run parameters, unit numbers and names.  The main program owns one of each
// for the whole run; the second pass and the run control read them.
#pragma once

#include <string>

#include "runtime/array.hpp"

namespace torva {

// Output-control tables of the first pass: the code and step range, and the switches
// of the contaminant and surfactant state records.
using PrMode = Fixed<int, 3>;
using CPrint = Fixed<int, 6>;
using SPrint = Fixed<int, 3>;

// Fixed capacities of the program.
inline constexpr int mxcomp = 10;    // contaminants, surfactants, lithocomponents (each)
inline constexpr int mxlay = 20;     // models of the layer loop
inline constexpr int mxdt = 1000;    // travel-time cells per model
inline constexpr int mxbtc = 20;     // breakthrough units (outlet, positions, step files)
inline constexpr int mxprf = 20;     // profile units (profiles and their step files)
inline constexpr int mxlayer = 10;   // layers of the layer geometry
inline constexpr int mxsublay = 10;  // sub-layers per layer
inline constexpr int mxadd = 20;     // further input files
inline constexpr int mxtitel = 20;   // title lines

// Lengths of the character fields.
inline constexpr std::size_t len_basnam = 46;
inline constexpr std::size_t len_filnam = 50;
inline constexpr std::size_t len_titel = 80;

struct Dimensions {
    int nix = 0;   // cells of the column
    int nit = 0;   // time steps
    int nj = 0;    // lithocomponents
    int nc = 0;    // contaminants (1 when none are simulated, see fc)
    int ns = 0;    // surfactants (1 when none are simulated, see fs)
    int nk = 0;    // grain size classes
    int nbtc = 0;  // breakthrough positions besides the outlet (0 in the layered mode)
    int nprf = 0;  // profile times
    int fc = 0;    // 1 when contaminants are simulated, else 0
    int fs = 0;    // 1 when surfactants are simulated, else 0
};

// Layer geometry of the layered mode (sim_mode 5); in the other modes one layer of
// one sub-layer with nix cells and nmod 1.
struct LayerGeometry {
    int nmod = 0;                      // models (sub-layers) of the layer loop
    int nlay = 0;                      // layers
    Fixed<int, mxlayer> nsublay;       // sub-layers of each layer
    Int2 ncells{mxlayer, mxsublay};    // cells of each sub-layer (layer, sub-layer)
    Fixed<int, mxlay> ntimecells;      // travel-time cells of each model
    Fixed<int, mxlay> ixstart;         // first column cell of each model (nmod + 1 used)
};

struct Switches {
    int iversion = 0;          // input file version (accepted from 201204 on)
    int sim_mode = 0;          // simulation mode 0 to 5
    int sat_mode = 0;          // 1 saturated, 2 saturation given per cell
    int checkretardation = 0;  // 1: retardation protocol per layer
    int checkparcels = 0;      // 1: parcel listing per layer
    int iformat = 0;           // output format: 1 ASCII, 2 CSV, 3 Tecplot, 4 MATLAB
    PrMode pr_mode;            // output-control code and step range
    CPrint c_print;            // switches of the six contaminant state records
    SPrint s_print;            // switches of the three surfactant state records
};

// The 29 values of "__SIMULATION_PARAMETER", in their input order.
struct RunParams {
    int mxv = 0;               // most parcels per component
    int mxip = 0;              // most partition boundaries per parcel
    int mxpic = 0;             // most partitions per cell and component
    int mxitsub = 0;           // most sub-time-steps of the reactive step
    double tol = 0.0;          // time tolerance of the transport step and the step check (s)
    int maxit = 0;             // iteration limit of the root finders
    double xacc = 0.0;         // relative accuracy of the root finders
    double relax = 0.0;        // relaxation factor between equilibrium and diffusion
    int maxiter = 0;           // iterations of that loop before relax is halved
    double allowed = 0.0;      // allowed relative change of the dissolved concentration
    int mxterm = 0;            // most series terms
    int n_inf = 0;             // series terms used (at most mxterm)
    double eps_nochange = 0.0; // relative change below which diffusion changes nothing
    double eps_low = 0.0;      // concentration counting as very low (mass per volume)
    int nrad = 0;              // radial nodes of the grain-scale model
    int itmax = 0;             // most iterations per step of the grain-scale model
    double dtmin = 0.0;        // smallest and first grain-model time step (s)
    double dtmax = 0.0;        // largest grain-model time step (s)
    double dtfac = 0.0;        // growth factor of that step
    double wtime = 0.0;        // time weight of the grain-scale scheme
    double tol_conv = 0.0;     // convergence tolerance of the grain-scale iteration
    double tol_t = 0.0;        // tolerance for equal times in the grain model (s)
    double cref = 0.0;         // concentration below which the Freundlich slope is approximated
    double agrid = 0.0;        // refinement of the radial grid of the grains
    int maxit_bio = 0;         // iteration limit of the degradation bisection
    double xacc_bio = 0.0;     // accuracy of that bisection
    double tol_abs = 0.0;      // absolute tolerance of the tolerance comparisons
    int mxp = 0;               // most isotherm parameters
    double pdf_sum_min = 0.0;  // least acceptable sum of an analytic travel-time distribution
};

struct UnitNumbers {
    int iunit = 0;              // main input file (11)
    int iout = 0;               // protocol file (13)
    int idat = 0;               // result file of a layer (12)
    int ibl1 = 0;               // overall mass-balance file of a layer (14)
    int ibl2 = 0;               // specific mass-balance file of a layer (15)
    int ipdi = 0;               // parcel listing of a layer (18)
    int iret = 0;               // retardation protocol of a layer (19)
    int icati = 0;              // contaminant catalogue (20)
    int icatj = 0;              // lithocomponent catalogue (21)
    int icatm = 0;              // surfactant catalogue (22)
    Fixed<int, mxbtc> ibtc;     // outlet, breakthrough positions, then their step files
    Fixed<int, mxprf> iprf;     // profile files, then their step files
    int nadd = 0;               // further input files
    Fixed<int, mxadd> iadd;     // their units (-99 beyond nadd)
};

struct FileNames {
    int ntitel = 0;                     // title lines
    Fixed<std::string, mxtitel> titel;  // title lines, 80 characters each
    std::string basnam;                 // base name of all output files (46 characters)
    std::string outnam;                 // protocol file name (50 characters)
    std::string datnam;                 // result file of the current layer (50)
    std::string bl1nam;                 // overall mass-balance file of the layer (50)
    std::string bl2nam;                 // specific mass-balance file of the layer (50)
    std::string cati_nam;               // contaminant catalogue file (50)
    std::string catj_nam;               // lithocomponent catalogue file (50)
    std::string catm_nam;               // surfactant catalogue file (50)
    Fixed<std::string, mxprf> prfnam;   // profile files, then their step files (50 each)
    Fixed<std::string, mxbtc> btcnam;   // breakthrough files, named per layer (50 each)
};

// The whole hand-over of the first pass.
struct RunSetup {
    Dimensions dim;
    LayerGeometry geo;
    Switches sw;
    RunParams par;
    UnitNumbers un;
    FileNames fn;
};

// Values per component of a run.
struct Counts {
    int ncomp = 0;      // components, fc*nc + fs*ns
    int ncol = 0;       // values per profile row, 5*fc*nc + 2*fs*ns
    int ncomp_btc = 0;  // values per breakthrough row (equal to ncomp)
};

}  // namespace torva
