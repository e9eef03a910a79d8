// Inheritance of retardation by cells that hold none of a component.
#include "transport/inherit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace torva {
namespace {

// One surfactant and one contaminant over six cells of different length and pore
// velocity; passage times delx/va, retarded values consistent in every cell.
struct Column {
    static constexpr int nix = 6, ncomp = 2;
    Real2 s_tot{1, nix}, c_tot{1, nix};
    LayerCells cells;
    LayerRetardation ret;
    Real1 delx{nix};

    Column() {
        cells.va.allocate(nix);
        cells.maxt.allocate(nix);
        ret.retard.allocate(ncomp, nix);
        ret.vret.allocate(nix, ncomp);
        ret.passt.allocate(nix, ncomp);
        for (int i = 1; i <= nix; ++i) {
            delx(i) = 0.05 * i;
            cells.va(i) = 1.0e-4 / (1.0 + 0.3 * i);
            cells.maxt(i) = delx(i) / cells.va(i);
        }
    }
    // Component c holds factor r in cell i (totals 1), or nothing (total t, factor 1).
    void set(int c, int i, double r, double total = 1.0) {
        (c == 1 ? s_tot(1, i) : c_tot(1, i)) = total;
        ret.retard(c, i) = r;
        ret.vret(i, c) = cells.va(i) / r;
        ret.passt(i, c) = cells.maxt(i) * r;
    }
    void inherit(AbsentThresholds absent) {
        inherit_retardation(s_tot, c_tot, 1, ncomp, nix, cells, ret, absent);
    }
};

// Filled and empty cells of both components: an empty run takes the factor of the last
// filled cell above it, an empty cell 1 keeps its own, and in every cell the retarded
// velocity times the passage time is the cell length although the pore velocity
// varies (closed form delx = va*maxt).  A total at the threshold counts as none; the
// two kinds have their own thresholds.
TEST(Inherit, EmptyCellsTakeTheFactorFromUpstream) {
    Column col;
    const AbsentThresholds absent{1.0e-6, 1.0e-9};
    // Factor and total per cell.  Surfactant: cell 1 empty with its own factor 1.7,
    // cell 4 at the threshold.  Contaminant: cell 3 at its threshold, cell 5 just above
    // it and so keeping its own factor 1.
    const double s_r[] = {1.7, 2.0, 1.0, 1.0, 5.0, 1.0}, s_t[] = {0.0, 1.0, 0.0, 1.0e-6, 1.0, 0.0};
    const double c_r[] = {3.2, 1.0, 1.0, 1.0, 1.0, 1.0}, c_t[] = {1.0, 0.0, 1.0e-9, 0.0, 1.0e-8, 0.0};
    for (int i = 1; i <= Column::nix; ++i) {
        col.set(1, i, s_r[i - 1], s_t[i - 1]);
        col.set(2, i, c_r[i - 1], c_t[i - 1]);
    }
    col.inherit(absent);
    const double want_s[] = {1.7, 2.0, 2.0, 2.0, 5.0, 5.0};
    const double want_c[] = {3.2, 3.2, 3.2, 3.2, 1.0, 1.0};
    for (int i = 1; i <= Column::nix; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        EXPECT_EQ(col.ret.retard(1, i), want_s[i - 1]);
        EXPECT_EQ(col.ret.retard(2, i), want_c[i - 1]);
        for (int c = 1; c <= 2; ++c) {
            EXPECT_EQ(col.ret.vret(i, c), col.cells.va(i) / col.ret.retard(c, i));
            EXPECT_EQ(col.ret.passt(i, c), col.cells.maxt(i) * col.ret.retard(c, i));
            EXPECT_NEAR(col.ret.vret(i, c) * col.ret.passt(i, c), col.delx(i), 1e-15);
        }
    }
}

// A total that is not a number is no absent component: the cell keeps its own
// factor (1.0 here) instead of taking the factor 2.0 from above.
TEST(Inherit, TotalNotANumberIsNotAbsent) {
    Column col;
    for (int i = 1; i <= Column::nix; ++i) {
        col.set(1, i, 2.0);
        col.set(2, i, 2.0);
    }
    col.set(1, 3, 1.0, std::nan(""));
    col.set(2, 4, 1.0, -std::nan(""));
    col.inherit(AbsentThresholds{1.0e-6, 1.0e-9});
    EXPECT_EQ(col.ret.retard(1, 3), 1.0);
    EXPECT_EQ(col.ret.retard(2, 4), 1.0);
}

}  // namespace
}  // namespace torva
