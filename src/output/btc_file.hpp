// The breakthrough file of one position of a layer: its header in the ASCII, CSV and
// Tecplot forms, the Tecplot zone lines and the rows (MATLAB: nothing at all).
#pragma once

#include <string>
#include <vector>

#include "output/file_heads.hpp"
#include "runtime/units.hpp"
#include "state/run_state.hpp"

namespace torva {

struct BtcHeader {
    const std::vector<std::string>* names = nullptr;  // component names in row order (20 characters)
    std::string basnam;                               // base name without trailing blanks
    DateStamp stamp;                                  // date and time of the CSV form
};

// Header of position file `unit`: pos is the position shown, `auslass` adds the outlet
// label of the spatial modes.  Tecplot writes title and VARIABLES lines.
void write_btc_header(Units& units, int unit, int iformat, const BtcHeader& h, double pos, bool auslass);

// Zone line of the Tecplot form: the outlet's (with its label) or an observation point's.
void write_btc_zone(Units& units, int unit, bool outlet, double pos, int nit);

// The nit rows of position j of the layer into `unit` in the format code's form.
void write_btc_rows(Units& units, int unit, int iformat, const RunState& st, int ncomp, int krot, int nit, int j,
                    int& ierr);

}  // namespace torva
