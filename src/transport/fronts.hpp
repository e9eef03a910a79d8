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

// Why: the first fact, in the order of component_route, that sends it to the parcels.
enum class RouteWhy {
    tracked,
    replaced,            // a table replaces the program's own transport step
    mode,                // no reactive step, or no transport step
    standing,            // standing water
    room,                // too few parcels or partitions for one partition per cell
    surfactant_changes,  // the surfactant it meets changes (at the start, or mid-layer)
    micelles_curved,     // micelles carry it by a curved isotherm
    holds_nothing,       // it holds nothing and receives nothing
    linear,              // its factor does not change with concentration
    nearly_linear,       // degrading or grain-diffusing, its factor nearly constant
    no_root,             // a cell's content has no concentration on its isotherm
    not_increasing,      // its isotherm's total does not rise with concentration
    start_too_full,      // the tracking has no room for the layer's start
    step_off_isotherm,   // mid-layer: a step left a total off its isotherm
    step_too_full,       // mid-layer: a step made more fronts than the tracking holds
    step_crossed,        // mid-layer: two waters met in opposite order
};

// What decides a component's route in a layer, every fact found once by the set-up.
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
    bool follows = false;       // its factor follows the concentration enough to matter
                                // over the concentrations it meets (see kSpanShare)
    bool roots = true;          // every cell's content has its concentration
    bool increasing = true;     // its total rises strictly with concentration in every soil
    bool fits = true;           // the tracking holds the layer's start
};

struct RouteChoice {
    Route route;
    RouteWhy why;
};

// Share by which a component's factor T/c may change between the smallest and the
// largest concentration it meets at the layer's start (the inflow's and the cells', a
// trace included) for a degrading or grain-diffusing one to stay with its parcels as
// nearly linear: no more than rounding.  The parcels move water entering a cell at the
// cell's mean factor: where the cell holds a trace whose factor is above the inflow's,
// by as little as half a per cent (Freundlich exponent 0.999, a trace eight decades
// below the inflow), the entering water piles up ahead of the front into a spike that
// grows as the cells are refined.
inline constexpr double kSpanShare = 1.0e-9;

// The route, and why:
// - parcels without the program's own transport step, without a reactive step or a
//   transport step, in standing water, or without room for one partition per cell;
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
//   concentration too little to matter (nearly linear: by less than kCurvatureShare of
//   the concentration's relative step everywhere) where all it meets at the start is at
//   one factor (kSpanShare: a clean column or one holding the inflow's water, the
//   inflow one concentration or none): the hand-back of its reaction spreads a smooth
//   profile as an upwind flux would, which the parcels do not;
// - parcels where the tracking cannot read its start: a cell content without a
//   concentration (a failed root), an isotherm whose total does not rise, or more jumps
//   than the tracking has room for;
// - tracked otherwise.
RouteChoice component_route(const RouteFacts& f);

// The protocol's line for a component's route: " Component no. ic: tracked" or
// " Component no. ic: in parcels, " and the reason; from step it on where it > 0 (a
// change mid-layer).
void write_route(Units& units, int iout, int ic, int it, const RouteChoice& r);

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
// RouteFacts.  Also marks the contaminants left to their parcels whose factor follows
// their concentration (ls.ret.curved), and writes each component's route to the
// protocol.  Cannot fail.
void setup_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                         LayerState& ls, bool own_transport = true);

// The first step it (before its transport) in which the surfactant state the tracked
// contaminants meet leaves the steady one of the set-up (a cell's surfactant total, or
// the step's surfactant inflow, off it by more than rounding), every tracked contaminant
// goes to its parcels for the rest of the layer: they hold its state (written every step
// and changed by the reactive and post-step stages as any parcels), and ls.ret.curved is
// set as for a contaminant its parcels move from the start; the protocol says so.  O(nix)
// per surfactant and step; allocates nothing.
void hand_over_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                             LayerState& ls, int it);

// Moves every tracked component over step it: the cells' contents after the last
// reactive step handed to the tracking, the step with the step's inflow, the outflow
// booked in massout, the inflow in massinp, and the component's parcels rewritten to one
// partition per cell.  ierr 1 with a block in the protocol when the tracking cannot hold
// the step's jumps.
void step_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, RunState& st,
                        LayerState& ls, int it, int& ierr);

}  // namespace torva
