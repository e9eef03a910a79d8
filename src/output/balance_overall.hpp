// The overall mass-balance file of a layer (".ba1"): per component the masses that
// entered, left and were degraded, the mass in the column and the balance error.
#pragma once

#include <string_view>

#include "runtime/units.hpp"

namespace torva {

// One component's values of one step, cumulated ones included.
struct OverallRow {
    double inp = 0.0;      // entered in the step
    double out = 0.0;      // left in the step
    double red = 0.0;      // degraded in the step (contaminants)
    double tot_inp = 0.0;  // entered since the start of the layer
    double tot_out = 0.0;  // left since the start of the layer
    double red_tot = 0.0;  // degraded since the start of the layer (contaminants)
    double m_tot = 0.0;    // in the column
    double bal_err = 0.0;  // balance error in percent
};

// Title and column heads.
void write_ba1_header(Units& units, int ibl1);
// The two empty lines before the first component of a block.
void write_ba1_separator(Units& units, int ibl1);
// Initial rows of one component: step 0 with its name, then with its initial mass.
void write_ba1_initial(Units& units, int ibl1, std::string_view name, double mass0);
// Step line and cumulated line of one component.
void write_ba1_surfactant(Units& units, int ibl1, int it, std::string_view name, const OverallRow& r);
void write_ba1_contaminant(Units& units, int ibl1, int it, std::string_view name, const OverallRow& r);

}  // namespace torva
