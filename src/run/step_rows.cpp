/*
 * Writes one progress row per time step: the step number, the total time, the contaminants' outlet
 * values and, in mode 1, the surfactants' values.
 */
#include "run/step_rows.hpp"

#include <array>
#include <span>

namespace torva {

void progress_row(Units& units, const RunSetup& rs, int it, double tges, View<const double, 1> cbtc_out) {
    static const Format f("(1x,i5,20(1x,e16.5))");
    const int sim_mode = rs.sw.sim_mode;
    if (sim_mode != 1 && sim_mode != 3 && sim_mode != 5) return;
    const Dimensions& d = rs.dim;
    // The surfactants' fs*ns entries lead cbtc_out. With fs=1 and ns=2, the contaminants start at
    // v[2] and run for fc*nc values.
    const int krot = d.fs * d.ns;
    const double* v = cbtc_out.data();
    // Contaminants first, then (mode 1 only) the surfactants.
    const std::span<const double> cont(v + krot, static_cast<std::size_t>(d.fc * d.nc));
    // A zero length leaves the surfactants out of the row in modes 3 and 5.
    const std::span<const double> surf(v, static_cast<std::size_t>(sim_mode == 1 ? krot : 0));
    const std::array<FmtArg, 4> items{FmtArg(it), FmtArg(tges), FmtArg::reals(cont), FmtArg::reals(surf)};
    units.write(kConsole, f, items);
    if (sim_mode == 1) units.write(rs.un.iout, f, items);
}

}  // namespace torva
