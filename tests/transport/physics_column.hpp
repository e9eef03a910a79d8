// Whole runs of the built program on the plain column of the physics reference tests:
// length 1, flow area 1, flow rate 0.04, water content 0.4 (pore velocity v = 0.1), sand
// of solid density 2.5 without pores inside the grains (bulk density 1.5, rho/theta =
// 3.75), steps of 0.8 times the water's cell passage time.  One contaminant; optionally
// a second, weaker soil in the lower half of the column, a pulse instead of a step,
// a loaded start, decay, porous grains with the grain model, or a
// surfactant flowing in with the contaminant.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/curves.hpp"
#include "support/program.hpp"
#include "support/scratch.hpp"

namespace torva::physics {

constexpr double kV = 0.1;          // pore velocity
constexpr double kRhoTheta = 3.75;  // bulk density over water content
constexpr double kTheta = 0.4;

struct Iso {
    int type;   // 1 linear, 2 Freundlich, 3 Langmuir
    double k1;  // linear Kd, Freundlich K, Langmuir affinity
    double k2;  // Freundlich exponent, Langmuir capacity
};

struct PhysColumn {
    int nix = 20;
    double t_end = 40.0;
    Iso strong{3, 2.0, 0.5};      // soil of the column (of its upper half when layered)
    bool layered = false;         // cells nix/2 + 1 .. nix hold the weak soil
    Iso weak{3, 2.0, 0.1};
    double c_in = 1.0;            // inflow concentration of the contaminant
    double t_pulse = 0.0;         // > 0: inflow up to this time, then clean water
    double loaded = 0.0;          // initial content per mass of soil (the sorbed amount)
    double half_life = 0.0;       // > 0: decay of law 1 (n-th order), first order unless
    double bio_exp = 1.0;         // this order is set, with the half-life at
    double half_conc = 0.0;       // this reference concentration
    double f_eq = 1.0;            // < 1: porous grains, the rest of the sites by the grain model
    bool surfactant = false;      // a surfactant (cmc 0.5, monomers sorbing 1 c) flows in at 1
    std::vector<std::pair<double, double>> s_blocks;  // or from each time on at each value
    double s_initial = 0.0;       // the surfactant in the pore water at the start
    bool proportional = true;     // contaminant bound to admicelles mono s_sorb c and to
    double mono = 1.0, mic = 4.0; // micelles mic s_mic c; otherwise mono c and mic c
    Iso monolayer{1, 1.0, 0.0};   // the surfactant's monomers sorbing (up to the cmc)
    double tol_abs = 1.0e-12;
    double xacc = 1.0e-10;        // relative accuracy of the equilibrium's root
    std::vector<double> profiles; // profile times
    bool cell_states = false;     // the result file with every cell's dissolved concentration per step

    double dt() const { return 0.8 / nix / kV; }
    int nit() const { return static_cast<int>(std::ceil(t_end / dt() - 1.0e-9)); }
    int pulse_steps() const { return static_cast<int>(std::lround(t_pulse / dt())); }
};

inline std::string iso_text(int j, int c, const Iso& iso) {
    std::ostringstream s;
    s.precision(17);
    s << j << "  " << c << "  " << iso.type << "\n" << iso.k1 << "  " << iso.k2 << "  0.0\n";
    return s.str();
}

inline std::string input(const PhysColumn& c) {
    const int nj = c.layered ? 2 : 1;
    const bool grain = c.f_eq < 1.0;
    const int nprf = static_cast<int>(c.profiles.size());
    std::ostringstream s;
    s.precision(17);
    s << "physics reference\n__VERSION\n201204\n\n__TITEL\n1\nphysics reference\n\n"
      << "__SIMULATION_MODE\n1\n1\n1\n\n__DIMENSIONS\n"
      << c.nix << "\n" << c.nit() << "\n" << nj << "\n1\n1\n" << (c.surfactant ? 1 : 0) << "\n0\n" << nprf << "\n\n"
      << "__MASTER_FILENAME\ncase\n\n__DATA_BASE_FILES\ncont.cat\nlith.cat\n" << (c.surfactant ? "surf.cat\n" : "")
      << "\n"
      << "__SIMULATION_PARAMETER\n2000\n1000\n400\n100\n1.0e-6\n100\n" << c.xacc << "\n1.0\n20\n0.1\n50\n20\n1.0e-6\n"
         "1.0e-14\n20\n50\n1.0e-3\n100.0\n1.5\n0.0\n1.0e-14\n1.0e-6\n1.0e-9\n1.2\n100\n1.0e-10\n"
      << c.tol_abs << "\n6\n0.99\n\n";
    if (c.layered)
        s << "__FURTHER_INPUT_FILES\n2\n81  strong.dat\n82  weak.dat\n\n";
    else
        s << "__FURTHER_INPUT_FILES\n0\n\n";
    s << "__FORMAT_OF_OUTPUT\nASCII\n\n__OUTPUT_CONTROL\n"
      << (c.cell_states ? (c.surfactant ? "2\n0  0\n1  1  0  0  0  0\n0  0  0\n\n" : "2\n0  0\n1  0  0  0  0  0\n0  0  0\n\n")
                        : "0\n\n")
      << "__GEOMETRICAL_DATA\n1.0\n0  " << 1.0 / c.nix << "\n\n"
      << "__BOUNDARY_CONDITIONS\n2  0.0  0.0  0.04\n\n__HYDRAULIC_DATA\n0  1.0e-3\n0  0.4\n0  0.4\n\n"
      << "__TIME_DATA\n1\n" << c.dt() << "\n\n__CALCULATION_DATA\n" << (grain ? "2\n2\n2\n\n" : "0\n1\n2\n\n")
      << "__LITHOCOMPONENTS\n1  'strong'\n" << (c.layered ? "2  'weak'\n" : "") << "\n"
      << "__GRAIN_SIZE_CLASSES\n2.5e-4\n0  1.0\n" << (c.layered ? "81  1.0\n82  1.0\n" : "0  1.0\n") << "\n"
      << (c.surfactant ? "__SURFACTANTS\n1  1  'surf'\n\n" : "") << "__CONTAMINANTS\n1  1  'solute'\n\n";
    if (grain) {
        s << "__EQUILIBRIUM_FRACTIONS\n";
        for (int j = 1; j <= nj; ++j) s << "0  " << c.f_eq << "\n";
        s << "\n";
    }
    if (c.loaded > 0.0 || c.s_initial > 0.0) {
        s << "__INITIAL_CONCENTRATIONS\n";
        if (c.s_initial > 0.0) s << "__SURFACTANTS\n__SOLUTE_CONCENTRATION\n0  " << c.s_initial << "\n";
        s << "__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  " << c.loaded << "\n";
        s << "\n";
    }
    s << "__INFLOW_CONCENTRATIONS\n";
    if (c.surfactant && c.s_blocks.empty()) s << "__SURFACTANTS\n0\n1.0\n";
    if (c.surfactant && !c.s_blocks.empty()) {
        s << "__SURFACTANTS\n" << c.s_blocks.size() << "\n";
        for (std::size_t k = 0; k < c.s_blocks.size(); ++k) {
            const long first = std::lround(c.s_blocks[k].first / c.dt()) + 1;
            const long last = k + 1 < c.s_blocks.size() ? std::lround(c.s_blocks[k + 1].first / c.dt()) : c.nit();
            s << first << "  " << last << "  " << c.s_blocks[k].second << "\n";
        }
    }
    s << "__CONTAMINANTS\n";
    if (c.t_pulse > 0.0)
        s << "2\n1  " << c.pulse_steps() << "  " << c.c_in << "\n" << c.pulse_steps() + 1 << "  " << c.nit()
          << "  0.0\n\n";
    else
        s << "0\n" << c.c_in << "\n\n";
    if (c.half_life > 0.0)
        s << "__BIO_REDUCTION\n0  1  " << c.half_life << "  " << c.bio_exp << "  " << c.half_conc << "\n\n";
    else
        s << "__BIO_REDUCTION\n0  0  0.0  1.0  0.0\n\n";
    s << "__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MINERALSURFACES\n" << iso_text(1, 1, c.strong);
    if (c.layered) s << iso_text(2, 1, c.weak);
    if (c.surfactant) {
        s << "__SORPTION_ONTO_MONOMERELAYERS\n" << iso_text(1, 1, {c.proportional ? 6 : 1, c.mono, 0.0})
          << "__SOLUTION_WITHIN_MICELLES\n" << iso_text(1, 1, {c.proportional ? 6 : 1, c.mic, 0.0})
          << "__MONOMERELAYER_FORMATION\n" << iso_text(1, 1, c.monolayer);
    }
    if (nprf > 0) {
        s << "\n__OUTPUT_DEFINITIONS\n__TIMES_OF_PROFILES\n";
        for (double t : c.profiles) s << t << "\n";
    }
    return s.str();
}

// What a run gives: per step the outlet value of the contaminant (the mean mobile
// concentration of the water that left during the step) and of the surfactant; per
// profile and cell the contaminant's dissolved and mobile (dissolved plus micellar)
// concentration; the largest balance error (%) of any component and step.
struct RunResult {
    std::vector<double> outlet, surf_outlet;
    std::vector<std::vector<double>> diss, mobile;
    std::vector<double> last_diss;  // per step the last cell's dissolved concentration after it (cell_states)
    std::vector<double> last_mobile;  // the same, dissolved plus micellar
    // Per step the contaminant's cumulated masses over the flow rate (concentration times
    // time): entered, let out, degraded (the balance file's columns).
    std::vector<double> mass_in, mass_out, degraded;
    double balance = 0.0;
    bool ok = false;
};

// A value of an eN.D field: beyond an exponent of 99 the letter is left out ("0.1-100").
inline double field_value(const std::string& field) {
    std::string text = field;
    const std::size_t sign = text.find_first_of("+-", text.find_first_of("0123456789"));
    if (sign != std::string::npos && text.find_first_of("Ee") == std::string::npos) text.insert(sign, "E");
    return std::stod(text);
}

// The contaminant's ("solute") cumulated lines of a ".ba1" text: 1x,i5,1x,a20, then
// (1x,e12.5) fields entered, let out, degraded, in the column, balance error; the masses
// over the flow rate of input().
inline void read_cumulated_masses(const std::string& ba1, RunResult& r) {
    constexpr double flow = 0.04;
    std::istringstream text(ba1);
    for (std::string line; std::getline(text, line);) {
        if (line.size() != 27 + 5 * 13 || line.compare(7, 6, "solute") != 0) continue;
        r.mass_in.push_back(field_value(line.substr(27, 13)) / flow);
        r.mass_out.push_back(field_value(line.substr(40, 13)) / flow);
        r.degraded.push_back(field_value(line.substr(53, 13)) / flow);
    }
}

inline RunResult run_column(const PhysColumn& c) {
    using test_support::TempDir;
    RunResult r;
    TempDir::write("torva.inp", input(c));
    TempDir::write("cont.cat", "contaminants\nno name daq logkow logkoc\n__DATA\n1  solute  1.0e-8  3.36  2.97\n");
    TempDir::write("surf.cat", "surfactants\nno name cmc\n__DATA\n1  surf  0.5\n");
    // Porous grains for the grain model; otherwise none (the bulk density stays 1.5).
    TempDir::write("lith.cat", c.f_eq < 1.0 ? "lithocomponents\nno name const_m foc l_dens nip_lith\n__DATA\n"
                                              "1  \"strong\"  1.0  0.0  2.5  0.3\n2  \"weak\"  1.0  0.0  2.5  0.3\n"
                                            : "lithocomponents\nno name const_m foc l_dens nip_lith\n__DATA\n"
                                              "1  \"strong\"  2.0  0.0  2.5  0.0\n2  \"weak\"  2.0  0.0  2.5  0.0\n");
    if (c.layered) {
        std::ostringstream strong, weak;
        for (int ix = 1; ix <= c.nix; ++ix) {
            const bool upper = ix <= c.nix / 2;
            strong << (upper ? "1.0\n" : "0.0\n");
            weak << (upper ? "0.0\n" : "1.0\n");
        }
        TempDir::write("strong.dat", strong.str());
        TempDir::write("weak.dat", weak.str());
    }
    std::string console;
    const int status = test_support::run_exe(console);
    EXPECT_EQ(status, 0) << console;
    if (status != 0) return r;

    std::istringstream btc(TempDir::read("case.00.btc.asc"));
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(btc, line);
    // Time, the contaminant, then the surfactant where there is one.
    for (double t, v; btc >> t >> v;) {
        r.outlet.push_back(v);
        if (c.surfactant) {
            btc >> v;
            r.surf_outlet.push_back(v);
        }
    }
    EXPECT_EQ(r.outlet.size(), static_cast<std::size_t>(c.nit()));

    const std::string ba1 = TempDir::read("case.01.ba1");
    r.balance = test_support::largest_balance_error(ba1, c.surfactant);
    read_cumulated_masses(ba1, r);
    EXPECT_EQ(r.degraded.size(), static_cast<std::size_t>(c.nit()));

    // Result file: per step a "__C_DISS[1]" key, then the cells' values five to a line,
    // with a surfactant a "__C_MIC[1,1]" key likewise.
    if (c.cell_states) {
        std::istringstream dat(TempDir::read("case.01.dat"));
        while (std::getline(dat, line)) {
            const bool diss = line.rfind("__C_DISS[1]", 0) == 0, mic = line.rfind("__C_MIC[1,1]", 0) == 0;
            if (!diss && !mic) continue;
            double v = 0.0;
            for (int ix = 0; ix < c.nix; ++ix) dat >> v;
            if (diss) {
                r.last_diss.push_back(v);
                r.last_mobile.push_back(v);
            } else if (!r.last_mobile.empty()) {
                r.last_mobile.back() += v;
            }
        }
        EXPECT_EQ(r.last_diss.size(), static_cast<std::size_t>(c.nit()));
    }

    // Profile step files: per cell the centre and the five contaminant columns (per
    // total volume), then the surfactant's two.
    for (std::size_t p = 0; p < c.profiles.size(); ++p) {
        const std::string name = std::string("case.") + (p + 1 < 10 ? "0" : "") + std::to_string(p + 1) + ".prf.sdo";
        std::istringstream prf(TempDir::read(name));
        std::vector<double> diss, mobile;
        while (std::getline(prf, line)) {
            std::istringstream in(line);
            double x, d, m;
            if (!(in >> x >> d >> m)) continue;
            diss.push_back(d / kTheta);
            mobile.push_back((d + m) / kTheta);
        }
        EXPECT_EQ(diss.size(), static_cast<std::size_t>(c.nix)) << name;
        r.diss.push_back(diss);
        r.mobile.push_back(mobile);
    }
    r.ok = true;
    return r;
}

using test_support::first_reach;

// Time at which the outlet first falls to `level` from above; NAN when it never does.
// The column of the trace tables: a degrading Freundlich contaminant of exponent n
// entering a column that holds `loaded` of it (sorbed, per mass of soil).
inline PhysColumn trace_column(int nix, double n, double loaded, double half_life, double t_end) {
    PhysColumn col;
    col.nix = nix;
    col.strong = {2, 0.5, n};
    col.loaded = loaded;
    col.half_life = half_life;
    col.t_end = t_end;
    return col;
}

inline double first_fall(const std::vector<double>& c, double dt, double level, double c_start) {
    double t_prev = 0.0, c_prev = c_start;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const double t = (static_cast<double>(k) + 0.5) * dt;
        if (c[k] <= level) return t_prev + (c_prev - level) / (c_prev - c[k]) * (t - t_prev);
        t_prev = t;
        c_prev = c[k];
    }
    return NAN;
}

inline double top(const std::vector<double>& c) {
    double m = -INFINITY;
    for (double v : c) m = std::max(m, v);
    return m;
}

}  // namespace torva::physics
