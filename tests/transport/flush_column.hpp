// Whole runs of the built program on the column example's column (0.2 m of quartz sand,
// 5 cm across, porosity 0.35, bulk density 1722.5 kg/m3, Q = 5e-9 m3/s: pore velocity
// 7.2757e-6 m/s) loaded with naphthalene and flushed with SDS water (cmc 2.3 kg/m3),
// breakthrough at 0.1 m and at the outlet; steps of 0.437 water cell passages as the
// example's (600 s on 20 cells).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/curves.hpp"
#include "support/program.hpp"
#include "support/scratch.hpp"

namespace torva::physics {

constexpr double kFlushPor = 0.35;
constexpr double kFlushRhoB = (1.0 - kFlushPor) * 2650.0;
constexpr double kFlushRt = kFlushRhoB / kFlushPor;
constexpr double kFlushV = 5.0e-9 / (1.9635e-3 * kFlushPor);  // m/s
constexpr double kFlushLength = 0.2;

struct FlushCase {
    int nix = 20;
    double t_end = 60000.0;
    double loaded = 1.0e-5;   // naphthalene sorbed per mass of soil at the start
    double s_in = 1.0;        // SDS of the entering water (kg/m3)
    std::string sorption;     // the naphthalene's mineral sorption definition (type line on)
    std::string mono = "1\n0.05  0.0  0.0";       // admicelle binding: linear, per kg of soil
    std::string mic = "1\n80.0  0.0  0.0";        // micelle binding: linear
    std::string surf = "1\n4.667e-4  0.0  0.0";   // SDS monomers sorbing: linear (m3/kg)
    bool silty = false;       // silty sand (foc 0.01, 2600 kg/m3, grain pores 0.05) for quartz sand
    double f_eq = 1.0;        // < 1: the grain model, the rest of the sites inside the grains
    double dt() const { return 12000.0 / nix; }
    int nit() const { return static_cast<int>(t_end / dt() + 0.5); }
};

inline std::string flush_input(const FlushCase& c) {
    std::ostringstream s;
    s.precision(17);
    s << "flush\n__VERSION\n201204\n\n__TITEL\n1\nflush\n\n__SIMULATION_MODE\n1\n1\n1\n\n__DIMENSIONS\n"
      << c.nix << "\n" << c.nit() << "\n1\n1\n1\n1\n1\n0\n\n__MASTER_FILENAME\nflush\n\n"
      << "__DATA_BASE_FILES\ncont.cat\nlith.cat\nsurf.cat\n\n"
      << "__SIMULATION_PARAMETER\n5000\n1000\n1000\n100\n1.0e-6\n100\n1.0e-8\n1.0\n20\n0.1\n50\n20\n1.0e-6\n"
         "1.0e-12\n20\n50\n1.0e-3\n100.0\n1.5\n0.0\n1.0e-6\n1.0e-6\n1.0e-9\n1.2\n100\n1.0e-10\n1.0e-12\n6\n0.99\n\n"
      << "__FURTHER_INPUT_FILES\n0\n\n__FORMAT_OF_OUTPUT\nASCII\n\n__OUTPUT_CONTROL\n0\n\n"
      << "__GEOMETRICAL_DATA\n1.9635e-3\n0  " << kFlushLength / c.nix << "\n\n"
      << "__BOUNDARY_CONDITIONS\n2  0.0  0.0  5.0e-9\n\n__HYDRAULIC_DATA\n0  1.0e-4\n0  0.35\n0  0.35\n\n"
      << "__TIME_DATA\n1\n" << c.dt() << "\n\n__CALCULATION_DATA\n" << (c.f_eq < 1.0 ? "2\n2\n2" : "0\n1\n2") << "\n\n"
      << "__LITHOCOMPONENTS\n" << (c.silty ? "2  'silty sand'" : "1  'quartz sand'")
      << "\n\n__GRAIN_SIZE_CLASSES\n2.5e-4\n0  1.0\n0  1.0\n\n"
      << "__SURFACTANTS\n1  1  'SDS'\n\n__CONTAMINANTS\n1  1  'naphthalene'\n\n";
    if (c.f_eq < 1.0) s << "__EQUILIBRIUM_FRACTIONS\n0  " << c.f_eq << "\n\n";
    s
      << "__INITIAL_CONCENTRATIONS\n__SURFACTANTS\n__SOLUTE_CONCENTRATION\n0  0.0\n"
      << "__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  " << c.loaded << "\n\n"
      << "__INFLOW_CONCENTRATIONS\n__SURFACTANTS\n0\n" << c.s_in << "\n__CONTAMINANTS\n0\n0.0\n\n"
      << "__BIO_REDUCTION\n0  0  0.0  1.0  0.0\n\n"
      << "__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MINERALSURFACES\n1  1  " << c.sorption << "\n"
      << "__SORPTION_ONTO_MONOMERELAYERS\n1  1  " << c.mono << "\n"
      << "__SOLUTION_WITHIN_MICELLES\n1  1  " << c.mic << "\n"
      << "__MONOMERELAYER_FORMATION\n1  1  " << c.surf << "\n\n"
      << "__OUTPUT_DEFINITIONS\n__LOCATIONS_OF_BTCS\n0.1\n";
    return s.str();
}

// Per step (its end at (k + 1) dt): naphthalene and SDS at 0.1 m and at the outlet (mobile
// concentrations, from the step files); the naphthalene's cumulated mass that left.
struct FlushRun {
    std::vector<double> mid, out, surf_mid, surf_out, mass_out;
    double balance = 0.0;
    bool ok = false;
};

inline void read_step_file(const std::string& name, std::vector<double>& c, std::vector<double>& s) {
    std::istringstream in(test_support::TempDir::read(name));
    for (double t, a, b; in >> t >> a >> b;) {
        c.push_back(a);
        s.push_back(b);
    }
}

inline FlushRun run_flush(const FlushCase& c) {
    using test_support::TempDir;
    TempDir dir;
    FlushRun r;
    TempDir::write("torva.inp", flush_input(c));
    TempDir::write("cont.cat", "contaminants\nno name daq logkow logkoc\n__DATA\n1  naphthalene  7.5e-10  3.36  2.97\n");
    TempDir::write("lith.cat", "lithocomponents\nno name const_m foc l_dens nip_lith\n__DATA\n"
                               "1  \"quartz sand\"  2.0  0.0005  2650.0  0.0\n"
                               "2  \"silty sand\"  2.0  0.010  2600.0  0.05\n");
    TempDir::write("surf.cat", "surfactants\nno name cmc\n__DATA\n1  SDS  2.3\n");
    std::string console;
    const int status = test_support::run_exe(console);
    EXPECT_EQ(status, 0) << console;
    if (status != 0) return r;
    read_step_file("flush.01.btc.sdo", r.mid, r.surf_mid);
    read_step_file("flush.00.btc.sdo", r.out, r.surf_out);
    EXPECT_EQ(r.mid.size(), static_cast<std::size_t>(c.nit()));
    const std::string ba1 = TempDir::read("flush.01.ba1");
    r.balance = test_support::largest_balance_error(ba1, true);
    std::istringstream text(ba1);
    for (std::string line; std::getline(text, line);) {
        std::istringstream row(line);
        std::string step, name;
        double in = 0.0, out = 0.0;
        if (row >> step >> name >> in >> out && name == "naphthalene") r.mass_out.push_back(out);
    }
    r.ok = true;
    return r;
}

}  // namespace torva::physics
