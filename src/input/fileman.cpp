#include "input/fileman.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "input/keyword.hpp"
#include "input/utility.hpp"
#include "runtime/create_failure.hpp"
#include "runtime/listread.hpp"
#include "runtime/text.hpp"

namespace torva {

std::string_view format_extension(int iformat) {
    switch (iformat) {
        case 2: return ".csv";
        case 3: return ".tp.dat";
        case 4: return ".ml.dat";
        default: return ".asc";
    }
}

void hand_out_units(UnitNumbers& un, int nbtc, int nprf) {
    un.idat = 12;
    un.iout = 13;
    un.ibl1 = 14;
    un.ibl2 = 15;
    un.ipdi = 18;
    un.iret = 19;
    int next = 23;
    for (int b = 1; b <= nbtc + 1; ++b) un.ibtc(b) = next++;
    for (int q = 1; q <= nprf; ++q) un.iprf(q) = next++;
    for (int b = nbtc + 2; b <= 2 * nbtc + 2; ++b) un.ibtc(b) = next++;
    for (int q = nprf + 1; q <= 2 * nprf; ++q) un.iprf(q) = next++;
}

namespace {

constexpr std::size_t len_msg = 40;   // keyword and item of the message blocks
constexpr std::size_t len_wide = 512; // a name is read this wide to see whether it fits its field
constexpr int max_unit = 199;         // largest unit of a further input file


// State of one run of the pass.
struct FirstPass {
    FirstPass(Units& u, int iu, int lg, RunSetup& r, int& e) : units(u), iunit(iu), lang(lg), rs(r), ierr(e) {}
    Units& units;
    int iunit;
    int lang;
    RunSetup& rs;
    int& ierr;
    int flag = 2;  // ierr of a failure: 2 until the protocol file is open, then 1
    std::string keyword = fixed("", len_msg);
    std::string item = fixed("", len_msg);
    int nmod_given = 0;  // model count of "__SIMULATION_MODE"
    int ifree = 0;       // first unit not handed out
    int lbas = 0;        // used length of the base name
    Fixed<std::string, mxadd> addnam;
};

void line(FirstPass& p, std::string_view text) { p.units.write_text(kConsole, text); }
void set_keyword(FirstPass& p, std::string_view kw) { assign_fixed(p.keyword, kw, len_msg); }
void set_item(FirstPass& p, std::string_view it) { assign_fixed(p.item, it, len_msg); }

bool fail(FirstPass& p) {
    p.ierr = p.flag;
    return false;
}

// An empty line, the heading and the cause in the language of the run; false, with
// nothing written, in any other language.
bool block_head(FirstPass& p, std::string_view cause_en, std::string_view cause_de) {
    if (p.lang != 1 && p.lang != 2) return false;
    line(p, "");
    line(p, p.lang == 1 ? " Subroutine FILEMAN:" : " Routine FILEMAN:");
    line(p, p.lang == 1 ? cause_en : cause_de);
    return true;
}

void read_error_block(FirstPass& p) {
    static const Format info1("(' INFO-1: ',a)");
    static const Format info2("(' INFO-2: ',a)");
    if (!block_head(p, " -> Error while reading input file.", " -> Fehler beim Lesen der Eingabedatei.")) return;
    p.units.write(kConsole, info1, {p.keyword});
    p.units.write(kConsole, info2, {p.item});
}

void eof_block(FirstPass& p) {
    if (!block_head(p, " -> End of file while reading input file.", " -> Dateiende erreicht beim Lesen der Eingabedatei."))
        return;
    line(p, "");
    line(p, "");
}

// The block of a file that is missing or cannot be opened, in the form of the
// missing-catalogue block.  A file the program had to create gets the reason beside
// it (a read-only working folder, say), since the premature end that follows blames
// the input file.
void file_block(FirstPass& p, std::string_view cause_en, std::string_view cause_de, const std::string& name,
                bool creating = false) {
    static const Format cause("(a,a)");
    if (p.lang != 1 && p.lang != 2) return;
    for (int i = 0; i < 5; ++i) line(p, "");
    line(p, p.lang == 1 ? " Subroutine FILEMAN:" : " Routine FILEMAN:");
    p.units.write(kConsole, cause, {p.lang == 1 ? cause_en : cause_de, fixed(name, len_filnam)});
    if (creating) create_failure_lines(p.units, kConsole, p.lang, name);
    line(p, "");
    line(p, "");
}

// Outcome of a free-form read.  Reads that the pass gives no end-of-file exit end
// with the read-error block at the end of the file too.
enum class AtEnd { eof_block, read_error };

bool read_checked(FirstPass& p, ReadStatus st, AtEnd at_end) {
    if (st == ReadStatus::ok) return true;
    if (st == ReadStatus::end && at_end == AtEnd::eof_block)
        eof_block(p);
    else
        read_error_block(p);
    return fail(p);
}

bool read_value(FirstPass& p, int& v, AtEnd at_end) { return read_checked(p, read_list(p.units, p.iunit, {v}), at_end); }
bool read_value(FirstPass& p, double& v, AtEnd at_end) { return read_checked(p, read_list(p.units, p.iunit, {v}), at_end); }

// A value check of the pass: its English lines, the stop line, the read-error block.
template <class WriteCause>
bool refuse_value(FirstPass& p, std::string_view what, WriteCause write_cause) {
    set_item(p, what);
    line(p, "");
    write_cause();
    line(p, " TORVA will stop now.");
    read_error_block(p);
    return fail(p);
}

bool refuse_range(FirstPass& p, std::string_view name, int lo, int hi) {
    static const Format f1("(' Parameter value of ',a,' is out of range!')");
    static const Format f2("(' It must lie between ',i4,' and ',i4,'.')");
    return refuse_value(p, name, [&] {
        p.units.write(kConsole, f1, {name});
        p.units.write(kConsole, f2, {lo, hi});
    });
}

bool in_range(FirstPass& p, std::string_view name, int v, int lo, int hi) {
    return (v >= lo && v <= hi) || refuse_range(p, name, lo, hi);
}

bool at_least(FirstPass& p, std::string_view name, int v, int lo) {
    static const Format f1("(' Parameter value of ',a,' is out of range!')");
    static const Format f2("(' It must be at least ',i1,'.')");
    if (v >= lo) return true;
    return refuse_value(p, name, [&] {
        p.units.write(kConsole, f1, {name});
        p.units.write(kConsole, f2, {lo});
    });
}

// A name is read wider than its field so that a name that would be cut is refused.
bool read_name_value(FirstPass& p, std::string& wide, std::string& name, std::size_t len, std::string_view what) {
    static const Format f1("(' Name given for ',a,' is longer than ',i2,' characters!')");
    if (used_length(wide) > len)
        return refuse_value(p, what, [&] { p.units.write(kConsole, f1, {what, static_cast<int>(len)}); });
    assign_fixed(name, wide, len);
    return true;
}

bool read_name(FirstPass& p, std::string& name, std::size_t len, std::string_view what) {
    std::string wide;
    if (!read_checked(p, read_list(p.units, p.iunit, {Chars{wide, len_wide}}), AtEnd::read_error)) return false;
    return read_name_value(p, wide, name, len, what);
}

// Seeks a section that must be there: find's message, then the read-error block.
bool seek_section(FirstPass& p, std::string_view kw) {
    set_keyword(p, kw);
    int e = 0;
    find(p.units, p.iunit, kw, static_cast<int>(kw.size()), p.lang, e);
    if (e == 0) return true;
    read_error_block(p);
    return fail(p);
}

bool found_opt(FirstPass& p, std::string_view word) {
    int e = 0;
    findopt(p.units, p.iunit, word, static_cast<int>(word.size()), e);
    return e == 0;
}

bool found_optrew(FirstPass& p, std::string_view word) {
    int e = 0;
    findoptrew(p.units, p.iunit, word, static_cast<int>(word.size()), e);
    return e == 0;
}

// ---- sections read before the protocol file is open (failures: ierr 2) ----

bool read_version(FirstPass& p) {
    Switches& sw = p.rs.sw;
    if (found_opt(p, "__VERSION")) {
        if (!read_value(p, sw.iversion, AtEnd::read_error)) return false;
    } else {
        sw.iversion = 201001;
    }
    if (sw.iversion < 201204) {
        set_item(p, p.lang == 2 ? "-> Eingabedatei nicht kompatibel!" : "-> input file not compatible!");
        read_error_block(p);
        return fail(p);
    }
    return true;
}

// "CHECKPARCELS" counts after "__INTERNAL", "CHECKRETARDATION" anywhere; the file is
// at its start afterwards in every case.
void read_internal(FirstPass& p) {
    Switches& sw = p.rs.sw;
    set_keyword(p, "__INTERNAL");
    sw.checkretardation = 0;
    sw.checkparcels = 0;
    if (!found_opt(p, "__INTERNAL")) return;
    if (found_optrew(p, "CHECKPARCELS")) sw.checkparcels = 1;
    if (found_optrew(p, "CHECKRETARDATION")) sw.checkretardation = 1;
}

bool read_title(FirstPass& p) {
    FileNames& fn = p.rs.fn;
    if (!seek_section(p, "__TITEL")) return false;
    if (!read_value(p, fn.ntitel, AtEnd::read_error)) return false;
    if (fn.ntitel >= mxtitel + 1) {
        set_item(p, p.lang == 2 ? "-> zu viele Titelzeilen (Max. = 20)!" : "-> too much lines for titel (max. = 20)!");
        read_error_block(p);
        return fail(p);
    }
    for (int i = 1; i <= fn.ntitel; ++i)
        if (!read_checked(p, read_text_line(p.units, p.iunit, fn.titel(i), len_titel), AtEnd::read_error)) return false;
    return true;
}

bool read_simulation_mode(FirstPass& p) {
    Switches& sw = p.rs.sw;
    if (!seek_section(p, "__SIMULATION_MODE")) return false;
    set_item(p, "sim_mode");
    if (!read_value(p, sw.sim_mode, AtEnd::read_error)) return false;
    set_item(p, "nmod");
    if (!read_value(p, p.nmod_given, AtEnd::eof_block)) return false;
    set_item(p, "sat_mode");
    if (!read_value(p, sw.sat_mode, AtEnd::read_error)) return false;
    if (sw.sim_mode < 0 || sw.sim_mode > 5) {
        line(p, "");
        line(p, " Parameter value of sim_mode is wrong!");
        line(p, " TORVA will stop now.");
        return fail(p);
    }
    if (sw.sat_mode < 1 || sw.sat_mode > 2) {
        line(p, "");
        line(p, " Parameter value of sat_mode is wrong!");
        line(p, " TORVA will stop now.");
        return fail(p);
    }
    // The layered mode reads one travel-time cell count per model into a table of mxlay;
    // the layer geometry holds one model fewer (its start cells take nmod + 1 entries),
    // so a count of mxlay is refused here rather than after the cell counts.
    if (sw.sim_mode == 5 && !in_range(p, "nmod", p.nmod_given, 1, mxlay - 1)) return false;
    set_item(p, "");
    p.rs.geo.nmod = p.nmod_given;
    return true;
}

bool read_travel_time_cells(FirstPass& p) {
    LayerGeometry& geo = p.rs.geo;
    if (!seek_section(p, "__TRAVEL_TIME_CELLS")) return false;
    std::span<int> cells(geo.ntimecells.v.data(), static_cast<std::size_t>(p.nmod_given));
    if (!read_checked(p, read_list(p.units, p.iunit, {cells}), AtEnd::eof_block)) return false;
    // Each model's cells fill one column of the travel-time tables of mxdt rows.  A
    // count of 0 is left for an external distribution file to replace; the second pass
    // refuses a model that still has no cell once its distribution is read.
    for (int m = 1; m <= p.nmod_given; ++m)
        if (!in_range(p, "ntimecells", geo.ntimecells(m), 0, mxdt)) return false;
    return true;
}

bool dimensions_checked(FirstPass& p) {
    Dimensions& d = p.rs.dim;
    if (d.nix == 0 || d.nit == 0 || d.nj == 0 || d.nk == 0) {
        for (const char* s : {"", "", " You set one or more of the dimensions", "  : nix - # of model cells",
                              "  : nit - # of time steps", "  : nj  - # of lithological components",
                              "  : nk  - # of grain size classes", " equal to zero.",
                              " However, all these dimension must be >=1.", " So change and retry.",
                              " TORVA will stop now."})
            line(p, s);
        return fail(p);
    }
    d.fc = d.nc == 0 ? 0 : 1;
    if (d.nc == 0) d.nc = 1;
    d.fs = d.ns == 0 ? 0 : 1;
    if (d.ns == 0) d.ns = 1;
    if (d.fc == 0 && d.fs == 0) {
        for (const char* s : {"", "", " You set both the number of contaminants and the", " number of surfactants to zero.",
                              " Without any solute no results can be expected.", " So change and retry.",
                              " TORVA will stop now."})
            line(p, s);
        return fail(p);
    }
    if (d.nc > mxcomp || d.nj > mxcomp || d.ns > mxcomp) {
        static const Format limit("(' a number of ',i2,' ')");
        for (const char* s : {"", "", " This version of TORVA is limited with", " respect to the # of contaminants, surfact-",
                              " ants and lithocomponents it can dealt with.", " None of these components should exceed"})
            line(p, s);
        p.units.write(kConsole, limit, {mxcomp});
        line(p, " Please reduce the numbers as appropriate.");
        line(p, " TORVA will stop now.");
        return fail(p);
    }
    // Counts that size arrays must not be negative (nc and ns given as 0 are 1 by now);
    // the unit scheme holds 2*nbtc+2 breakthrough and 2*nprf profile units in tables of 20.
    struct Count {
        const char* name;
        int v, lo;
    };
    const Count counts[] = {{"nix", d.nix, 1}, {"nit", d.nit, 1}, {"nj", d.nj, 1},
                            {"nk", d.nk, 1},   {"nc", d.nc, 0},   {"ns", d.ns, 0}};
    for (const Count& c : counts)
        if (!at_least(p, c.name, c.v, c.lo)) return false;
    return in_range(p, "nbtc", d.nbtc, 0, mxbtc / 2 - 1) && in_range(p, "nprf", d.nprf, 0, mxprf / 2);
}

bool read_dimensions(FirstPass& p) {
    Dimensions& d = p.rs.dim;
    if (!seek_section(p, "__DIMENSIONS")) return false;
    for (int* v : {&d.nix, &d.nit, &d.nj, &d.nk, &d.nc, &d.ns, &d.nbtc, &d.nprf})
        if (!read_value(p, *v, AtEnd::eof_block)) return false;
    if (p.rs.sw.sim_mode == 5) d.nbtc = 0;
    return dimensions_checked(p);
}

bool read_sublayer(FirstPass& p, int l) {
    LayerGeometry& geo = p.rs.geo;
    set_item(p, "nsublay");
    if (!read_value(p, geo.nsublay(l), AtEnd::read_error)) return false;
    if (!in_range(p, "nsublay", geo.nsublay(l), 1, mxsublay)) return false;
    geo.nmod += geo.nsublay(l);
    Fixed<int, mxsublay> cells;
    std::span<int> group(cells.v.data(), static_cast<std::size_t>(geo.nsublay(l)));
    set_item(p, "ncells");
    if (!read_checked(p, read_list(p.units, p.iunit, {group}), AtEnd::read_error)) return false;
    for (int s = 1; s <= geo.nsublay(l); ++s) {
        if (!at_least(p, "ncells", cells(s), 1)) return false;
        geo.ncells(l, s) = cells(s);
    }
    return true;
}

// The models must be those whose travel-time cells were given, and together they
// must cover the column of nix cells.
bool geometry_fits(FirstPass& p) {
    static const Format fmod("(' Sum of sub-layers (',i4,') differs from nmod (',i4,')!')");
    static const Format fcell("(' Sum of cells (',i6,') differs from nix (',i6,')!')");
    LayerGeometry& geo = p.rs.geo;
    if (!in_range(p, "nmod", geo.nmod, 1, mxlay - 1)) return false;
    if (geo.nmod != p.nmod_given)
        return refuse_value(p, "nsublay", [&] { p.units.write(kConsole, fmod, {geo.nmod, p.nmod_given}); });
    long sum = 0;
    for (int l = 1; l <= geo.nlay; ++l)
        for (int s = 1; s <= geo.nsublay(l); ++s) sum += geo.ncells(l, s);
    if (sum != p.rs.dim.nix)
        return refuse_value(p, "ncells", [&] { p.units.write(kConsole, fcell, {sum, p.rs.dim.nix}); });
    return true;
}

bool read_layer_geometry(FirstPass& p) {
    LayerGeometry& geo = p.rs.geo;
    if (p.rs.sw.sim_mode != 5) {
        geo.nlay = 1;
        geo.nsublay(1) = 1;
        geo.ncells(1, 1) = p.rs.dim.nix;
        geo.nmod = 1;
        return true;
    }
    if (!seek_section(p, "__LAYER_GEOMETRY")) return false;
    set_item(p, "nlay");
    if (!read_value(p, geo.nlay, AtEnd::read_error)) return false;
    if (!in_range(p, "nlay", geo.nlay, 1, mxlayer)) return false;
    geo.nmod = 0;
    for (int l = 1; l <= geo.nlay; ++l)
        if (!read_sublayer(p, l)) return false;
    if (!geometry_fits(p)) return false;
    set_item(p, "");
    int m = 0;
    geo.ixstart(1) = 1;
    for (int l = 1; l <= geo.nlay; ++l)
        for (int s = 1; s <= geo.nsublay(l); ++s, ++m) geo.ixstart(m + 2) = geo.ixstart(m + 1) + geo.ncells(l, s);
    return true;
}

void hand_out_run_units(FirstPass& p) {
    const int nbtc = p.rs.dim.nbtc;
    const int nprf = p.rs.dim.nprf;
    hand_out_units(p.rs.un, nbtc, nprf);
    p.ifree = 25 + 2 * nbtc + 2 * nprf;
}

bool open_protocol(FirstPass& p) {
    static const Format list_line("(i4,2x,a)");
    FileNames& fn = p.rs.fn;
    if (!seek_section(p, "__MASTER_FILENAME")) return false;
    if (!read_name(p, fn.basnam, len_basnam, "basnam")) return false;
    p.lbas = lenbasnam(fn.basnam);
    const std::size_t l = static_cast<std::size_t>(p.lbas);
    assign_fixed(fn.outnam, fn.basnam.substr(0, l) + ".out", len_filnam);
    const std::string name = fn.outnam.substr(0, l + 4);
    if (!p.units.open(p.rs.un.iout, name, OpenMode::replace)) {
        file_block(p, " -> File cannot be opened: ", " -> Datei kann nicht geoeffnet werden: ", name, true);
        return fail(p);
    }
    p.flag = 1;
    const int iout = p.rs.un.iout;
    wri_para(p.units, iout, "Open Files", 10);
    p.units.write_text(iout, " Files opened:");
    p.units.write_text(iout, "Unit        Name");
    p.units.write(iout, list_line, {iout, name});
    return true;
}

// ---- sections read after the protocol file is open (failures: ierr 1) ----

bool read_catalogue_names(FirstPass& p) {
    FileNames& fn = p.rs.fn;
    if (!seek_section(p, "__DATA_BASE_FILES")) return false;
    if (p.rs.dim.fc == 1 && !read_name(p, fn.cati_nam, len_filnam, "cati_nam")) return false;
    if (!read_name(p, fn.catj_nam, len_filnam, "catj_nam")) return false;
    if (p.rs.dim.fs == 1 && !read_name(p, fn.catm_nam, len_filnam, "catm_nam")) return false;
    return true;
}

bool read_run_parameters(FirstPass& p) {
    static const Format fninf("(' n_inf must be lower or equal ',i4)");
    RunParams& r = p.rs.par;
    if (!seek_section(p, "__SIMULATION_PARAMETER")) return false;
    auto rd = [&](auto& v) { return read_value(p, v, AtEnd::eof_block); };
    if (!(rd(r.mxv) && rd(r.mxip) && rd(r.mxpic) && rd(r.mxitsub) && rd(r.tol) && rd(r.maxit) && rd(r.xacc) &&
          rd(r.relax) && rd(r.maxiter) && rd(r.allowed) && rd(r.mxterm) && rd(r.n_inf)))
        return false;
    if (r.mxterm < r.n_inf) {
        line(p, "");
        p.units.write(kConsole, fninf, {r.mxterm});
        line(p, " TORVA will stop now.");
        read_error_block(p);
        return fail(p);
    }
    if (!(rd(r.eps_nochange) && rd(r.eps_low) && rd(r.nrad) && rd(r.itmax) && rd(r.dtmin) && rd(r.dtmax) &&
          rd(r.dtfac) && rd(r.wtime) && rd(r.tol_conv) && rd(r.tol_t) && rd(r.cref) && rd(r.agrid) &&
          rd(r.maxit_bio) && rd(r.xacc_bio) && rd(r.tol_abs) && rd(r.mxp) && rd(r.pdf_sum_min)))
        return false;
    // The capacities are extents of run-level arrays that are indexed from 1 on.  Every
    // run moves parcels and evaluates isotherms; sub-time-steps, series terms and grain
    // nodes serve features a run may not use, so there an extent of 0 is enough (the
    // reactive step and the grain model's check refuse too few where they are used).
    struct Capacity {
        const char* name;
        int v;
        int least;
    };
    const Capacity caps[] = {{"mxv", r.mxv, 1},         {"mxip", r.mxip, 1},     {"mxpic", r.mxpic, 1},
                             {"mxitsub", r.mxitsub, 0}, {"mxterm", r.mxterm, 0}, {"nrad", r.nrad, 0},
                             {"mxp", r.mxp, 1}};
    for (const Capacity& c : caps)
        if (!at_least(p, c.name, c.v, c.least)) return false;
    return true;
}

bool further_unit_valid(FirstPass& p, int i) {
    static const Format below("(' Units below ',i2,' cannot be used.')");
    static const Format twice("(' Unit ',i3,' is given for two additional files.')");
    const int u = p.rs.un.iadd(i);
    auto tail = [&] {
        line(p, "");
        line(p, " Please use larger file unit numbers");
        line(p, " for additional input files.");
        line(p, " TORVA will stop now.");
        read_error_block(p);
        return fail(p);
    };
    if (u <= p.ifree) {
        line(p, "");
        p.units.write(kConsole, below, {p.ifree + 1});
        return tail();
    }
    if (u > max_unit) {
        line(p, "");
        line(p, " Units beyond 199 cannot be used.");
        return tail();
    }
    // Two files on one unit: the second opening would close the first.
    for (int k = 1; k < i; ++k)
        if (p.rs.un.iadd(k) == u) {
            line(p, "");
            p.units.write(kConsole, twice, {u});
            line(p, "");
            line(p, " Please use a unit number of its own");
            line(p, " for every additional input file.");
            line(p, " TORVA will stop now.");
            read_error_block(p);
            return fail(p);
        }
    return true;
}

bool read_further_files(FirstPass& p) {
    UnitNumbers& un = p.rs.un;
    if (!seek_section(p, "__FURTHER_INPUT_FILES")) return false;
    if (!read_value(p, un.nadd, AtEnd::read_error)) return false;
    if (un.nadd > mxadd) {
        for (const char* s : {"", " No. of additional files you want to open", " exceeds maximum of 20 files.",
                              " TORVA will stop now."})
            line(p, s);
        read_error_block(p);
        return fail(p);
    }
    for (int i = 1; i <= un.nadd; ++i) {
        std::string wide;
        if (!read_checked(p, read_list(p.units, p.iunit, {un.iadd(i), Chars{wide, len_wide}}), AtEnd::read_error))
            return false;
        if (!further_unit_valid(p, i)) return false;
        if (!read_name_value(p, wide, p.addnam(i), len_filnam, "addnam")) return false;
    }
    return true;
}

// The first format word found decides; "ASCII" counts only after the section line.
void read_output_format(FirstPass& p) {
    int& iformat = p.rs.sw.iformat;
    set_keyword(p, "__FORMAT_OF_OUTPUT");
    int e = 0;
    find(p.units, p.iunit, "__FORMAT_OF_OUTPUT", 18, p.lang, e);
    iformat = 1;
    if (e != 0) return;
    if (found_optrew(p, "ASCII"))
        iformat = 1;
    else if (found_optrew(p, "CSV"))
        iformat = 2;
    else if (found_optrew(p, "TECPLOT"))
        iformat = 3;
    else if (found_optrew(p, "MATLAB"))
        iformat = 4;
}

// Every run names its layers' breakthrough files base "." nn ".btc" extension (and the
// profile files base "." nn ".prf" extension): 7 characters more than base and
// extension, in a 50-character field; the shorter result, balance and step names then
// fit as well.  A base name without that room would be cut silently: refused.
bool check_base_name_room(FirstPass& p) {
    static const Format flong("(' Base name longer than ',i2,' characters:')");
    const std::string_view ext = format_extension(p.rs.sw.iformat);
    const int room = static_cast<int>(len_filnam) - 7 - static_cast<int>(ext.size());
    if (p.lbas <= room) return true;
    set_keyword(p, "__MASTER_FILENAME");
    return refuse_value(p, "basnam", [&] {
        p.units.write(kConsole, flong, {room});
        line(p, " it leaves no room for the output file names.");
    });
}

bool build_profile_names(FirstPass& p) {
    const int nprf = p.rs.dim.nprf;
    if (nprf < 1) return true;
    const std::string_view ext = format_extension(p.rs.sw.iformat);
    const std::string base = p.rs.fn.basnam.substr(0, static_cast<std::size_t>(p.lbas));
    for (int q = 1; q <= nprf; ++q) {
        const char num[3] = {static_cast<char>('0' + q / 10), static_cast<char>('0' + q % 10), '\0'};
        const std::string stem = base + "." + std::string(num) + ".prf";
        assign_fixed(p.rs.fn.prfnam(q), stem + std::string(ext), len_filnam);
        assign_fixed(p.rs.fn.prfnam(nprf + q), stem + ".sdo", len_filnam);
    }
    return true;
}

bool read_output_control(FirstPass& p) {
    Switches& sw = p.rs.sw;
    set_keyword(p, "__OUTPUT_CONTROL");
    int e = 0;
    find(p.units, p.iunit, "__OUTPUT_CONTROL", 16, p.lang, e);
    if (e != 0) return fail(p);
    if (!read_value(p, sw.pr_mode(1), AtEnd::eof_block)) return false;
    if (sw.pr_mode(1) == 0) return true;
    const std::span<int> range(sw.pr_mode.v.data() + 1, 2);
    const std::span<int> cp(sw.c_print.v.data(), 6);
    const std::span<int> sp(sw.s_print.v.data(), 3);
    for (std::span<int> group : {range, cp, sp})
        if (!read_checked(p, read_list(p.units, p.iunit, {group}), AtEnd::eof_block)) return false;
    return true;
}

bool open_listed(FirstPass& p, int unit, const std::string& name, OpenMode mode) {
    static const Format list_line("(i4,2x,a)");
    if (!p.units.open(unit, name, mode)) {
        file_block(p, " -> File cannot be opened: ", " -> Datei kann nicht geoeffnet werden: ", name,
                   mode == OpenMode::replace);
        return fail(p);
    }
    p.units.write(p.rs.un.iout, list_line, {unit, fixed(name, len_filnam)});
    return true;
}

bool open_profile_files(FirstPass& p) {
    const int nprf = p.rs.dim.nprf;
    const int sim_mode = p.rs.sw.sim_mode;
    if ((sim_mode != 1 && sim_mode != 5) || nprf < 1) return true;
    const UnitNumbers& un = p.rs.un;
    const FileNames& fn = p.rs.fn;
    // A Tecplot run writes all profiles into the first file.
    const int last = p.rs.sw.iformat == 3 ? 1 : nprf;
    for (int q = 1; q <= last; ++q)
        if (!open_listed(p, un.iprf(q), fn.prfnam(q), OpenMode::replace)) return false;
    for (int q = nprf + 1; q <= 2 * nprf; ++q)
        if (!open_listed(p, un.iprf(q), fn.prfnam(q), OpenMode::replace)) return false;
    return true;
}

// A further input file is only ever read: one that is missing is reported here
// rather than created empty, which would only fail later at its first read.
bool open_further_files(FirstPass& p) {
    for (int i = 1; i <= p.rs.un.nadd; ++i) {
        if (!Units::exists(p.addnam(i))) {
            file_block(p, " -> Additional input file does not exist: ", " -> Zusatzdatei nicht vorhanden: ",
                       p.addnam(i));
            return fail(p);
        }
        if (!open_listed(p, p.rs.un.iadd(i), p.addnam(i), OpenMode::old)) return false;
    }
    return true;
}

bool open_catalogue(FirstPass& p, int unit, const std::string& name) {
    if (!Units::exists(name)) {
        file_block(p, " -> Data base file does not exist: ", " -> Katalogdatei nicht vorhanden: ", name);
        return fail(p);
    }
    return open_listed(p, unit, name, OpenMode::old);
}

bool open_catalogues(FirstPass& p) {
    UnitNumbers& un = p.rs.un;
    const FileNames& fn = p.rs.fn;
    un.icati = 20;
    if (p.rs.dim.fc == 1 && !open_catalogue(p, un.icati, fn.cati_nam)) return false;
    un.icatj = 21;
    if (!open_catalogue(p, un.icatj, fn.catj_nam)) return false;
    un.icatm = 22;
    if (p.rs.dim.fs == 1 && !open_catalogue(p, un.icatm, fn.catm_nam)) return false;
    return true;
}

}  // namespace

void fileman2(Units& units, int iunit, int lang, RunSetup& rs, int& ierr) {
    ierr = 0;
    FirstPass p(units, iunit, lang, rs, ierr);
    rs.un.iunit = iunit;
    rs.un.nadd = 0;
    for (int i = 1; i <= mxadd; ++i) rs.un.iadd(i) = -99;
    set_keyword(p, "__VERSION");

    if (!read_version(p)) return;
    read_internal(p);
    if (!read_title(p) || !read_simulation_mode(p)) return;
    if (rs.sw.sim_mode == 5 && !read_travel_time_cells(p)) return;
    if (!read_dimensions(p) || !read_layer_geometry(p)) return;
    hand_out_run_units(p);
    if (!open_protocol(p)) return;

    if (!read_catalogue_names(p) || !read_run_parameters(p) || !read_further_files(p)) return;
    read_output_format(p);
    if (!check_base_name_room(p) || !build_profile_names(p) || !read_output_control(p)) return;
    if (!open_profile_files(p) || !open_further_files(p) || !open_catalogues(p)) return;
}

}  // namespace torva
