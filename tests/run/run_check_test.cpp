// One-value changes of the examples that used to end "normally" with NaN or Infinity in
// their files, with balances off by percent to millions of percent, or with a stop that
// left no "err.msg".  The built program runs each and must end with the refusal block
// that names the value (or the block of the routine that stops), status 1, "err.msg"
// and the console line that points to the protocol.  A legitimate value (a behaviour
// the computation defines, a loosened accuracy setting, a capacity of an unused
// feature) runs to a sound end with the balances the run has without the check.  No
// run writes a number that is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/program.hpp"
#include "support/run_outputs.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

namespace fs = std::filesystem;
using test_support::run_exe;
using test_support::TempDir;

// Replaces the `token`-th blank-separated word of the `line`-th non-empty line after
// the line that starts with `section` ("" for the top of the file) in `file`.
void set_value(const std::string& file, const std::string& section, int line, int token, const std::string& value) {
    std::istringstream in(TempDir::read(file));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::size_t i = 0;
    if (!section.empty()) {
        while (i < lines.size() && !lines[i].starts_with(section)) ++i;
        ASSERT_LT(i, lines.size()) << file << " has no " << section;
        ++i;
    }
    for (int seen = 0; i < lines.size(); ++i) {
        if (lines[i].find_first_not_of(" \t") == std::string::npos) continue;
        if (++seen == line) break;
    }
    ASSERT_LT(i, lines.size()) << file << " " << section << " line " << line;
    std::string& l = lines[i];
    std::size_t b = 0, e = 0;
    for (int t = 0; t < token; ++t) {
        b = l.find_first_not_of(" \t", e);
        ASSERT_NE(b, std::string::npos) << l;
        e = l.find_first_of(" \t", b);
        if (e == std::string::npos) e = l.size();
    }
    l.replace(b, e - b, value);
    std::string out;
    for (const std::string& s : lines) out += s + "\n";
    TempDir::write(file, out);
}

void copy_example(const char* folder) {
    test_support::copy_run_inputs(fs::path(TORVA_EXAMPLES) / folder, false);
}

std::string protocol_text() {
    for (const std::string& f : test_support::files_here())
        if (fs::path(f).extension() == ".out") return TempDir::read(f);
    return "";
}

const char* const kPointer = " Bitte sehen Sie in der Datei *.out nach Fehlermeldungen.";

struct Edit {
    const char* file;
    const char* section;
    int line, token;
    const char* value;
};

struct Case {
    const char* finding;
    const char* example;
    const char* file;
    const char* section;
    int line, token;
    const char* value;
    // Lines of the expected block in the protocol (English), in order; empty for a
    // legitimate value, which must run to a sound end.
    std::vector<std::string> block;
    // Further changes of the same input set, for a case that needs more than one value.
    std::vector<Edit> more = {};
    // For a legitimate value: the largest balance error (%) of its ".ba1" files, from
    // the same run with the check skipped; an accuracy setting may cost some.
    double balance = 1.0e-6;
};

const std::string kRefusal = " Subroutine CHECK_RUN_PARAMS:";
const std::string kArea = " Subroutine DISTRx - pdf generation:";
const char* const kParams = "__SIMULATION_PARAMETER";
const char* const kGrain = "__GRAIN_SIZE_CLASSES";
const char* const kIso = "__SORPTION_ONTO_MINERALSURFACES";
const char* const kPdf = "__PDF_DATA";
const char* const kContent = "__MASS_PER_MASS_SOIL";
const std::vector<Edit> kLaw2 = {{"torva.inp", "__BIO_REDUCTION", 1, 2, "2"}, {"torva.inp", "__BIO_REDUCTION", 1, 5, "1.0e-4"}};

std::vector<Case> cases() {
    return {
        // Non-finite outputs.
        {"porosity 0 in mode 0", "mode0", "torva.inp", "__HYDRAULIC_DATA", 2, 2, "0",
         {kRefusal, " -> The porosity must be greater than 0 and at most 1.", "    por(1) =  0.00000E+00",
          "    accepted: 0 < por <= 1"}},
        // Found by the sweep over damaged inputs: a saturation of 1e308 made the
        // column's masses overflow.
        {"saturation 1e308", "mode2", "torva.inp", "__HYDRAULIC_DATA", 5, 1, "1e308",
         {kRefusal, " -> The saturation must be greater than 0 and at most 1.", "    sat(1) =  0.10000+309",
          "    accepted: 0 < sat <= 1"}},
        {"effective porosity 1.5", "mode0", "torva.inp", "__HYDRAULIC_DATA", 3, 2, "1.5",
         {kRefusal, "    epor(1) =  0.15000E+01"}},
        {"conductivity 0", "column", "torva.inp", "__HYDRAULIC_DATA", 1, 2, "0",
         {kRefusal, " -> The hydraulic conductivity must be greater than 0 and finite.", "    kf(1) =  0.00000E+00"}},
        {"flow area -0", "column", "torva.inp", "__GEOMETRICAL_DATA", 1, 1, "-0",
         {kRefusal, " -> The flow area must lie within 1e-100 and 1e100.",
          "    accepted: 1e-100 <= flow_area <= 1e100 m2"}},
        {"conductivity 1e-320: the heads overflow", "mode0", "torva.inp", "__HYDRAULIC_DATA", 1, 2, "1e-320",
         {" Subroutine CALC_VH:", " -> The flow or the heads computed from the input are not finite:",
          "    mean kf   =  0.99999-320"}},
        {"flow area 1e-320", "mode0", "torva.inp", "__GEOMETRICAL_DATA", 1, 1, "1e-320",
         {kRefusal, "    flow_area =  0.99999-320"}},
        {"log-normal mean 0", "mode5", "torva.inp", kPdf, 8, 1, "0",
         {kRefusal, " -> The mean travel time must be greater than 0 and finite.", "    pdfmean(4) =  0.00000E+00"}},
        {"normal mean 0", "mode5", "torva.inp", kPdf, 4, 1, "0",
         {kRefusal, " -> The mean travel time must be greater than 0 and finite.", "    pdfmean(2) =  0.00000E+00"}},
        // Found at the bounds: a log-normal variance lost in the rounding of 1 + var/mean^2
        // (or a mean whose square under- or overflows) gave a density of NaN.
        {"log-normal variance 1e-300", "mode4", "torva.inp", kPdf, 2, 2, "1e-300",
         {kRefusal, " -> The log-scaled variance ln(1 + pdfvar/pdfmean**2) must be greater than 0 and finite.",
          "    pdfvar(1) =  0.10000-299"}},
        {"log-normal mean 1e300", "mode4", "torva.inp", kPdf, 2, 1, "1e300", {kRefusal, "    pdfvar(1) =  0.32400E+08"}},
        {"external density value 1e308", "mode3", "pdf_input.txt", "", 3, 2, "1e308",
         {kRefusal, " -> A travel-time density value must be at least 0 and fit its cell.",
          "    pdf value 2 of model 1 =  0.10000+309", "    accepted: 0 <= pdf value, pdf value * cell width <= 2"}},
        {"external density value -1", "mode3", "pdf_input.txt", "", 3, 2, "-1",
         {kRefusal, " -> A travel-time density value must be at least 0 and fit its cell.",
          "    pdf value 2 of model 1 = -0.10000E+01"}},
        // 1.8e308 itself is beyond double precision; the reader refuses it.
        {"grain radius 1.7e308", "grain", "torva.inp", kGrain, 1, 1, "1.7e308",
         {kRefusal, " -> The grain radius lies outside the range the computation can hold.",
          "    accepted: rr = 0 or 1e-100 <= rr <= 100 m"}},
        // A diameter of 1e6 mm or more does not fit the result file's field.
        {"grain radius 1e100", "mode2", "torva.inp", kGrain, 1, 1, "1e100",
         {kRefusal, "    rr(1) =  0.10000+101"}},
        // Meaningless balances.
        {"log-normal density without area in its cells", "mode5", "torva.inp", kPdf, 8, 1, "4.3e9",
         {kArea, " Total area below the pdf is only  0.000"}},
        // tol is a share of the step's travel: at 1 a boundary anywhere in it may be put at
        // a face.
        {"tol 1", "column", "torva.inp", kParams, 5, 1, "1",
         {kRefusal, " -> The time tolerance lies outside its range.", "    accepted: 1e-14 <= tol < 1"}},
        {"tol 1.5", "column", "torva.inp", kParams, 5, 1, "1.5", {kRefusal, "    tol =  0.15000E+01"}},
        {"xacc 8", "column", "torva.inp", kParams, 7, 1, "8",
         {kRefusal, " -> The accuracy of the root finders lies outside its range."}},
        {"itmax 0", "grain", "torva.inp", kParams, 16, 1, "0",
         {kRefusal, " -> The grain model needs at least 1 iteration per inner step.", "    accepted: 1 <= itmax"}},
        {"tol_conv below 0", "grain", "torva.inp", kParams, 21, 1, "-1.0e-6",
         {kRefusal, " -> The convergence tolerance of the grain model lies outside its range.",
          "    accepted: 0 <= tol_conv"}},
        {"Freundlich exponent 0 inside the grains", "grain", "torva.inp", kIso, 2, 2, "0",
         {kRefusal, " -> The Freundlich exponent must be greater than 0."}},
        {"Freundlich coefficient 9.2e18", "grain", "torva.inp", kIso, 2, 1, "9.2e18",
         {kRefusal, " -> Binding so strong that the balances cannot resolve the dissolved mass."}},
        {"grain density 9.2e18", "grain", "lithocomponents.cat", "__DATA", 1, 6, "9.2e18",
         {kRefusal, " -> Binding so strong that the balances cannot resolve the dissolved mass."}},
        {"diff_cal 3 with diffusion on", "grain", "torva.inp", "__CALCULATION_DATA", 2, 1, "3",
         {kRefusal, " -> With intra-particle diffusion diff_cal must be 1 (series) or 2 (grain model)."}},
        {"aqueous diffusion coefficient -1", "grain", "contaminants.cat", "__DATA", 1, 3, "-1",
         {kRefusal, " -> The aqueous diffusion coefficient lies outside its range.", "    daq(1) = -0.10000E+01"}},
        {"dtfac 0", "grain", "torva.inp", kParams, 19, 1, "0",
         {kRefusal, " -> The growth factor of the inner step must be greater than 0.", "    accepted: 0 < dtfac"}},
        {"intra-particle porosity 1.5", "grain", "lithocomponents.cat", "__DATA", 1, 7, "1.5",
         {kRefusal, " -> The intra-particle porosity must be at least 0 and below 1.", "    accepted: 0 <= nip_lith < 1"}},
        // Stops that left no trace: the travel-time density's own stop (distance over
        // dispersivity above 700).
        {"dispersivity 0", "mode5", "torva.inp", kPdf, 2, 2, "0",
         {" Sorry. Argument of function exp exceeds", " limit in function ogata1d.", " TORVA will stop now."}},
        // Found by the damaged-input test: every change is dropped as "no change", a
        // content beyond the soil's own mass, binding too strong to balance.
        {"eps_nochange 99999999999", "mode2", "torva.inp", kParams, 13, 1, "99999999999",
         {kRefusal, " -> The least relative change of the diffusion step lies outside its range.",
          "    accepted: 0 <= eps_nochange <= 1"}},
        {"initial content 1e308 mg/kg", "mode2", "contamination.dat", "", 1, 1, "1e308",
         {kRefusal, " -> An initial contaminant content lies outside its range.",
          "    c_tot of contaminant 1 in cell 1 =  0.10000+303"}},
        {"admicelle coefficient 2147483647", "mode4", "torva.inp", "__SORPTION_ONTO_MONOMERELAYERS", 4, 1, "2147483647",
         {kRefusal, " -> Binding so strong that the balances cannot resolve the dissolved mass."}},
        // Found by the sweep over damaged inputs: a flow area of 1e308 makes the
        // column's masses overflow, and its balance reads a column of 3.6e302 kg.
        {"flow area 1e308", "mode2", "torva.inp", "__GEOMETRICAL_DATA", 1, 1, "1e308",
         {kRefusal, "    flow_area =  0.10000+309"}},
        // ... and one of 1.5e-300 (a standing column, no flow to overflow) masses of
        // 5e-306 kg, whose balance has lost its digits; likewise an inflow of 1.5e-300.
        {"flow area 1.5e-300", "mode2", "torva.inp", "__GEOMETRICAL_DATA", 1, 1, "1.5e-300",
         {kRefusal, "    flow_area =  0.15000-299"}},
        {"surfactant inflow 1.5e-300", "mode5", "torva.inp", "__INFLOW_CONCENTRATIONS", 3, 1, "1.5e-300",
         {kRefusal, " -> An inflow concentration lies outside its range.",
          "    accepted: c_inp = 0 or 1e-100 <= c_inp <= 1e4 kg/m3"}},
        // Half the smallest inflow, just below the bound 1e-100.
        {"surfactant inflow 5e-101", "mode5", "torva.inp", "__INFLOW_CONCENTRATIONS", 3, 1, "5e-101",
         {kRefusal, " -> An inflow concentration lies outside its range.", "    c_inp of component 1 in step 1 =  0.50000-100"}},
        // A soil of porosity 1 holds no solid: the series asked for "********" sub-steps
        // and the run stopped in its first step with "Error in main part of TORVA".
        {"porosity 1 with reactions", "mode2", "torva.inp", "__HYDRAULIC_DATA", 2, 2, "1.0",
         {kRefusal, " -> With reactions (sim_mode 1 to 5) the porosity must be below 1: at 1 the cell holds no solid.",
          " -> Give a porosity below 1, or sim_mode 0 for water without solid.", "    por(1) =  0.10000E+01",
          "    accepted: 0 < por < 1 (sim_mode 1 to 5)"},
         {{"torva.inp", "__HYDRAULIC_DATA", 3, 2, "1.0"}}},
        // Water alone carries a tracer soundly.
        {"porosity 1 without reactions", "mode0", "torva.inp", "__HYDRAULIC_DATA", 2, 2, "1.0", {},
         {{"torva.inp", "__HYDRAULIC_DATA", 3, 2, "1.0"}}},
        // K1*K2 beyond double precision: 1e308*1e308 (log10 616) made the Freundlich slope
        // Infinity and left balance errors of 2e-6 % while q/c at c_ref (e^(-1e308))
        // passed; a Langmuir 1e-200*1e-200 (log10 -400) is 0 and finds no initial root.
        {"Freundlich K1 and K2 of 1e308", "mode2", "torva.inp", kIso, 2, 1, "1e308",
         {kRefusal, " -> The product K1*K2 of the isotherm lies beyond double precision.",
          " -> Give K1 and K2 whose product lies within 1e-307 and 1e308.",
          "    log10(K1*K2) of contaminant 1, lithocomponent 1 =  0.61600E+03", "    accepted: 1e-307 <= K1*K2 <= 1e308"},
         {{"torva.inp", kIso, 2, 2, "1e308"}}},
        {"Langmuir K1 and K2 of 1e-200", "mode2", "torva.inp", kIso, 8, 1, "1e-200",
         {kRefusal, "    log10(K1*K2) of contaminant 2, lithocomponent 2 = -0.40000E+03"},
         {{"torva.inp", kIso, 8, 2, "1e-200"}}},
        // A decade below the bound, still a normal number: refused all the same.
        {"Langmuir K1*K2 of 1e-308", "mode2", "torva.inp", kIso, 8, 1, "1e-154",
         {kRefusal, "    log10(K1*K2) of contaminant 2, lithocomponent 2 = -0.30800E+03"},
         {{"torva.inp", kIso, 8, 2, "1e-154"}}},
        // Legitimate values at the bounds: the largest flow area and grain radius.
        {"flow area 1e100", "mode2", "torva.inp", "__GEOMETRICAL_DATA", 1, 1, "1e100", {}},
        {"grain radius 100 m", "mode2", "torva.inp", kGrain, 1, 1, "100", {}},
        // A legitimate value: a coefficient of 0 is no sorption inside the grains.
        {"Freundlich coefficient 0", "grain", "torva.inp", kIso, 2, 1, "0.0", {}},
        // Values the computation defines a behaviour for, and accuracy settings a user
        // loosens on purpose; the balances are those of the same runs with the check
        // skipped.
        // A negative content asks for a sorbed-only start; contents beyond the soil's
        // own mass still compute (here up to 13 kg/kg); from 1e28 kg/kg on the
        // single-precision breakthrough records would read Infinity.
        {"sorbed-only start", "mode4", "torva.inp", kContent, 1, 2, "-1.0e-5", {}},
        {"contents above 1 kg/kg", "mode2", "torva.inp", kContent, 1, 2, "0.3333", {}},
        // A positive content is the sorbed amount (diff_mode 0: no grain water), which
        // a Langmuir isotherm holds only below its capacity K2 (q = K1 K2 c/(K1 c + 1)
        // < K2 at every c); a sorbed-only start asks for the sorbed amount of its
        // magnitude.  The root search of the initial equilibrium found no bracket.
        // Just below the capacity the equilibrium exists, c = q/(K1 (K2 - q)).
        {"content above the Langmuir capacity", "mode4", "torva.inp", kIso, 1, 3, "3",
         {kRefusal,
          " -> An initial contaminant content is more than the soil can sorb: a positive content is the sorbed amount,"
          " and the isotherms hold less than it at any concentration.",
          " -> Give a content below the soil's capacity (silty sand: 5.4e-06 kg/kg), or an isotherm that holds it.",
          "    c_tot of contaminant 1 in cell 1 =  0.10000E-04", "    accepted: |c_tot| < 5.4e-06 kg/kg"},
         {{"torva.inp", kIso, 2, 2, "5.4e-6"}}},
        {"sorbed-only start above the Langmuir capacity", "mode4", "torva.inp", kIso, 1, 3, "3",
         {kRefusal, "    c_tot of contaminant 1 in cell 1 = -0.10000E-04", "    accepted: |c_tot| < 5.4e-06 kg/kg"},
         {{"torva.inp", kIso, 2, 2, "5.4e-6"}, {"torva.inp", kContent, 1, 2, "-1.0e-5"}}},
        {"content just below the Langmuir capacity", "mode4", "torva.inp", kIso, 1, 3, "3", {},
         {{"torva.inp", kIso, 2, 2, "1.0001e-5"}}},
        {"content 1e21 kg/kg", "mode4", "torva.inp", kContent, 1, 2, "1e21",
         {kRefusal, " -> An initial contaminant content lies outside its range.", "    accepted: |c_tot| <= 1e20 kg/kg"}},
        {"tol_conv 1e-6", "grain", "torva.inp", kParams, 21, 1, "1.0e-6", {}, {}, 1.0e-4},
        {"tol_conv 0: itmax or the relative test", "grain", "torva.inp", kParams, 21, 1, "0", {}},
        {"tol_conv 1: one iteration per inner step", "grain", "torva.inp", kParams, 21, 1, "1.0", {}, {}, 8.0},
        // Roots to 1e-3 leave up to 3.8e-6 % once the contaminants move with the
        // surfactant front they are bound to.
        {"xacc 1e-3", "mode4", "torva.inp", kParams, 7, 1, "1.0e-3", {}, {}, 5.0e-6},
        {"tol 1e-3", "column", "torva.inp", kParams, 5, 1, "1.0e-3", {}},
        // Soil over water is l_dens*(1 - por)/(por*sat): 2600*0.6/0.04 = 3.9e4, so a
        // linear K1 of 1000 m3/kg binds 3.9e7 times the dissolved mass.
        {"Kd 1e6 L/kg in an unsaturated column", "mode2", "torva.inp", kIso, 6, 1, "1000", {},
         {{"torva.inp", "__HYDRAULIC_DATA", 4, 1, "0"}, {"torva.inp", "__HYDRAULIC_DATA", 4, 2, "0.1"}}},
        // Just beyond the bound 4.5e7: a K1 of 1200 m3/kg binds 3.9e4*1200 = 4.68e7 times
        // the dissolved mass.
        {"Kd 1.2e6 L/kg in an unsaturated column", "mode2", "torva.inp", kIso, 6, 1, "1200",
         {kRefusal, " -> Binding so strong that the balances cannot resolve the dissolved mass."},
         {{"torva.inp", "__HYDRAULIC_DATA", 4, 1, "0"}, {"torva.inp", "__HYDRAULIC_DATA", 4, 2, "0.1"}}},
        // Langmuir q/c = K1*K2/(K1*c + 1): 1e6 m3/kg at c = 0 (some 5e9 times the
        // dissolved mass with the soil), but c_ref is some tenths of kg/m3, so K1*c_ref is
        // some 1e5 and q/c there a few m3/kg.
        {"Langmuir form taken at c_ref", "mode2", "torva.inp", kIso, 8, 1, "1e6", {}, {{"torva.inp", kIso, 8, 2, "1.0"}}},
        // q/c = 1e300*c^99999 is 0 at the example's concentrations: binds nothing.
        {"steep Freundlich form", "mode4", "torva.inp", kIso, 2, 1, "1e300", {}, {{"torva.inp", kIso, 2, 2, "1e5"}}},
        // Modes 3 and 4 use the density for the breakthrough curve only, whatever its area.
        {"external density in mode 4", "mode3", "torva.inp", "__SIMULATION_MODE", 1, 1, "4", {}},
        {"normal density of sigma 500 s on 1440 s cells", "mode4", "torva.inp", kPdf, 1, 1, "2", {},
         {{"torva.inp", kPdf, 2, 1, "20880"}, {"torva.inp", kPdf, 2, 2, "250000"}}},
        // dtfac 1: constant inner steps; dtmax below dtmin: every step dtmin (steps of
        // 10 s keep the run short).
        {"dtfac 1", "grain", "torva.inp", kParams, 19, 1, "1", {}, {{"torva.inp", kParams, 17, 1, "10"}}},
        {"dtmax 0", "grain", "torva.inp", kParams, 18, 1, "0", {}, {{"torva.inp", kParams, 17, 1, "10"}}},
        // Degradation law 2 (exponent 1, half-saturation 1e-4 kg/m3) bisects to xacc_bio.
        {"xacc_bio 0", "mode3", "torva.inp", kParams, 26, 1, "0", {}, kLaw2},
        {"xacc_bio 1e-10 against an inflow of 1e-6 kg/m3", "mode3", "torva.inp", "__INFLOW_CONCENTRATIONS", 3, 1,
         "1.0e-6", {}, kLaw2},
        {"eps_nochange 1e-3", "mode2", "torva.inp", kParams, 13, 1, "1.0e-3", {}},
        // Capacities of features the plain column does not use.
        {"nrad 0 without grain model", "column", "torva.inp", kParams, 15, 1, "0", {}},
        {"mxitsub 0 without sub-steps", "column", "torva.inp", kParams, 4, 1, "0", {}},
        {"mxterm and n_inf 0 without series", "column", "torva.inp", kParams, 11, 1, "0", {},
         {{"torva.inp", kParams, 12, 1, "0"}}},
        // The grain path's own inputs.  An equilibrium share splits the sites between
        // the cell water and the grains: above 1 (the series' balance drifted, the
        // grain example's outlet ended above its inflow) or below 0 (a stop mid-run in
        // C_RET_02) one part holds a negative amount.
        {"equilibrium share 1.5 with the series", "mode2", "torva.inp", "__EQUILIBRIUM_FRACTIONS", 1, 2, "1.5",
         {kRefusal, " -> The equilibrium share of a lithocomponent's sites must lie within 0 and 1.",
          "    f_eq of quartz sand for naphthalene =  0.15000E+01", "    accepted: 0 <= f_eq <= 1"}},
        {"equilibrium share -0.1 with the grain model", "grain", "torva.inp", "__EQUILIBRIUM_FRACTIONS", 1, 2, "-0.1",
         {kRefusal, "    f_eq of porous sandstone for naphthalene = -0.10000E+00"}},
        {"equilibrium shares 0 and 1", "grain", "torva.inp", "__EQUILIBRIUM_FRACTIONS", 1, 2, "1.0", {}},
        // Grains without pores under the grain model: nothing diffuses, and the
        // equations of grains that bind nothing inside had a zero pivot (the run
        // stopped with the solver's German line alone).
        {"grains without pores under the grain model", "grain", "lithocomponents.cat", "__DATA", 1, 7, "0.0",
         {kRefusal, " -> The grain model needs pores in the grains: without them (nip_lith 0) nothing diffuses into them.",
          " -> Give nip_lith above 0 for porous sandstone, or diff_mode 0 for sorption without diffusion.",
          "    nip_lith(1) =  0.00000E+00", "    accepted: 0 < nip_lith < 1 (grain model)"},
         {{"torva.inp", kIso, 2, 1, "0.0"}}},
        // A content below the inflow's least concentration (1e-100): its phases fall out
        // of the normal range of double precision (mode5 at 1e-320 balanced to 1-100 %).
        {"subnormal initial content", "mode5", "torva.inp", kContent, 1, 2, "1e-320",
         {kRefusal, " -> An initial contaminant content is below the least the balances resolve.",
          "    accepted: c_tot = 0 or 1e-100 <= |c_tot| kg/kg"}},
        {"initial content 1e-100", "mode5", "torva.inp", kContent, 1, 2, "1e-100", {}},
        // A scheme weight above 0.5 makes the inner steps diverge (the balance reaches
        // 1e19 % at 0.51, Infinity at 0.55): refused before anything is written.
        {"wtime 0.6", "grain", "torva.inp", kParams, 20, 1, "0.6",
         {" Subroutine CHECK_GRAIN_PARAMS:", " -> The time weight of the grain model must be at least 0 and at most 0.5:",
          " -> above 0.5 the inner time steps are unstable.", "    wtime =  0.60000E+00", " TORVA will stop now."}},
    };
}

bool in_order(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& l : lines) {
        at = text.find(l + "\n", at);
        if (at == std::string::npos) return false;
        at += l.size();
    }
    return true;
}

TEST(RunCheck, EveryFindingEndsWithItsBlockOrRunsSoundly) {
    for (const Case& c : cases()) {
        TempDir dir;
        copy_example(c.example);
        const std::set<std::string> inputs = test_support::files_here();
        set_value(c.file, c.section, c.line, c.token, c.value);
        for (const Edit& e : c.more) set_value(e.file, e.section, e.line, e.token, e.value);
        std::string console;
        const int status = run_exe(console);
        EXPECT_EQ(test_support::nonfinite_value(inputs), "") << c.finding;
        if (c.block.empty()) {
            EXPECT_EQ(status, 0) << c.finding << "\n" << console;
            EXPECT_FALSE(TempDir::exists("err.msg")) << c.finding;
            int lines = 0;
            for (const std::string& f : test_support::balance_faults(c.balance, lines))
                ADD_FAILURE() << c.finding << " " << f;
            EXPECT_GT(lines, 0) << c.finding;
            continue;
        }
        EXPECT_EQ(status, 1) << c.finding << "\n" << console;
        EXPECT_EQ(TempDir::read("err.msg"), "1\n") << c.finding;
        EXPECT_NE(console.find(kPointer), std::string::npos) << c.finding << "\n" << console;
        EXPECT_TRUE(in_order(protocol_text(), c.block)) << c.finding << "\n" << protocol_text();
        // The refusals come before the first layer: no balance file exists.
        if (c.block.front() == kRefusal) {
            for (const std::string& f : test_support::files_here())
                EXPECT_FALSE(f.ends_with(".ba1")) << c.finding << " wrote " << f;
            // The console block is German, as the run's language.
            EXPECT_NE(console.find(" Das Programm stoppt jetzt."), std::string::npos) << c.finding << "\n" << console;
        }
    }
}

// Without a reactive step (mode 0) a sorbed-only start (a negative content) has no solid
// to start from; it stopped in DISPLACE with "New value for yv below zero!".  Refused
// before the run by name; 0 and a positive content run.
TEST(RunCheck, SorbedOnlyStartWithoutReactionsIsRefused) {
    for (const char* content : {"-1.0e-5", "1.0e-5"}) {
        TempDir dir;
        copy_example("mode0");
        std::string inp = TempDir::read("torva.inp");
        const std::string clean = "No __INITIAL_CONCENTRATIONS: the column starts clean.";
        ASSERT_NE(inp.find(clean), std::string::npos);
        inp.replace(inp.find(clean), clean.size(),
                    std::string("__INITIAL_CONCENTRATIONS\n__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  ") + content + "\n");
        TempDir::write("torva.inp", inp);
        std::string console;
        const int status = run_exe(console);
        if (content[0] != '-') {
            EXPECT_EQ(status, 0) << console;
            continue;
        }
        EXPECT_EQ(status, 1) << console;
        EXPECT_EQ(TempDir::read("err.msg"), "1\n");
        EXPECT_TRUE(in_order(protocol_text(),
                             {kRefusal,
                              " -> Without reactions (sim_mode 0) a negative content, a sorbed-only start, has no solid"
                              " to sit on.",
                              "    c_tot of contaminant 1 in cell 1 = -0.10000E-04", "    accepted: c_tot >= 0 (sim_mode 0)"}))
            << protocol_text();
    }
}

// The examples themselves pass the check and run to a sound end.
TEST(RunCheck, TheExamplesRunUnchanged) {
    for (const char* folder : {"mode0", "column", "mode2", "mode3", "mode4", "mode5", "grain", "pulse"}) {
        TempDir dir;
        copy_example(folder);
        const std::set<std::string> inputs = test_support::files_here();
        std::string console;
        EXPECT_EQ(run_exe(console), 0) << folder << "\n" << console;
        EXPECT_EQ(test_support::nonfinite_value(inputs), "") << folder;
    }
}

// A BET isotherm (here K1 2, K2 1e-5 on the column example's quartz sand) has its pole
// at K3: no water at or above K3 is in equilibrium with the soil.  An inflow at or
// above K3 is refused before the run (it stopped before step 1 with a retardation
// factor of -1.8); a K3 above every inflow runs.  A content's water lies below K3
// whatever the content: with 1e-5 kg/kg it is 0.0062 kg/m3 by hand (2 c K3 = K3^2 -
// c^2 for K3 0.015), although the content taken wholly into the water (1e-5 * 2650 *
// 0.65 / 0.35 = 0.049) lies above K3; that run is not refused and runs.
TEST(RunCheck, BetSaturationAtOrBelowTheInflowIsRefused) {
    struct Row {
        const char* what;
        const char* k3;
        const char* inflow;   // the inflow blocks of the contaminant
        const char* content;  // "" for a clean start
        std::vector<std::string> block;  // empty: runs to a sound end
    };
    const std::string cause = " -> A BET isotherm holds no water at or above its saturation concentration K3, and the"
                              " inflow reaches it: contaminant 1 (naphthalene) on lithocomponent 1 (quartz sand), K3 = ";
    const std::string hint = " -> Give a K3 above every inflow concentration of the contaminant, or a smaller inflow.";
    const std::vector<Row> rows = {
        {"K3 below the inflow", "0.015", "1\n1 300 2.0e-2", "",
         {kRefusal, cause + "0.015 kg/m3.", hint, "    dissolved c_inp of contaminant 1 in step 1 =  0.20000E-01",
          "    accepted: dissolved c_inp < K3 = 0.015 kg/m3", " TORVA will stop now."}},
        {"K3 at the inflow", "0.02", "1\n1 300 2.0e-2", "",
         {kRefusal, cause + "0.02 kg/m3.", "    dissolved c_inp of contaminant 1 in step 1 =  0.20000E-01"}},
        {"K3 below a later block of the inflow", "0.015", "2\n1 100 1.0e-2\n101 300 2.0e-2", "",
         {kRefusal, "    dissolved c_inp of contaminant 1 in step 101 =  0.20000E-01"}},
        {"K3 above the inflow", "0.03", "1\n1 300 2.0e-2", "", {}},
        {"K3 below the content taken wholly into the water", "0.015", "1\n1 300 5.0e-3", "1.0e-5", {}},
    };
    for (const Row& r : rows) {
        TempDir dir;
        copy_example("column");
        std::string inp = TempDir::read("torva.inp");
        inp = test_support::with(inp, "1               iso_source: linear", "2               iso_source: linear");
        inp = test_support::with(inp, "Linear sorption from the catalogues (iso_source 1): nothing to read here.",
                                 std::string("__SORPTION_ONTO_MINERALSURFACES\n1  1  4\n2.0  1.0e-5  ") + r.k3);
        inp = test_support::with(inp, "1               one block: constant inflow from the first step\n1   300 2.0e-2",
                                 r.inflow);
        if (*r.content != '\0')
            inp = test_support::with(inp, "No __INITIAL_CONCENTRATIONS: the column starts clean.",
                                     std::string("__INITIAL_CONCENTRATIONS\n__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  ") +
                                         r.content);
        ASSERT_FALSE(inp.empty()) << r.what;
        TempDir::write("torva.inp", inp);
        const std::set<std::string> inputs = test_support::files_here();
        std::string console;
        const int status = run_exe(console);
        EXPECT_EQ(test_support::nonfinite_value(inputs), "") << r.what;
        if (r.block.empty()) {
            EXPECT_EQ(status, 0) << r.what << "\n" << console;
            int lines = 0;
            for (const std::string& f : test_support::balance_faults(1.0e-6, lines)) ADD_FAILURE() << r.what << " " << f;
            EXPECT_GT(lines, 0) << r.what;
            continue;
        }
        EXPECT_EQ(status, 1) << r.what << "\n" << console;
        EXPECT_TRUE(in_order(protocol_text(), r.block)) << r.what << "\n" << protocol_text();
        EXPECT_NE(console.find(" Das Programm stoppt jetzt."), std::string::npos) << r.what << "\n" << console;
        for (const std::string& f : test_support::files_here()) EXPECT_FALSE(f.ends_with(".ba1")) << r.what << " wrote " << f;
    }
}

// The documentation quotes the program's messages: each quote must be what a run
// prints, where the documentation says it appears.  Each case breaks an example as the
// documentation describes; every line below is taken from that run's console or
// protocol and must stand, up to line breaks, in the documentation file.
std::string collapsed(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const bool blank = ch == ' ' || ch == '\n' || ch == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void rename_keyword(const std::string& from, const std::string& to) {
    std::string text = TempDir::read("torva.inp");
    const std::size_t at = text.find("\n" + from + "\n");
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at + 1, from.size(), to);
    TempDir::write("torva.inp", text);
}

struct Quoted {
    const char* what;
    const char* doc;  // under docs/
    const char* example;
    std::function<void()> breaks;
    std::vector<std::string> console;
    std::vector<std::string> protocol;
    // A text the documentation says the protocol does not hold.
    std::string not_in_protocol = "";
};

TEST(DocumentedMessages, AreWhatTheProgramPrints) {
    const std::vector<Quoted> quotes = {
        {"missing keyword", "input.md", "column", [] { rename_keyword("__TIME_DATA", "__TIMEDATA"); },
         {" Routine FIND:", " -> Dateiende erreicht waehrend der Suche nach", "    folgendem Schluesselwort: __TIME_DATA"},
         {}, "__TIME_DATA"},
        {"missing keyword of the first part", "input.md", "column", [] { rename_keyword("__DIMENSIONS", "__DIMENSION"); },
         {" Routine FILEMAN:", " -> Fehler beim Lesen der Eingabedatei.", " INFO-1:"},
         {}},
        {"old input layout", "input.md", "column", [] { set_value("torva.inp", "__VERSION", 1, 1, "201100"); },
         {" Routine FILEMAN:", " -> Fehler beim Lesen der Eingabedatei.", " INFO-1: __VERSION",
          " INFO-2: -> Eingabedatei nicht kompatibel!"},
         {}},
        {"missing catalogue", "input.md", "column", [] { fs::remove("lithocomponents.cat"); },
         {" Routine FILEMAN:", " -> Katalogdatei nicht vorhanden: "},
         {" Program TORVA:", " -> Error while managing the input and output", " files in subroutine FILEMAN."},
         "lithocomponents.cat"},
        {"step longer than a cell passage", "input.md", "column",
         [] { set_value("torva.inp", "__TIME_DATA", 2, 1, "2000.0"); },
         {" Zeitschrittweitenkontrolle (Routine TIMECHECK):", " -> Weite des Zeitschritts Nr.     1 ist groesser als",
          "    die Verweilzeit eines inerten Tracers in der kleinsten Zelle.",
          "      groesstmoegliche Zeitschrittweite =    0.13744E+04",
          "      gewaehlte Zeitschrittweite        =    0.20000E+04",
          " Verringern Sie die Zeitschrittweite und starten Sie die Berechnung neu."},
         {" Subroutine TIMECHECK - time step control:", " -> time step no.     1 exceeds minimum of",
          " You chose:  t =    0.20000E+04"}},
        {"last inflow block after nit", "input.md", "column",
         [] { set_value("torva.inp", "__INFLOW_CONCENTRATIONS", 3, 2, "301"); },
         {" Routine READ_T2D:", " -> Fehler waehrend des Lesens der Daten.", " Routine READIN:",
          " -> Fehler beim Lesen der Inputdatei:"},
         {}},
        {"last inflow block before nit", "input.md", "column",
         [] { set_value("torva.inp", "__INFLOW_CONCENTRATIONS", 3, 2, "250"); },
         {" Routine READ_T2D:", " -> Zeitreihe nicht vollstaendig."}, {}},
        {"porosity 1", "ranges.md", "column", [] { set_value("torva.inp", "__HYDRAULIC_DATA", 2, 2, "1.0"); },
         {" Subroutine CHECK_RUN_PARAMS:",
          " -> Mit Reaktionen (sim_mode 1 bis 5) muss die Porositaet kleiner als 1 sein: bei 1 enthaelt die Zelle keinen "
          "Feststoff.",
          " -> Geben Sie eine Porositaet kleiner als 1 an, oder sim_mode 0 fuer Wasser ohne Feststoff.",
          "    por(1) =  0.10000E+01", "    zulaessig: 0 < por < 1 (sim_mode 1 to 5)", " Das Programm stoppt jetzt."},
         {" -> With reactions (sim_mode 1 to 5) the porosity must be below 1: at 1 the cell holds no solid.",
          " -> Give a porosity below 1, or sim_mode 0 for water without solid.",
          "    accepted: 0 < por < 1 (sim_mode 1 to 5)", " TORVA will stop now."}},
    };
    for (const Quoted& q : quotes) {
        const std::string doc = collapsed(TempDir::read((fs::path(TORVA_EXAMPLES) / ".." / "docs" / q.doc).string()));
        ASSERT_FALSE(doc.empty()) << q.doc;
        TempDir dir;
        copy_example(q.example);
        q.breaks();
        std::string console;
        EXPECT_EQ(run_exe(console), 1) << q.what << "\n" << console;
        const std::string protocol = protocol_text();
        const auto quoted = [&](const std::vector<std::string>& lines, const std::string& text, const char* where) {
            for (const std::string& l : lines) {
                EXPECT_NE(text.find(l), std::string::npos) << q.what << ": the " << where << " lacks \"" << l << "\"\n"
                                                           << text;
                EXPECT_NE(doc.find(collapsed(l)), std::string::npos) << q.what << ": " << q.doc << " lacks \"" << l << "\"";
            }
        };
        quoted(q.console, console, "console");
        quoted(q.protocol, protocol, "protocol");
        if (!q.not_in_protocol.empty()) {
            EXPECT_EQ(protocol.find(q.not_in_protocol), std::string::npos) << q.what << "\n" << protocol;
        }
    }
}

}  // namespace
}  // namespace torva
