// Readers of the data sections: arrays given by a unit-factor record, inflow time
// series, isotherm definitions and biodegradation parameters.
//
// A unit-factor record is one free-form read of (iu, fac): iu below 1 makes fac the
// value of every element; otherwise the values are read from unit iu, on from where
// that unit stands, and multiplied by fac unless fac is exactly 0.  The unit may be the
// main input file itself or a further input file; a unit that is not open for input is
// refused as a read error, so a reader never touches an output file.
//
// Every reader sets ierr to 0 on entry and to 1 after a fault, having written its own
// message block to the console.  Arrays are one-based; counts and fixed indices must
// lie within the extents of the views (the callers guarantee this).
#pragma once

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

// Array readers.  A fixed index above 0 restricts a leading dimension to that index;
// only the elements of the range are written.  Fixing the last dimension is refused
// (block, ierr 1) and the reading goes on as if it were 0.  Values are taken in groups
// along the last index, one group per combination of leading indices, each group
// beginning on a new line.
void read_d1d(Units& units, int iunit, View<double, 1> x, int nr, int& ierr);
void read_d2d(Units& units, int iunit, View<double, 2> x, int nr1, int nr2, int ifix1, int ifix2, int& ierr);
void read_d3d(Units& units, int iunit, View<double, 3> x, int nr1, int nr2, int nr3, int ifix1, int ifix2, int ifix3,
              int& ierr);
void read_d4d(Units& units, int iunit, View<double, 4> x, int nr1, int nr2, int nr3, int nr4, int ifix1, int ifix2,
              int ifix3, int ifix4, int& ierr);

// One time series into row irow of x (columns 1..nit): a count n, then a constant
// (n = 0), n blocks "it1 it2 value" (n > 0), or the unit of a file holding "time value"
// per step (n = -1; times are checked against the accumulated step lengths).  A block
// that reaches outside steps 1..nit is refused before it is stored; the last block must
// end at nit.  Messages in English (lang 1) or German (lang 2), none for other codes.
void read_t2d(Units& units, int iunit, View<double, 2> x, int irow, int nit, View<const double, 1> step, int lang,
              int& ierr);

// One isotherm definition for the pair (idx1, idx2): index pair and type, then the
// parameters of the type into par(1..mxp, idx1, idx2); mxp is the first extent of par.
// A piecewise-linear definition needs at least one segment and 2n elements.
void read_iso(Units& units, int iunit, int idx1, int idx2, View<int, 2> itype, View<double, 3> par, int& ierr);
// Elements ifrom..ito of one parameter vector by a unit-factor record; a stretch outside
// the vector is refused.
void rd1d_sub(Units& units, int iunit, View<double, 1> par, int ifrom, int ito, int& ierr);

// The four biodegradation arrays, (nc, nix) each.
struct BioArrays {
    View<int, 2> bio_type;
    View<double, 2> half_time;
    View<double, 2> bio_exp;
    View<double, 2> half_conc;
};

// The degradation parameters of row ifix1 (or rows 1..nr1) for cells 1..nr2: one
// record "unit law half-life exponent reference-concentration" in the main input file,
// constant for all cells (unit below 1) or per-cell records from the named unit with
// the three reals of the record as factors.  Besides the checks above, a negative
// law is refused, and per-cell values are checked once more as the factors scale them.
void read_bio(Units& units, int iunit, const BioArrays& bio, int nr1, int nr2, int ifix1, int ifix2, int& ierr);

// Three arrays, elements 1..n, from one record "unit fac1 fac2 fac3": constants, or n
// triples read from the named unit and scaled by their factors.
void read_hydrus(Units& units, int iunit, View<double, 1> a1, View<double, 1> a2, View<double, 1> a3, int n, int& ierr);

}  // namespace torva
