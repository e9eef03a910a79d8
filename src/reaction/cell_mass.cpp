/*
 * Sums a cell's contaminant per bulk volume across its phases, grains and degraded amount, and
 * aborts on a change beyond rounding.
 */
#include "reaction/cell_mass.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace torva::reaction_detail {

double cell_mass(const ReactCell& rc, int ict, double grains) {
    // c_red is per water volume, so porosity brings it to bulk volume before it is added.
    return outside_total(rc, ict) + grains + rc.st.col.por(rc.ix) * rc.ls.ph.c_red(ict, rc.ix);
}

double grain_content(const ReactCell& rc, int ict) {
    const int ix = rc.ix;
    double m = 0.0;
    for (int l = 1; l <= rc.rs.dim.nj; ++l)
        for (int k = 1; k <= rc.rs.dim.nk; ++k) m += rc.st.soil.f_grli(k, l, ix) * rc.ls.ph.c_diff(k, l, ict, ix);
    // The class and lithocomponent weights are summed first, then scaled once by the bulk density.
    return rc.ls.cells.b_dens(ix) * m;
}

void check_cell_mass(const ReactCell& rc, int ict, const char* sub_step, double before, double after,
                     double floor) {
    // Adding floor keeps an emptied total from being judged against a scale near zero.
    const double scale = std::max({std::fabs(before), std::fabs(after), std::fabs(floor)});
    // Below the smallest normal number a total keeps no relative precision: a
    // difference there is rounding whatever its share.
    const double diff = std::fabs(after - before);
    // With before 1.0 and after 1.0+5e-12, diff is 5e-12, below 1e-11, and the check passes.
    if (diff <= 1.0e-11 * scale || diff < std::numeric_limits<double>::min()) return;
    std::fprintf(stderr,
                 "cell mass not kept by the reactive sub-step \"%s\": cell %d, step %d, contaminant %d: "
                 "%.17g before, %.17g after (per bulk volume)\n",
                 sub_step, rc.ix, rc.it, ict, before, after);
    std::abort();
}

}  // namespace torva::reaction_detail
