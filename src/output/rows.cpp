/*
 * Formats and writes one row of a breakthrough or profile file. The public writers clip their
 * spans to n values and pass a first field plus up to two spans to write_row. write_row checks n
 * against kMaxRowValues, picks either the fixed 71-field ASCII format or the CSV format of width
 * n, and reports any refusal or write failure on the console with ierr 1. write_step_files calls
 * wri_btc2 once for each breakthrough position of step it.
 */
#include "output/rows.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace torva {

namespace {

// The CSV record of n values: one blank, then n times (e15.9,";") and a last e15.9.
// One compiled format per width, built at first use and constant afterwards.
const Format& csv_row_format(int n) {
    // Entry k holds the format for k values after the first field, so k runs from 0 to
    // kMaxRowValues; for n = 2 the entry is (1x,2(e15.9,";"),e15.9), which gives first;v1;v2.
    static const std::vector<Format> formats = [] {
        std::vector<Format> f;
        f.reserve(kMaxRowValues + 1);
        f.emplace_back("(1x,e15.9)");
        for (int k = 1; k <= kMaxRowValues; ++k)
            f.emplace_back("(1x," + std::to_string(k) + "(e15.9,\";\"),e15.9)");
        return f;
    }();
    return formats[static_cast<std::size_t>(n)];
}

void report_failure(Units& units, const char* routine, bool too_many) {
    if (too_many) {
        static const std::string limit = "    btc file is too large (>" + std::to_string(kMaxRowValues) + ").";
        units.write_lines(kConsole, {"", routine, " -> #  of values to be written to", limit});
    }
    units.write_lines(kConsole, {"", routine, " -> Error while writing output."});
}

// Writes t and the values of the spans, in this order, as one row of the format code.
void write_row(Units& units, int unit, int iformat, int n, double first, std::span<const double> a,
               std::span<const double> b, const char* routine, int& ierr) {
    ierr = 0;
    // An n below 1 is refused too, but only the generic error line goes to the console, not the
    // limit lines.
    if (n < 1 || n > kMaxRowValues) {
        report_failure(units, routine, n > kMaxRowValues);
        ierr = 1;
        return;
    }
    static const Format ascii_row("(71(1x,e15.9))");
    static_assert(kMaxRowValues + 1 <= 71, "ASCII row format narrower than the widest row");
    const std::array<FmtArg, 3> items{sngl(first), FmtArg::singles(a), FmtArg::singles(b)};
    bool ok = true;
    // Any other code, kFmtMatlab among them, writes nothing and leaves ierr at 0.
    if (iformat == kFmtAscii || iformat == kFmtTecplot)
        ok = units.write(unit, ascii_row, items);
    else if (iformat == kFmtCsv)
        ok = units.write(unit, csv_row_format(n), items);
    else
        return;
    if (!ok) {
        report_failure(units, routine, false);
        ierr = 1;
    }
}

}  // namespace

void wri_prof(Units& units, int unit, int iformat, int n, double x, std::span<const double> othercol, int& ierr) {
    const auto nn = static_cast<std::size_t>(n < 0 ? 0 : n);
    write_row(units, unit, iformat, n, x, othercol.first(std::min(nn, othercol.size())), {}, " Subroutine WRI_PROF:",
              ierr);
}

void wri_btc2(Units& units, int unit, int iformat, int n, double t, std::span<const double> othercol, int krot,
              int& ierr) {
    const auto nn = static_cast<std::size_t>(n < 0 ? 0 : n);
    const std::span<const double> v = othercol.first(std::min(nn, othercol.size()));
    // krot is clamped to 0..n; with n = 5 and krot = 2 the row is t, v3, v4, v5, v1, v2.
    const auto k = static_cast<std::size_t>(std::clamp(krot, 0, n < 0 ? 0 : n));
    write_row(units, unit, iformat, n, t, v.subspan(std::min(k, v.size())), v.first(std::min(k, v.size())),
              " Subroutine WRI_BTC2:", ierr);
}

std::span<const double> cbtc_row(const RunState& st, int ncomp, int j, int it) {
    // The span covers ncomp consecutive doubles starting at element (1, j, it, 1) of cbtc.
    return {&st.tim.cbtc(1, j, it, 1), static_cast<std::size_t>(ncomp)};
}

void write_step_files(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st, int it,
                      int& ierr) {
    ierr = 0;
    const int nbtc = rs.dim.nbtc;
    const int krot = rs.dim.fs * rs.dim.ns;
    // Pass b writes position j = 1 + b to unit ibtc(nbtc + 2 + b); with nbtc = 3 in mode 1 that is
    // positions 1 to 4 on ibtc(5) to ibtc(8), and in other modes only position 1.
    const int last = rs.sw.sim_mode == 1 ? nbtc : 0;
    for (int b = 0; b <= last; ++b) {
        int e = 0;
        wri_btc2(units, rs.un.ibtc(nbtc + 2 + b), kFmtAscii, counts.ncomp, st.tim.tges(it),
                 cbtc_row(st, counts.ncomp, 1 + b, it), krot, e);
        if (e != 0) ierr = 1;
    }
}

}  // namespace torva
