/*
 * Writes protocol and console output through Units and Format, and holds small numeric and name
 * helpers. The multi-dimensional dumps share one path. dump_start resets ierr, refuses a fixed
 * last dimension and writes the title block. range then narrows each leading dimension to 1..count
 * or to the fixed index, and rows writes the last dimension six values to a line. The first failed
 * write ends a dump with a console block and ierr 1, whereas wri_para and timeinfo never check
 * their writes. comp_dbl and comp_sngl compare with an absolute and a relative tolerance.
 */
#include "input/utility.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "runtime/text.hpp"

namespace torva {

namespace {

// The first ltext characters of a title (none for ltext 0 or below).
std::string_view head(std::string_view text, int ltext) {
    // A longer ltext is harmless, since substr takes at most what the text holds.
    return text.substr(0, static_cast<std::size_t>(std::max(ltext, 0)));
}

// Console blocks of the dumps: an empty line, the routine ("WR_D2D"), the message.
void block_head(Units& units, std::string_view name) {
    static const Format f_head("(/,\" Subroutine \",a,\":\")");
    units.write(kConsole, f_head, {name});
}

// Sets ierr to 1 itself, so dump_start only has to report false.
void refusal(Units& units, std::string_view name, std::string_view dimension, int& ierr) {
    static const Format f_refused("(\" -> Fixing of \",a,\" dimension is not possible.\")");
    static const Format f_stop("(\" The program will stop now.\")");
    block_head(units, name);
    units.write(kConsole, f_refused, {dimension});
    units.write(kConsole, f_stop);
    ierr = 1;
}

void write_error(Units& units, std::string_view name, std::string_view what, int& ierr) {
    static const Format f_error("(\" -> Error while writing \",a,\".\")");
    block_head(units, name);
    units.write(kConsole, f_error, {what});
    ierr = 1;
}

bool title_block(Units& units, int iout, std::string_view text, int ltext) {
    static const Format f_title("(/,1x,a,/,1x,50(\"-\"),/)");
    return units.write(iout, f_title, {head(text, ltext)});
}

// The values row(1..n) six to a line; one empty line when n is 0 or below.
template <class Row>
bool rows(Units& units, int iout, int n, Row row) {
    static const Format f_row("(6(1x,e12.6))");
    if (n <= 0) return units.write(iout, f_row);
    // One buffer is reused for every line, and only its first m entries are passed. For n 14, k0
    // runs 1, 7, 13 and the lines hold 6, 6 and 2 values.
    std::array<FmtArg, 6> line{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (int k0 = 1; k0 <= n; k0 += 6) {
        const int m = std::min(6, n - k0 + 1);
        for (int j = 0; j < m; ++j) line[static_cast<std::size_t>(j)] = FmtArg(row(k0 + j));
        if (!units.write(iout, f_row, std::span<const FmtArg>(line.data(), static_cast<std::size_t>(m)))) return false;
    }
    return true;
}

// The start shared by the dumps of two to four dimensions: a fixed last index is
// refused, then the title block.  false when the dump ends here (ierr says why).
bool dump_start(Units& units, int iout, std::string_view text, int ltext, std::string_view name,
                std::string_view last_dimension, int ifix_last, int& ierr) {
    // ierr is cleared before anything else, so a dump that writes everything leaves it 0.
    ierr = 0;
    if (ifix_last > 0) {
        refusal(units, name, last_dimension, ierr);
        return false;
    }
    if (!title_block(units, iout, text, ltext)) {
        write_error(units, name, "output", ierr);
        return false;
    }
    return true;
}

// Index range of a leading dimension: 1..count, or the fixed index alone.
struct Range {
    int lo;
    int hi;
};
// For example, range(5, 0) walks 1..5 and range(5, 3) walks only 3.
Range range(int count, int ifix) { return ifix > 0 ? Range{ifix, ifix} : Range{1, count}; }

}  // namespace

// Follows the same title-then-rows path as the other dumps, but takes no fixed index and resets
// ierr itself.
void wr_d1d(Units& units, int iout, std::string_view text, int ltext, View<const double, 1> x, int nr, int& ierr) {
    ierr = 0;
    if (!title_block(units, iout, text, ltext) || !rows(units, iout, nr, [&](int k) { return x(k); })) {
        // This one block says "input" although it reports a failed write.
        write_error(units, "WR_D1D", "input", ierr);
    }
}

void wr_d2d(Units& units, int iout, std::string_view text, int ltext, View<const double, 2> x, int nr1, int nr2,
            int ifix1, int ifix2, int& ierr) {
    if (!dump_start(units, iout, text, ltext, "WR_D2D", "second", ifix2, ierr)) return;
    // The fix of the second dimension was already refused in dump_start, so only the first
    // dimension can narrow here. Each selected i gets its own block of rows.
    const Range r1 = range(nr1, ifix1);
    for (int i = r1.lo; i <= r1.hi; ++i) {
        // Returning the void write_error ends the loop at the first failed line and leaves the
        // remaining blocks unwritten.
        if (!rows(units, iout, nr2, [&](int k) { return x(i, k); })) return write_error(units, "WR_D2D", "output", ierr);
    }
}

void wr_d3d(Units& units, int iout, std::string_view text, int ltext, View<const double, 3> x, int nr1, int nr2,
            int nr3, int ifix1, int ifix2, int ifix3, int& ierr) {
    if (!dump_start(units, iout, text, ltext, "WR_D3D", "third", ifix3, ierr)) return;
    // Every (i, j) pair in the two ranges gets its own row block, with i outermost.
    const Range r1 = range(nr1, ifix1);
    const Range r2 = range(nr2, ifix2);
    for (int i = r1.lo; i <= r1.hi; ++i) {
        for (int j = r2.lo; j <= r2.hi; ++j) {
            if (!rows(units, iout, nr3, [&](int k) { return x(i, j, k); })) return write_error(units, "WR_D3D", "output", ierr);
        }
    }
}

void wr_d4d(Units& units, int iout, std::string_view text, int ltext, View<const double, 4> x, int nr1, int nr2,
            int nr3, int nr4, int ifix1, int ifix2, int ifix3, int ifix4, int& ierr) {
    if (!dump_start(units, iout, text, ltext, "WR_D4D", "fourth", ifix4, ierr)) return;
    // With ifix1 2, ifix2 and ifix3 0, nr2 3 and nr3 4, twelve row blocks are written, all for i
    // 2.
    const Range r1 = range(nr1, ifix1);
    const Range r2 = range(nr2, ifix2);
    const Range r3 = range(nr3, ifix3);
    for (int i = r1.lo; i <= r1.hi; ++i) {
        for (int j = r2.lo; j <= r2.hi; ++j) {
            for (int l = r3.lo; l <= r3.hi; ++l) {
                if (!rows(units, iout, nr4, [&](int k) { return x(i, j, l, k); }))
                    return write_error(units, "WR_D4D", "output", ierr);
            }
        }
    }
}

// A failed write has no error exit here: the callers go on as if it had been written.
void wri_para(Units& units, int iout, std::string_view text, int ltext) {
    // The top format gives two empty lines and a 60-dash rule, and the bottom gives the rule and
    // two empty lines. Together with the text line, these make the seven lines.
    static const Format f_top("(/,/,1x,60(\"-\"))");
    static const Format f_text("(1x,a)");
    static const Format f_bottom("(1x,60(\"-\"),/,/)");
    units.write(iout, f_top);
    units.write(iout, f_text, {head(text, ltext)});
    units.write(iout, f_bottom);
}

// The results of the four writes are not checked.
void timeinfo(Units& units, int iout, int it, double dt, double tsum) {
    static const Format f_step("(/,/,\" Time step no. \",i5)");
    static const Format f_rule("(\" -------------------\")");
    static const Format f_length("(\"    length [s] =     \",e14.5)");
    static const Format f_total("(\"    total time [s] = \",e14.5)");
    units.write(iout, f_step, {it});
    units.write(iout, f_rule);
    units.write(iout, f_length, {dt});
    units.write(iout, f_total, {tsum});
}

// comp_dbl(1.0, 1.05, 0.1) gives 1, since 0.05 <= 0.1, while comp_dbl(1.0, 1.2, 0.1) gives 0.
int comp_dbl(double val1, double val2, double eps) { return std::fabs(val2 - val1) <= eps ? 1 : 0; }

// The bound is rel times the mean of the two values. For comp_sngl(100, 102, 0.05), diff is 2 and
// the bound is 5.05, so the result is 1.
int comp_sngl(float val1, float val2, float rel) {
    const float diff = std::fabs(val2 - val1);
    const float bound = (val1 + val2) * rel * 0.5f;
    return diff <= bound ? 1 : 0;
}

namespace {
// Only the first length characters are passed on to used_length, so text past the fixed field
// width is ignored even if it is non-blank.
int last_nonblank(std::string_view label, std::size_t length) {
    return static_cast<int>(used_length(label.substr(0, std::min(label.size(), length))));
}
}  // namespace

int lenlabel(std::string_view label) { return last_nonblank(label, 20); }
int lenbasnam(std::string_view label) { return last_nonblank(label, 46); }

}  // namespace torva
