// Apparent intra-particle diffusion coefficients of every contaminant and lithocomponent.
#include <cmath>

#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "preparation/prepare.hpp"

namespace torva {

// The sign of diff_mode is ignored. Mode 1 takes the sorption coefficient from foc times
// 10^(lkoc-3), and mode 2 takes it from kd. Mode 2 is refused with ierr 1 when isorp_ct is not 1
// and diff_cal is 1. Any other mode leaves dapp as it came in.
void c_dapp(Units& units, int diff_mode, int diff_cal, const DappPair& p, double& dapp, int& ierr) {
    static const Format refusal(R"((/," Non-linear isotherme detected in FUNCTION"," C_DAPP."))");
    ierr = 0;
    const int m = std::abs(diff_mode);
    if (m == 1) {
        // With daq 1e-9, nip_lith 0.1, const_m 2 and no sorption, dapp = 1e-9·0.01/0.1 = 1e-10.
        dapp = p.daq * std::pow(p.nip_lith, p.const_m) /
               (p.nip_lith + p.p_dens * p.foc * std::pow(10.0, p.lkoc - 3.0));
    } else if (m == 2) {
        if (p.isorp_ct == 1 || diff_cal != 1) {
            dapp = p.daq * std::pow(p.nip_lith, p.const_m) / (p.nip_lith + p.p_dens * p.kd);
        } else {
            units.write(kConsole, refusal);
            units.write_text(kConsole, "    -> Please set diff_mode equal 1.");
            ierr = 1;
        }
    }
}

// Mode 3 copies the aqueous coefficient unchanged. The first c_dapp error ends the loops and
// leaves the remaining entries as they were.
void prep_dapp(PrepareArgs& a, int& ierr) {
    static const Format head(R"((/," minimum value of coefficient a:"))");
    static const Format value(R"((" = ",e14.6))");
    constexpr double pi2 = 9.869604401089358;
    ierr = 0;
    const Dimensions& d = a.rs.dim;
    const SoilState& soil = a.st.soil;
    ComponentState& comp = a.st.comp;
    // These hold the smallest coefficient and the largest rr, the inputs to the reported
    // coefficient a.
    double dmin = 1.0E30;
    double rmax = -1.0E30;
    for (int c = 1; c <= d.fc * d.nc; ++c) {
        for (int j = 1; j <= d.nj; ++j) {
            if (soil.diff_mode != 3) {
                const DappPair p{a.st.iso.isorp_ct(j, c), comp.daq(c),     comp.nip_lith(j), comp.foc(j),
                                 comp.lkoc(c),            comp.const_m(j), comp.p_dens(j),   a.st.iso.psorp_ct(1, j, c)};
                c_dapp(a.units, soil.diff_mode, soil.diff_cal, p, comp.dapp(c, j), ierr);
                if (ierr != 0) return;
            } else {
                comp.dapp(c, j) = comp.daq(c);
            }
            if (comp.dapp(c, j) < dmin) dmin = comp.dapp(c, j);
            for (int k = 1; k <= d.nk; ++k)
                if (soil.rr(k) > rmax) rmax = soil.rr(k);
        }
    }
    if (!oc_chk(a.rs.sw.pr_mode, 2)) return;
    // pi2 is π², so a = sqrt(dmin·π²·step_min)/rmax.
    const double coef = std::sqrt(dmin * pi2 * a.ctx.step_min / rmax / rmax);
    const int iout = a.rs.un.iout;
    a.units.write(iout, head);
    a.units.write(iout, value, {coef});
    wr_d2d(a.units, iout, "apparent diffusion coefficients", 31, comp.dapp, d.nc, d.nj, 0, 0, ierr);
}

}  // namespace torva
