// Rows of the breakthrough and profile files and of their step files: a first field
// (a time or a position) and n values, every field in single precision as e15.9, in
// the ASCII, CSV or Tecplot form of the format code (MATLAB and any other code: no
// record).  The writers know nothing of headers or zones; they are handed an open unit.
#pragma once

#include <span>

#include "runtime/units.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Output format codes.
inline constexpr int kFmtAscii = 1;
inline constexpr int kFmtCsv = 2;
inline constexpr int kFmtTecplot = 3;
inline constexpr int kFmtMatlab = 4;

// Most values of a row: the widest profile row the input allows (five columns per
// contaminant, two per surfactant); every row up to this width is written whole.
inline constexpr int kMaxRowValues = 5 * mxcomp + 2 * mxcomp;

// One profile row: x, then othercol(1..n).  ierr 1 when the row was refused (n out of
// 1..kMaxRowValues) or could not be written; the console then holds the block.
void wri_prof(Units& units, int unit, int iformat, int n, double x, std::span<const double> othercol, int& ierr);

// One breakthrough row: t, then othercol(krot+1..n) and othercol(1..krot) (contaminants
// before surfactants, as the components are numbered surfactants first).
void wri_btc2(Units& units, int unit, int iformat, int n, double t, std::span<const double> othercol, int krot,
              int& ierr);

// Breakthrough rows of step it into the step files (ASCII whatever the format): the
// outlet's in every mode, in mode 1 then those of the observation points.  ierr 1 when
// a row failed; the other rows are still written.
void write_step_files(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st, int it,
                      int& ierr);

// The values of position j of step it in cbtc, components 1..ncomp.
std::span<const double> cbtc_row(const RunState& st, int ncomp, int j, int it);

}  // namespace torva
