// First input pass: the global sections of the main input file.
//
// Reads version, internal switches, title, simulation mode, dimensions, layer geometry,
// base name, catalogue names, run parameters, further input files, output format and
// output control; hands out the unit numbers and opens the protocol, profile, further
// input and catalogue files.  The main input file is left on the line after the
// output-control record, where the second pass reads on.
#pragma once

#include <string_view>

#include "state/run_setup.hpp"
#include "runtime/units.hpp"

namespace torva {

// iunit: the main input file, open and at its start.  lang: 1 English, 2 German
// messages.  ierr: 0 on success, 2 for a failure before the protocol file is open,
// 1 for a failure after it.  All messages go to the console.
void fileman2(Units& units, int iunit, int lang, RunSetup& rs, int& ierr);

// The units of the run's own files: the layer's result, protocol, balance, parcel and
// retardation files 12..19, then from 23 the outlet and the nbtc observation points,
// the nprf profiles, and the step files of both in the same order.
void hand_out_units(UnitNumbers& un, int nbtc, int nprf);

// The file name extension of an output format code (1 ASCII, 2 CSV, 3 Tecplot,
// 4 MATLAB; any other code: ASCII).
std::string_view format_extension(int iformat);

}  // namespace torva
