// The reactive step of one cell: equilibrium of surfactants and contaminants,
// diffusion into the grains, degradation, the retardation factor.
#pragma once

#include <optional>
#include <vector>

#include "chemistry/reaclib.hpp"
#include "grain/work.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// The cell arrays the kept route of the reactive step reads and writes (see
// ReactionWorkspace::kept_total), taken once per reactive stage.  Every one holds the
// contaminants of a cell in one column of ld entries (no surfactant: component ict is
// contaminant ict), so contaminant ict of cell ix is entry (ix - 1) * ld + ict - 1.
struct KeptRoute {
    const LayerState* ls = nullptr;  // the layer it was taken for; nullptr: not taken
    int it = 0;                      // and the step (the inflow of cell 1)
    bool on = false;                 // false: every cell takes the full route
    bool fronts = false;             // the entering water is looked at
    int n = 0;                       // contaminants
    long ld = 0;                     // entries per column
    long nix = 0;                    // cells the columns cover
    const int* bio_type = nullptr;
    const double* c_tot = nullptr;
    const double* c_diss = nullptr;
    const double* c_in_top = nullptr;  // inflow of the step, one per contaminant
    const double* kept_total = nullptr;
    const double* kept_c = nullptr;
    const double* kept_retard = nullptr;
    const int* kept_constant = nullptr;
    double* c_red = nullptr;
    int* even = nullptr;
    double* retard = nullptr;
};

// The front cells of one reactive stage, one entry per cell, filled in one pass over the
// column before the cell loop (fill_front_waters) from the step's surfactant totals and
// parcels, which no cell's step changes: the surfactant of a tracked front that parts
// the cell into the water behind it and the clean water ahead (0: none, or several),
// the share of the cell behind it, and that surfactant's phases in each water (every
// other surfactant is in both waters as the cell holds it).  A cell's step reads its
// own entry and the one of the cell above.
struct FrontWaters {
    const void* ls = nullptr;  // the layer and step the whole column was filled for
    int it = 0;
    Int1 surf;                                // (nix)
    Real1 f;                                  // (nix) share of the cell behind the front
    Real2 behind_sorb, ahead_sorb;            // (nj, nix) that surfactant sorbed in each water
    Real1 behind_mic, ahead_mic, ahead_mono;  // (nix) its micelles, and the monomers ahead
};

// What one contaminant of a cell of a reactive stage passes on to the cell below from its
// water ahead of a surfactant front: a result of cell ix's step that cell ix + 1's step
// reads, as it reads cell ix's phases.  A field that does not apply is empty.
struct FrontCrossing {
    struct Passed {
        int step = 0;         // the step the contaminant crossed the front in
        double mobile = 0.0;  // the mobile concentration passed on
    };
    std::optional<Passed> passed;
    // The dissolved concentration of the cell's water at the start of its last step
    // without any surfactant: the water a front meets there.  Kept from step to step.
    std::optional<double> before;
    // The dissolved concentration at the start of the cell's first step: in a cell that
    // holds the surfactant from then on (the column's first) the water the front met.
    std::optional<double> first;
    // The dissolved concentration of the water ahead of the front, which leaves the cell
    // at its lower face, where the cell's group B kept the two waters apart in this step.
    std::optional<double> ahead_diss;
    // The water the front left behind it at the jump from the water it met, which the
    // cell passes on first once the front has left it: its mobile concentration and
    // factor; the seconds the front took to cross the cell (span) and in which that water
    // entered from the cell above (in); the seconds it has yet to pass on (left); whether
    // the cell holds nothing else (whole); the step whose rule it set last and the share
    // of that step it passes on that water.
    struct Wake {
        double mobile = 0.0, factor = 0.0, span = 0.0, in = 0.0, left = 0.0;
        bool whole = false, crossing = true;
        int step = 0;
        double share = 0.0;
        double prev = 0.0;  // the share of step `step` decided at the step before
        bool done = false;  // nothing of that water left to pass on
    };
    std::optional<Wake> wake;

    // At the start of the cell's step: nothing passed on, no water ahead kept yet.
    void start_step() {
        passed.reset();
        ahead_diss.reset();
    }
};

// The record of every contaminant (nc) of every cell (nix), each cell's contiguous.
class FrontCrossings {
public:
    // Every entry empty.
    void allocate(int nc, int nix) {
        store_.assign(static_cast<std::size_t>(nc) * static_cast<std::size_t>(nix), FrontCrossing{});
        nc_ = nc;
        nix_ = nix;
    }
    FrontCrossing& operator()(int ict, int ix) { return store_[index(ict, ix)]; }
    const FrontCrossing& operator()(int ict, int ix) const { return store_[index(ict, ix)]; }
    // The entries of cell ix's contaminants.
    View<const FrontCrossing, 1> cell(int ix) const { return view().slice(ix); }

private:
    View<const FrontCrossing, 2> view() const {
        return View<const FrontCrossing, 2>(store_.data(), {Dim(nc_), Dim(nix_)});
    }
    std::size_t index(int ict, int ix) const {
#ifdef TORVA_BOUNDS_CHECK
        if (ict < 1 || ict > nc_) detail::bounds_fail(2, 0, ict, 1, nc_);
        if (ix < 1 || ix > nix_) detail::bounds_fail(2, 1, ix, 1, nix_);
#endif
        return static_cast<std::size_t>(ix - 1) * static_cast<std::size_t>(nc_) + static_cast<std::size_t>(ict - 1);
    }
    std::vector<FrontCrossing> store_;
    int nc_ = 0, nix_ = 0;
};

// One water of a front cell, all surfactants: sorbed (nj, ns), micelles and monomers (ns).
struct WaterPhases {
    Real2 sorb;
    Real1 mic;
    Real1 mono;
};

// Work space of the reactive step, allocated once per layer and reused for every cell
// and step.  Nothing in it outlives one call of react but the step's record of front
// cells (fronts) and what a cell passes on to the cell below (crossings); the sub-step
// tables (tges_sub, surf_sub) and the grain contents at the start of the step
// (c_diff_old) are the run's own work arrays.
struct ReactionWorkspace {
    Int1 iloc_necess;  // (nc) 1 where the contaminant's equilibrium needs the root search
    Real1 c_diff_max;  // (nc) largest grain content of the cell at the start of the step, >= 0 (M/M)
    // The grain-model path: the closures of the contaminant per lithocomponent and
    // the grain model's work space, which also counts the layer's inner steps that
    // ran out of iterations.
    Int1 typ;          // (nj) closure type: 1 Freundlich, 2 Langmuir, 3 BET, 4 general
    Real1 para1;       // (nj) closure parameters kf_iso, nf, bet3
    Real1 para2;
    Real1 para3;
    Real2 f_open;      // (nk,nj) the cell's class fractions, 0 for grains without pores
    GrainWork grain;
    // The isotherms of every contaminant (nc), bound by bind_reaction_stage for the
    // cells of one reactive stage of state `bound`; nullptr outside one.
    std::vector<ContSorption> sorption;
    const RunState* bound = nullptr;
    // (nc, nix) the total each contaminant's last equilibrium of the layer's stages
    // started from, where that equilibrium was all of its step (no grain or degradation
    // stage, no surfactant, no trace); not a number where there is none to keep.
    Real2 kept_total;
    // (nc, nix) for the same cells: the dissolved concentration the kept retardation
    // factor holds for, and that factor.  The factor is a function of that
    // concentration and of what stays the same over the layer, so an unchanged one
    // (or any ordinary one, where the factor is the same at every concentration) needs
    // no new evaluation.
    Real2 kept_c;
    Real2 kept_retard;
    // (nc, nix) for the same cells: 1 where the factor is the same at every
    // concentration, 0 where not, -1 not yet known.
    Int2 kept_constant;
    KeptRoute kept;
    // (nj, ns) and (ns) surfactant phases of the waters next to a surfactant front (the
    // water ahead of it, and its foot), for the contaminant's factor there.
    Real2 front_sorb, foot_sorb;
    Real1 front_mic, foot_mic;
    // (nj, ns), (ns) and (ns): the inflow's sorbed surfactant, monomers and micelles in
    // the first cell's soil, the water that enters it.
    Real2 inflow_sorb;
    Real1 inflow_mono;
    Real1 inflow_mic;
    FrontWaters fronts;
    FrontCrossings crossings;
    // (mxpic) what the last pass degraded in the water of each partition of the cell,
    // where the partitions degrade one by one (ContStep::parts).
    Real1 red_pass;
    // A front cell's two waters and the water ahead of the front of the cell above, as
    // one cell's step reads them.
    WaterPhases behind, ahead, above;
};

// Around the cell loop of one reactive stage: the contaminants' isotherms, the same for
// every cell, taken from st once instead of in every cell.  The arrays of st must not be
// re-allocated before unbind_reaction_stage.  Within bound stages a cell whose total
// is the one its last equilibrium started from keeps that equilibrium (see
// kept_total): between the stages of a layer only the totals change, and only the
// reactive step writes the phases.
void bind_reaction_stage(ReactionWorkspace& work, const RunState& st);
void unbind_reaction_stage(ReactionWorkspace& work);

// Sizes the work space for the contaminants of the run (and, with nrad of at least 2,
// the grain model's for the run's grain classes).
void allocate_reaction_workspace(ReactionWorkspace& work, const RunSetup& rs, const Counts& counts);

// Refuses run parameters the reactive step cannot work with: in a run whose series pass
// reads it, the allowed relative change of the dissolved concentration must lie in
// (0, 1] (it divides the sub-step count, and above 1 an accepted change can take the
// water below zero; at 1 it leaves 0 at worst).  Block in the protocol, ierr 1.
// Called before the first layer.
void check_reaction_params(Units& units, const RunSetup& rs, const RunState& st, int& ierr);

// After the last step of a layer: how many inner steps of the grain model ran out of
// iterations and the largest mass imbalance one of them left, to the protocol and the
// console; nothing when every inner step converged.
void report_grain_iterations(Units& units, const RunSetup& rs, const ReactionWorkspace& work);

// Fills the record of front cells (work.fronts) for the cells of layer ls after the
// transport of step it, from every cell's surfactant totals: called before the cell
// loop of the reactive stage, once every cell's totals are summed.  ierr 1 after a
// block in the protocol.
void fill_front_waters(Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls,
                       ReactionWorkspace& work, int it, int& ierr);

// Brings cell ix to equilibrium after time step it; ierr 1 after a block in the protocol.
// Where the record of front cells is not the one of layer ls and step it (a caller
// without the reactive stage's loop), the step fills the entries it reads itself.
void react(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls,
           ReactionWorkspace& work, int ix, int it, int& ierr);

}  // namespace torva
