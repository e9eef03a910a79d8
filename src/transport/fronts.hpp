// Front tracking of the components whose retardation changes with concentration.
//
// The parcels move all the water of a cell at one speed, that of the cell's mean (total
// over mobile).  Where the factor depends on the concentration the water inside a cell
// does not move as one: a jump between two waters moves at q (c_a - c_b) / (T_a - T_b)
// and a fan spreads at the slope of the isotherm, so a pulse, the head of a desorption
// or a shock into loaded water come out wrong at any cell size.  Such a component is
// moved by a FrontTrack of its own, in bulk units:
//     dT(c)/dt + q dc/dx = 0,
// c its mobile concentration, T its total per bulk volume (the cell total), q the Darcy
// velocity.  For a contaminant T(c) = b_dens sum f_eq f_lith q_j(c) + por c, c dissolved;
// in a steady surfactant state it also holds the state's admicelle and micelle terms, and
// c is its mobile concentration, the dissolved one and what the micelles carry;
// for a surfactant T(c) = b_dens sum f_lith q_j(min(c, cmc)) + por c, c its monomers and
// micelles (the sorbed layer is full from the cmc on, where micelles begin).
// Its parcels then only carry what the cells read: one partition per cell, holding the
// cell's content (for a surfactant two in a cell that a front entering clean water has
// not yet left, as the reactive step reads such a front from the partitions).  A reaction that changes a cell's total is handed back to the tracking
// before the next step.
//
// A column of several soils is tracked soil by soil: the concentration is continuous
// across a face between soils (the flux q c passes it), so each soil's stretch is a
// column of its own whose inflow is the outlet of the stretch above, changing at the
// times its jumps leave.  Each stretch has its own soil's levels; what enters it from
// above is a state of its soil all the same, off those levels.
//
// Which components are tracked is said by component_route alone.  A reaction that
// changes a cell's total (degradation, the exchange with the grains) is handed back to
// the tracking after every step.
#pragma once

#include <vector>

#include "runtime/array.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"
#include "transport/front_track.hpp"

namespace torva {

// How a component moves through a layer.
enum class Route {
    parcels,  // with the parcels: all the water of a cell at the cell's mean factor
    tracked,  // by front tracking; its parcels rewritten from the tracking every step
};

// What decides a component's route in a layer.
struct RouteFacts {
    bool own_transport = true;  // the program's own transport step moves the layer
    bool reactive = true;       // a mode with both transport and reactive steps
    bool room = true;           // parcel arrays for one partition per cell (and a split one)
    bool flows = true;          // the water flows
    bool surfactant = false;    // the component is a surfactant
    bool surfactant_changes = false;  // a contaminant in a run with surfactants whose
                                      // surfactant state (the cells' and the first step's
                                      // inflow) is not steady at the layer's start
    bool micelles_curved = false;     // a contaminant that the micelles of that steady state
                                      // carry by an isotherm not proportional to its
                                      // dissolved concentration
    bool holds = true;          // it holds or receives something
    bool curved = false;        // its factor changes with concentration in some soil
                                // (a surfactant: over the range it meets, its cmc included)
    bool reacts = false;        // degradation or grain diffusion changes its total
    bool follows = false;       // its factor follows the concentration by kCurvatureShare
                                // of the concentration's relative step somewhere
};

// The route:
// - parcels without the program's own transport step, without a reactive step or a
//   transport step, without room for one partition per cell, or in standing water;
// - parcels for a contaminant in a run with surfactants whose surfactant state is not
//   steady at the layer's start: its equilibrium depends on the surfactant's, and the
//   tracking reads one equilibrium per soil.  Where the state is steady (every cell of a
//   soil holds its surfactant at one concentration, the inflow the same; most often no
//   surfactant at all) the contaminant is tracked with that state's micelles and
//   sorbed surfactant in its total, and handed to its parcels the first step the state
//   changes (hand_over_front_columns);
// - parcels for one that the micelles of that state carry by a curved isotherm: its
//   mobile concentration is then not proportional to its dissolved one;
// - parcels for a component that holds nothing and receives nothing, or whose factor
//   does not change with concentration (the parcels move it without numerical
//   dispersion);
// - parcels for a degrading or grain-diffusing one whose factor follows the
//   concentration too little to matter (nearly linear): the hand-back of its reaction
//   spreads a smooth profile as an upwind flux would, which the parcels do not;
// - tracked otherwise.
Route component_route(const RouteFacts& f);

// The tracked components of one layer and their work space, made once per layer.
struct FrontColumns {
    int nseg = 0;                   // stretches of one soil, from the inlet down
    Int1 first;                     // (nseg+1) first cell of each stretch; nix + 1 at the end
    std::vector<FrontTrack> track;  // stretch s of component ic at (ic - 1) * nseg + s - 1,
                                    // set up where ls.ret.tracked is 1
    Real2 written;                  // (nix, ncomp) the cell contents last written to the parcels
    Real1 amount, held;             // (nix) cell contents: wanted, and as the tracking holds them
    Real1 edges;                    // (nix+1) cell edges
    Real1 split, behind, ahead;     // (nix) a surfactant's clean tails (FrontTrack::clean_tails)
    std::vector<char> fresh;        // (ncomp) 1 before the component's first step
    std::vector<char> handback;     // (ncomp) 1 where the cells' contents after the reactive
                                    // and post-step stages are compared with the tracking's
    // The steady surfactant state the tracked contaminants meet, where the run has
    // surfactants (nsurf of them): each surfactant's inflow concentration s_in, and per
    // stretch its total s_steady and the phases the tracking reads (those the cell
    // equilibrium gave the stretch's first cell at the set-up).
    bool watch = false;  // some contaminant is tracked in it: checked every step
    Real1 s_in;          // (nsurf)
    Real2 s_steady;      // (nsurf, nseg)
    Real2 s_mic;         // (nsurf, nseg)
    Real3 s_sorb;        // (nj, nsurf, nseg)
    std::vector<char> curved;  // (ncomp) ls.ret.curved of a contaminant once with its parcels
};

// Marks the components of the layer that component_route tracks (ls.ret.tracked) and sets
// up their tracking from the cells' totals after the preparation; own_transport as in
// RouteFacts.  A component whose isotherm does not give a strictly increasing total
// stays with its parcels.  Also marks the contaminants left to their parcels whose
// factor follows their concentration (ls.ret.curved).  Cannot fail.
void setup_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                         LayerState& ls, bool own_transport = true);

// The first step it (before its transport) in which the surfactant state the tracked
// contaminants meet leaves the steady one of the set-up (a cell's surfactant total, or
// the step's surfactant inflow, off it by more than rounding), every tracked contaminant
// goes to its parcels for the rest of the layer: they hold its state (written every step
// and changed by the reactive and post-step stages as any parcels), and ls.ret.curved is
// set as for a contaminant its parcels move from the start.  O(nix) per surfactant and
// step; allocates nothing.
void hand_over_front_columns(FrontColumns& fc, const RunSetup& rs, const Counts& counts, const RunState& st,
                             LayerState& ls, int it);

// Moves every tracked component over step it: the cells' contents after the last
// reactive step handed to the tracking, the step with the step's inflow, the outflow
// booked in massout, the inflow in massinp, and the component's parcels rewritten to one
// partition per cell.  ierr 1 with a block in the protocol when the tracking cannot hold
// the step's jumps.
void step_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, RunState& st,
                        LayerState& ls, int it, int& ierr);

}  // namespace torva
