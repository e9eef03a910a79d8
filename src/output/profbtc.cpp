#include "output/profbtc.hpp"

#include "output/btc_file.hpp"
#include "output/prf_file.hpp"
#include "output/rows.hpp"
#include "runtime/clock.hpp"

namespace torva {

namespace {

// Position shown in the outlet's header: the column length in the spatial modes, the
// layer length in modes 3 and 4 (the column length when the distribution gave none),
// the travel length to the layer's end in the layered mode.
double outlet_position(const RunSetup& rs, const RunState& st, const LayerState& ls) {
    const int mode = rs.sw.sim_mode;
    if (mode == 5) return st.tt.totrlength(ls.imod);
    if (mode == 3 || mode == 4) return st.tt.pdftype(ls.imod) == 0 ? st.tt.rlength(ls.imod) : ls.cells.xout;
    return ls.cells.xout;
}

bool profile_files_open(const RunSetup& rs) {
    return (rs.sw.sim_mode == 1 || rs.sw.sim_mode == 5) && rs.dim.nprf >= 1;
}

// A profile that no pair of steps brackets has no values and gets no rows.
bool bracketed(const RunState& st, int p) { return st.tim.is_relf_prof(p, 2) >= 1; }

void spatial_profile_rows(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                          const LayerState& ls, int& ierr) {
    const int iformat = rs.sw.iformat;
    const bool tec = iformat == kFmtTecplot;
    for (int p = 1; p <= rs.dim.nprf; ++p) {
        if (!bracketed(st, p)) continue;
        const int u = tec ? rs.un.iprf(1) : rs.un.iprf(p);
        if (tec) write_prf_zone(units, u, st.tim.tprof(p), ls.nix);
        for (int ix = 1; ix <= ls.nix; ++ix) {
            int e = 0;
            wri_prof(units, u, iformat, counts.ncol, ls.cells.x(ix) + st.col.delx(ix) / 2.0,
                     {&ls.prof.cprof(1, p, ix, 1), static_cast<std::size_t>(counts.ncol)}, e);
            if (e != 0) ierr = 1;
        }
    }
}

// Layered mode, Tecplot form: after the last layer every profile becomes a zone of its
// own in the one profile file: the inflow row and the row of every layer.
void layered_tecplot_zones(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                           int& ierr) {
    const int nmod = rs.geo.nmod;
    const int u = rs.un.iprf(1);
    for (int p = 1; p <= rs.dim.nprf; ++p) {
        if (!bracketed(st, p)) continue;
        write_prf_zone(units, u, st.tim.tprof(p), nmod + 1);
        for (int m = 0; m <= nmod; ++m) {
            int e = 0;
            wri_prof(units, u, kFmtTecplot, counts.ncomp, m == 0 ? 0.0 : st.tt.totrlength(m),
                     {&st.tim.cprof_lay(1, p, m, 1), static_cast<std::size_t>(counts.ncomp)}, e);
            if (e != 0) ierr = 1;
        }
    }
}

}  // namespace

void write_btc_prf_headers(Units& units, const RunSetup& rs, const Counts& /*counts*/, const RunState& st,
                           const LayerState& ls) {
    const int iformat = rs.sw.iformat;
    if (iformat != kFmtAscii && iformat != kFmtCsv && iformat != kFmtTecplot) return;
    const int mode = rs.sw.sim_mode;
    const std::vector<std::string> names = names_in_row_order(rs, st);
    const std::string bas = trimmed(rs.fn.basnam);
    const DateStamp stamp = date_stamp(wall_clock_now());

    const BtcHeader bh{&names, bas, stamp};
    // One file for all positions in the Tecplot form; in modes 3 and 4 the layer driver
    // opens only the outlet's file.
    const bool outlet_only = iformat == kFmtTecplot || mode == 3 || mode == 4;
    const int npos = outlet_only ? 1 : rs.dim.nbtc + 1;
    for (int j = 1; j <= npos; ++j) {
        const bool outlet = j == 1;
        const double pos = outlet ? outlet_position(rs, st, ls) : st.tim.xbtc(j - 1);
        write_btc_header(units, rs.un.ibtc(j), iformat, bh, pos, outlet && mode <= 2);
    }

    if (ls.imod != 1 || !profile_files_open(rs)) return;
    const std::vector<std::string> heads = profile_heads(names, rs.dim.fc * rs.dim.nc, mode == 5);
    const PrfHeader ph{&heads, bas, stamp};
    const int nfiles = iformat == kFmtTecplot ? 1 : rs.dim.nprf;
    for (int p = 1; p <= nfiles; ++p) write_prf_header(units, rs.un.iprf(p), iformat, ph, st.tim.tprof(p));
}

void profbtc(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st, const LayerState& ls,
             int& ierr) {
    ierr = 0;
    const int mode = rs.sw.sim_mode;
    if (mode == 0 || mode == 2) return;
    const int iformat = rs.sw.iformat;
    const bool tec = iformat == kFmtTecplot;
    const int nit = rs.dim.nit;
    const int krot = rs.dim.fs * rs.dim.ns;
    const int u1 = rs.un.ibtc(1);

    if (tec) write_btc_zone(units, u1, true, ls.cells.xout, nit);
    write_btc_rows(units, u1, iformat, st, counts.ncomp, krot, nit, 1, ierr);

    if (mode == 1) {
        for (int b = 1; b <= rs.dim.nbtc; ++b) {
            if (tec) write_btc_zone(units, u1, false, st.tim.xbtc(b), nit);
            write_btc_rows(units, tec ? u1 : rs.un.ibtc(1 + b), iformat, st, counts.ncomp, krot, nit, 1 + b, ierr);
        }
        spatial_profile_rows(units, rs, counts, st, ls, ierr);
    }
    if (mode == 5 && tec && ls.imod == rs.geo.nmod) layered_tecplot_zones(units, rs, counts, st, ierr);
}

}  // namespace torva
