#include "transport/inherit.hpp"

#include <cmath>


namespace torva {

namespace {

// The factor of component c (fs_ns surfactants first) in the soil of cell i at the water
// of cell k; 0 where it cannot be formed (the caller then inherits as elsewhere).
double own_soil_factor(const InheritChemistry& ch, const LayerCells& cells, int fs_ns, int c, int i, int k) {
    const ChemProtocol pc{ch.units, ch.iout, ch.pr_mode, ch.it};
    const CellSoil soil{cells.f_lith.slice(i), cells.b_dens(i), ch.col.por(i), ch.col.epor(i)};
    int ierr = 0;
    double r = 0.0;
    if (c <= fs_ns) {
        const SurfSorption sp{ch.iso.isorp_s.slice(c), ch.iso.psorp_s.slice(c)};
        r = s_ret_02(pc, ch.ph.s_mono(c, k), ch.ph.s_mic(c, k), sp, ch.d, soil, ierr);
    } else {
        const int ict = c - fs_ns;
        const ContSorption cs{ch.iso.isorp_ct.slice(ict), ch.iso.imono_ct.slice(ict), ch.iso.imic_ct.slice(ict),
                              ch.iso.psorp_ct.slice(ict), ch.iso.pmono_ct.slice(ict), ch.iso.pmic_ct.slice(ict),
                              ch.soil.f_eq.slice(ict)};
        const SurfPhases sf{ch.ph.s_sorb.slice(k), ch.ph.s_mic.slice(k)};
        r = c_ret_02(pc, ch.d, cs, ch.ph.c_diss(ict, k), sf, soil, ierr);
    }
    return ierr == 0 && r >= 1.0 && std::isfinite(r) ? r : 0.0;
}

}  // namespace

void inherit_retardation(View<const double, 2> s_tot, View<const double, 2> c_tot, int fs_ns, int ncomp, int nix,
                         const LayerCells& cells, LayerRetardation& ret, AbsentThresholds absent,
                         const InheritChemistry* chem) {
    for (int c = 1; c <= ncomp; ++c) {
        const bool surfactant = c <= fs_ns;
        const double limit = surfactant ? absent.surf : absent.cont;
        // A copy: its bounds stay in registers while the factors are written.
        const View<const double, 2> tot = surfactant ? s_tot : c_tot;
        const int row = surfactant ? c : c - fs_ns;
        // The last cell above that holds the component (0: none).
        int source = !(std::abs(tot(row, 1)) <= limit) ? 1 : 0;
        for (int i = 2; i <= nix; ++i) {
            // Absent only when within the threshold of 0: a total that is not a number
            // is no absence and keeps its own factor.
            if (!(std::abs(tot(row, i)) <= limit)) {
                source = i;
                continue;
            }
            double r = ret.retard(c, i - 1);
            if (chem && source > 0 && cells.soil_step(i) != 0) {
                const double own = own_soil_factor(*chem, cells, fs_ns, c, i, source);
                if (own > 0.0) r = own;
            }
            ret.retard(c, i) = r;
            ret.vret(i, c) = cells.va(i) / r;
            ret.passt(i, c) = cells.maxt(i) * r;
        }
    }
}

}  // namespace torva
