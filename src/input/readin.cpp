/*
 * Reads the second pass of the input file into RunState, searching the sections by keyword in a
 * fixed order and stopping at the first failure. SecondPass carries the units, the setup, the
 * state, the language, the caller's error flag and the keyword and item texts that exit blocks
 * print. Each step returns false only after ierr is 1 and a message has been written, so callers
 * just return. The order matters: __TIME_DATA fills the step lengths that the inflow series check
 * against, __CALCULATION_DATA sets diff_mode and iso_source before fractions and isotherms, and
 * the catalogues supply foc and lkoc to linear_from_catalogues.
 */
#include "input/readin.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "input/keyword.hpp"
#include "input/readers.hpp"
#include "input/utility.hpp"
#include "runtime/listread.hpp"
#include "runtime/text.hpp"

namespace torva {

namespace {

// Widths of the fixed-length texts; keyword and item match the a40 fields of the INFO lines in
// exit_pass.
constexpr std::size_t len_msg = 40;    // keyword and item of the exit blocks
constexpr std::size_t len_name = 20;   // component names
constexpr std::size_t len_entry = 80;  // catalogue entry lines

// Notes of the refusals the pass adds to its section checks.
constexpr std::string_view note_step = "-> step length not above 0";
// The notes stand in the item field of the read-error exit, so they must fit len_msg characters.
constexpr std::string_view note_iso = "-> iso_source not 1 or 2";
constexpr std::string_view note_widths = "-> layer without travel-time widths";
constexpr std::string_view note_times = "-> travel times not increasing";
constexpr std::string_view note_cells = "-> ntimecells not within 1 and 1000";
constexpr std::string_view note_nix = "-> nix above 1000 travel-time cells";
// The notes' "1000" is written out as text, so a different mxdt stops the build until both notes
// are rewritten.
static_assert(mxdt == 1000, "the two notes above name the capacity of travel-time cells");


// Everything the section readers share. keyword holds the current section and item the current
// subsection or refusal note; exit_pass prints both.
struct SecondPass {
    // iunit and iout are copied once from r.un, so the pass reads the input file and writes the
    // protocol through these two units throughout.
    SecondPass(Units& u, RunSetup& r, RunState& s, int n, int lg, int& e)
        : units(u), rs(r), st(s), ncomp(n), lang(lg), ierr(e), iunit(r.un.iunit), iout(r.un.iout) {}
    Units& units;
    RunSetup& rs;
    RunState& st;
    int ncomp;
    int lang;
    // A reference to the caller's flag: every exit path sets it here directly, and SecondPass must
    // not outlive it.
    int& ierr;
    int iunit;
    int iout;
    std::string keyword = fixed("", len_msg);
    std::string item = fixed("", len_msg);
    // Filled by read_pdf_file for each model imod, before the unit is checked.
    Fixed<int, mxlay> ipdf;  // unit of the external travel-time file of each model
};

// Both setters store into fields of len_msg characters so the INFO lines keep their width.
void set_keyword(SecondPass& p, std::string_view kw) { assign_fixed(p.keyword, kw, len_msg); }
void set_item(SecondPass& p, std::string_view it) { assign_fixed(p.item, it, len_msg); }

// One console record per line; "" gives an empty record.
void console(SecondPass& p, std::initializer_list<std::string_view> lines) {
    for (std::string_view l : lines) p.units.write_text(kConsole, l);
}
// The same on the protocol unit iout.
void protocol(SecondPass& p, std::initializer_list<std::string_view> lines) {
    for (std::string_view l : lines) p.units.write_text(p.iout, l);
}

// ---- exit blocks ----

enum class Exit { read_error, end_of_data, catalogue_error, catalogue_missing };

// Writes the exit block to the protocol and the console alike and returns false so callers can
// return it. The cause heading and stop line appear only for lang 1 or 2, but the two INFO lines
// are written for any lang; with lang 3 each unit gets just INFO-1 and INFO-2.
bool exit_pass(SecondPass& p, Exit e) {
    static const Format info1("(' INFO-1: ',a40)");
    static const Format info2("(' INFO-2: ',a40)");
    struct Cause {
        std::string_view en, de;
    };
    static constexpr Cause causes[] = {
        {" -> Error while reading input:", " -> Fehler beim Lesen der Inputdatei:"},
        {" -> Reaching end of data while reading input:", " -> Dateiende waehrend des Einlesens erreicht:"},
        {" -> Error while reading catalog entries:", " -> Fehler beim Lesen der Katalogdaten:"},
        {" -> Some catalog entries not found:", " -> Einige Katalogdaten nicht gefunden:"},
    };
    // causes is indexed by the Exit value, so its rows must stay in the enum's order.
    const Cause& c = causes[static_cast<int>(e)];
    auto both = [&](std::string_view t) {
        p.units.write_text(p.iout, t);
        p.units.write_text(kConsole, t);
    };
    if (p.lang == 1 || p.lang == 2) {
        both("");
        both(p.lang == 1 ? " Subroutine READIN:" : " Routine READIN:");
        both(p.lang == 1 ? c.en : c.de);
    }
    // Protocol first, then console, matching the order in both.
    for (int unit : {p.iout, kConsole}) {
        p.units.write(unit, info1, {p.keyword});
        p.units.write(unit, info2, {p.item});
    }
    if (p.lang == 1) both(" The program will stop now.");
    if (p.lang == 2) both(" TORVA stoppt jetzt.");
    p.ierr = 1;
    return false;
}

// A value the pass refuses beyond its section checks: the read-error exit with
// the reason in item.
bool refuse_item(SecondPass& p, std::string_view note) {
    // Overwrites item, so INFO-2 shows the note in place of the subsection in force.
    set_item(p, note);
    return exit_pass(p, Exit::read_error);
}

// The console blocks of the travel-time section end the pass without an exit block.
bool stop_console(SecondPass& p, std::initializer_list<std::string_view> lines) {
    // Console only: no protocol lines and no INFO lines with keyword and item.
    console(p, lines);
    p.ierr = 1;
    return false;
}

// End of data gets its own exit; any other non-ok status is a read error.
bool value_read(SecondPass& p, ReadStatus s) {
    if (s == ReadStatus::ok) return true;
    return exit_pass(p, s == ReadStatus::end ? Exit::end_of_data : Exit::read_error);
}

// A reader of the input readers has written its own block; the pass adds its exit.
bool reader_ok(SecondPass& p, int e) { return e == 0 || exit_pass(p, Exit::read_error); }

// A keyword that must follow: find's message is the only one on a miss.
bool seek_keyword(SecondPass& p, int unit, std::string_view kw) {
    // find reports the miss itself; the pass only raises ierr and writes no exit block.
    int e = 0;
    find(p.units, unit, kw, static_cast<int>(kw.size()), p.lang, e);
    if (e != 0) p.ierr = 1;
    return e == 0;
}

// A section sets keyword, a subsection sets item; both search the main input unit.
bool section(SecondPass& p, std::string_view kw) {
    set_keyword(p, kw);
    return seek_keyword(p, p.iunit, kw);
}

bool sub_section(SecondPass& p, std::string_view kw) {
    set_item(p, kw);
    return seek_keyword(p, p.iunit, kw);
}

// Reads n values into x; on failure the reader has written its block and the exit block follows.
bool read_d1d_checked(SecondPass& p, Real1& x, int n) {
    int e = 0;
    read_d1d(p.units, p.iunit, x, n, e);
    return reader_ok(p, e);
}

// Fills row i of x, whose extents are nr1 by nr2.
bool read_d2d_row(SecondPass& p, Real2& x, int nr1, int nr2, int i) {
    int e = 0;
    read_d2d(p.units, p.iunit, x, nr1, nr2, i, 0, e);
    return reader_ok(p, e);
}

// ---- the notice of mode 3 ----

void mode3_notice(SecondPass& p) {
    // Written to the console only; the protocol does not receive the notice.
    console(p, {"", "", "", ""});
    console(p, {" -------------------------------------------",
                " * Please note * Please Note * Please note *",
                " -------------------------------------------",
                " You choose simulation mode equal 3.",
                "",
                " Hydraulics and reactions are separately",
                " considered. TORVA is calculating the so-called",
                " reaction function Gamma. The dimension of the",
                " 1-D model is TIME, and its length is the max.",
                " travel time through the area of interest.",
                " The product of Gamma and pdf of travel time is",
                " then integrated (over) travel time to calculate",
                " the break through curve.",
                "",
                " Please note that in this case a hydraulically",
                " homogeneous column is expected for calculation.",
                "",
                " A routine to check this requirement is not",
                " implemented yet. First cell values will be",
                " assumed to be representative for the entire",
                " column.",
                "",
                " Also chemical parameters should be homo-",
                " geneously distributed (by default).",
                " Any heterogeneous distribution will be",
                " interpreted as heerogeneous with respect to",
                " (travel) time.",
                "",
                " Be aware that the model is 1D in time.",
                " Accordingly the x discretisation is seen as",
                " cells of residence time. Therefore the column",
                " length should be equal with the maximum",
                " residence time of the pdf used in the",
                " calculation.",
                " -------------------------------------------"});
    console(p, {"", ""});
}

// ---- __GEOMETRICAL_DATA, __BOUNDARY_CONDITIONS, __HYDRAULIC_DATA ----

bool read_geometry(SecondPass& p) {
    // flow_area first, then one cell length per cell; short-circuit keeps delx unread after a
    // failed flow_area.
    ColumnState& col = p.st.col;
    if (!section(p, "__GEOMETRICAL_DATA")) return false;
    return value_read(p, read_list(p.units, p.iunit, {col.flow_area})) && read_d1d_checked(p, col.delx, p.rs.dim.nix);
}

bool read_boundary(SecondPass& p) {
    ColumnState& col = p.st.col;
    if (!section(p, "__BOUNDARY_CONDITIONS")) return false;
    // All four boundary values come from a single list record.
    return value_read(p, read_list(p.units, p.iunit, {col.bc_case, col.head_in, col.head_out, col.flow_rate}));
}

bool read_hydraulics(SecondPass& p) {
    ColumnState& col = p.st.col;
    const int nix = p.rs.dim.nix;
    if (!section(p, "__HYDRAULIC_DATA")) return false;
    if (!read_d1d_checked(p, col.kf, nix) || !read_d1d_checked(p, col.por, nix) || !read_d1d_checked(p, col.epor, nix))
        return false;
    // Saturation is read only in sat_mode 2; any other mode sets every cell fully saturated, 1.0.
    if (p.rs.sw.sat_mode == 2) return read_d1d_checked(p, col.sat, nix);
    for (int ix = 1; ix <= nix; ++ix) col.sat(ix) = 1.0;
    return true;
}

// ---- __TIME_DATA ----

// Blocks "it1 it2 length" until one reaches nit; later blocks overwrite earlier ones.
// After the list, a step no block sets, or one set to length 0, ends the pass; so does
// a step left negative, which is never a step.
bool read_step_blocks(SecondPass& p) {
    // Cleared to 0 first so that a step no block reaches is seen as unset after the list.
    TimeState& tim = p.st.tim;
    const int nit = p.rs.dim.nit;
    tim.step.fill(0.0);
    for (;;) {
        int it1 = 0;
        int it2 = 0;
        double len = 0.0;
        if (!value_read(p, read_list(p.units, p.iunit, {it1, it2, len}))) return false;
        // A block starting below 1 ends the pass; an end beyond nit is cut to nit and ends the
        // list. Example with nit 5: "1 3 10" then "3 5 20" gives steps 10, 10, 20, 20, 20.
        if (it1 < 1) return exit_pass(p, Exit::read_error);
        for (int it = it1; it <= std::min(it2, nit); ++it) tim.step(it) = len;
        if (it2 >= nit) break;
    }
    for (int it = 1; it <= nit; ++it) {
        // Steps are checked in order, so the first bad step decides between the plain read-error
        // exit for 0 and the note for a negative length.
        if (tim.step(it) == 0.0) return exit_pass(p, Exit::read_error);
        if (tim.step(it) < 0.0) return refuse_item(p, note_step);
    }
    return true;
}

bool read_time(SecondPass& p) {
    TimeState& tim = p.st.tim;
    if (!section(p, "__TIME_DATA")) return false;
    if (!value_read(p, read_list(p.units, p.iunit, {tim.tmode}))) return false;
    // Modes 1 and -1 give one length for all steps; !(len > 0.0) also refuses a NaN.
    if (tim.tmode == 1 || tim.tmode == -1) {
        double len = 0.0;
        if (!value_read(p, read_list(p.units, p.iunit, {len}))) return false;
        if (!(len > 0.0)) return refuse_item(p, note_step);
        tim.step.fill(len);
        return true;
    }
    // Modes 2 and -2 give blocks; any other mode stops on the console.
    if (tim.tmode == 2 || tim.tmode == -2) return read_step_blocks(p);
    return stop_console(p, {"", " Subroutine READINx:", " -> used time data input mode is not ", "    implemented yet.",
                            " The program will stop now."});
}

// ---- travel-time distributions (__PDF_DATA and the pdf files) ----

// n values of one real each into pdf_arr(1..n, imod), from unit `unit`.
bool read_pdf_values(SecondPass& p, int unit, int imod, int n) {
    // One record per value, each into element i of model imod's column.
    for (int i = 1; i <= n; ++i)
        if (!value_read(p, read_list(p.units, unit, {p.st.tt.pdf_arr(i, imod)}))) return false;
    return true;
}

// Format 2: a count, then per cell the travel time at its end and its value.
bool read_pdf_pairs(SecondPass& p, int unit, int imod) {
    // Outside the layered mode 5 the count must equal the column's cell count; inside it the count
    // becomes the layer's number of cells.
    const int sim_mode = p.rs.sw.sim_mode;
    TravelTimeState& tt = p.st.tt;
    int count = 0;
    if (!value_read(p, read_list(p.units, unit, {count}))) return false;
    if (sim_mode != 5 && count != p.rs.dim.nix)
        return stop_console(p, {"", "", " Subroutine READIN:", " Number of values in external pdf",
                                " data file differs from number of", " model cells!", " The program will stop now."});
    // The count bounds the loop below and the rows of pdf_arr and deltime, so it must lie within 1
    // and mxdt.
    if (count < 1 || count > mxdt) return refuse_item(p, note_cells);
    if (sim_mode == 5) p.rs.geo.ntimecells(imod) = count;
    // Times are cell ends, so each width is the difference to the previous end, starting from 0:
    // times 2, 5, 9 give widths 2, 3, 4. Only mode 5 checks that the times increase.
    double tprev = 0.0;
    for (int i = 1; i <= count; ++i) {
        double t = 0.0;
        if (!value_read(p, read_list(p.units, unit, {t, tt.pdf_arr(i, imod)}))) return false;
        // In the layered mode the widths become the layer's cell lengths.
        if (sim_mode == 5 && !(t > tprev)) return refuse_item(p, note_times);
        tt.deltime(i, imod) = t - tprev;
        tprev = t;
    }
    return true;
}

bool read_pdf_file(SecondPass& p, int imod) {
    const int sim_mode = p.rs.sw.sim_mode;
    int unit = 0;
    int code = 0;
    // One record with the unit of the pdf file and its format code.
    if (!value_read(p, read_list(p.units, p.iunit, {unit, code}))) return false;
    // Stored before the unit is checked, so ipdf keeps the given unit even when the pass stops
    // here.
    p.ipdf(imod) = unit;
    // Only a further input file can hold a distribution; never an output file.
    if (!p.units.is_input(unit))
        return stop_console(
            p, {"", "", " Subroutine READIN:", " According to the pdf type you chose before",
                " you wanna use self-generated data which is", " to be read from file. This file must be",
                " defined in section __FURTHER_INPUT_FILES.", " This is apparently not the case.", " Please revise.",
                " The program will stop now."});
    // Code 1 holds raw values without times; mode 5 needs times for its widths, so it is refused
    // there.
    if (code == 1) {
        if (sim_mode == 5)
            return stop_console(p, {"", "", " You choose pdf format code = 1.", " For sim_mode = 5 the required format",
                                    " code is 2.", " The program will stop now."});
        console(p, {"", "", " You choose pdf type equal 3 to read", " pdf data from an external file in raw",
                    " format. Please note that consistency", " with the time discretization defined in",
                    " the input will be not checked but", " implicitly assumed."});
        return read_pdf_values(p, unit, imod, p.rs.dim.nix);
    }
    // Code 2 reads the count and the time-value pairs from the pdf file's unit.
    if (code == 2) return read_pdf_pairs(p, unit, imod);
    // A layer takes its cell widths from the pairs; any other code leaves it none.
    if (sim_mode == 5) return refuse_item(p, note_widths);
    return true;
}

bool read_pdf_model(SecondPass& p, int imod) {
    TravelTimeState& tt = p.st.tt;
    const bool layered = p.rs.sw.sim_mode == 5;
    // The type stays stored even when a later record of this model fails.
    if (!value_read(p, read_list(p.units, p.iunit, {tt.pdftype(imod)}))) return false;
    switch (tt.pdftype(imod)) {
        case 0:
            // A layer omits rlength, so its record has two values instead of three.
            if (layered) return value_read(p, read_list(p.units, p.iunit, {tt.lana(imod), tt.lalpha(imod)}));
            return value_read(p, read_list(p.units, p.iunit, {tt.lana(imod), tt.lalpha(imod), tt.rlength(imod)}));
        case 1:
        // Types 1 and 2 share the record of mean and variance.
        case 2: return value_read(p, read_list(p.units, p.iunit, {tt.pdfmean(imod), tt.pdfvar(imod)}));
        case 3: return read_pdf_file(p, imod);
        case 4:
            // Values alone carry no travel times.  The single model takes its cell widths
            // from the column; a layer has none of its own, so, like raw values from a
            // file, it must give its distribution as times and values.
            if (layered)
                return stop_console(p, {"", "", " You choose pdf type = 4.", " For sim_mode = 5 the pdf has to be given",
                                        " as travel times and values: pdf type 3", " with format code 2.",
                                        " The program will stop now."});
            // Type 4 values come from the input file itself, one record each, not from a further
            // file.
            return read_pdf_values(p, p.iunit, imod, p.rs.dim.nix);
        default:
            // Nothing is read; a layer would be left without cell widths.
            if (layered) return refuse_item(p, note_widths);
            return true;
    }
}

bool read_pdf(SecondPass& p) {
    const int sim_mode = p.rs.sw.sim_mode;
    const int nix = p.rs.dim.nix;
    if (!section(p, "__PDF_DATA")) return false;
    // The single model's travel-time cells are the column's cells.
    if (sim_mode != 5 && nix > mxdt) return refuse_item(p, note_nix);
    for (int imod = 1; imod <= p.rs.geo.nmod; ++imod) {
        if (!read_pdf_model(p, imod)) return false;
        // A layer whose distribution leaves it without a cell cannot be simulated.
        if (sim_mode == 5 && p.rs.geo.ntimecells(imod) < 1) return refuse_item(p, note_cells);
    }
    // Mode 4 keeps only the last element of the first model's distribution: with nix 4, elements 1
    // to 3 become 0 and 4 stays; with nix 1 nothing changes.
    if (sim_mode == 4)
        for (int i = 1; i <= nix - 1; ++i) p.st.tt.pdf_arr(i, 1) = 0.0;
    return true;
}

// ---- __CALCULATION_DATA ----

bool read_calculation(SecondPass& p) {
    SoilState& soil = p.st.soil;
    int& iso_source = p.st.iso.iso_source;
    if (!section(p, "__CALCULATION_DATA")) return false;
    // Three records of one value each, in the order diff_mode, diff_cal, iso_source.
    for (int* v : {&soil.diff_mode, &soil.diff_cal, &iso_source})
        if (!value_read(p, read_list(p.units, p.iunit, {*v}))) return false;
    // The contaminants' mineral-surface isotherms come from one of the two sources.
    const bool used = p.rs.sw.sim_mode != 0 && p.rs.dim.fc == 1;
    if (used && iso_source != 1 && iso_source != 2) return refuse_item(p, note_iso);
    return true;
}

// ---- __LITHOCOMPONENTS, __GRAIN_SIZE_CLASSES, __EQUILIBRIUM_FRACTIONS, __SURFACTANTS, __CONTAMINANTS ----

bool read_lithocomponents(SecondPass& p) {
    ComponentState& comp = p.st.comp;
    if (!section(p, "__LITHOCOMPONENTS")) return false;
    // One record per lithocomponent: catalogue number, then a name read into a field of len_name
    // characters.
    for (int j = 1; j <= p.rs.dim.nj; ++j)
        if (!value_read(p, read_list(p.units, p.iunit, {comp.lith_cat(j), Chars{comp.lith_nam(j), len_name}})))
            return false;
    return true;
}

bool read_grain_classes(SecondPass& p) {
    SoilState& soil = p.st.soil;
    const Dimensions& d = p.rs.dim;
    if (!section(p, "__GRAIN_SIZE_CLASSES")) return false;
    // For each grain class k: its radius, then row k of f_grain over the cells, then for each
    // lithocomponent j the (k, j) part of f_grli.
    for (int k = 1; k <= d.nk; ++k) {
        if (!value_read(p, read_list(p.units, p.iunit, {soil.rr(k)}))) return false;
        if (!read_d2d_row(p, soil.f_grain, d.nk, d.nix, k)) return false;
        for (int j = 1; j <= d.nj; ++j) {
            int e = 0;
            read_d3d(p.units, p.iunit, soil.f_grli, d.nk, d.nj, d.nix, k, j, 0, e);
            if (!reader_ok(p, e)) return false;
        }
    }
    return true;
}

// Lines "running number, catalogue number, name" of surfactants or contaminants.
bool read_numbered(SecondPass& p, std::string_view kw, int n, Int1& cat, Fixed<std::string, mxcomp>& nam) {
    // The running number must equal the position: the third line must begin with 3.
    if (!section(p, kw)) return false;
    for (int i = 1; i <= n; ++i) {
        int num = 0;
        if (!value_read(p, read_list(p.units, p.iunit, {num, cat(i), Chars{nam(i), len_name}}))) return false;
        if (num != i) return refuse_item(p, "-> internal # not equal count");
    }
    return true;
}

bool read_equilibrium_fractions(SecondPass& p) {
    SoilState& soil = p.st.soil;
    const Dimensions& d = p.rs.dim;
    // With diffusion mode 0 the section is not searched; every fraction is 1 and only the protocol
    // notes it.
    if (soil.diff_mode == 0) {
        soil.f_eq.fill(1.0);
        protocol(p, {" Since diffusion mode was set to zero,", " equilibrium fractions are set to 1."});
        return true;
    }
    if (!section(p, "__EQUILIBRIUM_FRACTIONS")) return false;
    // One row per lithocomponent, each across the nc contaminants.
    for (int j = 1; j <= d.nj; ++j)
        if (!read_d2d_row(p, soil.f_eq, d.nj, d.nc, j)) return false;
    return true;
}

bool read_components(SecondPass& p) {
    const Dimensions& d = p.rs.dim;
    ComponentState& comp = p.st.comp;
    // Lithocomponents and grain classes belong to reactive runs only; short-circuit skips grain
    // classes after a failed lithocomponent read.
    if (p.rs.sw.sim_mode != 0 && !(read_lithocomponents(p) && read_grain_classes(p))) return false;
    if (d.fs == 1 && !read_numbered(p, "__SURFACTANTS", d.ns, comp.surf_cat, comp.surf_nam)) return false;
    if (d.fc == 1) {
        if (!read_numbered(p, "__CONTAMINANTS", d.nc, comp.cont_cat, comp.cont_nam)) return false;
        if (!read_equilibrium_fractions(p)) return false;
    }
    return true;
}

// ---- the catalogues (__DATA entries) ----

struct Catalogue {
    // Unit of the catalogue file that is searched for __DATA.
    int unit;
    int n;                  // components that refer to it
    // Points at the component array filled by read_numbered or read_lithocomponents, which run
    // earlier.
    const Int1* nums;       // their catalogue numbers
    std::string_view word;  // " contaminant no. "
    // Reads the fields of an entry line into component i.
    std::function<ReadStatus(const std::string& line, int i)> fields;
    // Writes the value lines of component i.
    std::function<void(int i)> values;
};

// Reads every line after __DATA to the file's end. A line's first value is a catalogue number;
// each component with that number gets the line's fields, a protocol echo and its value lines. Two
// components with one number both take that line; a number on two lines leaves the later line's
// values.
bool read_catalogue(SecondPass& p, const Catalogue& cat) {
    static const Format f_comp("(a,i2,':')");
    static const Format f_entry("('    catalog entry: ',a)");
    if (!seek_keyword(p, cat.unit, "__DATA")) return false;
    // Each component must find its own entry: a number given twice cannot stand in
    // for another component's missing one.
    std::vector<char> matched(static_cast<std::size_t>(cat.n) + 1, 0);
    std::string line;
    for (;;) {
        const ReadStatus s = read_text_line(p.units, cat.unit, line, len_entry);
        // End of the catalogue file ends the scan normally; the missing-entry check follows.
        if (s == ReadStatus::end) break;
        if (s != ReadStatus::ok) return exit_pass(p, Exit::read_error);
        int num = 0;
        // A line whose leading number cannot be read ends the pass with a catalogue error.
        if (read_text_values(line, {num}) != ReadStatus::ok) return exit_pass(p, Exit::catalogue_error);
        for (int i = 1; i <= cat.n; ++i) {
            if ((*cat.nums)(i) != num) continue;
            p.units.write(p.iout, f_comp, {cat.word, i});
            p.units.write(p.iout, f_entry, {line});
            // fields parses the whole line again, including the number and name.
            const ReadStatus fs = cat.fields(line, i);
            // An end status from the field read gives the end-of-data exit rather than the
            // catalogue error.
            if (fs == ReadStatus::end) return exit_pass(p, Exit::end_of_data);
            if (fs != ReadStatus::ok) return exit_pass(p, Exit::catalogue_error);
            cat.values(i);
            matched[static_cast<std::size_t>(i)] = 1;
        }
    }
    // Any component left unmatched after the whole file ends the pass.
    for (int i = 1; i <= cat.n; ++i)
        if (matched[static_cast<std::size_t>(i)] == 0) return exit_pass(p, Exit::catalogue_missing);
    return true;
}

// One protocol line: name, value as e15.7, then the unit text.
void value_line(SecondPass& p, std::string_view name, double v, std::string_view unit = "") {
    static const Format f_value("(a,e15.7,a)");
    p.units.write(p.iout, f_value, {name, v, unit});
}

bool read_catalogues(SecondPass& p) {
    const Dimensions& d = p.rs.dim;
    const UnitNumbers& un = p.rs.un;
    ComponentState& c = p.st.comp;
    // Scratch targets for the number and name of each entry line; their values are dropped, and
    // the closures below capture them by reference.
    std::string nam;
    int no = 0;
    if (d.fc == 1) {
        protocol(p, {"", "", " Data read from catalog files:", " -----------------------------", ""});
        // keyword is set only here, so later catalogue exits show __CATALOG_DATA only when
        // contaminants were read first.
        set_keyword(p, "__CATALOG_DATA");
        set_item(p, "__CONTAMINANTS");
        protocol(p, {" --- contaminant data:"});
        // Contaminants from icati, lithocomponents from icatj, surfactants from icatm.
        const Catalogue cont{un.icati,
                             d.nc,
                             &c.cont_cat,
                             " contaminant no. ",
                             [&](const std::string& l, int i) {
                                 // Field order on a contaminant line: number, name, daq, lkow,
                                 // lkoc.
                                 return read_text_values(l, {no, Chars{nam, len_name}, c.daq(i), c.lkow(i), c.lkoc(i)});
                             },
                             [&](int i) {
                                 value_line(p, "    daq = ", c.daq(i), " [m2/s)]");
                                 value_line(p, "    lkow = ", c.lkow(i), " [log(L/kg)]");
                                 value_line(p, "    lkoc = ", c.lkoc(i), " [log(L/kg)]");
                             }};
        if (!read_catalogue(p, cont)) return false;
    }
    if (p.rs.sw.sim_mode != 0) {
        set_item(p, "__LITHOCOMPONENTS");
        protocol(p, {"", " --- lithological data:"});
        const Catalogue lith{un.icatj,
                             d.nj,
                             &c.lith_cat,
                             " lithocomponent no. ",
                             [&](const std::string& l, int j) {
                                 // Field order on a lithocomponent line: number, name, const_m,
                                 // foc, l_dens, nip_lith.
                                 return read_text_values(
                                     l, {no, Chars{nam, len_name}, c.const_m(j), c.foc(j), c.l_dens(j), c.nip_lith(j)});
                             },
                             [&](int j) {
                                 value_line(p, "    const_m = ", c.const_m(j));
                                 value_line(p, "    foc = ", c.foc(j));
                                 value_line(p, "    l_dens = ", c.l_dens(j));
                                 value_line(p, "    nip_lith = ", c.nip_lith(j));
                             }};
        if (!read_catalogue(p, lith)) return false;
    }
    if (d.fs == 1) {
        set_item(p, "__SURFACTANTS");
        protocol(p, {"", " --- surfactant data:"});
        const Catalogue surf{un.icatm,
                             d.ns,
                             &c.surf_cat,
                             " surfactant no. ",
                             [&](const std::string& l, int s) {
                                 // Field order on a surfactant line: number, name, cmc.
                                 return read_text_values(l, {no, Chars{nam, len_name}, c.cmc(s)});
                             },
                             [&](int s) { value_line(p, "    cmc = ", c.cmc(s)); }};
        if (!read_catalogue(p, surf)) return false;
    }
    return true;
}

// ---- __INITIAL_CONCENTRATIONS, __INFLOW_CONCENTRATIONS, __BIO_REDUCTION ----

// An optional section: when it is missing the file is back at its first line.
bool optional_section(SecondPass& p, std::string_view kw) {
    // keyword names the optional section and item is cleared, so later exits inside it show no
    // stale subsection.
    set_keyword(p, kw);
    set_item(p, "");
    int e = 0;
    findopt(p.units, p.iunit, kw, static_cast<int>(kw.size()), e);
    // A nonzero e means the section is absent; callers treat that as nothing to read, not as a
    // failure.
    return e == 0;
}

bool read_initial(SecondPass& p) {
    const Dimensions& d = p.rs.dim;
    ConcentrationState& conc = p.st.conc;
    // Concentrations are cleared before the search so an absent section leaves zeros. With fs 0
    // the bound fs * ns is 0 and no surfactant row is touched.
    for (int ix = 1; ix <= d.nix; ++ix) {
        for (int s = 1; s <= d.fs * d.ns; ++s) conc.s_tot(s, ix) = 0.0;
        for (int c = 1; c <= d.fc * d.nc; ++c) conc.c_tot(c, ix) = 0.0;
    }
    if (!optional_section(p, "__INITIAL_CONCENTRATIONS")) return true;
    if (d.fs == 1) {
        // item shows __SURFACTANTS; the second keyword is found without changing it.
        if (!sub_section(p, "__SURFACTANTS") || !seek_keyword(p, p.iunit, "__SOLUTE_CONCENTRATION")) return false;
        for (int s = 1; s <= d.ns; ++s)
            if (!read_d2d_row(p, conc.s_tot, d.ns, d.nix, s)) return false;
    }
    if (d.fc == 1) {
        // item ends as __MASS_PER_MASS_SOIL for the reads that follow.
        if (!sub_section(p, "__CONTAMINANTS") || !sub_section(p, "__MASS_PER_MASS_SOIL")) return false;
        for (int c = 1; c <= d.nc; ++c)
            if (!read_d2d_row(p, conc.c_tot, d.nc, d.nix, c)) return false;
    }
    return true;
}

// Rows first to last of c_inp, each one read_t2d series checked against the step lengths of
// __TIME_DATA.
bool read_series(SecondPass& p, int first, int last) {
    for (int i = first; i <= last; ++i) {
        int e = 0;
        read_t2d(p.units, p.iunit, p.st.conc.c_inp, i, p.rs.dim.nit, p.st.tim.step, p.lang, e);
        if (!reader_ok(p, e)) return false;
    }
    return true;
}

bool read_inflow(SecondPass& p) {
    const Dimensions& d = p.rs.dim;
    // Cleared first: an absent section, or a series that gives no values, leaves zeros.
    p.st.conc.c_inp.fill(0.0);
    if (!optional_section(p, "__INFLOW_CONCENTRATIONS")) return true;
    if (d.fs == 1 && !(sub_section(p, "__SURFACTANTS") && read_series(p, 1, d.ns))) return false;
    // Contaminant rows follow the surfactant rows: with fs 1, ns 2 and ncomp 5 surfactants fill
    // rows 1 and 2, contaminants rows 3 to 5.
    if (d.fc == 1 && !(sub_section(p, "__CONTAMINANTS") && read_series(p, d.fs * d.ns + 1, p.ncomp))) return false;
    return true;
}

bool read_degradation(SecondPass& p) {
    const Dimensions& d = p.rs.dim;
    ConcentrationState& conc = p.st.conc;
    // Set before the search, so exits here show __BIO_REDUCTION as keyword and item.
    set_item(p, "__BIO_REDUCTION");
    if (!section(p, "__BIO_REDUCTION")) return false;
    const BioArrays bio{conc.bio_type, conc.half_time, conc.bio_exp, conc.half_conc};
    for (int c = 1; c <= d.nc; ++c) {
        int e = 0;
        // One read_bio call per contaminant c into the four bundled arrays.
        read_bio(p.units, p.iunit, bio, d.nc, d.nix, c, 0, e);
        if (!reader_ok(p, e)) return false;
    }
    return true;
}

// ---- __ISOTHERM_DEFINITIONS ----

// Definitions for every pair (i, k), i outer.
bool read_iso_table(SecondPass& p, std::string_view kw, int n1, int n2, Int2& itype, Real3& par) {
    if (!sub_section(p, kw)) return false;
    for (int i = 1; i <= n1; ++i)
        for (int k = 1; k <= n2; ++k) {
            int e = 0;
            // read_iso requires each record to name exactly (i, k), so the file must list the
            // pairs in this order: for n1 2 and n2 3, (1,1), (1,2), (1,3), (2,1) and so on.
            read_iso(p.units, p.iunit, i, k, itype, par, e);
            if (!reader_ok(p, e)) return false;
        }
    return true;
}

// Linear sorption from the catalogues: Kd = foc * Koc with Koc = 10^lkoc in L/kg, times
// 10^-3 (L/kg to m3/kg).
void linear_from_catalogues(SecondPass& p) {
    const Dimensions& d = p.rs.dim;
    IsothermState& iso = p.st.iso;
    const ComponentState& comp = p.st.comp;
    for (int j = 1; j <= d.nj; ++j)
        for (int c = 1; c <= d.nc; ++c) {
            iso.isorp_ct(j, c) = 1;
            // Example: foc 0.01 and lkoc 2 give 0.01 * 10^(2 - 3) = 0.001. Type 1 uses one
            // parameter; the others up to mxp are cleared.
            iso.psorp_ct(1, j, c) = comp.foc(j) * std::pow(10.0, comp.lkoc(c) - 3.0);
            for (int m = 2; m <= p.rs.par.mxp; ++m) iso.psorp_ct(m, j, c) = 0.0;
        }
}

bool read_isotherms(SecondPass& p) {
    const Dimensions& d = p.rs.dim;
    IsothermState& iso = p.st.iso;
    // Cleared so an exit before a subsection shows no earlier item.
    set_item(p, "");
    if (!section(p, "__ISOTHERM_DEFINITIONS")) return false;
    if (d.fc == 1) {
        // Reached only in reactive runs, and this block only with contaminants, the case in which
        // read_calculation limited iso_source to 1 or 2.
        if (iso.iso_source == 1) linear_from_catalogues(p);
        if (iso.iso_source == 2 &&
            !read_iso_table(p, "__SORPTION_ONTO_MINERALSURFACES", d.nj, d.nc, iso.isorp_ct, iso.psorp_ct))
            return false;
    }
    if (d.fc == 1 && d.fs == 1) {
        // Both surfactant-contaminant tables need surfactants and contaminants.
        if (!read_iso_table(p, "__SORPTION_ONTO_MONOMERELAYERS", d.ns, d.nc, iso.imono_ct, iso.pmono_ct)) return false;
        if (!read_iso_table(p, "__SOLUTION_WITHIN_MICELLES", d.ns, d.nc, iso.imic_ct, iso.pmic_ct)) return false;
    }
    // Monomer-layer formation pairs each lithocomponent with each surfactant.
    if (d.fs == 1 && !read_iso_table(p, "__MONOMERELAYER_FORMATION", d.nj, d.ns, iso.isorp_s, iso.psorp_s))
        return false;
    return true;
}

// ---- __OUTPUT_DEFINITIONS ----

bool read_positions(SecondPass& p, std::string_view kw, int n, Real1& x) {
    // A count of 0 or less means no subsection is searched and nothing is read.
    if (n <= 0) return true;
    if (!sub_section(p, kw)) return false;
    for (int i = 1; i <= n; ++i)
        if (!value_read(p, read_list(p.units, p.iunit, {x(i)}))) return false;
    return true;
}

bool read_output(SecondPass& p) {
    const Dimensions& d = p.rs.dim;
    // The section is only sought when breakthrough curves or profiles are asked for.
    if (d.nbtc <= 0 && d.nprf <= 0) return true;
    if (!section(p, "__OUTPUT_DEFINITIONS")) return false;
    return read_positions(p, "__LOCATIONS_OF_BTCS", d.nbtc, p.st.tim.xbtc) &&
           read_positions(p, "__TIMES_OF_PROFILES", d.nprf, p.st.tim.tprof);
}

}  // namespace

void readin(Units& units, RunSetup& rs, const Counts& counts, RunState& st, int lang, int& ierr) {
    // Stays 0 only if every section below succeeds.
    ierr = 0;
    SecondPass p(units, rs, st, counts.ncomp, lang, ierr);
    const int sim_mode = rs.sw.sim_mode;
    const bool reactive = sim_mode != 0;
    // The mode 3 notice comes before any section is read.
    if (sim_mode == 3) mode3_notice(p);
    wri_para(units, p.iout, "Reading Input File", 18);

    // The sections are sought in this order; each step stops the pass on failure, ierr already
    // set.
    if (!read_geometry(p) || !read_boundary(p) || !read_hydraulics(p) || !read_time(p)) return;
    // Travel-time distributions exist only in modes 3, 4 and 5.
    if ((sim_mode == 3 || sim_mode == 4 || sim_mode == 5) && !read_pdf(p)) return;
    if (!read_calculation(p) || !read_components(p) || !read_catalogues(p)) return;
    if (!read_initial(p) || !read_inflow(p)) return;
    // Degradation needs contaminants in a reactive run; isotherms need a reactive run.
    if (reactive && rs.dim.fc == 1 && !read_degradation(p)) return;
    if (reactive && !read_isotherms(p)) return;
    if (!read_output(p)) return;
    // The closing protocol line is written only after every section was read.
    protocol(p, {"", " Input file was properly read."});
}

}  // namespace torva
