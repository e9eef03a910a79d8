/*
 * Builds the names of one layer's files from the run's base name, a two-digit layer number, the
 * mode and the output format, opens them for replacement, and closes them at the layer's end.
 * layer_file_names only computes names. openmodfil copies the result, balance and breakthrough
 * names into rs.fn before it opens anything, so they are set even when an open fails. Files open
 * in a fixed order: result, two balances, outlet breakthrough, position breakthroughs, step files,
 * then the parcel listing and the retardation protocol on request. The first failure writes its
 * block and stops, and the files opened before it stay open.
 */
#include "run/layer_files.hpp"

#include "input/fileman.hpp"
#include "input/utility.hpp"
#include "runtime/create_failure.hpp"
#include "runtime/text.hpp"

namespace torva {

namespace {

// Two digits, a leading zero below 10.
std::string two_digits(int n) {
    // Any value outside 0..99 gives "**": layer 7 gives "07", layer 123 gives "**".
    if (n < 0 || n > 99) return "**";
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

bool travel_time_mode(int sim_mode) { return sim_mode >= 3 && sim_mode <= 5; }

// The console block is English for lang 1 and German for lang 2, and is absent for any other lang;
// the protocol gets the English copy only when iout is open.
void open_failed_block(Units& units, int lang, int iout, const std::string& name) {
    static const Format cause("(a,a)");
    auto english = [&](int unit) {
        units.write_lines(unit, {"", " Subroutine OPENMODFIL:"});
        units.write(unit, cause, {" -> File cannot be opened: ", name});
        create_failure_lines(units, unit, 1, name);
        units.write_text(unit, " The program will stop now.");
    };
    if (lang == 1) {
        english(kConsole);
    } else if (lang == 2) {
        units.write_lines(kConsole, {"", " Routine OPENMODFIL:"});
        units.write(kConsole, cause, {" -> Datei kann nicht geoeffnet werden: ", name});
        create_failure_lines(units, kConsole, 2, name);
        units.write_text(kConsole, " Das Programm stoppt jetzt.");
    }
    if (units.is_open(iout)) english(iout);
}

}  // namespace

LayerFileNames layer_file_names(const RunSetup& rs, int imod) {
    LayerFileNames n;
    const FileNames& fn = rs.fn;
    // Only the first lenbasnam characters of the base name are used.
    const std::string base = fn.basnam.substr(0, static_cast<std::size_t>(lenbasnam(fn.basnam)));
    const std::string ll = two_digits(imod);
    assign_fixed(n.basnam_act, base + "." + ll, len_basnam);
    const std::string stem = base + "." + ll;
    assign_fixed(n.datnam, stem + ".dat", len_filnam);
    assign_fixed(n.bl1nam, stem + ".ba1", len_filnam);
    assign_fixed(n.bl2nam, stem + ".ba2", len_filnam);
    assign_fixed(n.retnam, stem + ".ret", len_filnam);
    assign_fixed(n.pdinam, stem + ".pdi", len_filnam);
    const int nbtc = rs.dim.nbtc;
    const std::string_view ext = format_extension(rs.sw.iformat);
    // One pass fills both halves: index i gets the breakthrough name with the format's extension,
    // and nbtc+1+i gets the same stem with ".sdo". With nbtc 2, indices 1..3 are breakthrough
    // files and 4..6 are step files.
    for (int i = 1; i <= nbtc + 1; ++i) {
        // Spatial modes number the positions ("00" the outlet); the travel-time modes
        // the layer, "00" standing for the outlet of the whole chain.
        const std::string nn =
            !travel_time_mode(rs.sw.sim_mode) ? two_digits(i - 1) : imod == rs.geo.nmod ? "00" : ll;
        const std::string btc = base + "." + nn + ".btc";
        assign_fixed(n.btcnam(i), btc + std::string(ext), len_filnam);
        assign_fixed(n.btcnam(nbtc + 1 + i), btc + ".sdo", len_filnam);
    }
    return n;
}

void openmodfil(Units& units, RunSetup& rs, int imod, int lang, int& ierr) {
    static const Format heading("(\" Files opened:\",/,\"Unit        Name\")");
    static const Format row("(i4,2x,a)");
    ierr = 0;
    const LayerFileNames n = layer_file_names(rs, imod);
    FileNames& fn = rs.fn;
    fn.datnam = n.datnam;
    fn.bl1nam = n.bl1nam;
    fn.bl2nam = n.bl2nam;
    const UnitNumbers& un = rs.un;
    const int nbtc = rs.dim.nbtc;
    for (int i = 1; i <= 2 * nbtc + 2; ++i) fn.btcnam(i) = n.btcnam(i);

    const int iout = un.iout;
    wri_para(units, iout, "Open model/layer-specific files", 31);
    units.write(iout, heading);
    auto open = [&](int unit, const std::string& name) {
        if (!units.open(unit, name, OpenMode::replace)) {
            open_failed_block(units, lang, iout, name);
            ierr = 1;
            return false;
        }
        units.write(iout, row, {unit, name});
        return true;
    };
    // The || chain stops at the first failed open; the lambda has already written the block and
    // set ierr.
    if (!open(un.idat, n.datnam) || !open(un.ibl1, n.bl1nam) || !open(un.ibl2, n.bl2nam)) return;
    if (!open(un.ibtc(1), n.btcnam(1))) return;
    // Tecplot puts every curve into the outlet's file; in modes 3 and 4 the positions'
    // files would all carry the outlet's name and receive no rows: only the outlet's
    // breakthrough and step files are opened there.
    const bool positions = !(rs.sw.sim_mode == 3 || rs.sw.sim_mode == 4);
    if (rs.sw.iformat != 3 && positions)
        for (int b = 2; b <= nbtc + 1; ++b)
            if (!open(un.ibtc(b), n.btcnam(b))) return;
    // With nbtc 2 and positions, step files 4..6 open; in modes 3 and 4 only file 4, the outlet's.
    // With format 3 in the other modes the positions' step files still open.
    const int last_step = positions ? 2 * nbtc + 2 : nbtc + 2;
    for (int s = nbtc + 2; s <= last_step; ++s)
        if (!open(un.ibtc(s), n.btcnam(s))) return;
    if (rs.sw.checkparcels == 1 && !open(un.ipdi, n.pdinam)) return;
    if (rs.sw.checkretardation == 1 && !open(un.iret, n.retnam)) return;
}

void closmodfil(Units& units, const RunSetup& rs) {
    static const Format closed("(/,/,\" All model-specific files closed.\")");
    static const Format proper("(\" Proper end of model simulation.\",/,/)");
    const UnitNumbers& un = rs.un;
    // Every unit is closed, whatever this mode and these switches had openmodfil open.
    for (int unit : {un.iret, un.ipdi, un.idat, un.ibl1, un.ibl2}) units.close(unit);
    for (int s = 1; s <= 2 * rs.dim.nbtc + 2; ++s) units.close(un.ibtc(s));
    units.write(un.iout, closed);
    units.write(un.iout, proper);
}

}  // namespace torva
