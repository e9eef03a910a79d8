// Initial state of a layer: the reset of the phase concentrations and the speciation
// of the given surfactant and contaminant amounts.
#include <cmath>

#include "chemistry/reaclib.hpp"
#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "preparation/prep_blocks.hpp"
#include "preparation/prepare.hpp"

namespace torva {

// Zeroes every phase array of the layer and the run-wide max_s_sorb record. The layer therefore
// starts with no monomer, micelle, dissolved, reduced, sorbed or diffusive amounts before they are
// filled again.
void iniconc(const RunSetup& /*rs*/, const Counts& /*counts*/, RunState& st, LayerState& ls) {
    LayerPhases& ph = ls.ph;
    for (Real2* a : {&ph.s_mono, &ph.s_mic, &ph.c_diss, &ph.c_red}) a->fill(0.0);
    for (Real3* a : {&ph.s_sorb, &ph.c_sorb, &ph.c_mic}) a->fill(0.0);
    ph.c_mono.fill(0.0);
    ph.c_diff.fill(0.0);
    st.work.max_s_sorb.fill(0.0);
}

// On entry s_tot holds the given solute concentration; on return it holds the bulk total. A second
// call would therefore split the bulk value as if it were a solute concentration.
void prep_surf_init(PrepareArgs& a, int& ierr) {
    static const Format head(R"((/," initial concentrations",/," -----------------------------------------",/))");
    static const Format surf_no(R"((" surfactant no. ",i1))");
    ierr = 0;
    Units& u = a.units;
    const int iout = a.rs.un.iout;
    const Dimensions& d = a.rs.dim;
    const int nix = a.ls.nix;
    const int mxp = a.rs.par.mxp;
    const bool prot = oc_chk(a.rs.sw.pr_mode, 2);
    Real2& s_tot = a.st.conc.s_tot;
    LayerPhases& ph = a.ls.ph;
    const IsothermState& iso = a.st.iso;
    if (prot) u.write(iout, head);
    // The bound is zero when surfactants are not simulated (fs 0), so nothing is split.
    for (int s = 1; s <= d.fs * d.ns; ++s) {
        if (prot) {
            u.write(iout, surf_no, {s});
            // A failed dump of the given values has told the console; the split goes on.
            wr_d2d(u, iout, "given solute concentration:", 27, s_tot, d.ns, nix, s, 0, ierr);
            ierr = 0;
        }
        const double cmc = a.st.comp.cmc(s);
        for (int ix = 1; ix <= nix; ++ix) {
            const double given = s_tot(s, ix);
            // Monomers are capped at cmc and the rest forms micelles: with cmc 2, a given 5 gives
            // mono 2 and mic 3, while a given 1 gives mono 1 and mic 0.
            ph.s_mono(s, ix) = given > cmc ? cmc : given;
            ph.s_mic(s, ix) = given > cmc ? given - cmc : 0.0;
            double sorbed = 0.0;
            for (int j = 1; j <= d.nj; ++j) {
                const double mono = ph.s_mono(s, ix);
                // The amount sorbed on lithocomponent j follows surfactant s's isotherm type and
                // parameters, evaluated at the monomer concentration.
                ph.s_sorb(j, s, ix) = iso_val(u, iso.isorp_s(j, s), iso.psorp_s.slice(s).slice(j), mono, mono, mxp, ierr);
                sorbed += a.ls.cells.f_lith(j, ix) * ph.s_sorb(j, s, ix);
            }
            // For example, with por 0.3, mono 2, mic 3, b_dens 1.6 and one lithocomponent of
            // f_lith 1 sorbing 0.5, the total is 0.3·5 + 1.6·0.5 = 2.3.
            s_tot(s, ix) = a.st.col.por(ix) * (ph.s_mono(s, ix) + ph.s_mic(s, ix)) + a.ls.cells.b_dens(ix) * sorbed;
        }
    }
    // The split is dumped only at protocol level 2 with surfactants on; the first failed dump ends
    // the chain and its ierr is returned.
    if (!prot || d.fs != 1) return;
    wr_d2d(u, iout, "monomere concentration:", 23, ph.s_mono, d.ns, nix, 0, 0, ierr);
    if (ierr != 0) return;
    wr_d2d(u, iout, "micelle concentration:", 22, ph.s_mic, d.ns, nix, 0, 0, ierr);
    if (ierr != 0) return;
    wr_d3d(u, iout, "admicelle concentration:", 24, ph.s_sorb, d.nj, d.ns, nix, 0, 0, 0, ierr);
    if (ierr != 0) return;
    wr_d2d(u, iout, "total concentration:", 20, s_tot, d.ns, nix, 0, 0, ierr);
}

// Any diff_mode from −3 to 3 passes untouched; any other value gets a protocol block and ierr 1.
void prep_check_diff_mode(PrepareArgs& a, int& ierr) {
    static const Format value(R"((" diffusion mode diff_mode = ",i5))");
    ierr = 0;
    const int dm = a.st.soil.diff_mode;
    if (dm >= -3 && dm <= 3) return;
    const int iout = a.rs.un.iout;
    prep_detail::block_head(a.units, iout);
    a.units.write(iout, value, {dm});
    a.units.write_text(iout, " is not defined (allowed are -3 to 3)!");
    prep_detail::block_end(a.units, iout);
    ierr = 1;
}

void prep_tracer_state(PrepareArgs& a, int& ierr) {
    ierr = 0;
    const Dimensions& d = a.rs.dim;
    const int nix = a.ls.nix;
    ConcentrationState& conc = a.st.conc;
    a.units.write_lines(a.rs.un.iout, {"", " simulation mode 0: every component is a conservative tracer;",
                                       " initial amounts are taken as dissolved concentrations."});
    // A tracer has no sorbed phase: what is given is dissolved, the total is per bulk volume.
    for (int ix = 1; ix <= nix; ++ix) {
        const double por = a.st.col.por(ix);
        for (int s = 1; s <= d.fs * d.ns; ++s) {
            a.ls.ph.s_mono(s, ix) = conc.s_tot(s, ix);
            // The given value becomes the dissolved concentration and the total becomes per bulk
            // volume: with por 0.25, a given 4 leaves s_mono 4 and s_tot 1.
            conc.s_tot(s, ix) *= por;
        }
        for (int c = 1; c <= d.fc * d.nc; ++c) {
            a.ls.ph.c_diss(c, ix) = conc.c_tot(c, ix);
            conc.c_tot(c, ix) *= por;
        }
    }
}

}  // namespace torva
