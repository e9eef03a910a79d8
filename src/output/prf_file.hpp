// The profile file of one profile time: its header in the ASCII, CSV and Tecplot
// forms, the Tecplot zone line and the column heads (MATLAB: nothing at all).
#pragma once

#include <string>
#include <vector>

#include "output/file_heads.hpp"
#include "runtime/units.hpp"

namespace torva {

// Column heads of a profile in row order: one per component in the layered mode
// (per_component), else five per contaminant and two per surfactant.
std::vector<std::string> profile_heads(const std::vector<std::string>& names, int n_cont, bool per_component);

struct PrfHeader {
    const std::vector<std::string>* heads = nullptr;  // column heads in row order
    std::string basnam;                               // base name without trailing blanks
    DateStamp stamp;                                  // date and time of the CSV form
};

// Header of profile file `unit` for profile time tprof; Tecplot writes the title and
// VARIABLES lines of the one file shared by all profiles.
void write_prf_header(Units& units, int unit, int iformat, const PrfHeader& h, double tprof);

// Zone line of one profile in the Tecplot file, with its row count.
void write_prf_zone(Units& units, int unit, double tprof, int nrows);

}  // namespace torva
