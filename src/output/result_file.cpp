/*
 * Writes the result data file on unit idat as keyed sections, each a "__" key line followed by its
 * values. write_result_header writes the dimensions, the names, the inflow mass of every step, the
 * column data and the step times, and ends with the results key. After it, the step line, the
 * mass-balance lines and the state arrays follow as the caller writes them. Every array goes out
 * through value_lines, five values to a line. The print switches of the run decide which state
 * arrays appear.
 */
#include "output/result_file.hpp"

#include <array>
#include <string>

#include "runtime/text.hpp"

namespace torva {

namespace {

// Width that fixed() fits each component and lithology name to, so that every name takes one line
// of the same length.
constexpr std::size_t kNameLen = 20;

// Values v(1)..v(n) five to a line, in double precision or converted to single.  The
// format repeats its group of five on a new line as long as values remain, so a piece
// of whole lines goes out in one write.
template <class Value>
void value_lines(Units& units, int unit, int n, bool single, Value v) {
    static const Format line("(5(2x,e14.7))");
    // A multiple of five, so every write but the last ends on a full line. For example, n = 503
    // goes out as 200, 200 and 103 values, and only the last write ends on a short line of three.
    constexpr int kPiece = 200;  // values per write: whole lines
    std::array<double, kPiece> buf;
    for (int first = 1; first <= n; first += kPiece) {
        // The smaller of the values left and kPiece.
        const int count = n - first + 1 < kPiece ? n - first + 1 : kPiece;
        for (int i = 0; i < count; ++i) buf[static_cast<std::size_t>(i)] = v(first + i);
        const std::span<const double> vals(buf.data(), static_cast<std::size_t>(count));
        // Only the conversion of the values differs; the layout of the line is the same in both
        // precisions.
        const FmtArg arg = single ? FmtArg::singles(vals) : FmtArg::reals(vals);
        units.write(unit, line, std::span<const FmtArg>(&arg, 1));
    }
}

// Writes one fixed-width name per line: contaminants first, then surfactants, then lithologies. It
// then writes one line per grain class with rr(k) times 2000, so rr 0.00025 prints as 0.500 mm.
void header_names(Units& units, int idat, const RunSetup& rs, const RunState& st) {
    static const Format names("(/,\"__NAMES\")");
    static const Format grain("(7x,f10.3,\" mm\")");
    const Dimensions& d = rs.dim;
    const ComponentState& comp = st.comp;
    units.write(idat, names);
    for (int c = 1; c <= d.fc * d.nc; ++c) units.write_text(idat, fixed(comp.cont_nam(c), kNameLen));
    for (int s = 1; s <= d.fs * d.ns; ++s) units.write_text(idat, fixed(comp.surf_nam(s), kNameLen));
    for (int j = 1; j <= d.nj; ++j) units.write_text(idat, fixed(comp.lith_nam(j), kNameLen));
    for (int k = 1; k <= d.nk; ++k) units.write(idat, grain, {st.soil.rr(k) * 2000.0});
}

// For each component q, surfactants first (q up to fs*ns), writes a key numbered by q itself and
// then m0(q, it) for all nit steps.
void header_inflow(Units& units, int idat, const RunSetup& rs, const Counts& counts, const RunState& st) {
    static const Format title("(/,\"__INFLOW_MASS_PER_TIME_STEP\")");
    static const Format surf("(/,\"__SURFACTANT[\",i1,\"]\")");
    static const Format cont("(/,\"__CONTAMINANT[\",i1,\"]\")");
    const int fs_ns = rs.dim.fs * rs.dim.ns;
    const Real2& m0 = st.conc.m0;
    units.write(idat, title);
    for (int q = 1; q <= counts.ncomp; ++q) {
        units.write(idat, q <= fs_ns ? surf : cont, {q});
        value_lines(units, idat, rs.dim.nit, false, [&](int it) { return m0(q, it); });
    }
}

// The discharge is one value, flow_rate over flow_area. Cell widths and effective porosities give
// nix values each, and the times tges give one value per step.
void header_column(Units& units, int idat, const RunSetup& rs, const RunState& st, int nix) {
    static const Format column("(/,\"__COLUMN_DATA\")");
    static const Format discharge("(/,\"__SPECIFIC_DISCHARGE\")");
    static const Format value("(e14.7)");
    static const Format widths("(/,\"__CELL_WIDTHS\")");
    static const Format porosity("(/,\"__EFFECTIVE_POROSITY\")");
    static const Format times("(/,\"__TIME_DATA\")");
    const ColumnState& col = st.col;
    units.write(idat, column);
    units.write(idat, discharge);
    units.write(idat, value, {col.flow_rate / col.flow_area});
    units.write(idat, widths);
    value_lines(units, idat, nix, false, [&](int ix) { return col.delx(ix); });
    units.write(idat, porosity);
    value_lines(units, idat, nix, false, [&](int ix) { return col.epor(ix); });
    units.write(idat, times);
    value_lines(units, idat, rs.dim.nit, false, [&](int it) { return st.tim.tges(it); });
}

}  // namespace

// The dimension line holds, in order, the contaminant count, the surfactant count, nj, nk, nix and
// nit. The "/" in its format adds an empty line after it. The sections below are written in this
// fixed order, so a reader can take them in sequence.
void write_result_header(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                         const LayerState& ls) {
    static const Format dim_title("(\"__DIMENSION_DATA\")");
    static const Format dims("(6i10,/)");
    static const Format results("(/,\"__SIMULATION_RESULTS\")");
    const Dimensions& d = rs.dim;
    const int idat = rs.un.idat;
    units.write(idat, dim_title);
    units.write(idat, dims, {d.fc * d.nc, d.fs * d.ns, d.nj, d.nk, ls.nix, d.nit});
    header_names(units, idat, rs, st);
    header_inflow(units, idat, rs, counts, st);
    header_column(units, idat, rs, st, ls.nix);
    units.write(idat, results);
}

// Marks the start of step it's block of balances and states.
void write_result_step_line(Units& units, int idat, int it) {
    static const Format step("(/,\"__STEP:\",i5)");
    units.write(idat, step, {it});
}

// Surfactant balance: inflow, outflow and total, three values at e12.5.
void write_result_balance_s(Units& units, int idat, int s, double inp, double out, double m_tot) {
    static const Format key("(\"__MASS_BALANCE_S[\",i1,\"]\")");
    static const Format values("(3(3x,e12.5))");
    units.write(idat, key, {s});
    units.write(idat, values, {inp, out, m_tot});
}

// Contaminant balance, with the reduced amount as a fourth value and wider e14.7 fields than the
// surfactant line.
void write_result_balance_c(Units& units, int idat, int c, double inp, double out, double red, double m_tot) {
    static const Format key("(\"__MASS_BALANCE_C[\",i1,\"]\")");
    static const Format values("(4(3x,e14.7))");
    units.write(idat, key, {c});
    units.write(idat, values, {inp, out, red, m_tot});
}

namespace {

// Each of the switches s_print(1..3) equal to 1 adds one array kind: free, micellar, then sorbed
// per lithology. Every array holds nix single-precision values. The sorbed key names the lithology
// before the surfactant.
void surfactant_states(Units& units, const RunSetup& rs, const LayerState& ls) {
    static const Format mono("(\"__S_MONO[\",i1,\"]\")");
    static const Format mic("(\"__S_MIC[\",i1,\"]\")");
    static const Format sorb("(\"__S_SORB[\",i1,\",\",i1,\"]\")");
    const int idat = rs.un.idat, nix = ls.nix, fs_ns = rs.dim.fs * rs.dim.ns;
    const SPrint& sp = rs.sw.s_print;
    const LayerPhases& ph = ls.ph;
    if (sp(1) == 1) {
        for (int s = 1; s <= fs_ns; ++s) {
            units.write(idat, mono, {s});
            value_lines(units, idat, nix, true, [&](int ix) { return ph.s_mono(s, ix); });
        }
    }
    if (sp(2) == 1) {
        for (int s = 1; s <= fs_ns; ++s) {
            units.write(idat, mic, {s});
            value_lines(units, idat, nix, true, [&](int ix) { return ph.s_mic(s, ix); });
        }
    }
    if (sp(3) == 1) {
        for (int s = 1; s <= fs_ns; ++s) {
            for (int j = 1; j <= rs.dim.nj; ++j) {
                units.write(idat, sorb, {j, s});
                value_lines(units, idat, nix, true, [&](int ix) { return ph.s_sorb(j, s, ix); });
            }
        }
    }
}

// c_print(1) selects the dissolved arrays and c_print(2) the micellar ones, one per
// surfactant-contaminant pair. The micellar key names the surfactant first.
void contaminant_water_states(Units& units, const RunSetup& rs, const LayerState& ls) {
    static const Format diss("(\"__C_DISS[\",i1,\"]\")");
    static const Format mic("(\"__C_MIC[\",i1,\",\",i1,\"]\")");
    const int idat = rs.un.idat, nix = ls.nix, fs_ns = rs.dim.fs * rs.dim.ns, fc_nc = rs.dim.fc * rs.dim.nc;
    const CPrint& cp = rs.sw.c_print;
    const LayerPhases& ph = ls.ph;
    if (cp(1) == 1) {
        for (int c = 1; c <= fc_nc; ++c) {
            units.write(idat, diss, {c});
            value_lines(units, idat, nix, true, [&](int ix) { return ph.c_diss(c, ix); });
        }
    }
    if (cp(2) == 1) {
        for (int s = 1; s <= fs_ns; ++s) {
            for (int c = 1; c <= fc_nc; ++c) {
                units.write(idat, mic, {s, c});
                value_lines(units, idat, nix, true, [&](int ix) { return ph.c_mic(s, c, ix); });
            }
        }
    }
}

// c_print(3..6) select the sorbed, mono, diffused and reduced arrays. Each key lists its indices
// from the innermost (lithology or grain class) outward to the contaminant.
void contaminant_solid_states(Units& units, const RunSetup& rs, const LayerState& ls) {
    static const Format sorb("(\"__C_SORB[\",i1,\",\",i1,\"]\")");
    static const Format mono("(\"__C_MONO[\",2(i1,\",\"),i1,\"]\")");
    static const Format diff("(\"__C_DIFF[\",2(i1,\",\"),i1,\"]\")");
    static const Format red("(\"__C_RED[\",i1,\"]\")");
    const Dimensions& d = rs.dim;
    const int idat = rs.un.idat, nix = ls.nix, fs_ns = d.fs * d.ns, fc_nc = d.fc * d.nc;
    const CPrint& cp = rs.sw.c_print;
    const LayerPhases& ph = ls.ph;
    if (cp(3) == 1) {
        for (int c = 1; c <= fc_nc; ++c) {
            for (int j = 1; j <= d.nj; ++j) {
                units.write(idat, sorb, {j, c});
                value_lines(units, idat, nix, true, [&](int ix) { return ph.c_sorb(j, c, ix); });
            }
        }
    }
    if (cp(4) == 1) {
        for (int c = 1; c <= fc_nc; ++c) {
            for (int s = 1; s <= fs_ns; ++s) {
                for (int j = 1; j <= d.nj; ++j) {
                    units.write(idat, mono, {j, s, c});
                    value_lines(units, idat, nix, true, [&](int ix) { return ph.c_mono(j, s, c, ix); });
                }
            }
        }
    }
    if (cp(5) == 1) {
        for (int c = 1; c <= fc_nc; ++c) {
            for (int j = 1; j <= d.nj; ++j) {
                for (int k = 1; k <= d.nk; ++k) {
                    units.write(idat, diff, {k, j, c});
                    value_lines(units, idat, nix, true, [&](int ix) { return ph.c_diff(k, j, c, ix); });
                }
            }
        }
    }
    if (cp(6) == 1) {
        for (int c = 1; c <= fc_nc; ++c) {
            units.write(idat, red, {c});
            value_lines(units, idat, nix, true, [&](int ix) { return ph.c_red(c, ix); });
        }
    }
}

}  // namespace

// Writes the surfactant arrays, then the contaminant water arrays, then the contaminant solid
// arrays, each group only as far as its switches ask.
void write_result_states(Units& units, const RunSetup& rs, const LayerState& ls) {
    surfactant_states(units, rs, ls);
    contaminant_water_states(units, rs, ls);
    contaminant_solid_states(units, rs, ls);
}

}  // namespace torva
