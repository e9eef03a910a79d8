#include "transport/inherit.hpp"

#include <cmath>

namespace torva {

void inherit_retardation(View<const double, 2> s_tot, View<const double, 2> c_tot, int fs_ns, int ncomp, int nix,
                         const LayerCells& cells, LayerRetardation& ret, AbsentThresholds absent) {
    for (int c = 1; c <= ncomp; ++c) {
        const bool surfactant = c <= fs_ns;
        const double limit = surfactant ? absent.surf : absent.cont;
        for (int i = 2; i <= nix; ++i) {
            const double total = surfactant ? s_tot(c, i) : c_tot(c - fs_ns, i);
            // Absent only when within the threshold of 0: a total that is not a number
            // is no absence and keeps its own factor.
            if (!(std::abs(total) <= limit)) continue;
            const double r = ret.retard(c, i - 1);
            ret.retard(c, i) = r;
            ret.vret(i, c) = cells.va(i) / r;
            ret.passt(i, c) = cells.maxt(i) * r;
        }
    }
}

}  // namespace torva
