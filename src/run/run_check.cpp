#include "run/run_check.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "grain/check.hpp"
#include "runtime/format.hpp"

namespace torva {

namespace {

using namespace run_limits;

// Writes the block of one refused value: the console in the run's language, the
// protocol in English.  `range` is the accepted range in the notation of the README.
struct Refusal {
    Units& units;
    int iout;
    int lang;

    void block(int unit, bool german, std::string_view cause, const std::string& item, double value,
               std::string_view range) const {
        static const Format val("(4x,a,' = ',e12.5)");
        static const Format rng("(4x,a,a)");
        units.write_text(unit, "");
        units.write_text(unit, " Subroutine CHECK_RUN_PARAMS:");
        units.write_text(unit, cause);
        units.write(unit, val, {std::string_view(item), value});
        units.write(unit, rng, {german ? std::string_view("zulaessig: ") : std::string_view("accepted: "), range});
        units.write_text(unit, german ? " Das Programm stoppt jetzt." : " TORVA will stop now.");
    }

    // Always false, so that a check can return it.
    bool operator()(std::string_view en, std::string_view de, const std::string& item, double value,
                    std::string_view range) const {
        if (lang == 1 || lang == 2) block(kConsole, lang == 2, lang == 2 ? de : en, item, value, range);
        if (units.is_open(iout)) block(iout, false, en, item, value, range);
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
bool hydraulics_ok(const Refusal& no, const ColumnState& col) {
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

// The largest concentration the run's contaminants reach in the pore water: the
// largest inflow, or the initial content taken wholly into the water (bulk density
// of the densest solid over the porosity); 0 when there is no contaminant.
double reference_concentration(const RunSetup& rs, const RunState& st) {
    const int nc = rs.dim.fc * rs.dim.nc;
    const int first = rs.dim.fs * rs.dim.ns;
    double c = 0.0;
    const Real2& inp = st.conc.c_inp;
    for (long it = 1; it <= inp.extent(2); ++it)
        for (int ict = 1; ict <= nc && first + ict <= inp.extent(1); ++ict) c = std::max(c, std::fabs(inp(first + ict, it)));
    double dens = 0.0;
    for (long j = 1; j <= st.comp.l_dens.extent(1); ++j) dens = std::max(dens, st.comp.l_dens(j));
    const Real2& tot = st.conc.c_tot;
    for (long ix = 1; ix <= std::min(tot.extent(2), st.col.por.extent(1)); ++ix) {
        const double p = st.col.por(ix);
        for (int ict = 1; ict <= nc && ict <= tot.extent(1); ++ict)
            c = std::max(c, std::fabs(tot(ict, ix)) * dens * (1.0 - std::min(p, 1.0)) / p);
    }
    return std::isfinite(c) ? c : 0.0;
}

double smallest_porosity(const ColumnState& col) {
    double p = 1.0;
    for (long ix = 1; ix <= col.por.extent(1); ++ix) p = std::min(p, col.por(ix) * col.sat(ix));
    return p;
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

// The contaminants' isotherms (the mineral surface's also inside the grains with
// diff_mode 2): every parameter finite; the coefficient K1 of the linear, Freundlich,
// Langmuir and partner forms not below 0 (0: no binding), the Freundlich exponent K2
// above 0 and the Langmuir capacity K2 not below 0.  The partition ratio, bound over
// dissolved mass, must stay within partition_max: the slope at c_ref (K1, K1*c_ref^(K2-1),
// K1*K2, K1*s_ref for the partner form) times the bulk density over the porosity for
// a per-soil table (densest solid, smallest water-filled porosity).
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
    double slope = k1;
    if (type == 2 && c_ref > 0.0) slope = k1 * std::pow(c_ref, k2 - 1.0);
    if (type == 3) slope = k1 * k2;
    if (type == 6) slope = k1 * s_ref;
    const double ratio = slope * (t.per_soil ? soil_factor : 1.0);
    if (!(ratio <= partition_max))
        return no(" -> Binding so strong that the balances cannot resolve the dissolved mass.",
                  " -> Bindung so stark, dass die Bilanzen die geloeste Masse nicht aufloesen.",
                  "bound/dissolved" + where, ratio, "bound/dissolved <= 4.5e7");
    return true;
}

bool isotherms_ok(const Refusal& no, const RunSetup& rs, const RunState& st, double c_ref, double s_ref) {
    const int nc = rs.dim.fc * rs.dim.nc;
    const int ns = rs.dim.fs * rs.dim.ns;
    const double pmin = smallest_porosity(st.col);
    double dens = 0.0;
    for (long j = 1; j <= std::min<long>(rs.dim.nj, st.comp.l_dens.extent(1)); ++j) dens = std::max(dens, st.comp.l_dens(j));
    const double soil_factor = dens * (1.0 - std::min(pmin, 1.0)) / pmin;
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

// Concentrations the run starts from or lets in: not below 0; a soil cannot hold more
// contaminant than its own mass (c_tot in kg/kg up to 1), and no solution more than
// ten times the mass of its water (1e4 kg/m3).  An inflow other than 0 is at least
// 1e-100 kg/m3 (one molecule per m3 is above 1e-25): below it its masses fall out of
// the normal range of double precision and their balance loses its digits.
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
            if (!(conc.c_tot(k, ix) >= 0.0 && conc.c_tot(k, ix) <= 1.0))
                return no(" -> An initial contaminant content lies outside its range.",
                          " -> Ein Anfangsgehalt eines Schadstoffs liegt ausserhalb seines Bereichs.",
                          "c_tot of contaminant " + std::to_string(k) + " in cell " + std::to_string(ix), conc.c_tot(k, ix),
                          "0 <= c_tot <= 1 kg/kg");
    for (long ix = 1; ix <= conc.s_tot.extent(2); ++ix)
        for (long k = 1; k <= std::min<long>(ns, conc.s_tot.extent(1)); ++k)
            if (!(conc.s_tot(k, ix) >= 0.0 && conc.s_tot(k, ix) <= 1.0e4))
                return no(" -> An initial surfactant concentration lies outside its range.",
                          " -> Eine Anfangskonzentration eines Tensids liegt ausserhalb ihres Bereichs.",
                          "s_tot of surfactant " + std::to_string(k) + " in cell " + std::to_string(ix), conc.s_tot(k, ix),
                          "0 <= s_tot <= 1e4 kg/m3");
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
    // A density whose area falls short of pdf_sum_min is refused; at 0 or below a
    // density without area would pass.  (Above 1 no density passes: each layer then
    // ends with its own area block.)
    const double s = rs.par.pdf_sum_min;
    if (!positive(s))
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

// tol: a partition boundary that reaches a cell face within dt*tol of the step's end
// is put at the face, so it moves up to the share tol of its travel in the step too
// far or too short; the same value is the slack of the step-length check.  It exists
// to absorb the rounding of the summed travel times (some tens of eps, hence at least
// 1e-14; at 0 the tracking misses faces it reaches exactly).  Above 1e-5 the shifted
// boundaries show in the balances: the mode-4 example is off by 6e-3 % at 1e-4 and
// by 4 % at 1e-2, a plain column by 0.4 % at 0.1 and 54 % at 1.
// eps_nochange: a diffusion step whose relative change stays below it is dropped for
// the step.  The mode-2 example keeps its balances at round-off up to 1e-3 and is off
// by 0.03 % from 3e-3 on; 1e-4 leaves a margin.
// xacc: a root is accepted when its Newton step is below xacc*|x|.  A step cannot be
// smaller than the rounding of x, so below 4 eps the finders never accept one; the
// root's relative error falls with the square of xacc, and the balances stay at
// round-off up to 1e-6 (the mode-4 example: 3e-12 % at 1e-6, 3e-7 % at 1e-4, 0.7 % in
// mode 2 at 8).
bool tolerances_ok(const Refusal& no, const RunParams& p) {
    if (!(p.tol >= tol_min && p.tol <= tol_max))
        return no(" -> The time tolerance lies outside its range.", " -> Die Zeittoleranz liegt ausserhalb ihres Bereichs.",
                  "tol", p.tol, "1e-14 <= tol <= 1e-5");
    if (!(p.eps_nochange >= 0.0 && p.eps_nochange <= eps_nochange_max))
        return no(" -> The least relative change of the diffusion step lies outside its range.",
                  " -> Die kleinste relative Aenderung des Diffusionsschritts liegt ausserhalb ihres Bereichs.",
                  "eps_nochange", p.eps_nochange, "0 <= eps_nochange <= 1e-4");
    if (!(p.xacc >= xacc_min && p.xacc <= xacc_max))
        return no(" -> The accuracy of the root finders lies outside its range.",
                  " -> Die Genauigkeit der Nullstellensuche liegt ausserhalb ihres Bereichs.", "xacc", p.xacc,
                  "8.9e-16 <= xacc <= 1e-6");
    return true;
}

// xacc_bio is the absolute width (a concentration) at which the bisection of the
// degradation law 2 stops: the degraded concentration is off by up to that much per
// cell and step, which must stay small against the concentrations degraded.
bool degradation_ok(const Refusal& no, const RunSetup& rs, const ConcentrationState& conc, double c_ref) {
    bool bisects = false;
    for (long ix = 1; ix <= conc.bio_type.extent(2); ++ix)
        for (long ict = 1; ict <= conc.bio_type.extent(1); ++ict)
            bisects = bisects || (conc.bio_type(ict, ix) == 2 && conc.bio_exp(ict, ix) != 0.0);
    if (!bisects) return true;
    const double x = rs.par.xacc_bio;
    if (!positive(x) || (c_ref > 0.0 && x > balance_rel * c_ref))
        return no(" -> The accuracy of the degradation law lies outside its range.",
                  " -> Die Genauigkeit des Abbaugesetzes liegt ausserhalb ihres Bereichs.", "xacc_bio", x,
                  "0 < xacc_bio <= 1e-8 * c_ref");
    return true;
}

// The grain model's inner steps start at dtmin and grow by dtfac up to dtmax; each
// takes up to itmax iterations, which stop when no node changes by more than tol_conv
// (or 1e-10 of its value).  tol_conv is an absolute concentration: the grains keep an
// error of about that much, which must stay small against the concentrations they see.
bool grain_ok(const Refusal& no, const RunParams& p, double c_ref) {
    if (p.itmax < 1)
        return no(" -> The grain model needs at least 1 iteration per inner step.",
                  " -> Das Kornmodell braucht mindestens 1 Iteration je innerem Zeitschritt.", "itmax", p.itmax,
                  "1 <= itmax");
    if (!positive(p.dtmin))
        return no(" -> The smallest inner step of the grain model must be greater than 0.",
                  " -> Der kleinste innere Zeitschritt des Kornmodells muss groesser als 0 sein.", "dtmin", p.dtmin,
                  "0 < dtmin");
    if (!(p.dtmax >= p.dtmin && std::isfinite(p.dtmax)))
        return no(" -> The largest inner step of the grain model must not be below the smallest.",
                  " -> Der groesste innere Zeitschritt des Kornmodells darf nicht kleiner als der kleinste sein.",
                  "dtmax", p.dtmax, "dtmin <= dtmax");
    if (!(p.dtfac > 1.0 && std::isfinite(p.dtfac)))
        return no(" -> The growth factor of the inner step must be greater than 1.",
                  " -> Der Wachstumsfaktor des inneren Zeitschritts muss groesser als 1 sein.", "dtfac", p.dtfac,
                  "1 < dtfac");
    if (!positive(p.tol_conv) || (c_ref > 0.0 && p.tol_conv > balance_rel * c_ref))
        return no(" -> The convergence tolerance of the grain model lies outside its range.",
                  " -> Die Konvergenztoleranz des Kornmodells liegt ausserhalb ihres Bereichs.", "tol_conv",
                  p.tol_conv, "0 < tol_conv <= 1e-8 * c_ref");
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

}  // namespace

void check_run_params(Units& units, const RunSetup& rs, const RunState& st, int lang, int& ierr) {
    ierr = 0;
    const Refusal no{units, rs.un.iout, lang};
    // Without a reactive step (mode 0) the soil and its isotherms are not read.
    const bool soil = rs.sw.sim_mode != 0;
    const int nc = rs.dim.fc * rs.dim.nc;
    // The porosities and concentrations come first: the reference concentrations are
    // formed from them.
    if (!hydraulics_ok(no, st.col) || (soil && !soil_ok(no, st.soil, st.comp, rs.dim.nj)) ||
        !concentrations_ok(no, rs, st.conc)) {
        ierr = 1;
        return;
    }
    const double c_ref = reference_concentration(rs, st);
    const double s_ref = surfactant_reference(rs, st.conc);
    const bool ok = (!soil || isotherms_ok(no, rs, st, c_ref, s_ref)) && travel_times_ok(no, rs, st.tt, st.col) &&
                    tolerances_ok(no, rs.par) && degradation_ok(no, rs, st.conc, c_ref) &&
                    (!soil || diffusion_ok(no, st.soil, st.comp, nc)) &&
                    (!uses_grain_model(st.soil) || grain_ok(no, rs.par, c_ref));
    if (!ok) ierr = 1;
}

}  // namespace torva
