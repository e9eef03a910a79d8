#include "run/torva.hpp"

#include <algorithm>
#include <iostream>
#include <new>
#include <string>

#include "input/fileman.hpp"
#include "grain/check.hpp"
#include "input/readin.hpp"
#include "reaction/reaction.hpp"
#include "run/allocate.hpp"
#include "run/layer_loop.hpp"
#include "run/run_check.hpp"
#include "runtime/create_failure.hpp"
#include "runtime/memory.hpp"
#include "runtime/stop.hpp"
#include "transport/displace.hpp"

namespace torva {

namespace {

constexpr std::size_t len_inpnam = 50;
// The console language the program runs in: 1 English, 2 German.
constexpr int kLang = 2;

void con(Units& units, std::string_view text) { units.write_text(kConsole, text); }

void lines(Units& units, int unit, std::initializer_list<std::string_view> texts) { units.write_lines(unit, texts); }

void output_lost_block(Units& units, int lang) {
    units.write_lines(kConsole, lang,
                      {"", " Program TORVA:", " -> Error while writing the output files:", "    they may be incomplete."},
                      {"", " Programm TORVA:", " -> Fehler beim Schreiben der Ausgabedateien:",
                       "    sie sind moeglicherweise unvollstaendig."});
    units.console().flush();
}

void nonfinite_block(Units& units, int lang, const std::string& file) {
    units.write_lines(kConsole, lang,
                      {"", " Program TORVA:", " -> A result is not a finite number (NaN or Inf); it was written to",
                       "    the file " + file + ". The results of this run are not valid.",
                       "    Check the rates, step lengths and grain-model settings of the input.",
                       "", " TORVA: Premature end of program", ""},
                      {"", " Programm TORVA:", " -> Ein Ergebnis ist keine endliche Zahl (NaN oder Inf); es steht in",
                       "    der Datei " + file + ". Die Ergebnisse dieses Laufs sind ungueltig.",
                       "    Die Raten, Zeitschritte und Einstellungen des Kornmodells pruefen.",
                       "", " TORVA: Vorzeitiges Programmende", ""});
    units.console().flush();
}

// The one-line status file of a premature end.  A folder that takes no file (read-only)
// would leave a script watching for it no trace: the console says why it is missing.
void write_status_file(Units& units, int lang) {
    if (!units.open(kStatusUnit, "err.msg", OpenMode::replace)) {
        units.write_lines(kConsole, lang, {"", " Program TORVA: no status file"}, {"", " Programm TORVA: keine Statusdatei"});
        create_failure_lines(units, kConsole, lang, "err.msg");
        return;
    }
    units.write_text(kStatusUnit, "1");
    units.close(kStatusUnit);
}

// A name given on the command line would otherwise be passed over and a run of another
// file reported as a success: refuse it before anything is read or written, and say
// which file the program reads.
int refuse_arguments(Units& units, int lang) {
    units.write_lines(kConsole, lang,
                      {"", " Program TORVA:", " -> The program takes no command-line arguments.",
                       "    It reads the main input file torva.inp in the working folder",
                       "    and, when that is missing, asks once for another name.", " The program will stop now.", "",
                       " TORVA: Premature end of program", ""},
                      {"", " Programm TORVA:", " -> Das Programm nimmt keine Argumente auf der Kommandozeile an.",
                       "    Es liest die Haupteingabedatei torva.inp im Arbeitsordner",
                       "    und fragt, wenn sie fehlt, einmal nach einem anderen Namen.", " Das Programm stoppt jetzt.", "",
                       " TORVA: Vorzeitiges Programmende", ""});
    write_status_file(units, lang);
    return 1;
}

// Finds the main input file and opens it on unit 11: "torva.inp", or once a name typed
// at the prompt.  Stops the program when neither exists.
void open_main_input(Units& units) {
    std::string name = "torva.inp";
    for (int retry = 0;; retry = 1) {
        if (Units::exists(name) && units.open(kMainInputUnit, name, OpenMode::old)) return;
        if (retry == 1) break;
        lines(units, kConsole, {"", "", " Main input file torva.inp does not exist.", " Please enter an alternative name: "});
        std::string typed;
        if (units.read_console_line(typed) != ReadStatus::ok) typed.clear();
        name = typed.substr(0, std::min(typed.size(), len_inpnam));
    }
    lines(units, kConsole,
          {"", "", " It looks like you are having problems to find", "an appropriate input file.", "TORVA will stop now.",
           "", ""});
    throw StopRun("main input file not found", 1);
}

void first_pass_error_block(Units& units, int lang, int iout) {
    const std::initializer_list<std::string_view> english = {"", " Program TORVA:",
                                                             " -> Error while managing the input and output",
                                                             " files in subroutine FILEMAN.", " The program will stop now."};
    units.write_lines(kConsole, lang, english,
                      {"", " Programm TORVA:", " -> Fehler in der Vorbereitung der Simulation",
                       " oder in der Dateiverwaltung (Routine FILEMAN).", " Das Programm stoppt jetzt."});
    if (units.is_open(iout)) lines(units, iout, english);
}

// Input dimensions and capacities the machine cannot hold.  need and have in bytes;
// negative when an allocation failed without an estimate.
void memory_block(Units& units, int lang, int iout, double need, double have) {
    static const Format mb_en(R"(("    need ",i10," MB of memory; this computer has ",i10," MB."))");
    static const Format mb_de(R"(("    benoetigen ",i10," MB Speicher; der Rechner hat ",i10," MB."))");
    const auto mb = [](double b) { return static_cast<long long>(std::min(b / 1048576.0, 1.0e15)); };
    const bool sized = need >= 0.0;
    auto english = [&](int unit) {
        lines(units, unit, {"", " Program TORVA:"});
        if (sized) {
            lines(units, unit, {" -> The dimensions and capacities of the input file"});
            units.write(unit, mb_en, {mb(need), mb(have)});
        } else {
            lines(units, unit, {" -> Not enough memory for the dimensions and", "    capacities of the input file."});
        }
        lines(units, unit, {" The program will stop now."});
    };
    if (lang == 1) {
        english(kConsole);
    } else if (lang == 2) {
        lines(units, kConsole, {"", " Programm TORVA:"});
        if (sized) {
            lines(units, kConsole, {" -> Die Dimensionen und Kapazitaeten der Eingabedatei"});
            units.write(kConsole, mb_de, {mb(need), mb(have)});
        } else {
            lines(units, kConsole,
                  {" -> Nicht genug Speicher fuer die Dimensionen und", "    Kapazitaeten der Eingabedatei."});
        }
        lines(units, kConsole, {" Das Programm stoppt jetzt."});
    }
    if (units.is_open(iout)) english(iout);
}

// A count of the parcels past the stop has ended: the end of its block, then the run
// ends as at the stop, with the layer that stopped.
void end_parcel_count(Units& units, const RunSetup& rs, ParcelCount& count, int& failed_imod, int& ierr) {
    count.ended = ierr != 0;
    units.mute(false);
    parcel_count_result(units, rs.un.iout, count);
    failed_imod = count.stop_imod;
    ierr = 1;
}

// The layers; a run stopped for want of parcels goes on to its end to count them, and a
// stop of its own during the count (also an immediate one, or no memory for the grown
// arrays) ends only the count.
void layers_and_count(Units& units, RunSetup& rs, const Counts& counts, RunState& st, int lang,
                      const LayerStages& stages, int& failed_imod, int& ierr) {
    ParcelCount& count = st.parc.count;
    try {
        layer_loop(units, rs, counts, st, lang, stages, failed_imod, ierr);
    } catch (const StopRun& stop) {
        if (count.stop_it == 0 || stop.status() == 0) throw;
        ierr = 1;
    } catch (const std::bad_alloc&) {
        if (count.stop_it == 0) throw;
        ierr = 1;
    }
    if (count.stop_it != 0) end_parcel_count(units, rs, count, failed_imod, ierr);
}

// Allocation of the run-level arrays, the second pass, and the run's later steps.
int run_after_first_pass(Units& units, RunSetup& rs, const Counts& counts, int lang) {
    int ierr = 0;
    RunState st;
    // Dimensions that ask for more memory than the process may use would end the run by the
    // system's out-of-memory kill: refuse them while a message can still be written.
    // The largest layer's arrays count too, so that a layer is not killed at its start.
    int most_cells = rs.dim.nix;
    for (int m = 1; m <= std::min(rs.geo.nmod, mxlay); ++m) most_cells = std::max(most_cells, rs.geo.ntimecells(m));
    const double need = run_array_bytes(st, rs, counts) + layer_array_bytes(rs, counts, most_cells);
    const double have = usable_memory_bytes();
    if (have > 0.0 && need > have) {
        memory_block(units, lang, rs.un.iout, need, have);
        return premature_end(units, rs, lang, 1);
    }
    allocate_run_arrays(st, rs, counts);
    // The second pass fills the arrays; its own blocks explain a failure.
    readin(units, rs, counts, st, lang, ierr);
    if (ierr != 0) return premature_end(units, rs, lang, ierr);
    // Parameters that would make the grain model divide by zero or never end are
    // refused before any layer starts.
    check_grain_params(units, rs, st, ierr);
    if (ierr != 0) return premature_end(units, rs, lang, ierr);
    check_reaction_params(units, rs, st, ierr);
    if (ierr != 0) return premature_end(units, rs, lang, ierr);
    // Values with which the run would end normally but with meaningless numbers.
    check_run_params(units, rs, st, lang, ierr);
    if (ierr != 0) return premature_end(units, rs, lang, ierr);

    if (rs.sw.sim_mode == 5) {
        // distr2 has written its own block.
        prepare_layered_mode(units, rs, st, ierr);
        if (ierr != 0) return premature_end(units, rs, lang, ierr);
    }
    const LayerStages stages;
    int imod = 0;
    layers_and_count(units, rs, counts, st, lang, stages, imod, ierr);
    if (ierr != 0) {
        layer_error_block(units, lang, rs.un.iout, imod);
        return premature_end(units, rs, lang, ierr);
    }
    return normal_end(units, rs, lang);
}

int run(Units& units) {
    const int lang = kLang;
    int ierr = 0;
    RunSetup rs;
    open_main_input(units);
    fileman2(units, kMainInputUnit, lang, rs, ierr);
    if (ierr != 0) {
        first_pass_error_block(units, lang, rs.un.iout);
        return premature_end(units, rs, lang, ierr);
    }
    const Counts counts = component_counts(units, rs.dim);
    try {
        return run_after_first_pass(units, rs, counts, lang);
    } catch (const std::bad_alloc&) {
        memory_block(units, lang, rs.un.iout, -1.0, -1.0);
        return premature_end(units, rs, lang, 1);
    } catch (const StopRun& stop) {
        // A stop inside the computation has written its own lines; like every other
        // failure it leaves "err.msg" and points to the protocol, so that a script
        // watching the status file does not take it for a success.
        if (stop.status() == 0) throw;
        return premature_end(units, rs, lang, 1);
    }
}

}  // namespace

int run_program(Units& units, int n_args) {
    int status = 0;
    try {
        status = n_args > 0 ? refuse_arguments(units, kLang) : run(units);
    } catch (const StopRun& stop) {
        status = stop.status();
    }
    // Files that no end closes (step files, files of a failed layer) are written out
    // and closed when the program ends.
    units.flush_all();
    units.close_all();
    // Records that never reached the disk (a full disk shows only when the buffers are
    // written) make the output incomplete: never report such a run as a success.
    if (units.output_lost()) {
        output_lost_block(units, kLang);
        status = 1;
    }
    // A figure that is no number makes every result of the run suspect: never report
    // it as a success.
    if (status == 0 && !units.nonfinite_file().empty()) {
        nonfinite_block(units, kLang, units.nonfinite_file());
        write_status_file(units, kLang);
        status = 1;
    }
    return status;
}

int run_program(Units& units) { return run_program(units, 0); }

int run_program(int n_args) {
    Units units(std::cout, std::cin);
    return run_program(units, n_args);
}

Counts component_counts(Units& units, const Dimensions& dim) {
    const Counts c = counts_of(dim);
    if (c.ncol >= 50) lines(units, kConsole, {"", " WARNING: # of entries in profile data > 50!"});
    if (c.ncomp_btc >= 50) lines(units, kConsole, {"", " WARNING: # of entries in btc data > 50!"});
    return c;
}

void layer_error_block(Units& units, int lang, int iout, int imod) {
    static const Format cause("(a,a,i2)");
    if (lang == 1) {
        lines(units, kConsole, {"", " Program TORVA:"});
        units.write(kConsole, cause, {" -> Error in main part of TORVA", " while simulating layer no. ", imod});
        con(units, " The program will stop now.");
    } else if (lang == 2) {
        lines(units, kConsole, {"", " Programm TORVA:"});
        units.write(kConsole, cause,
                    {" -> Fehler im Hauptprogramm (Routine MAIN)", " waehrend der Simulation von Schicht Nr. ", imod});
        con(units, " Das Programm stoppt jetzt.");
    }
    if (units.is_open(iout))
        lines(units, iout, {"", " Program TORVA:", " -> Error in main part of TORVA.", " The program will stop now."});
}

int normal_end(Units& units, const RunSetup& rs, int lang) {
    con(units, "");
    con(units, "");
    units.write_lines(kConsole, lang, {" TORVA: Proper end of program"}, {" TORVA: Regulaeres Programmende"});
    closfil(units, rs.un, rs.dim.nprf, lang, 0);
    return 0;
}

int premature_end(Units& units, const RunSetup& rs, int lang, int ierr) {
    if (ierr == 1)
        units.write_lines(kConsole, lang,
                          {"", " TORVA: Premature end of program", " Please check file *.out for error messages.",
                           " Modify input data accordingly and try again. Cheer up!", "", ""},
                          {"", " TORVA: Vorzeitiges Programmende",
                           " Bitte sehen Sie in der Datei *.out nach Fehlermeldungen.",
                           " Aendern Sie die Eingabedaten entsprechend und versuchen", " Sie es erneut. Kopf hoch!", ""});
    else if (ierr == 2)
        units.write_lines(kConsole, lang,
                          {"", " TORVA: Premature end of program", " Most likely there is a mistake in the input data file.",
                           " See above for corresponding error messages.",
                           " Modify input data accordingly and try again. Cheer up!", ""},
                          {"", " TORVA: Vorzeitiges Programmende", " Sehr wahrscheinlich ist die Eingabedatei fehlerhaft.",
                           " Bitte beachten Sie die Fehlermeldungen zuvor.",
                           " Aendern Sie die Eingabedaten entsprechend und versuchen", " Sie es erneut. Kopf hoch!"});
    const int iout = rs.un.iout;
    if (units.is_open(iout)) {
        lines(units, iout, {"", "", "", ""});
        units.write_lines(iout, lang, {" TORVA: Premature end of program"}, {" TORVA: Vorzeitiges Programmende"});
        units.write_text(iout, "");
    }
    write_status_file(units, lang);
    closfil(units, rs.un, rs.dim.nprf, lang, ierr);
    return 1;
}

void closfil(Units& units, const UnitNumbers& un, int nprf, int lang, int ierr) {
    const char* text = lang == 1 ? " All files closed." : lang == 2 ? " Alle Dateien geschlossen." : nullptr;
    if (text != nullptr) lines(units, kConsole, {"", text});
    units.close(un.iunit);
    if (units.is_open(un.iout)) {
        if (text != nullptr) lines(units, un.iout, {"", text});
        units.close(un.iout);
    }
    units.close(un.icati);
    units.close(un.icatj);
    units.close(un.icatm);
    if (ierr == 2) return;
    // nadd may hold a refused count above the table; only the table's units exist.
    for (int i = 1; i <= std::min(un.nadd, mxadd); ++i) units.close(un.iadd(i));
    for (int q = 1; q <= std::min(nprf, mxprf); ++q) units.close(un.iprf(q));
}

}  // namespace torva
