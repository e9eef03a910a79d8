#include "run/run_check.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "chemistry/reaclib.hpp"
#include "grain/check.hpp"
#include "runtime/format.hpp"
#include "runtime/text.hpp"

namespace torva {

namespace {

using namespace run_limits;

// Writes the block of one refused value: the console in the run's language, the
// protocol in English.  `range` is the accepted range in the notation of docs/ranges.md.
struct Refusal {
    Units& units;
    int iout;
    int lang;

    void block(int unit, bool german, std::string_view cause, std::string_view hint, const std::string& item,
               double value, std::string_view range) const {
        static const Format val("(4x,a,' = ',e12.5)");
        static const Format rng("(4x,a,a)");
        units.write_text(unit, "");
        units.write_text(unit, " Subroutine CHECK_RUN_PARAMS:");
        units.write_text(unit, cause);
        if (!hint.empty()) units.write_text(unit, hint);
        units.write(unit, val, {std::string_view(item), value});
        units.write(unit, rng, {german ? std::string_view("zulaessig: ") : std::string_view("accepted: "), range});
        units.write_text(unit, german ? " Das Programm stoppt jetzt." : " TORVA will stop now.");
    }

    // Always false, so that a check can return it.
    bool operator()(std::string_view en, std::string_view de, const std::string& item, double value,
                    std::string_view range) const {
        return with_hint(en, de, "", "", item, value, range);
    }

    // As above, with a second line that says how to mend the input.
    bool with_hint(std::string_view en, std::string_view de, std::string_view hint_en, std::string_view hint_de,
                   const std::string& item, double value, std::string_view range) const {
        if (lang == 1 || lang == 2)
            block(kConsole, lang == 2, lang == 2 ? de : en, lang == 2 ? hint_de : hint_en, item, value, range);
        if (units.is_open(iout)) block(iout, false, en, hint_en, item, value, range);
        return false;
    }
};

std::string at(std::string_view name, long i) { return std::string(name) + "(" + std::to_string(i) + ")"; }

bool positive(double v) { return v > 0.0 && std::isfinite(v); }

// Porosity, effective porosity and saturation divide the masses into concentrations,
// the conductivity the flow into heads: each must be positive and finite in every cell.
// The first three are shares of a volume, at most 1: beyond it the water holds more
// than the column (at 1e308 its masses overflow).
// The flow area multiplies every concentration into a mass: within 1e-100 to 1e100 m2
// (no column comes near either) the masses of concentrations from 1e-100 to 1e4 kg/m3
// and their sums stay normal numbers; at 1e308 they overflow, at 1e-300 they sink
// below the range where double precision keeps its digits, and the balances mean
// nothing.
// With a reactive step the porosity stays below 1: at 1 a cell holds no solid, and the
// sorption, the grains and the sub-steps of the reactive step, all per mass of solid,
// divide by nothing (the examples' runs ask for an endless number of sub-steps, or
// their equilibria find no root).  A column of water alone is a tracer run (mode 0).
bool hydraulics_ok(const Refusal& no, const ColumnState& col, bool reacts) {
    if (!(col.flow_area >= 1.0e-100 && col.flow_area <= 1.0e100))
        return no(" -> The flow area must lie within 1e-100 and 1e100.",
                  " -> Die Durchflussflaeche muss zwischen 1e-100 und 1e100 liegen.", "flow_area", col.flow_area,
                  "1e-100 <= flow_area <= 1e100 m2");
    struct Field {
        const Real1& a;
        const char* name;
        bool share;
        const char* en;
        const char* de;
    };
    const Field fields[] = {
        {col.por, "por", true, " -> The porosity must be greater than 0 and at most 1.",
         " -> Die Porositaet muss groesser als 0 und hoechstens 1 sein."},
        {col.epor, "epor", true, " -> The effective porosity must be greater than 0 and at most 1.",
         " -> Die effektive Porositaet muss groesser als 0 und hoechstens 1 sein."},
        {col.sat, "sat", true, " -> The saturation must be greater than 0 and at most 1.",
         " -> Die Saettigung muss groesser als 0 und hoechstens 1 sein."},
        {col.kf, "kf", false, " -> The hydraulic conductivity must be greater than 0 and finite.",
         " -> Die hydraulische Leitfaehigkeit muss groesser als 0 und endlich sein."},
    };
    for (const Field& f : fields)
        for (long ix = 1; ix <= f.a.extent(1); ++ix)
            if (!positive(f.a(ix)) || (f.share && f.a(ix) > 1.0))
                return no(f.en, f.de, at(f.name, ix), f.a(ix),
                          std::string("0 < ") + f.name + (f.share ? " <= 1" : ""));
    if (reacts)
        for (long ix = 1; ix <= col.por.extent(1); ++ix)
            if (col.por(ix) == 1.0)
                return no.with_hint(
                    " -> With reactions (sim_mode 1 to 5) the porosity must be below 1: at 1 the cell holds no solid.",
                    " -> Mit Reaktionen (sim_mode 1 bis 5) muss die Porositaet kleiner als 1 sein: "
                    "bei 1 enthaelt die Zelle keinen Feststoff.",
                    " -> Give a porosity below 1, or sim_mode 0 for water without solid.",
                    " -> Geben Sie eine Porositaet kleiner als 1 an, oder sim_mode 0 fuer Wasser ohne Feststoff.",
                    at("por", ix), col.por(ix), "0 < por < 1 (sim_mode 1 to 5)");
    return true;
}

// Grain radii: the grain volume 4/3 pi r^3 is formed for the grain count; from 1e-100
// on the cube does not underflow (the limit of double precision is about 2.8e-103 for
// it).  The diameter is printed in mm with three decimals in ten places, which holds
// up to 1e6 mm: radii up to 100 m (far beyond any boulder) print.
bool soil_ok(const Refusal& no, const SoilState& soil, const ComponentState& comp, int nj) {
    for (long k = 1; k <= soil.rr.extent(1); ++k) {
        const double r = soil.rr(k);
        // 0 is a class without grains of its own; the preparation refuses it where the
        // class holds a lithocomponent.
        if (!(r == 0.0 || (r >= 1.0e-100 && r <= 100.0)))
            return no(" -> The grain radius lies outside the range the computation can hold.",
                      " -> Der Kornradius liegt ausserhalb des berechenbaren Bereichs.", at("rr", k), r,
                      "rr = 0 or 1e-100 <= rr <= 100 m");
    }
    for (long j = 1; j <= std::min<long>(nj, comp.l_dens.extent(1)); ++j) {
        if (!positive(comp.l_dens(j)))
            return no(" -> The solid density of a lithocomponent must be greater than 0 and finite.",
                      " -> Die Feststoffdichte einer Lithokomponente muss groesser als 0 und endlich sein.",
                      at("l_dens", j), comp.l_dens(j), "0 < l_dens");
        const double n = comp.nip_lith(j);
        if (!(n >= 0.0 && n < 1.0))
            return no(" -> The intra-particle porosity must be at least 0 and below 1.",
                      " -> Die Intrapartikelporositaet muss mindestens 0 und kleiner als 1 sein.",
                      at("nip_lith", j), n, "0 <= nip_lith < 1");
    }
    return true;
}

// Soil over water in a cell: the bulk density of the densest solid, l_dens*(1 - por),
// over the water-filled porosity por*sat.  It turns a content per mass of soil into a
// concentration in the pore water.
double soil_over_water(double dens, const ColumnState& col, long ix) {
    const double p = col.por(ix);
    return dens * (1.0 - std::min(p, 1.0)) / (p * col.sat(ix));
}

double densest_solid(const RunSetup& rs, const ComponentState& comp) {
    double dens = 0.0;
    for (long j = 1; j <= std::min<long>(rs.dim.nj, comp.l_dens.extent(1)); ++j) dens = std::max(dens, comp.l_dens(j));
    return dens;
}

// The largest concentration the run's contaminants reach in the pore water: the
// largest inflow, or the initial content (its magnitude: a negative one asks for a
// sorbed-only start of that content) taken wholly into the water; 0 when there is no
// contaminant.
double reference_concentration(const RunSetup& rs, const RunState& st) {
    const int nc = rs.dim.fc * rs.dim.nc;
    const int first = rs.dim.fs * rs.dim.ns;
    double c = 0.0;
    const Real2& inp = st.conc.c_inp;
    for (long it = 1; it <= inp.extent(2); ++it)
        for (int ict = 1; ict <= nc && first + ict <= inp.extent(1); ++ict) c = std::max(c, std::fabs(inp(first + ict, it)));
    const double dens = densest_solid(rs, st.comp);
    const Real2& tot = st.conc.c_tot;
    for (long ix = 1; ix <= std::min(tot.extent(2), st.col.por.extent(1)); ++ix)
        for (int ict = 1; ict <= nc && ict <= tot.extent(1); ++ict)
            c = std::max(c, std::fabs(tot(ict, ix)) * soil_over_water(dens, st.col, ix));
    return std::isfinite(c) ? c : 0.0;
}

// One isotherm table of the contaminants: where they bind and how the bound amount is
// counted (per mass of soil or per volume of water).
struct IsoTable {
    const char* where;
    View<const int, 2> type;      // (partner, contaminant)
    View<const double, 3> par;    // (mxp, partner, contaminant)
    int partners;
    bool per_soil;
};

// Natural logarithm of bound over dissolved mass at the concentration c_ref: q(c)/c of
// the isotherm (K1; K1*c^(K2-1); K1*K2/(K1*c + 1); K1*s_ref for the partner form).
// Taken in logarithms, so that a steep Freundlich form neither overflows nor
// underflows on its way; -infinity when nothing binds.
double log_partition(int type, double k1, double k2, double c_ref, double s_ref) {
    if (k1 == 0.0) return -HUGE_VAL;
    const double l1 = std::log(k1);
    switch (type) {
        case 2: return c_ref > 0.0 ? l1 + (k2 - 1.0) * std::log(c_ref) : l1;
        case 3: return k2 > 0.0 ? l1 + std::log(k2) - std::log1p(k1 * c_ref) : -HUGE_VAL;
        case 6: return s_ref > 0.0 ? l1 + std::log(s_ref) : -HUGE_VAL;
        default: return l1;
    }
}

// The contaminants' isotherms (the mineral surface's also inside the grains with
// diff_mode 2): every parameter finite; the coefficient K1 of the linear, Freundlich,
// Langmuir and partner forms not below 0 (0: no binding), the Freundlich exponent K2
// above 0 and the Langmuir capacity K2 not below 0.  The partition ratio, bound over
// dissolved mass at c_ref, must stay within partition_max; for a per-soil table it is
// q/c times the soil over the water of the cell where that is largest.
bool isotherm_ok(const Refusal& no, const IsoTable& t, int ict, long j, double soil_factor, double c_ref,
                 double s_ref) {
    const std::string where = std::string(" of contaminant ") + std::to_string(ict) + ", " + t.where + " " + std::to_string(j);
    for (long q = 1; q <= t.par.extent(1); ++q)
        if (!std::isfinite(t.par(q, j, ict)))
            return no(" -> An isotherm parameter must be finite.", " -> Ein Isothermenparameter muss endlich sein.",
                      "K" + std::to_string(q) + where, t.par(q, j, ict), "finite");
    const int type = t.type(j, ict);
    if ((type != 1 && type != 2 && type != 3 && type != 6) || t.par.extent(1) < 2) return true;
    const double k1 = t.par(1, j, ict);
    const double k2 = t.par(2, j, ict);
    if (k1 < 0.0)
        return no(" -> An isotherm coefficient must not be below 0.",
                  " -> Ein Isothermenkoeffizient darf nicht kleiner als 0 sein.", "K1" + where, k1, "0 <= K1");
    if (type == 2 && !(k2 > 0.0))
        return no(" -> The Freundlich exponent must be greater than 0.",
                  " -> Der Freundlich-Exponent muss groesser als 0 sein.", "K2" + where, k2, "0 < K2");
    if (type == 3 && k2 < 0.0)
        return no(" -> The Langmuir capacity must not be below 0.",
                  " -> Die Langmuir-Kapazitaet darf nicht kleiner als 0 sein.", "K2" + where, k2, "0 <= K2");
    // The Freundlich slope K2*K1*c^(K2-1) and the Langmuir value and slope carry the
    // product K1*K2.  Above 1e308 it is Infinity, and the slope Infinity or NaN
    // (Infinity times an underflowed power): with K1 and K2 of 1e308 the mode-2
    // example ends with balance errors up to 2e-6 %, while q/c at c_ref, e^(-1e308),
    // tells the check that nothing binds.  Below 1e-307 it loses its digits (0 at
    // 1e-400: a slope of 0 under a value that is not, and the initial equilibrium
    // finds no root).  The check cannot judge such a form.
    if ((type == 2 || type == 3) && k1 > 0.0 && k2 > 0.0) {
        const double product = k1 * k2;
        if (!(product >= 1.0e-307 && product <= 1.0e308))
            return no.with_hint(" -> The product K1*K2 of the isotherm lies beyond double precision.",
                                " -> Das Produkt K1*K2 der Isotherme liegt ausserhalb der doppelten Genauigkeit.",
                                " -> Give K1 and K2 whose product lies within 1e-307 and 1e308.",
                                " -> Geben Sie K1 und K2 an, deren Produkt zwischen 1e-307 und 1e308 liegt.",
                                "log10(K1*K2)" + where, std::log10(k1) + std::log10(k2),
                                "1e-307 <= K1*K2 <= 1e308");
    }
    const double log_ratio =
        log_partition(type, k1, k2, c_ref, s_ref) + (t.per_soil ? std::log(soil_factor) : 0.0);
    if (!(log_ratio <= std::log(partition_max)))
        return no(" -> Binding so strong that the balances cannot resolve the dissolved mass.",
                  " -> Bindung so stark, dass die Bilanzen die geloeste Masse nicht aufloesen.",
                  "bound/dissolved" + where, std::exp(std::min(log_ratio, std::log(std::numeric_limits<double>::max()))),
                  "bound/dissolved <= 4.5e7");
    return true;
}

bool isotherms_ok(const Refusal& no, const RunSetup& rs, const RunState& st, double c_ref, double s_ref) {
    const int nc = rs.dim.fc * rs.dim.nc;
    const int ns = rs.dim.fs * rs.dim.ns;
    const double dens = densest_solid(rs, st.comp);
    double soil_factor = 0.0;
    for (long ix = 1; ix <= st.col.por.extent(1); ++ix) soil_factor = std::max(soil_factor, soil_over_water(dens, st.col, ix));
    const IsoTable tables[] = {
        {"lithocomponent", st.iso.isorp_ct.view(), st.iso.psorp_ct.view(), rs.dim.nj, true},
        {"sorbed surfactant", st.iso.imono_ct.view(), st.iso.pmono_ct.view(), ns, true},
        {"micelles of surfactant", st.iso.imic_ct.view(), st.iso.pmic_ct.view(), ns, false},
    };
    for (const IsoTable& t : tables)
        for (int ict = 1; ict <= std::min<long>(nc, t.type.extent(2)); ++ict)
            for (long j = 1; j <= std::min<long>(t.partners, t.type.extent(1)); ++j)
                if (!isotherm_ok(no, t, ict, j, soil_factor, c_ref, s_ref)) return false;
    return true;
}

// Concentrations the run starts from or lets in: an inflow or an initial surfactant
// concentration not below 0 and no solution more than ten times the mass of its water
// (1e4 kg/m3).  An initial contaminant content below 0 asks for a sorbed-only start of
// its magnitude; the magnitude stays within content_max, beyond which the
// single-precision records overflow.  An inflow other than 0 is at least 1e-100
// kg/m3 (one molecule per m3 is above 1e-25): below it its masses fall out of the
// normal range of double precision and their balance loses its digits.
bool trace_ok(double c) { return c == 0.0 || c >= 1.0e-100; }
bool concentrations_ok(const Refusal& no, const RunSetup& rs, const ConcentrationState& conc) {
    const int ns = rs.dim.fs * rs.dim.ns;
    const int ncomp = ns + rs.dim.fc * rs.dim.nc;
    for (long it = 1; it <= conc.c_inp.extent(2); ++it)
        for (long k = 1; k <= std::min<long>(ncomp, conc.c_inp.extent(1)); ++k)
            if (!(trace_ok(conc.c_inp(k, it)) && conc.c_inp(k, it) <= 1.0e4))
                return no(" -> An inflow concentration lies outside its range.",
                          " -> Eine Zuflusskonzentration liegt ausserhalb ihres Bereichs.",
                          "c_inp of component " + std::to_string(k) + " in step " + std::to_string(it), conc.c_inp(k, it),
                          "c_inp = 0 or 1e-100 <= c_inp <= 1e4 kg/m3");
    for (long ix = 1; ix <= conc.c_tot.extent(2); ++ix)
        for (long k = 1; k <= std::min<long>(rs.dim.fc * rs.dim.nc, conc.c_tot.extent(1)); ++k)
            if (!(std::fabs(conc.c_tot(k, ix)) <= content_max))
                return no(" -> An initial contaminant content lies outside its range.",
                          " -> Ein Anfangsgehalt eines Schadstoffs liegt ausserhalb seines Bereichs.",
                          "c_tot of contaminant " + std::to_string(k) + " in cell " + std::to_string(ix), conc.c_tot(k, ix),
                          "|c_tot| <= 1e20 kg/kg");
    for (long ix = 1; ix <= conc.s_tot.extent(2); ++ix)
        for (long k = 1; k <= std::min<long>(ns, conc.s_tot.extent(1)); ++k)
            if (!(conc.s_tot(k, ix) >= 0.0 && conc.s_tot(k, ix) <= 1.0e4))
                return no(" -> An initial surfactant concentration lies outside its range.",
                          " -> Eine Anfangskonzentration eines Tensids liegt ausserhalb ihres Bereichs.",
                          "s_tot of surfactant " + std::to_string(k) + " in cell " + std::to_string(ix), conc.s_tot(k, ix),
                          "0 <= s_tot <= 1e4 kg/m3");
    return true;
}

// The most contaminant a lithocomponent's isotherm holds at any dissolved concentration
// (kg per kg of the lithocomponent): the capacity K2 of a Langmuir form, the largest
// value of a table that ends flat or falling, 0 for a form that binds nothing;
// infinity for every form that grows without bound.
double isotherm_capacity(int type, View<const double, 1> K, int mxp) {
    switch (type) {
        case 1:
        case 2:
        case 6: return K(1) > 0.0 ? HUGE_VAL : 0.0;
        case 3: return K(1) > 0.0 ? std::max(K(2), 0.0) : 0.0;
        case 4: return K(1) * K(2) != 0.0 ? HUGE_VAL : 0.0;
        case 5: {
            const double k1 = K(1);
            if (!(k1 >= 1.0) || 2.0 * std::floor(k1) > mxp) return HUGE_VAL;  // no table: left to the run
            const int n = static_cast<int>(k1);
            if (K(2 * n) > 0.0) return HUGE_VAL;
            double v = 0.0, top = 0.0, from = 0.0;
            for (int i = 2; i <= n; ++i) {
                v += K(i + n - 1) * (K(i) - from);
                from = K(i);
                top = std::max(top, v);
            }
            return top;
        }
        default: return HUGE_VAL;
    }
}

std::string short_number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.5g", v);
    return b;
}

// The shortest text that reads back as v.
std::string shortest_number(double v) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// A positive initial content is the sorbed amount (with grain diffusion also the
// grains' pore water) per mass of soil, and a negative one asks for the sorbed phases
// in equilibrium with its magnitude: either must lie below what the soil's isotherms
// can hold, their capacities weighted by the lithocomponent fractions of the cell.  At
// or above it no dissolved concentration is in equilibrium with the content.
bool contents_held(const Refusal& no, const RunSetup& rs, const RunState& st) {
    const int nc = rs.dim.fc * rs.dim.nc;
    const int nj = rs.dim.nj;
    const int nk = rs.dim.nk;
    const SoilState& soil = st.soil;
    const Real2& tot = st.conc.c_tot;
    const long ncell = std::min({tot.extent(2), soil.f_grain.extent(2), soil.f_grli.extent(3)});
    for (long ix = 1; ix <= ncell; ++ix) {
        for (int ict = 1; ict <= std::min<long>(nc, tot.extent(1)); ++ict) {
            const double content = std::fabs(tot(ict, ix));
            if (content == 0.0) continue;
            double cap = 0.0;
            for (int j = 1; j <= nj; ++j) {
                double f = 0.0;
                for (int k = 1; k <= nk; ++k) f += soil.f_grain(k, ix) * soil.f_grli(k, j, ix);
                if (!(f > 0.0)) continue;
                const bool pores = soil.diff_mode != 0 && st.comp.nip_lith(j) > 0.0;
                cap += pores ? HUGE_VAL
                             : f * isotherm_capacity(st.iso.isorp_ct(j, ict), st.iso.psorp_ct.slice(ict).slice(j),
                                                     rs.par.mxp);
            }
            if (content < cap) continue;
            std::string lith;
            for (int j = 1; j <= nj; ++j) {
                lith += j == 1 ? "" : ", ";
                lith += std::string(without_trailing_blanks(st.comp.lith_nam(j))) + ": " +
                        short_number(isotherm_capacity(st.iso.isorp_ct(j, ict), st.iso.psorp_ct.slice(ict).slice(j),
                                                       rs.par.mxp)) +
                        " kg/kg";
            }
            const std::string cell_en = nj > 1 ? ", weighted by the fractions in the cell" : "";
            const std::string cell_de = nj > 1 ? ", gewichtet mit den Anteilen in der Zelle" : "";
            return no.with_hint(
                " -> An initial contaminant content is more than the soil can sorb: a positive content is the sorbed"
                " amount, and the isotherms hold less than it at any concentration.",
                " -> Ein Anfangsgehalt eines Schadstoffs ist mehr, als der Boden sorbieren kann: ein positiver Gehalt"
                " ist die sorbierte Menge, und die Isothermen halten bei keiner Konzentration so viel.",
                " -> Give a content below the soil's capacity (" + lith + cell_en + "), or an isotherm that holds it.",
                " -> Geben Sie einen Gehalt unter der Kapazitaet des Bodens an (" + lith + cell_de +
                    "), oder eine Isotherme, die ihn haelt.",
                "c_tot of contaminant " + std::to_string(ict) + " in cell " + std::to_string(ix), tot(ict, ix),
                "|c_tot| < " + short_number(cap) + " kg/kg");
        }
    }
    return true;
}

// The dissolved part of contaminant ict's inflow in step it: the inflow is its mobile
// concentration, and the micelles of the inflow's surfactants hold the rest.
double inflow_dissolved(Units& units, const RunSetup& rs, const RunState& st, int ict, long it) {
    const int nsurf = rs.dim.fs * rs.dim.ns;
    const Real2& inp = st.conc.c_inp;
    const double m = inp(nsurf + ict, it);
    if (nsurf == 0 || inp.extent(1) < nsurf) return m;
    const IsothermState& iso = st.iso;
    const ContSorption cs{iso.isorp_ct.slice(ict), iso.imono_ct.slice(ict), iso.imic_ct.slice(ict),
                          iso.psorp_ct.slice(ict), iso.pmono_ct.slice(ict), iso.pmic_ct.slice(ict),
                          View<const double, 1>{}};
    const ChemDims d{rs.dim.nj, rs.dim.ns, rs.dim.fs, rs.par.mxp};
    return c_dissolved_in(units, d, cs, m, inp.view().slice(it), st.comp.cmc.view());
}

// A BET isotherm of a contaminant on a lithocomponent (K1*K2 and K3 above 0) grows
// without bound toward its saturation concentration K3: no water at or above K3 is in
// equilibrium with that soil.  Every total of a cell has its water below K3, and a
// content's water (the concentration at which the isotherms hold the content) lies
// below it too; but the inflow enters at its own concentration, and the soil's factor
// at it means nothing there (the column example with K3 0.015 and an inflow of 0.02
// stops before its first step with a retardation factor of -1.8).  Every step's inflow
// of the contaminant must lie below the K3 of every lithocomponent it sorbs on: its
// dissolved part, since the inflow is the mobile concentration, and micelles in it hold
// the rest (mode4 with SDS at 5 kg/m3 and naphthalene at 0.02 kg/m3 brings 2.5e-4 kg/m3
// dissolved, a sixtieth of a K3 of 0.015).
bool bet_saturation_ok(const Refusal& no, const RunSetup& rs, const RunState& st) {
    const int nc = rs.dim.fc * rs.dim.nc;
    const int first = rs.dim.fs * rs.dim.ns;
    const Int2& type = st.iso.isorp_ct;
    const Real3& par = st.iso.psorp_ct;
    const Real2& inp = st.conc.c_inp;
    if (par.extent(1) < 3) return true;
    for (int ict = 1; ict <= std::min<long>(nc, type.extent(2)); ++ict)
        for (int j = 1; j <= std::min<long>(rs.dim.nj, type.extent(1)); ++j) {
            const double k3 = par(3, j, ict);
            if (type(j, ict) != 4 || !(k3 > 0.0 && par(1, j, ict) * par(2, j, ict) > 0.0)) continue;
            for (long it = 1; it <= inp.extent(2) && first + ict <= inp.extent(1); ++it) {
                const double c = inflow_dissolved(no.units, rs, st, ict, it);
                if (c < k3) continue;
                const std::string cont = std::string(without_trailing_blanks(st.comp.cont_nam(ict)));
                const std::string lith = std::string(without_trailing_blanks(st.comp.lith_nam(j)));
                // Every digit: a K3 just below the inflow must not read as equal to it.
                const std::string k3s = shortest_number(k3);
                return no.with_hint(
                    " -> A BET isotherm holds no water at or above its saturation concentration K3, and the inflow"
                    " reaches it: contaminant " + std::to_string(ict) + " (" + cont + ") on lithocomponent " +
                        std::to_string(j) + " (" + lith + "), K3 = " + k3s + " kg/m3.",
                    " -> Eine BET-Isotherme haelt kein Wasser bei oder ueber ihrer Saettigungskonzentration K3, und"
                    " der Zufluss erreicht sie: Schadstoff " + std::to_string(ict) + " (" + cont +
                        ") auf Lithokomponente " + std::to_string(j) + " (" + lith + "), K3 = " + k3s + " kg/m3.",
                    " -> Give a K3 above every inflow concentration of the contaminant, or a smaller inflow.",
                    " -> Geben Sie ein K3 ueber jeder Zuflusskonzentration des Schadstoffs an, oder einen kleineren"
                    " Zufluss.",
                    "dissolved c_inp of contaminant " + std::to_string(ict) + " in step " + std::to_string(it), c,
                    "dissolved c_inp < K3 = " + k3s + " kg/m3");
            }
        }
    return true;
}

// The largest surfactant concentration of the run: inflow or initial.
double surfactant_reference(const RunSetup& rs, const ConcentrationState& conc) {
    const int ns = rs.dim.fs * rs.dim.ns;
    double s = 0.0;
    for (long it = 1; it <= conc.c_inp.extent(2); ++it)
        for (long k = 1; k <= std::min<long>(ns, conc.c_inp.extent(1)); ++k) s = std::max(s, conc.c_inp(k, it));
    for (long ix = 1; ix <= conc.s_tot.extent(2); ++ix)
        for (long k = 1; k <= std::min<long>(ns, conc.s_tot.extent(1)); ++k) s = std::max(s, conc.s_tot(k, ix));
    return s;
}

// The density of a travel-time model: moments of the log-normal and normal forms
// positive (sigma comes from var/mean^2 and the square root of var), values of a given
// density not below 0, and none whose share of the area (value times cell width)
// exceeds 2, more than any accepted area (at most 2 - pdf_sum_min) holds; so the area
// itself stays a number.  `widths` are the model's time cells.
bool density_ok(const Refusal& no, const TravelTimeState& tt, int m, int ncell, View<const double, 1> widths) {
    const int type = tt.pdftype(m);
    if (type == 1 || type == 2) {
        if (!positive(tt.pdfmean(m)))
            return no(" -> The mean travel time must be greater than 0 and finite.",
                      " -> Die mittlere Fliesszeit muss groesser als 0 und endlich sein.", at("pdfmean", m),
                      tt.pdfmean(m), "0 < pdfmean");
        if (!positive(tt.pdfvar(m)))
            return no(" -> The variance of the travel time must be greater than 0 and finite.",
                      " -> Die Varianz der Fliesszeit muss groesser als 0 und endlich sein.", at("pdfvar", m),
                      tt.pdfvar(m), "0 < pdfvar");
        // The log-normal form takes its spread from ln(1 + var/mean^2): a variance lost
        // in the rounding of 1 (or a mean whose square leaves double precision) gives
        // a spread of 0 or infinity, and the density turns to NaN.
        const double log_var = std::log(tt.pdfvar(m) / tt.pdfmean(m) / tt.pdfmean(m) + 1.0);
        if (type == 1 && !positive(log_var))
            return no(" -> The log-scaled variance ln(1 + pdfvar/pdfmean**2) must be greater than 0 and finite.",
                      " -> Die logarithmische Varianz ln(1 + pdfvar/pdfmean**2) muss groesser als 0 und endlich sein.",
                      at("pdfvar", m), tt.pdfvar(m), "0 < ln(1 + pdfvar/pdfmean**2), finite");
    }
    if (type == 3 || type == 4)
        for (int i = 1; i <= std::min<long>({ncell, mxdt, widths.extent(1)}); ++i) {
            const double v = tt.pdf_arr(i, m);
            if (!(v >= 0.0 && std::fabs(v * widths(i)) <= 2.0))
                return no(" -> A travel-time density value must be at least 0 and fit its cell.",
                          " -> Ein Wert der Fliesszeitverteilung muss mindestens 0 sein und in seine Zelle passen.",
                          "pdf value " + std::to_string(i) + " of model " + std::to_string(m), v,
                          "0 <= pdf value, pdf value * cell width <= 2");
        }
    return true;
}

bool travel_times_ok(const Refusal& no, const RunSetup& rs, const TravelTimeState& tt, const ColumnState& col) {
    const int mode = rs.sw.sim_mode;
    if (mode != 3 && mode != 4 && mode != 5) return true;
    // In the layered mode a layer's density passes the inflow on to the next layer, so
    // its area must reach pdf_sum_min; at 0 or below a density without area would pass.
    // (Above 1 no density passes: each layer then ends with its own area block.)  Modes
    // 3 and 4 do not use it.
    const double s = rs.par.pdf_sum_min;
    if (mode == 5 && !positive(s))
        return no(" -> The least area of a travel-time density must be greater than 0.",
                  " -> Die kleinste Flaeche einer Fliesszeitverteilung muss groesser als 0 sein.", "pdf_sum_min", s,
                  "0 < pdf_sum_min");
    const int nmod = mode == 5 ? std::min(rs.geo.nmod, mxlay) : 1;
    // A layer's time cells come with its density; the single model's are the column's
    // cells, given in time.
    for (int m = 1; m <= std::min<long>(nmod, tt.pdftype.extent(1)); ++m) {
        const bool layered = mode == 5;
        if (!density_ok(no, tt, m, layered ? rs.geo.ntimecells(m) : rs.dim.nix,
                        layered ? tt.deltime.view().slice(m) : col.delx.view()))
            return false;
    }
    return true;
}

// The accuracy settings are a user's trade of accuracy for speed, and the balance files
// show what a looser value costs; they are bounded only where their meaning ends.
// tol: a partition boundary that reaches a cell face within dt*tol of the step's end
// is put at the face, so it moves up to the share tol of its travel in the step; the
// same value is the slack of the step-length check.  It must absorb the rounding of
// the summed travel times (some tens of eps, hence at least 1e-14: at 0 the mode-4
// example's tracking misses a face it reaches exactly and stops).  A share of the step
// is below 1.  The examples keep every output up to 1e-3; from 1e-2 on the balances
// show the shifted boundaries (mode 0: 0.05 % at 1e-2, 3.5 % at 0.1, 77 % at 0.3).
// eps_nochange: a diffusion pass whose change, relative to the dissolved
// concentration, stays below it is dropped.  The relative change of a cell whose
// water is empty counts as 1, so a threshold above 1 is no share of anything.  (The
// mode-2 example: round-off up to 1e-3, 0.03 % from 1e-2 to 1.)
// tol_abs: a total within it of 0 counts as empty (its phases 0, its retardation taken
// from the cell above).  Below 0 not even a total of exactly 0 would; a large value is
// an accuracy setting that empties whole columns (mode4 at 1: its contaminants leave
// with the water, the balances still closed), so only the sign is refused.
// xacc: a root is accepted when its Newton step is below xacc*|x|.  A step cannot be
// smaller than the rounding of x, so below 4 eps the finders never accept one; at 1 a
// step as long as the root itself is accepted, and the root carries no digit.  (The
// mode-4 example: 3e-7 % at 1e-4 and 1e-3, 0.16 % at 0.1, 80 % at 0.99.)
bool tolerances_ok(const Refusal& no, const RunParams& p) {
    if (!(p.tol >= tol_min && p.tol < 1.0))
        return no(" -> The time tolerance lies outside its range.", " -> Die Zeittoleranz liegt ausserhalb ihres Bereichs.",
                  "tol", p.tol, "1e-14 <= tol < 1");
    if (!(p.eps_nochange >= 0.0 && p.eps_nochange <= 1.0))
        return no(" -> The least relative change of the diffusion step lies outside its range.",
                  " -> Die kleinste relative Aenderung des Diffusionsschritts liegt ausserhalb ihres Bereichs.",
                  "eps_nochange", p.eps_nochange, "0 <= eps_nochange <= 1");
    if (!(p.xacc >= xacc_min && p.xacc < 1.0))
        return no(" -> The accuracy of the root finders lies outside its range.",
                  " -> Die Genauigkeit der Nullstellensuche liegt ausserhalb ihres Bereichs.", "xacc", p.xacc,
                  "8.9e-16 <= xacc < 1");
    if (!(p.tol_abs >= 0.0 && std::isfinite(p.tol_abs)))
        return no(" -> The absolute tolerance of the zero tests lies outside its range.",
                  " -> Die absolute Toleranz der Nulltests liegt ausserhalb ihres Bereichs.", "tol_abs", p.tol_abs,
                  "0 <= tol_abs");
    return true;
}

// xacc_bio is the width (a concentration) at which the bisection of the degradation
// law 2 stops; 0 bisects to the iteration limit.  The balances close at every width
// (the degraded amount is booked as computed), so only a width below 0 is refused.
bool degradation_ok(const Refusal& no, const ConcentrationState& conc, double xacc_bio) {
    bool bisects = false;
    for (long ix = 1; ix <= conc.bio_type.extent(2); ++ix)
        for (long ict = 1; ict <= conc.bio_type.extent(1); ++ict)
            bisects = bisects || (conc.bio_type(ict, ix) == 2 && conc.bio_exp(ict, ix) != 0.0);
    if (!bisects || (xacc_bio >= 0.0 && std::isfinite(xacc_bio))) return true;
    return no(" -> The accuracy of the degradation law lies outside its range.",
              " -> Die Genauigkeit des Abbaugesetzes liegt ausserhalb ihres Bereichs.", "xacc_bio", xacc_bio,
              "0 <= xacc_bio");
}

// The grain model's inner steps start at dtmin and grow by dtfac up to dtmax, but
// never below dtmin (dtfac 1 keeps them constant; dtmax below dtmin makes every step
// dtmin); each takes up to itmax iterations, which stop when no node changes by more
// than tol_conv (or 1e-10 of its value; 0: by the relative test alone, or itmax).
// tol_conv is an accuracy setting: in the grain example 1e-6 costs 8e-5 % of the
// balance, 1 or more 7.7 % (one iteration per inner step), and the run stays sound.
bool grain_ok(const Refusal& no, const RunParams& p) {
    if (p.itmax < 1)
        return no(" -> The grain model needs at least 1 iteration per inner step.",
                  " -> Das Kornmodell braucht mindestens 1 Iteration je innerem Zeitschritt.", "itmax", p.itmax,
                  "1 <= itmax");
    if (!positive(p.dtmin))
        return no(" -> The smallest inner step of the grain model must be greater than 0.",
                  " -> Der kleinste innere Zeitschritt des Kornmodells muss groesser als 0 sein.", "dtmin", p.dtmin,
                  "0 < dtmin");
    if (!std::isfinite(p.dtmax))
        return no(" -> The largest inner step of the grain model must be finite.",
                  " -> Der groesste innere Zeitschritt des Kornmodells muss endlich sein.", "dtmax", p.dtmax,
                  "finite");
    if (!positive(p.dtfac))
        return no(" -> The growth factor of the inner step must be greater than 0.",
                  " -> Der Wachstumsfaktor des inneren Zeitschritts muss groesser als 0 sein.", "dtfac", p.dtfac,
                  "0 < dtfac");
    if (!(p.tol_conv >= 0.0 && std::isfinite(p.tol_conv)))
        return no(" -> The convergence tolerance of the grain model lies outside its range.",
                  " -> Die Konvergenztoleranz des Kornmodells liegt ausserhalb ihres Bereichs.", "tol_conv",
                  p.tol_conv, "0 <= tol_conv");
    return true;
}

// With diffusion into the grains: the method, and the contaminants' aqueous diffusion
// coefficients (catalogue, m2/s).  Below 0 the series and the grain model grow instead
// of decay; in water they lie near 1e-9 m2/s and even in gases near 1e-5, so above
// 1e-4 the value is a slip of the pen, and far above it the series turns to NaN.
bool diffusion_ok(const Refusal& no, const SoilState& soil, const ComponentState& comp, int nc) {
    if (soil.diff_mode == 0) return true;
    if (soil.diff_cal != 1 && soil.diff_cal != 2)
        return no(" -> With intra-particle diffusion diff_cal must be 1 (series) or 2 (grain model).",
                  " -> Mit Intrapartikeldiffusion muss diff_cal 1 (Reihe) oder 2 (Kornmodell) sein.", "diff_cal",
                  soil.diff_cal, "diff_cal = 1 or 2");
    for (long ict = 1; ict <= std::min<long>(nc, comp.daq.extent(1)); ++ict)
        if (!(comp.daq(ict) >= 0.0 && comp.daq(ict) <= 1.0e-4))
            return no(" -> The aqueous diffusion coefficient lies outside its range.",
                      " -> Der Diffusionskoeffizient in Wasser liegt ausserhalb seines Bereichs.", at("daq", ict),
                      comp.daq(ict), "0 <= daq <= 1e-4 m2/s");
    return true;
}

// The equilibrium share f_eq splits each lithocomponent's sites between the cell water
// (f_eq) and the inside of the grains (1 - f_eq): outside 0 to 1 one part holds a
// negative amount, and the balance books contaminant no site holds.
bool shares_ok(const Refusal& no, const RunSetup& rs, const RunState& st) {
    const Real2& f_eq = st.soil.f_eq;
    for (long ict = 1; ict <= std::min<long>(rs.dim.fc * rs.dim.nc, f_eq.extent(2)); ++ict)
        for (long j = 1; j <= std::min<long>(rs.dim.nj, f_eq.extent(1)); ++j)
            if (!(f_eq(j, ict) >= 0.0 && f_eq(j, ict) <= 1.0))
                return no(" -> The equilibrium share of a lithocomponent's sites must lie within 0 and 1.",
                          " -> Der Gleichgewichtsanteil der Sorptionsplaetze einer Lithokomponente muss zwischen 0"
                          " und 1 liegen.",
                          "f_eq of " + std::string(without_trailing_blanks(st.comp.lith_nam(j))) + " for " +
                              std::string(without_trailing_blanks(st.comp.cont_nam(ict))),
                          f_eq(j, ict), "0 <= f_eq <= 1");
    return true;
}

// An initial content is held to the bound of an inflow (1e-100 kg/m3 or 0): a smaller one
// splits into phases below the normal range of double precision, whose balance loses
// its digits.  Without a reactive step (mode 0) there is no solid phase: a negative
// content, a sorbed-only start, has nothing to hold it, and its water would start
// negative.
bool contents_ok(const Refusal& no, const RunSetup& rs, const ConcentrationState& conc) {
    for (long ix = 1; ix <= conc.c_tot.extent(2); ++ix)
        for (long k = 1; k <= std::min<long>(rs.dim.fc * rs.dim.nc, conc.c_tot.extent(1)); ++k) {
            const double c = conc.c_tot(k, ix);
            const std::string item = "c_tot of contaminant " + std::to_string(k) + " in cell " + std::to_string(ix);
            if (!trace_ok(std::fabs(c)))
                return no(" -> An initial contaminant content is below the least the balances resolve.",
                          " -> Ein Anfangsgehalt eines Schadstoffs ist kleiner, als die Bilanzen aufloesen.", item, c,
                          "c_tot = 0 or 1e-100 <= |c_tot| kg/kg");
            if (rs.sw.sim_mode == 0 && c < 0.0)
                return no.with_hint(
                    " -> Without reactions (sim_mode 0) a negative content, a sorbed-only start, has no solid to sit on.",
                    " -> Ohne Reaktionen (sim_mode 0) hat ein negativer Gehalt, ein Start nur sorbiert, keinen Feststoff.",
                    " -> Give a content of at least 0, or a sim_mode with reactions (1 to 5).",
                    " -> Geben Sie einen Gehalt von mindestens 0 an, oder einen sim_mode mit Reaktionen (1 bis 5).",
                    item, c, "c_tot >= 0 (sim_mode 0)");
        }
    return true;
}

// The contents and the grain path's own inputs, refused before the run.
bool grain_inputs_ok(const Refusal& no, const RunSetup& rs, const RunState& st) {
    const bool diffuses = rs.sw.sim_mode != 0 && st.soil.diff_mode != 0 && rs.dim.fc * rs.dim.nc > 0;
    // Grains without pores (nip_lith 0) are accepted on both grain paths: closed, their
    // sites inside keep their content.
    return contents_ok(no, rs, st.conc) && (!diffuses || shares_ok(no, rs, st));
}

}  // namespace

void check_run_params(Units& units, const RunSetup& rs, const RunState& st, int lang, int& ierr) {
    ierr = 0;
    const Refusal no{units, rs.un.iout, lang};
    // Without a reactive step (mode 0) the soil and its isotherms are not read.
    const bool soil = rs.sw.sim_mode != 0;
    const int nc = rs.dim.fc * rs.dim.nc;
    // The porosities and concentrations come first: the reference concentrations are
    // formed from them.
    if (!hydraulics_ok(no, st.col, soil) || (soil && !soil_ok(no, st.soil, st.comp, rs.dim.nj)) ||
        !concentrations_ok(no, rs, st.conc)) {
        ierr = 1;
        return;
    }
    const double c_ref = reference_concentration(rs, st);
    const double s_ref = surfactant_reference(rs, st.conc);
    const bool ok = (!soil || isotherms_ok(no, rs, st, c_ref, s_ref)) &&
                    (!soil || nc == 0 || contents_held(no, rs, st)) && (!soil || bet_saturation_ok(no, rs, st)) &&
                    travel_times_ok(no, rs, st.tt, st.col) &&
                    tolerances_ok(no, rs.par) && degradation_ok(no, st.conc, rs.par.xacc_bio) &&
                    (!soil || diffusion_ok(no, st.soil, st.comp, nc)) &&
                    (!uses_grain_model(st.soil) || grain_ok(no, rs.par));
    if (!ok) ierr = 1;
    if (ierr == 0 && !grain_inputs_ok(no, rs, st)) ierr = 1;
}

}  // namespace torva
