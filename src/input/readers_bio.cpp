// read_bio: degradation parameters per contaminant and cell; read_hydrus: three value
// columns by the unit-factor rule.
#include <span>
#include <string_view>
#include <vector>

#include "input/readers.hpp"
#include "input/readers_detail.hpp"
#include "runtime/format.hpp"
#include "runtime/listread.hpp"

namespace torva {

namespace {

using readers_detail::write_lines;

enum class BioFault { none, read_error, end_of_data, exponent, saturation_ratio, reference, half_life };

// One cell's parameters.
struct BioValues {
    int law = 0;
    double half_time = 0.0;
    double bio_exp = 0.0;
    double half_conc = 0.0;
};

// The checks of a parameter set.  First-order decay (law 1 with exponent 1, law 2
// with exponent 0) needs no reference concentration.
bool exponent_bad(const BioValues& v) { return v.law == 1 && v.bio_exp < 0.0; }
bool reference_bad(const BioValues& v) {
    const bool needs_ref = (v.law == 1 && v.bio_exp != 1.0) || (v.law == 2 && v.bio_exp != 0.0);
    return needs_ref && v.half_conc <= 0.0;
}
bool half_life_bad(const BioValues& v) { return v.law > 0 && v.half_time <= 0.0; }
// A negative law passes the checks above but names no law the degradation knows.
bool law_bad(const BioValues& v) { return v.law < 0; }
// For law 2 the exponent is the ratio of the reference to the half-saturation
// concentration: a negative ratio has no meaning and makes the rate divide by zero
// where it equals -2 ln 2.
bool ratio_bad(const BioValues& v) { return v.law == 2 && v.bio_exp < 0.0; }

// cell 0: the fault concerns the parameter record, no cell line.
void write_bio_fault(Units& units, BioFault f, int cell) {
    static const Format fcell("(a,i4)");
    units.write_text(kConsole, "");
    units.write_text(kConsole, " Subroutine READ_BIO:");
    if (cell > 0) units.write(kConsole, fcell, {" cell # = ", cell});
    switch (f) {
        case BioFault::read_error: write_lines(units, {" -> Error while reading input."}); break;
        case BioFault::end_of_data: write_lines(units, {" -> Reaching end of data while reading input."}); break;
        case BioFault::exponent: write_lines(units, {" if Bio_type=1 Bio_exp has to be greater/equal 0.0."}); break;
        case BioFault::saturation_ratio:
            write_lines(units, {" if Bio_type=2 Bio_exp has to be greater/equal 0.0."});
            break;
        case BioFault::reference:
            write_lines(units, {" if Bio_type > 0 concentration for half-life", " has to be greater 0.0."});
            break;
        case BioFault::half_life: write_lines(units, {" If Bio_type>0 half-life has to be greater 0.0."}); break;
        case BioFault::none: break;
    }
}

BioFault status_fault(ReadStatus st) { return st == ReadStatus::end ? BioFault::end_of_data : BioFault::read_error; }

// The constant form's checks, in their order.
BioFault check_record(const BioValues& v) {
    if (exponent_bad(v)) return BioFault::exponent;
    if (reference_bad(v)) return BioFault::reference;
    if (half_life_bad(v)) return BioFault::half_life;
    if (law_bad(v)) return BioFault::read_error;
    if (ratio_bad(v)) return BioFault::saturation_ratio;
    return BioFault::none;
}

// Factors of the per-cell form, applied by the unit-factor rule.
struct BioFactors {
    double half_time = 0.0;
    double bio_exp = 0.0;
    double half_conc = 0.0;
};

BioValues cell_values(const BioArrays& bio, long row, long cell, const BioFactors* scale) {
    BioValues v{bio.bio_type(row, cell), bio.half_time(row, cell), bio.bio_exp(row, cell), bio.half_conc(row, cell)};
    if (scale != nullptr) {
        v.half_time = readers_detail::unit_scaled(v.half_time, scale->half_time);
        v.bio_exp = readers_detail::unit_scaled(v.bio_exp, scale->bio_exp);
        v.half_conc = readers_detail::unit_scaled(v.half_conc, scale->half_conc);
    }
    return v;
}

// The per-cell passes: every cell for one check before the next check, the first
// refused cell ends the pass.  With `scale` the values are seen as they will be stored.
BioFault check_cells(const BioArrays& bio, long row, int nr2, const BioFactors* scale, int& cell) {
    struct Pass {
        bool (*bad)(const BioValues&);
        BioFault fault;
    };
    static constexpr Pass passes[] = {{half_life_bad, BioFault::half_life},
                                      {reference_bad, BioFault::reference},
                                      {exponent_bad, BioFault::exponent},
                                      {law_bad, BioFault::read_error},
                                      {ratio_bad, BioFault::saturation_ratio}};
    for (const Pass& p : passes) {
        for (int c = 1; c <= nr2; ++c) {
            if (p.bad(cell_values(bio, row, c, scale))) {
                cell = c;
                return p.fault;
            }
        }
    }
    return BioFault::none;
}

// One row of the per-cell form: read the cells, check them as read and as scaled,
// then scale.  After a refusal the row holds the values as read.
bool read_bio_row(Units& units, int iu, const BioArrays& bio, long row, int nr2, const BioFactors& f) {
    for (int c = 1; c <= nr2; ++c) {
        const ReadStatus st = read_list(
            units, iu, {bio.bio_type(row, c), bio.half_time(row, c), bio.bio_exp(row, c), bio.half_conc(row, c)});
        if (st != ReadStatus::ok) {
            write_bio_fault(units, status_fault(st), c);
            return false;
        }
    }
    int cell = 0;
    BioFault fault = check_cells(bio, row, nr2, nullptr, cell);
    // A negative factor or one that moves an exponent off first order would otherwise
    // store values that leave the degradation rate undefined.
    if (fault == BioFault::none) fault = check_cells(bio, row, nr2, &f, cell);
    if (fault != BioFault::none) {
        write_bio_fault(units, fault, cell);
        return false;
    }
    for (int c = 1; c <= nr2; ++c) {
        bio.half_time(row, c) = readers_detail::unit_scaled(bio.half_time(row, c), f.half_time);
        bio.bio_exp(row, c) = readers_detail::unit_scaled(bio.bio_exp(row, c), f.bio_exp);
        bio.half_conc(row, c) = readers_detail::unit_scaled(bio.half_conc(row, c), f.half_conc);
    }
    return true;
}

}  // namespace

void read_bio(Units& units, int iunit, const BioArrays& bio, int nr1, int nr2, int ifix1, int ifix2, int& ierr) {
    ierr = 0;
    int iu = 0;
    BioValues rec;
    if (ReadStatus st = read_list(units, iunit, {iu, rec.law, rec.half_time, rec.bio_exp, rec.half_conc});
        st != ReadStatus::ok) {
        write_bio_fault(units, status_fault(st), 0);
        ierr = 1;
        return;
    }
    const long row_lo = ifix1 > 0 ? ifix1 : 1;
    const long row_hi = ifix1 > 0 ? ifix1 : nr1;
    if (ifix2 > 0) {
        write_lines(units, {"", " Subroutine READ_BIO:", " -> Fixing of second dimension is not possible.",
                            " The program will stop now."});
        ierr = 1;  // reported, but the parameters are still taken
    }
    if (iu < 1) {
        if (BioFault f = check_record(rec); f != BioFault::none) {
            write_bio_fault(units, f, 0);
            ierr = 1;
            return;
        }
        for (long row = row_lo; row <= row_hi; ++row) {
            for (int c = 1; c <= nr2; ++c) {
                bio.bio_type(row, c) = rec.law;
                bio.half_time(row, c) = rec.half_time;
                bio.bio_exp(row, c) = rec.bio_exp;
                bio.half_conc(row, c) = rec.half_conc;
            }
        }
        return;
    }
    // A unit not open for input fails the read of the first per-cell record (the units
    // hand out lines of input files only), so its block names that cell.
    const BioFactors factors{rec.half_time, rec.bio_exp, rec.half_conc};
    for (long row = row_lo; row <= row_hi; ++row) {
        if (!read_bio_row(units, iu, bio, row, nr2, factors)) {
            ierr = 1;
            return;
        }
    }
}

void read_hydrus(Units& units, int iunit, View<double, 1> a1, View<double, 1> a2, View<double, 1> a3, int n,
                 int& ierr) {
    ierr = 0;
    auto fail = [&](ReadStatus st) {
        if (st == ReadStatus::end)
            write_lines(units, {"", " Subroutine READ_Hydrus:", " -> Reaching end of data while reading input."});
        else
            write_lines(units, {"", " Subroutine READ_hydrus:", " -> Error while reading input."});
        ierr = 1;
    };
    int iu = 0;
    double f1 = 0.0;
    double f2 = 0.0;
    double f3 = 0.0;
    if (ReadStatus st = read_list(units, iunit, {iu, f1, f2, f3}); st != ReadStatus::ok) return fail(st);
    if (iu < 1) {
        for (int i = 1; i <= n; ++i) {
            a1(i) = f1;
            a2(i) = f2;
            a3(i) = f3;
        }
        return;
    }
    if (!readers_detail::data_unit_ok(units, iu)) return fail(ReadStatus::error);
    // The triples a1(i) a2(i) a3(i) are one group; they go through a scratch copy so that
    // null values keep the current elements.
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    std::vector<double> triples(3 * count);
    for (int i = 1; i <= n; ++i) {
        const std::size_t k = 3 * static_cast<std::size_t>(i - 1);
        triples[k] = a1(i);
        triples[k + 1] = a2(i);
        triples[k + 2] = a3(i);
    }
    const ReadStatus st = read_list(units, iu, {std::span<double>(triples)});
    for (int i = 1; i <= n; ++i) {
        const std::size_t k = 3 * static_cast<std::size_t>(i - 1);
        a1(i) = triples[k];
        a2(i) = triples[k + 1];
        a3(i) = triples[k + 2];
    }
    if (st != ReadStatus::ok) return fail(st);
    for (int i = 1; i <= n; ++i) {
        a1(i) = readers_detail::unit_scaled(a1(i), f1);
        a2(i) = readers_detail::unit_scaled(a2(i), f2);
        a3(i) = readers_detail::unit_scaled(a3(i), f3);
    }
}

}  // namespace torva
