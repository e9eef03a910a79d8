// Protocol writers and small shared routines: array dumps, captions, the time-step
// header, tolerance comparisons and name lengths.
#pragma once

#include <string_view>

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

// Titled dumps of the elements 1..nr (per dimension) of a real array, six values to a
// line.  A fixed index above 0 restricts a leading dimension to that index; fixing the
// last dimension is refused (console block, ierr 1).  ierr 1 also when a write fails.
void wr_d1d(Units& units, int iout, std::string_view text, int ltext, View<const double, 1> x, int nr, int& ierr);
void wr_d2d(Units& units, int iout, std::string_view text, int ltext, View<const double, 2> x, int nr1, int nr2,
            int ifix1, int ifix2, int& ierr);
void wr_d3d(Units& units, int iout, std::string_view text, int ltext, View<const double, 3> x, int nr1, int nr2,
            int nr3, int ifix1, int ifix2, int ifix3, int& ierr);
void wr_d4d(Units& units, int iout, std::string_view text, int ltext, View<const double, 4> x, int nr1, int nr2,
            int nr3, int nr4, int ifix1, int ifix2, int ifix3, int ifix4, int& ierr);

// Section caption: seven lines with the first ltext characters of text.
void wri_para(Units& units, int iout, std::string_view text, int ltext);
// Time-step header: step number, its length and the elapsed time at its end.
void timeinfo(Units& units, int iout, int it, double dt, double tsum);

// 1 when |val2 - val1| <= eps, else 0 (also 0 for a difference that is not a number).
int comp_dbl(double val1, double val2, double eps);
// 1 when |val2 - val1| <= (val1 + val2) * rel / 2 in single precision, else 0.
int comp_sngl(float val1, float val2, float rel);

// Position of the last non-blank character of a 20-character name (0 when blank).
int lenlabel(std::string_view label);
// The same for the 46-character base name.
int lenbasnam(std::string_view label);

}  // namespace torva
