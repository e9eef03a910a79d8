// Program start and end: the search for the main input file, the first pass, the
// component counts, and the normal or premature end with the closing of all files.
#pragma once

#include "state/run_setup.hpp"
#include "runtime/units.hpp"

namespace torva {

inline constexpr int kMainInputUnit = 11;
// The status file "err.msg" goes on a unit that no further input file can name
// (those take at most 199), so it is written whatever units the input uses.
inline constexpr int kStatusUnit = 200;

// Runs the whole program in the current working directory with the console of
// `units`; returns the exit status: 0 at the normal end, 1 at a premature end, after
// the failed search for the main input file, and when an output file could not be
// written completely.
int run_program(Units& units);
// The same with n_args arguments on the command line: the program takes none, and
// refuses any with a block, "err.msg" and the exit status 1 before it reads a file.
int run_program(Units& units, int n_args);
// The same on the process's standard streams.
int run_program(int n_args);

// The counts and their console warnings (English only).
Counts component_counts(Units& units, const Dimensions& dim);

// Error block of a failed layer imod: console in the language of lang, English copy
// into the protocol file when it is open.
void layer_error_block(Units& units, int lang, int iout, int imod);

// Normal end: end line, closfil.  Returns the exit status 0.
int normal_end(Units& units, const RunSetup& rs, int lang);
// Premature end after a failure with ierr 1 or 2: status file, block, protocol line,
// closfil.  Returns the exit status 1.
int premature_end(Units& units, const RunSetup& rs, int lang, int ierr);

// Closes the main input, protocol and catalogue files and, unless ierr is 2, the
// further input and profile files; says so on the console and in the protocol.
void closfil(Units& units, const UnitNumbers& un, int nprf, int lang, int ierr);

}  // namespace torva
