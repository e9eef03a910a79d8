// The retardation protocol of a layer: its header and the block of one step.
#include <algorithm>
#include <array>

#include "preparation/sections.hpp"

namespace torva {

void wri_retard_step(Units& units, int iret, int it, View<const double, 2> retard, int ncomp, int nix) {
    static const Format step_no("(i5)");
    static const Format comp_no("(i2)");
    static const Format values("(7(2x,f9.3))");
    constexpr int per_line = 6;  // the format would take seven
    std::array<double, per_line> row{};
    units.write(iret, step_no, {it});
    for (int c = 1; c <= ncomp; ++c) {
        units.write(iret, comp_no, {c});
        for (int first = 1; first <= nix; first += per_line) {
            // The last row of a component is shorter: with nix 14 the rows hold 6, 6 and then 2
            // factors (first 13, n = 2).
            const int n = std::min(per_line, nix - first + 1);
            for (int k = 0; k < n; ++k) row[static_cast<std::size_t>(k)] = retard(c, first + k);
            // Only the first n entries of row are passed, so values left over from the previous
            // row are never written.
            units.write(iret, values, {FmtArg::reals(std::span<const double>(row.data(), static_cast<std::size_t>(n)))});
        }
    }
}

void prep_retardation_protocol(PrepareArgs& a) {
    static const Format header(
        R"((/,/," protocol of retardation factors",/,/," format:",/,"   time step number",/,)"
        R"("   internal # of contaminant or surfactant",/,"   array of retardation factors in column",/))");
    const int iret = a.rs.un.iret;
    a.units.write(iret, header);
    // Step number 0 holds the factors as prepare() leaves them after prep_cell_retardation and
    // prep_inheritance, before any time step runs.
    wri_retard_step(a.units, iret, 0, a.ls.ret.retard, a.counts.ncomp, a.ls.nix);
}

}  // namespace torva
