// Stand-ins for the routines of the transport, the reactive step and the output that
// are not built yet: each does nothing and reports no error.  This file goes when the
// real routines are linked.
#include "run/layer_stages.hpp"

namespace torva {

struct ReactionWorkspace {};

void displace(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int& ierr) { ierr = 0; }
void parc2cell(const RunSetup&, const Counts&, RunState&, LayerState&, int) {}
void react(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, ReactionWorkspace&, int, int, int& ierr) {
    ierr = 0;
}
void wri_btc2(Units&, int, int, int, double, View<const double, 1>, int, int& ierr) { ierr = 0; }
void profbtc(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int& ierr) { ierr = 0; }
void profile_snapshot_t0(const RunSetup&, const Counts&, RunState&, LayerState&) {}

void ReactionWorkspaceDeleter::operator()(ReactionWorkspace* w) const noexcept { delete w; }
ReactionWorkspacePtr make_reaction_workspace(const RunSetup&, const Counts&, const LayerState&) {
    return ReactionWorkspacePtr(new ReactionWorkspace);
}

}  // namespace torva
