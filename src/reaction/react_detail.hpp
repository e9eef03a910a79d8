// Stages of the reactive step, shared by the files of this folder only.
//
// One call of react works on one cell: ReactCell bundles the run, the layer, the cell
// index and what is derived from them once per call.  Each contaminant then runs the
// state machine of its step (react.cpp) over the state ContStep:
//
//   group B (stage_b) -> path choice -> surface history -> group C pass
//   pass accepted        -> next sub-step (group B again) or end
//   pass too large       -> first failure: sub-steps, pass again without group B
//                        -> later failures: relaxed correction, group B again
//   end                  -> commit_step (the history of the step is final), retardation
#pragma once

#include <optional>

#include "chemistry/reaclib.hpp"
#include "reaction/reaction.hpp"
#include "transport/outflow.hpp"

namespace torva::reaction_detail {

// A cell's two waters next to a surfactant front (front_cell): the surfactant (0: the
// cell is not parted), the share of the cell behind the front, and the waters' phases.
struct TwoWaters {
    int surf = 0;
    double f = 0.0;
    SurfPhases behind;
    SurfPhases ahead;
};

// Finds the surfactant whose tracked front parts cell ix of layer ls after the transport
// of step it (from its totals and parcels alone) and fills the cell's entry of the
// record with that surfactant's two waters; returns it, or 0 where no surfactant's
// front parts the cell (or several do).  A cell that a tracked surfactant's front has
// entered and not yet left holds two waters, the one behind the front (its partition
// behind, share f of the cell) and the clean water ahead: the contaminant is in
// equilibrium with each in its own share, not with their mean (sorbed surfactant
// without micelles, a water no partition holds, which binds a contaminant of the first
// kind at full strength and carries none of it).  ierr 1 after a block.
int front_cell(Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls, int ix, int it,
               FrontWaters& rec, int& ierr);

// Cell ix's two waters: its entry of the record, every other surfactant as the cell
// holds it (ph), built in behind and ahead.
TwoWaters two_waters(const FrontWaters& rec, const LayerPhases& ph, int ix, WaterPhases& behind,
                     WaterPhases& ahead);

struct ReactCell {
    Units& units;
    const RunSetup& rs;
    RunState& st;
    LayerState& ls;
    ReactionWorkspace& work;
    int ix;
    int it;
    int iout;
    bool trace_any;  // trace lines without the step-range test: oc_chk(pr_mode, 5)
    bool trace;      // trace lines of the step range: also timrang(pr_mode, it)
    ChemDims d;
    Tolerances tol;
    CellSoil cell;
    SurfPhases sf;
    double rho;    // bulk density of the cell
    double theta;  // water-filled porosity of the cell
    // The cell's bound phases of every contaminant, sliced once per cell rather than in
    // every group B.
    View<double, 3> c_mono;  // (nj, ns, nc)
    View<double, 2> c_mic;   // (ns, nc)
    View<double, 2> c_sorb;  // (nj, nc)

    ChemProtocol protocol() const { return ChemProtocol{units, iout, rs.sw.pr_mode, it}; }
    ContSorption sorption(int ict) const;

    // The cell's two waters where a surfactant's front parts it (front_cell).
    TwoWaters split;
    // What the cell passes on to the cell below across a surfactant front.
    FrontCrossings& crossings;
};

// The water that cell ix-1 passes on to cell ix in this step: the surfactant whose front
// parts it (0: none) and its water ahead of that front, where the contaminant that
// crossed the front in step it passes on ahead_mobile.
struct CellAbove {
    int surf = 0;
    SurfPhases ahead;
    View<const double, 1> ahead_mono;        // (ns)
    View<const FrontCrossing, 1> crossings;  // (nc) what the cell passed on
    bool crossed(int ict, int it) const {
        return surf != 0 && crossings(ict).passed && crossings(ict).passed->step == it;
    }
    double ahead_mobile(int ict) const { return crossings(ict).passed->mobile; }
};

// For cell ix: cell ix-1's entry of the record, its phases after its step (ph) and what
// its step passed on (crossed), its water ahead built in ahead.
CellAbove cell_above(const FrontWaters& rec, const FrontCrossings& crossed, const LayerPhases& ph, int ix,
                     WaterPhases& ahead);

// The contaminant's mobile concentration in the water that enters cell rc.ix in this
// step: the inflow's; where a surfactant front parts the cell above, that cell's water
// ahead of the front (what it passed on across the front in this step, else its water
// ahead at its own dissolved concentration, above_dissolved), which is the water at its
// lower face; else the cell above's dissolved and micellar after its step.
double entering_mobile(const ReactCell& rc, const ContSorption& cs, int ict, const CellAbove& above);

// The dissolved concentration of the water leaving the cell above (rc.ix > 1): its water
// ahead of a front that parts it, where its group B kept the two waters apart in this
// step; else its own.
double above_dissolved(const ReactCell& rc, int ict, const CellAbove& above);

// The case of a cell that a tracked surfactant's front parts (ReactCell::split), for one
// contaminant and step, with the split of its total between the two waters: built once
// (parted_cell_case), read by every group B of the step and by the outflow rule at its end,
// so that the water the rule lets leave is the water group B kept.
struct PartedCellCase {
    bool usable = false;  // false: the entering water is no water of the soil to go by
    SurfactantFrontCase k;  // own stays 1: the cell's factor is known only after the step
    double flux = 0.0;      // J that the entering water passes into the front; 0 where it
                            // does not overtake it
    // The contaminant rides with the front as a layer (front_detail::layer_rides): the
    // water the front met, its total per bulk volume and its mobile concentration.
    bool rides = false;
    double t_met = 0.0, m_met = 0.0;
    // Neither riding nor overtaking: the two waters (front_detail::parted_waters).
    front_detail::PartedWaters waters;
};

// The case of cell rc.ix (rc.split.surf != 0) for contaminant ict, whose total per bulk
// volume is `total` and whose entering water has the mobile concentration m_entering and
// the factor `entering` in the cell's soil with its own surfactant.
PartedCellCase parted_cell_case(ReactCell& rc, const ContSorption& cs, int ict, double total, double m_entering,
                     double entering, SonicMemo* sonic);

// The step of one contaminant.
struct ContStep {
    // Member-wise: an aggregate initialiser clears the whole object with a block store,
    // a measurable part of the cheapest cell step.
    ContStep(int ict_, const ContSorption* cs_, double relax_) : ict(ict_), cs(cs_), relax(relax_) {}
    ContStep(const ContStep&) = delete;
    ContStep& operator=(const ContStep&) = delete;

    int ict = 0;
    const ContSorption* cs = nullptr;  // the contaminant's isotherms
    bool given = false;      // group B works on c_tot_work, not on the cell total
    int trials = 0;          // halvings of relax in the current sub-step
    bool lsub = false;       // sub-stepping is on
    int iter = 0;            // relaxed corrections of the current sub-step
    double c_tot_work = 0.0; // working total of group B (M/L3 bulk)
    int n_sub = 0;           // sub-steps of the step
    int isub = 0;            // current sub-step
    int sub_written = 0;     // last sub-step whose surface surf_sub holds (0: none)
    double relax = 0.0;      // the run's relax, halved for this contaminant only
    double dm = 0.0;         // change of the last pass, per mass of soil: grains + degraded
    double c_red_sub = 0.0;  // degraded in the last pass (M/L3 water)
    // The current (sub-)step's degradation (M/L3 water), found by its first pass that
    // leaves water after the grains' draw, the water behind's part of it (per mass of
    // soil) and the share of both that no relaxed correction has taken yet.
    double red_full = 0.0;
    double red_behind = 0.0;
    double red_left = 1.0;
    bool red_pending = false;  // the grains drew all the water: found by the next pass
    double rel_change = 0.0; // relative change of c_diss the last pass would make
    double dm_grains = 0.0;  // the grains' part of dm
    bool history_written = false;  // a group B of this step has written surf(it)
    bool water_emptied = false;    // the last pass's degradation took all the water held
    bool cell_emptied = false;     // ... and all the cell held (see rate_keeps_pace)
    // A cell parted by a surfactant front (TwoWaters): each water's own contaminant.
    bool parted = false;        // the last group B split the cell's total between its waters
    double behind_total = 0.0;  // the water behind's part of the working total (M/L3 bulk)
    double c_behind = 0.0;      // each water's dissolved concentration at the last group B
    double c_ahead = 0.0;
    double w_ahead = 0.0;       // the share of the cell the water ahead's contaminant spans
    double t_jump = 0.0;        // the water ahead's total at the jump state (behind_share), 0 none
    double m_entering = 0.0;    // entering_mobile, set where the cell is parted
    double entering = 1.0;      // and the entering water's factor with its own surfactant
    double dm_behind = 0.0;     // the water behind's part of dm (per mass of soil)
    std::optional<PartedCellCase> front;  // the parted cell's case, once its first group B built it
    // Its water behind's sonic state, found once for the step (the case points here:
    // a ContStep is not copied).
    mutable SonicMemo sonic;
    // Entries of the cell-parcel relation whose waters the law degrades one by one
    // (start_partition_decay); 0: the cell's water as one.
    int parts = 0;
};

// What the water behind the front holds of the cell's `total` (per bulk volume of the
// cell) at a group B that splits it anew, from the step's case (built here where no
// group B built it yet); t_jump as ContStep::t_jump.
double behind_share(ReactCell& rc, ContStep& s, double total, double& t_jump);

// The water entering a cell: the cell above's, or the inflow's: its surfactant phases
// and monomers, and the contaminant's mobile concentration in it.
struct EnteringWater {
    SurfPhases sf;
    View<const double, 1> s_mono;  // (ns)
    double mobile = 0.0;
};

// The way past a surfactant front entering water without it, where the entering water w
// brings that surfactant into the cell: oc.front and oc.front_factor (oc.entering the
// factor of the entering water, oc.own the cell's), and what the cell passes on across
// the front (rc.crossings).  ierr 1 after a block.
void surfactant_front(ReactCell& rc, const ContStep& s, const EnteringWater& w, OutflowCase& oc, int& ierr);

// After a front that swept the water it met into the water behind has left the cell:
// the factor at which the cell passes on that water, then its mean (retard); false
// where the cell passes on no such water in this step.
bool wake_face(ReactCell& rc, const ContStep& s, double& retard);

// Where a contaminant goes after its group B.
enum class Path { end, skip, grain_model, series };

// The factor of the cell for component comp where the entering water's factor differs
// from the cell's own (oc.own, the cell's factor so far, is replaced where the outflow
// rule says so), and whether its partitions are evened out after the step.
void apply_outflow(ReactCell& rc, int comp, OutflowCase oc, double& retard);

// Equilibrium stages.  ierr 1 after their blocks and the cell-and-step line.
void stage_a(ReactCell& rc, int& ierr);
void stage_b(ReactCell& rc, ContStep& s, int& ierr);
Path choose_path(ReactCell& rc, const ContStep& s);
// The factor of a parted cell (ContStep::parted) from its phases, the two waters' sum,
// counted as c_ret_02 counts them: no one dissolved concentration gives it.
double parted_factor(const ReactCell& rc, int ict);

// Group C with the analytic series.
void write_surface_history(ReactCell& rc, ContStep& s);
// Whether contaminant ict degrades by a law of order below 1 alone (no grain
// diffusion): its rate does not slow down as the water empties, so its relative change
// grows as the concentration falls and no relaxed correction brings it within
// `allowed`.  A sub-step's pass of such a law is taken whatever its relative change: its
// closed form is exact for the water, which reaches 0 within the sub-step and stays
// there, and the next sub-step's equilibrium releases what the solid held.  Where the
// cell as a whole (its water and what its solid releases, at the secant factor of its
// equilibrium) runs down within the pass, the pass takes all of it.
bool rate_keeps_pace(const ReactCell& rc, int ict);
// Whether contaminant ict degrades by a law of order below 1, with grains or without:
// a sub-step's pass that runs the water dry is then taken whatever its relative
// change, as the water stays at 0 for the rest of the sub-step (the grains' release
// into it is degraded as it comes) and no relaxed correction of the pass finds
// another state (the water keeps running dry).
bool outruns_water(const ReactCell& rc, int ict);

// A law whose rate does not follow the concentration as the first-order one does (any
// other order, or the saturation law) degrades a water of the cell by what that water
// holds, not by the cell's mean: a cell that a pulse's edge fills in part holds clean
// water that loses nothing beside water that loses at the pulse's rate.  Where the
// contaminant's parcels carry it (not tracked), the cell is not parted by a surfactant
// front and its partitions hold unequal heights, sets s.parts to their count and
// clears what they have lost in the step; each pass then degrades every partition's
// water from its share of the dissolved concentration (its remaining content over the
// cell's), and the step's amounts per partition go to the post-step processing
// (LayerPhases::c_red_part).  Otherwise s.parts is 0.
void start_partition_decay(ReactCell& rc, ContStep& s);
// The step gives up `share` of the last pass's degradation (as c_red does): of each
// partition's part too.
void drop_partition_decay(ReactCell& rc, const ContStep& s, double share);

void group_c_pass(ReactCell& rc, ContStep& s, int& ierr);
// The no-change exit: the pass is neither applied nor booked as degraded.
void no_change_exit(ReactCell& rc, ContStep& s);
void accept_pass(ReactCell& rc, ContStep& s);

// Sub-steps and the relaxed iteration.  ierr 1 after their blocks.
void first_failure(ReactCell& rc, ContStep& s, int& ierr);
void iteration_step(ReactCell& rc, ContStep& s, int& ierr);
void next_substep(ReactCell& rc, ContStep& s);
// The one place where the contaminant's step is final: its surface history for step
// it is what the next steps will read.  Never reached by a trial pass.
void commit_step(ReactCell& rc, ContStep& s);

// Contaminant ict of the cell outside the grains, per bulk volume, from its phases.
double outside_total(const ReactCell& rc, int ict);

// The grain-scale model instead of the series (diff_cal 2 with diffusion on).
void grain_model_path(ReactCell& rc, ContStep& s, int& ierr);

// Whether surfactant is / contaminant ict of the cell is still a finite number after
// its reactive step (one sum over its phases and factor); false after the block that
// names the step, the cell and the component.
bool surfactant_finite(ReactCell& rc, int is);
bool contaminant_finite(ReactCell& rc, int ict);

// Views of the cell's arrays for contaminant ict.
inline View<double, 3> cell_c_diff(ReactCell& rc) { return rc.ls.ph.c_diff.slice(rc.ix); }

}  // namespace torva::reaction_detail
