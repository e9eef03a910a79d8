// Stand-ins for the routines of the transport, the reactive step and the output that
// are not built yet: each does nothing and reports no error.  This file goes when the
// real routines are linked.
#include "run/layer_stages.hpp"

namespace torva {

void displace(Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int& ierr) { ierr = 0; }
void parc2cell(const RunSetup&, const Counts&, RunState&, LayerState&, int) {}


}  // namespace torva
