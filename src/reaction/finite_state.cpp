// The stop on a cell whose state is no longer a number after its reactive step.
#include <cmath>
#include <string_view>

#include "reaction/react_detail.hpp"

namespace torva::reaction_detail {

namespace {

[[gnu::cold]] void non_finite_block(ReactCell& rc, int comp, std::string_view name) {
    static const Format f(R"((/,/," Subroutine REACT:",/,)"
                          R"x(" -> The state of a cell is not a finite number (NaN or Inf)",/,)x"
                          R"(" -> after the reactive step of time step ",i5," in cell no. ",i5,/,)"
                          R"(" -> component no. ",i2,": ",a,/," TORVA will stop now."))");
    rc.units.write(rc.iout, f, {rc.it, rc.ix, comp, name});
}

}  // namespace

bool surfactant_finite(ReactCell& rc, int is) {
    const LayerPhases& ph = rc.ls.ph;
    const int ix = rc.ix;
    double sum = ph.s_mono(is, ix) + ph.s_mic(is, ix) + rc.ls.ret.retard(is, ix);
    for (int l = 1; l <= rc.d.nj; ++l) sum += ph.s_sorb(l, is, ix);
    if (std::isfinite(sum)) return true;
    non_finite_block(rc, is, rc.st.comp.surf_nam(is));
    return false;
}

bool contaminant_finite(ReactCell& rc, int ict) {
    const LayerPhases& ph = rc.ls.ph;
    const int ix = rc.ix;
    const int nsurf = rc.d.fs * rc.d.ns;
    const int comp = nsurf + ict;
    // One sum over the phases: a NaN or an infinity in any of them leaves it one.
    double sum = ph.c_diss(ict, ix) + ph.c_red(ict, ix) + rc.ls.ret.retard(comp, ix);
    for (int l = 1; l <= rc.d.nj; ++l) {
        sum += rc.c_sorb(l, ict);
        for (int is = 1; is <= nsurf; ++is) sum += rc.c_mono(l, is, ict);
    }
    for (int is = 1; is <= nsurf; ++is) sum += rc.c_mic(is, ict);
    for (const double g : cell_c_diff(rc).slice(ict).flat()) sum += g;
    if (std::isfinite(sum)) return true;
    non_finite_block(rc, comp, rc.st.comp.cont_nam(ict));
    return false;
}

}  // namespace torva::reaction_detail
