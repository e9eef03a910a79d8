// The layer's state: every array that lives for one layer only, sized by that layer's
// cell count nix, allocated zeroed at the start of the layer and released after it
// (run/allocate.hpp), plus the layer driver's own values.  Grouped by what it
// describes; fields keep the program's names.  Units as in run_state.hpp (m, s, kg
// with the catalogue values): concentrations in the water per volume of water (M/L3),
// sorbed and grain contents per mass of soil (M/M), totals per bulk volume (M/L3).
#pragma once

#include "runtime/array.hpp"

namespace torva {

// Cell geometry, hydraulics and soil composition of the layer.
struct LayerCells {
    double xout = 0.0;  // column length, the outlet coordinate x(nix)+delx(nix) (L)
    Real1 x;            // (nix) start coordinate of each cell (L)
    Real1 va;           // (nix) pore velocity (L/T)
    Real1 maxt;         // (nix) passage time of the water through the cell (T)
    Real1 hh;           // (0:nix) hydraulic head at the cell boundaries (L)
    Real1 deltau;       // (nix) travel-time width of each cell (T)
    Real1 masse;        // (nix) solid mass of each cell (M)
    Real1 vfl;          // (nix) water volume of each cell (L3)
    Real1 b_dens;       // (nix) bulk density (M/L3)
    Real2 f_lith;       // (nj,nix) mass fraction of each lithocomponent (-)
    Real3 gr_dens;      // (nk,nj,nix) grains per bulk volume (1/L3)
    Int1 soil_step;     // (nix) 1 where the soil is not the one of the cell above (cell 1: 0)
    int soil_steps = 0; // cells marked in soil_step
};

// Retardation of every component in every cell.
struct LayerRetardation {
    Real2 retard;    // (ncomp,nix) retardation factor (-)
    Real2 vret;      // (nix,ncomp) retarded velocity (L/T)
    Real2 passt;     // (nix,ncomp) retarded passage time (T)
    Real2 rf;        // (ncomp,nix) mobile concentration after the reactive step (M/L3)
    Int2 igen_nec;   // (nc,nix) 1 where the cell's contaminant needs the general finder
    Int2 even;       // (ncomp,nix) 1 where a loading front has reached water the cell
                     // already held: its partitions are evened out after the step
    Int1 tracked;    // (ncomp) 1 where the component is moved by front tracking, not by
                     // its parcels (which then only hold each cell's content)
    Int1 curved;     // (ncomp) 1 where a contaminant moved by its parcels has a factor that
                     // follows its concentration (not nearly linear) in some soil of the
                     // layer: the water behind its fronts is evened where it reacts
};

// Which partitions of which parcels lie in each cell, rebuilt by every transport step.
struct CellParcelRelation {
    Int2 npincell;  // (ncomp,nix) entries of each component in each cell
    Int4 ipincell;  // (2,mxpic,ncomp,nix) parcel (1) and partition (2) of each entry
};

// Phase concentrations of surfactants and contaminants in every cell.
struct LayerPhases {
    Real2 s_mono;     // (ns,nix) surfactant monomers (M/L3)
    Real3 s_sorb;     // (nj,ns,nix) sorbed surfactant (M/M)
    Real2 s_mic;      // (ns,nix) surfactant in micelles (M/L3)
    Real2 c_diss;     // (nc,nix) dissolved contaminant (M/L3)
    Real4 c_mono;     // (nj,ns,nc,nix) contaminant on sorbed surfactant (M/M)
    Real3 c_sorb;     // (nj,nc,nix) contaminant sorbed, equilibrium share (M/M)
    Real3 c_mic;      // (ns,nc,nix) contaminant in micelles (M/L3)
    Real4 c_diff;     // (nk,nj,nc,nix) contaminant inside the grains (M/M)
    Real2 c_red;      // (nc,nix) contaminant degraded in the step (M/L3)
    // Where a law whose rate does not follow the concentration degraded each partition's
    // own water (c_red_parts entries, 0: the cell's water as one): per entry of the
    // cell-parcel relation what its water lost in the step, whose width-weighted sum
    // over the cell length is c_red; taken off the heights by the post-step processing.
    Real3 c_red_part;  // (mxpic,nc,nix) (M/L3)
    Int2 c_red_parts;  // (nc,nix)
    Real2 c_ini;      // (ncomp,nix) totals at the start of the layer (M/L3)
    Real2 c_totprev;  // (nc,nix) contaminant totals at the end of the previous step (M/L3)
    Real1 m_red_tot;  // (nc) cumulated degraded mass of each contaminant (M)
};

// Surface history of the analytic grain diffusion, one entry per step.
struct SurfaceHistory {
    Real3 surf;     // (0:nit,nc,nix) dissolved concentration at the grain surface (M/L3)
    Int3 c_equal;   // (nit,nc,nix) 1 where the step changed nothing at the surface
    Real3 delsurf;  // (nit,nc,nix) change of the surface concentration in the step (M/L3)
};

// Running sums of the analytic grain diffusion, carried from step to step so that a
// step costs the same however long the history is.  Per cell, contaminant,
// lithocomponent, grain class and term t of the share (the n_inf series terms, then the
// exponential terms that stand for the near part of the tail; the routine that folds
// them defines the terms), over the committed steps j = 1..it_done:
//   sum_changed = sum of delsurf(j) exp(rate(t) (tges(it_done) - tges(j-1)))
//                 over the steps with c_equal(j) = 0,
//   sum_all     = the same over every step (a step cut into sub-steps reads those).
// Advanced only when a step of the contaminant is final, never by a trial pass.
struct AnalyticDiffusionSums {
    Real5 sum_changed;  // (nterm,nk,nj,nc,nix) (M/L3), nterm = n_inf + 64 tail terms
    Real5 sum_all;      // (nterm,nk,nj,nc,nix) (M/L3)
    Int2 it_done;       // (nc,nix) last step folded into the sums, 0 before the first
};

// State of the numerical grain model per cell and contaminant, kept between steps.
struct GrainModelState {
    Real4 cstart;  // (nk,nj,nc,nix) grain content at the start (M/M)
    Real2 msorb;   // (nc,nix) sorbed mass of the grains (M)
    Real5 s1;      // (nk,nj,nrad,nc,nix) sorbed concentration at the grain nodes (M/M)
    Real5 con1;    // (nk,nj,nrad,nc,nix) pore-water concentration at the grain nodes (M/L3)
    Real5 cm;      // (nk,nj,nrad,nc,nix) total concentration at the grain nodes (M/L3)
    Real4 mf;      // (nk,nj,nc,nix) mass in the grains of one class (M)
};

// Profile values collected during the layer.
struct LayerProfiles {
    Real4 cprof;  // (ncol,nprf,nix,2) profile values, the two steps bracketing each time
};

struct LayerState {
    int imod = 0;  // number of the layer (1 outside the layered mode)
    int nix = 0;   // cells of the layer
    LayerCells cells;
    LayerRetardation ret;
    CellParcelRelation rel;
    LayerPhases ph;
    SurfaceHistory hist;
    AnalyticDiffusionSums dsums;
    GrainModelState grain;
    LayerProfiles prof;
};

}  // namespace torva
