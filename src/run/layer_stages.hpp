// The routines of other subsystems that the layer driver calls, held in one table so
// that the driver runs any of them through the same call and a test can watch or
// replace a single one.  The defaults are the subsystems' own routines.
#pragma once

#include <functional>
#include <memory>

#include "output/postpare.hpp"
#include "preparation/prepare.hpp"
#include "reaction/reaction.hpp"
#include "runtime/array.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"
#include "transport/displace.hpp"

namespace torva {

// ---- Entry points of the output and reactive step still to be declared by their
// ---- own folders; these declarations go when those headers hold them.

// One breakthrough row on `unit`: the time t, then values krot+1..n, then 1..krot.
void wri_btc2(Units& units, int unit, int iformat, int n, double t, View<const double, 1> values, int krot,
              int& ierr);
// The layer's breakthrough curves and profiles after its time loop.
void profbtc(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int& ierr);
// The layer's state at time 0 into the profile slots, for profile times within step 1.
void profile_snapshot_t0(const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls);

// The reactive step's work space, made once per layer before the time loop.
struct ReactionWorkspaceDeleter {
    void operator()(ReactionWorkspace* w) const noexcept;
};
using ReactionWorkspacePtr = std::unique_ptr<ReactionWorkspace, ReactionWorkspaceDeleter>;
ReactionWorkspacePtr make_reaction_workspace(const RunSetup& rs, const Counts& counts, const LayerState& ls);

// ---- The table.

struct LayerStages {
    std::function<void(const RunSetup&, const Counts&, RunState&, LayerState&)> iniconc = torva::iniconc;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int&)> prepare =
        torva::prepare;
    std::function<void(const RunSetup&, const Counts&, RunState&, LayerState&)> snapshot_t0 =
        torva::profile_snapshot_t0;
    std::function<ReactionWorkspacePtr(const RunSetup&, const Counts&, const LayerState&)> workspace =
        torva::make_reaction_workspace;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int&)> displace =
        torva::displace;
    std::function<void(const RunSetup&, const Counts&, RunState&, LayerState&, int)> parc2cell = torva::parc2cell;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, ReactionWorkspace&, int, int,
                       int&)>
        react = torva::react;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int&)> postpare =
        torva::postpare;
    std::function<void(Units&, int, int, int, double, View<const double, 1>, int, int&)> wri_btc2 = torva::wri_btc2;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int&)> profbtc =
        torva::profbtc;
};

}  // namespace torva
