// The specific mass-balance file of a layer (".ba2"): per component the mass in the
// column split by phase; components are named by their code number, surfactants first.
#pragma once

#include <span>
#include <string_view>

#include "runtime/units.hpp"

namespace torva {

// Mass of one component in the column, in total and by phase (all times flow_area).
struct ComponentMasses {
    double tot = 0.0;   // in the column: cell totals plus, for a contaminant, the grains
    double diss = 0.0;  // dissolved (surfactant monomers)
    double sorb = 0.0;  // sorbed on the lithocomponents
    double mic = 0.0;   // in micelles
    double mono = 0.0;  // on sorbed surfactant (contaminants)
    double diff = 0.0;  // inside the grains (contaminants)
    double red = 0.0;   // degraded in the step (contaminants)
};

// Title, code table and column heads; `names` holds the names of all components in
// component order (surfactants, then contaminants), each listed with its number.
void write_ba2_header(Units& units, int ibl2, std::span<const std::string_view> names);
// " initial values " before the initial rows.
void write_ba2_initial_heading(Units& units, int ibl2);
// " time step no. " before the rows of step it.
void write_ba2_step_heading(Units& units, int ibl2, int it);
// The row of component q: total, dissolved, sorbed, micellar; a contaminant then its
// admicellar, intra-grain and the cumulated degraded mass `red_tot`.
void write_ba2_surfactant(Units& units, int ibl2, int q, const ComponentMasses& m);
void write_ba2_contaminant(Units& units, int ibl2, int q, const ComponentMasses& m, double red_tot);

}  // namespace torva
