#include "run/step_rows.hpp"

#include <array>
#include <span>

namespace torva {

void pdi_header(Units& units, int ipdi) {
    static const Format f("(/,\"  ix   ic   np    [iv:ip]       [iv:ip]\")");
    units.write(ipdi, f);
}

void pdi_step_line(Units& units, int ipdi, int it) {
    static const Format f("(/,\" Time step no. \",i4)");
    units.write(ipdi, f, {it});
}

void retardation_block(Units& units, int iret, int it, View<const double, 2> retard, int ncomp, int nix) {
    static const Format f_step("(i5)");
    static const Format f_comp("(i2)");
    static const Format f_row("(7(2x,f9.3))");
    units.write(iret, f_step, {it});
    std::array<double, 6> row{};
    for (int c = 1; c <= ncomp; ++c) {
        units.write(iret, f_comp, {c});
        // Six factors to a record, although the format holds seven.
        for (int first = 1; first <= nix; first += 6) {
            const int n = std::min(6, nix - first + 1);
            for (int k = 0; k < n; ++k) row[static_cast<std::size_t>(k)] = retard(c, first + k);
            units.write(iret, f_row, {FmtArg::reals(std::span<const double>(row.data(), static_cast<std::size_t>(n)))});
        }
    }
}

void progress_row(Units& units, const RunSetup& rs, int it, double tges, View<const double, 1> cbtc_out) {
    static const Format f("(1x,i5,20(1x,e16.5))");
    const int sim_mode = rs.sw.sim_mode;
    if (sim_mode != 1 && sim_mode != 3 && sim_mode != 5) return;
    const Dimensions& d = rs.dim;
    const int krot = d.fs * d.ns;
    const double* v = cbtc_out.data();
    // Contaminants first, then (mode 1 only) the surfactants.
    const std::span<const double> cont(v + krot, static_cast<std::size_t>(d.fc * d.nc));
    const std::span<const double> surf(v, static_cast<std::size_t>(sim_mode == 1 ? krot : 0));
    const std::array<FmtArg, 4> items{FmtArg(it), FmtArg(tges), FmtArg::reals(cont), FmtArg::reals(surf)};
    units.write(kConsole, f, items);
    if (sim_mode == 1) units.write(rs.un.iout, f, items);
}

}  // namespace torva
