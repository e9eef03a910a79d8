// The routines of other subsystems that the layer driver calls, held in one table so
// that the driver runs any of them through the same call and a test can watch or
// replace a single one.  The defaults are the subsystems' own routines.
#pragma once

#include <functional>
#include <memory>

#include "output/postpare.hpp"
#include "output/profbtc.hpp"
#include "output/profiles.hpp"
#include "output/rows.hpp"
#include "preparation/prepare.hpp"
#include "reaction/reaction.hpp"
#include "runtime/array.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"
#include "transport/displace.hpp"

namespace torva {

// The reactive step's work space, made once per layer before the time loop.
using ReactionWorkspacePtr = std::unique_ptr<ReactionWorkspace>;
ReactionWorkspacePtr make_reaction_workspace(const RunSetup& rs, const Counts& counts, const LayerState& ls);

// ---- The table.

struct LayerStages {
    std::function<void(const RunSetup&, const Counts&, RunState&, LayerState&)> iniconc = torva::iniconc;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int&)> prepare =
        torva::prepare;
    std::function<void(const RunSetup&, const Counts&, RunState&, LayerState&)> snapshot_t0 =
        torva::store_profile_time0;
    std::function<ReactionWorkspacePtr(const RunSetup&, const Counts&, const LayerState&)> workspace =
        torva::make_reaction_workspace;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int&)> displace =
        torva::displace;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int)> parc2cell =
        torva::parc2cell;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, ReactionWorkspace&, int, int,
                       int&)>
        react = torva::react;
    std::function<void(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int&)> postpare =
        torva::postpare;
    std::function<void(Units&, const RunSetup&, const Counts&, const RunState&, int, int&)> step_files =
        torva::write_step_files;
    std::function<void(Units&, const RunSetup&, const Counts&, const RunState&, const LayerState&, int&)> profbtc =
        torva::profbtc;
};

}  // namespace torva
