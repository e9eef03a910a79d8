// The array readers read_d1d .. read_d4d.  All four are one reader over a
// four-dimensional window: a lower-rank array is seen with single-index dimensions
// inserted before its last one, which leaves its storage order unchanged.
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "input/readers.hpp"
#include "input/readers_detail.hpp"
#include "runtime/listread.hpp"

namespace torva {

namespace {

using readers_detail::UnitFactor;
using readers_detail::write_lines;

struct ArrayReader {
    std::string_view heading;  // " Subroutine READ_R2D:"
    std::string_view refusal;  // refusal line for a fixed last index ("" when none)
};

struct Range {
    std::array<long, 3> lo{};  // leading dimensions
    std::array<long, 3> hi{};
    long last = 0;  // the last dimension runs 1..last
};

void write_status_block(Units& units, const ArrayReader& rd, ReadStatus st) {
    write_lines(units, {"", rd.heading,
                        st == ReadStatus::end ? " -> Reaching end of data while reading input."
                                              : " -> Error while reading input."});
}

template <class F>
void for_range(const Range& r, F&& f) {
    for (long i = r.lo[0]; i <= r.hi[0]; ++i)
        for (long j = r.lo[1]; j <= r.hi[1]; ++j)
            for (long k = r.lo[2]; k <= r.hi[2]; ++k) f(i, j, k);
}

// One group of values along the last index from unit iu.  The group goes through a
// scratch row holding the current values, so that null values keep them and the values
// taken before a failed read are kept.
ReadStatus read_group(Units& units, int iu, View<double, 4> x, long i, long j, long k, long n,
                      std::vector<double>& row) {
    for (long l = 1; l <= n; ++l) row[static_cast<std::size_t>(l - 1)] = x(i, j, k, l);
    const ReadStatus st = read_list(units, iu, {std::span<double>(row)});
    for (long l = 1; l <= n; ++l) x(i, j, k, l) = row[static_cast<std::size_t>(l - 1)];
    return st;
}

void read_array(Units& units, int iunit, View<double, 4> x, const Range& r, int fix_last, const ArrayReader& rd,
                int& ierr) {
    ierr = 0;
    UnitFactor uf;
    if (ReadStatus st = readers_detail::read_unit_factor(units, iunit, uf); st != ReadStatus::ok) {
        write_status_block(units, rd, st);
        ierr = 1;
        return;
    }
    if (fix_last > 0) {
        write_lines(units, {"", rd.heading, rd.refusal, " The program will stop now."});
        ierr = 1;  // reported, but the values are still taken
    }
    if (uf.constant()) {
        for_range(r, [&](long i, long j, long k) {
            for (long l = 1; l <= r.last; ++l) x(i, j, k, l) = uf.fac;
        });
        return;
    }
    if (!readers_detail::data_unit_ok(units, uf.iu)) {
        write_status_block(units, rd, ReadStatus::error);
        ierr = 1;
        return;
    }
    std::vector<double> row(static_cast<std::size_t>(r.last > 0 ? r.last : 0));
    bool failed = false;
    for_range(r, [&](long i, long j, long k) {
        if (failed) return;
        const ReadStatus st = read_group(units, uf.iu, x, i, j, k, r.last, row);
        if (st != ReadStatus::ok) {
            write_status_block(units, rd, st);
            failed = true;
        }
    });
    if (failed) {
        ierr = 1;
        return;
    }
    for_range(r, [&](long i, long j, long k) {
        for (long l = 1; l <= r.last; ++l) x(i, j, k, l) = uf.scaled(x(i, j, k, l));
    });
}

// A leading dimension: the whole count, or the fixed index alone.
void set_lead(Range& r, int d, int nr, int ifix) {
    r.lo[d] = ifix > 0 ? ifix : 1;
    r.hi[d] = ifix > 0 ? ifix : nr;
}

template <class T, int R>
View<T, 4> as4(const View<T, R>& v) {
    std::array<Dim, 4> d{Dim(1, 1), Dim(1, 1), Dim(1, 1), Dim(1, 1)};
    for (int k = 0; k < R - 1; ++k) d[k] = v.dims()[k];
    d[3] = v.dims()[R - 1];
    return View<T, 4>(v.data(), d);
}

}  // namespace

void read_d1d(Units& units, int iunit, View<double, 1> x, int nr, int& ierr) {
    static const ArrayReader rd{" Subroutine READ_R1D:", ""};
    Range r;
    set_lead(r, 0, 1, 0);
    set_lead(r, 1, 1, 0);
    set_lead(r, 2, 1, 0);
    r.last = nr;
    read_array(units, iunit, as4(x), r, 0, rd, ierr);
}

void read_d2d(Units& units, int iunit, View<double, 2> x, int nr1, int nr2, int ifix1, int ifix2, int& ierr) {
    static const ArrayReader rd{" Subroutine READ_R2D:", " -> Fixing of second dimension is not possible."};
    Range r;
    set_lead(r, 0, nr1, ifix1);
    set_lead(r, 1, 1, 0);
    set_lead(r, 2, 1, 0);
    r.last = nr2;
    read_array(units, iunit, as4(x), r, ifix2, rd, ierr);
}

void read_d3d(Units& units, int iunit, View<double, 3> x, int nr1, int nr2, int nr3, int ifix1, int ifix2, int ifix3,
              int& ierr) {
    static const ArrayReader rd{" Subroutine READ_R3D:", " -> Fixing of third dimension is not possible."};
    Range r;
    set_lead(r, 0, nr1, ifix1);
    set_lead(r, 1, nr2, ifix2);
    set_lead(r, 2, 1, 0);
    r.last = nr3;
    read_array(units, iunit, as4(x), r, ifix3, rd, ierr);
}

void read_d4d(Units& units, int iunit, View<double, 4> x, int nr1, int nr2, int nr3, int nr4, int ifix1, int ifix2,
              int ifix3, int ifix4, int& ierr) {
    static const ArrayReader rd{" Subroutine READ_R4D:", " -> Fixing of fourth dimension is not possible."};
    Range r;
    set_lead(r, 0, nr1, ifix1);
    set_lead(r, 1, nr2, ifix2);
    set_lead(r, 2, nr3, ifix3);
    r.last = nr4;
    read_array(units, iunit, x, r, ifix4, rd, ierr);
}

}  // namespace torva
