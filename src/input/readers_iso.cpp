// read_iso and rd1d_sub: isotherm definitions of the data sections.
#include <cmath>
#include <span>
#include <string>

#include "input/readers.hpp"
#include "input/readers_detail.hpp"
#include "runtime/listread.hpp"

namespace torva {

namespace {

using readers_detail::UnitFactor;
using readers_detail::write_lines;

void iso_param_count(Units& units) {
    write_lines(units,
                {"", " Subroutine READ_ISO:", " -> No. of parameters exeeds max. dimension.", "",
                 "    It will be necessary to raise the maximum", "", "    [mxp] in the dimension input file.", ""});
}

void iso_status(Units& units, ReadStatus st) {
    if (st == ReadStatus::end)
        write_lines(units, {"", " Subroutine READ_ISO:", " -> Reaching end of data while reading input.", ""});
    else
        write_lines(units, {"", " Subroutine READ_ISO:", " -> Error while reading input.", ""});
}

void rd1d_status(Units& units, ReadStatus st) {
    if (st == ReadStatus::end)
        write_lines(units, {"", " Subroutine RD1D_SUB:", " -> Reaching end of data while reading input."});
    else
        write_lines(units, {"", " Subroutine RD1D_SUB:", " -> Error while reading input."});
}

// Elements of the parameter vector each type needs (0: not a type).
int params_needed(int type) {
    switch (type) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 2;
        case 4: return 3;
        case 6: return 1;
        default: return 0;
    }
}

// Types 1 to 4 read three reals and keep the first `keep`; type 6 reads one.
ReadStatus read_simple(Units& units, int iunit, int type, View<double, 1> p) {
    if (type == 6) return read_list(units, iunit, {p(1)});
    const int keep = params_needed(type);
    double v[3] = {0.0, 0.0, 0.0};
    for (int k = 1; k <= keep; ++k) v[k - 1] = p(k);  // a null value keeps the stored one
    const ReadStatus st = read_list(units, iunit, {v[0], v[1], v[2]});
    for (int k = 1; k <= keep; ++k) p(k) = v[k - 1];
    return st;
}

// Piecewise linear: the number of segments into element 1, then the n-1 break points
// into 2..n and the n slopes into n+1..2n, each table by a unit-factor record.
void read_piecewise(Units& units, int iunit, View<double, 1> p, int& ierr) {
    const long mxp = p.extent(1);
    if (mxp < 1) {
        iso_param_count(units);
        ierr = 1;
        return;
    }
    if (ReadStatus st = read_list(units, iunit, {p(1)}); st != ReadStatus::ok) {
        iso_status(units, st);
        ierr = 1;
        return;
    }
    const double segments = std::trunc(p(1));
    // Fewer than one segment leaves the isotherm without a slope.
    if (!(segments >= 1.0)) {
        iso_status(units, ReadStatus::error);
        ierr = 1;
        return;
    }
    if (2.0 * segments > static_cast<double>(mxp)) {
        iso_param_count(units);
        ierr = 1;
        return;
    }
    const int n = static_cast<int>(segments);
    rd1d_sub(units, iunit, p, 2, n, ierr);
    if (ierr == 0) rd1d_sub(units, iunit, p, n + 1, 2 * n, ierr);
    if (ierr != 0) iso_status(units, ReadStatus::error);
}

}  // namespace

void rd1d_sub(Units& units, int iunit, View<double, 1> par, int ifrom, int ito, int& ierr) {
    ierr = 0;
    UnitFactor uf;
    if (ReadStatus st = readers_detail::read_unit_factor(units, iunit, uf); st != ReadStatus::ok) {
        rd1d_status(units, st);
        ierr = 1;
        return;
    }
    // A stretch outside the vector cannot be stored.
    if (ifrom <= ito && (ifrom < 1 || ito > par.extent(1))) {
        rd1d_status(units, ReadStatus::error);
        ierr = 1;
        return;
    }
    if (uf.constant()) {
        for (int i = ifrom; i <= ito; ++i) par(i) = uf.fac;
        return;
    }
    if (!readers_detail::data_unit_ok(units, uf.iu)) {
        rd1d_status(units, ReadStatus::error);
        ierr = 1;
        return;
    }
    ReadStatus st = ReadStatus::ok;
    if (ifrom > ito) {
        // An empty table still passes over one line of its unit.
        std::string skipped;
        st = units.read_line(uf.iu, skipped);
    } else {
        st = read_list(units, uf.iu, {std::span<double>(&par(ifrom), static_cast<std::size_t>(ito - ifrom + 1))});
    }
    if (st != ReadStatus::ok) {
        rd1d_status(units, st);
        ierr = 1;
        return;
    }
    for (int i = ifrom; i <= ito; ++i) par(i) = uf.scaled(par(i));
}

void read_iso(Units& units, int iunit, int idx1, int idx2, View<int, 2> itype, View<double, 3> par, int& ierr) {
    ierr = 0;
    int i1 = 0;
    int i2 = 0;
    int type = 0;
    if (ReadStatus st = read_list(units, iunit, {i1, i2, type}); st != ReadStatus::ok) {
        iso_status(units, st);
        ierr = 1;
        return;
    }
    if (i1 != idx1 || i2 != idx2) {
        iso_status(units, ReadStatus::error);
        ierr = 1;
        return;
    }
    itype(idx1, idx2) = type;
    View<double, 1> p = par.slice(idx2).slice(idx1);
    if (type == 5) {
        read_piecewise(units, iunit, p, ierr);
        return;
    }
    const int need = params_needed(type);
    if (need == 0 || p.extent(1) < need) {
        iso_param_count(units);
        ierr = 1;
        return;
    }
    if (ReadStatus st = read_simple(units, iunit, type, p); st != ReadStatus::ok) {
        iso_status(units, st);
        ierr = 1;
    }
}

}  // namespace torva
