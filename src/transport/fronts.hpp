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
    bool surfactant_water = false;  // a contaminant in a run with surfactants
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
// - parcels for a contaminant in a run with surfactants: its equilibrium there depends on
//   the surfactant's as well;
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
};

// Marks the components of the layer that component_route tracks (ls.ret.tracked) and sets
// up their tracking from the cells' totals after the preparation; own_transport as in
// RouteFacts.  A component whose isotherm does not give a strictly increasing total
// stays with its parcels.  Also marks the contaminants left to their parcels whose
// factor follows their concentration (ls.ret.curved).  Cannot fail.
void setup_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                         LayerState& ls, bool own_transport = true);

// Moves every tracked component over step it: the cells' contents after the last
// reactive step handed to the tracking, the step with the step's inflow, the outflow
// booked in massout, the inflow in massinp, and the component's parcels rewritten to one
// partition per cell.  ierr 1 with a block in the protocol when the tracking cannot hold
// the step's jumps.
void step_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, RunState& st,
                        LayerState& ls, int it, int& ierr);

}  // namespace torva
