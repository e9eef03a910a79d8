// The files of one layer: result, mass balances, retardation protocol and parcel
// listing on request, breakthrough files and their step files.  Named from the base
// name, the layer number, the mode and the output format; opened at the start of the
// layer and closed at its normal end.
#pragma once

#include <string>

#include "runtime/units.hpp"
#include "state/run_setup.hpp"

namespace torva {

// Names of the layer's files (50-character fields) as openmodfil builds them; the
// result, balance and breakthrough names also go into the run's FileNames.
struct LayerFileNames {
    std::string basnam_act;           // base name, ".", two-digit layer number (46 characters)
    std::string datnam, bl1nam, bl2nam, retnam, pdinam;
    Fixed<std::string, mxbtc> btcnam;  // 1..nbtc+1 breakthrough files, nbtc+2..2nbtc+2 step files
};

// Names of layer imod.
LayerFileNames layer_file_names(const RunSetup& rs, int imod);

// Names and opens layer imod's files and lists them in the protocol.  A file that
// cannot be created ends the layer: block on the console in the language of lang
// (English copy in the protocol), ierr 1, the files opened so far stay open.
void openmodfil(Units& units, RunSetup& rs, int imod, int lang, int& ierr);

// Closes the layer's files, step files included, and says so in the protocol.
void closmodfil(Units& units, const RunSetup& rs);

}  // namespace torva
