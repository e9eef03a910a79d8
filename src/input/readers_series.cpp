// read_t2d: one inflow time series into a row of the inflow array.
#include <string_view>

#include "input/readers.hpp"
#include "input/readers_detail.hpp"
#include "input/utility.hpp"
#include "runtime/format.hpp"
#include "runtime/listread.hpp"

namespace torva {

namespace {

using readers_detail::write_lines;

// Times in the external file agree with the accumulated step lengths within this.
constexpr double kTimeTolerance = 1.0e-4;

enum class SeriesFault { read_error, end_of_data, incomplete };

void write_fault(Units& units, int lang, SeriesFault f) {
    // Heading and fault line in English, then in German, in the order of SeriesFault.
    static constexpr std::string_view heading[2] = {" Subroutine READ_T2D:", " Routine READ_T2D:"};
    static constexpr std::string_view fault[2][3] = {
        {" -> Error while reading input.", " -> Reaching end of data while reading input.",
         " -> Time data not complete."},
        {" -> Fehler waehrend des Lesens der Daten.", " -> Dateiende waehrend des Lesens der Daten erreicht.",
         " -> Zeitreihe nicht vollstaendig."}};
    if (lang != 1 && lang != 2) return;
    const int l = lang - 1;
    write_lines(units, {"", heading[l], fault[l][static_cast<int>(f)]});
}

// Ends the call after a failed read with the block that fits the status.
void fail_read(Units& units, int lang, ReadStatus st, int& ierr) {
    write_fault(units, lang, st == ReadStatus::end ? SeriesFault::end_of_data : SeriesFault::read_error);
    ierr = 1;
}

void write_missing_file(Units& units, int lang) {
    units.write_lines(kConsole, lang,
                      {"", "", " Subroutine READIN:", " According to the input mode you chose you",
                       " wanna use self-generated data which is to", " be read from file. This file needs to be",
                       " defined in section __FURTHER_INPUT_FILES.", " This does nit seem to be the case. Please revise."},
                      {"", "", " Routine READIN:", " Dem gewaehlten Eingabemodus zufolge",
                       " sollen extern erzeugte Daten eingelesen", " werden. Die Datei muss im Block",
                       " __FURTHER_INPUT_FILES definiert sein.", " Das aber scheint nicht der Fall zu sein.",
                       " Bitte korrigieren."});
}

void write_time_warning(Units& units, int lang, double tsim, double tfile) {
    static const Format ftime("(a,e12.4)");
    if (lang != 1 && lang != 2) return;
    const bool english = lang == 1;
    units.write_lines(kConsole, lang,
                      {"", "", " Subroutine READIN:", " According to the input mode you chose",
                       " you wanna use self-generated data which", " is to be read from file. However, either",
                       " the number or length of time steps is", " not consistent with current simulation:"},
                      {"", "", " Routine READIN:", " Dem gewaehlten Eingabemodus zufolge",
                       " sollen extern erzeugte Daten eingelesen", " werden. Externe Daten und Simulations-",
                       " parameter sind aber nicht konsistent:"});
    units.write(kConsole, ftime, {english ? "  time value of simulation: " : "  Zeitwert in Simulation: ", tsim});
    units.write(kConsole, ftime, {english ? "  time value in file:       " : "  Zeitwert in Datei:       ", tfile});
}

void read_constant(Units& units, int iunit, View<double, 2> x, int irow, int nit, int lang, int& ierr) {
    double v = 0.0;
    if (ReadStatus st = read_list(units, iunit, {v}); st != ReadStatus::ok) return fail_read(units, lang, st, ierr);
    for (int it = 1; it <= nit; ++it) x(irow, it) = v;
}

// n blocks "it1 it2 value"; later blocks overwrite earlier ones, steps no block names
// keep the caller's values, and a block that ends before it starts (one above nit
// included) stores nothing.  A block reaching below step 1 or past nit is refused
// before it is stored; the last block must end at nit.
void read_blocks(Units& units, int iunit, View<double, 2> x, int irow, int nit, int n, int lang, int& ierr) {
    int it1 = 0;
    int it2 = 0;
    double v = 0.0;
    for (int b = 1; b <= n; ++b) {
        if (ReadStatus st = read_list(units, iunit, {it1, it2, v}); st != ReadStatus::ok)
            return fail_read(units, lang, st, ierr);
        if (it2 > nit || it1 < 1) return fail_read(units, lang, ReadStatus::error, ierr);
        for (int it = it1; it <= it2; ++it) x(irow, it) = v;
    }
    if (it2 != nit) {
        write_fault(units, lang, SeriesFault::incomplete);
        ierr = 1;
    }
}

// "time value" per step from a further input file; a time that disagrees with the
// accumulated step lengths is only warned about.
void read_external(Units& units, int iunit, View<double, 2> x, int irow, int nit, View<const double, 1> step, int lang,
                   int& ierr) {
    int iu = 0;
    if (ReadStatus st = read_list(units, iunit, {iu}); st != ReadStatus::ok) return fail_read(units, lang, st, ierr);
    if (!readers_detail::data_unit_ok(units, iu)) {
        write_missing_file(units, lang);
        return fail_read(units, lang, ReadStatus::error, ierr);
    }
    double tsum = 0.0;
    double t = 0.0;
    for (int it = 1; it <= nit; ++it) {
        if (ReadStatus st = read_list(units, iu, {t, x(irow, it)}); st != ReadStatus::ok)
            return fail_read(units, lang, st, ierr);
        tsum += step(it);
        if (comp_dbl(t, tsum, kTimeTolerance) == 0) write_time_warning(units, lang, tsum, t);
    }
}

}  // namespace

void read_t2d(Units& units, int iunit, View<double, 2> x, int irow, int nit, View<const double, 1> step, int lang,
              int& ierr) {
    ierr = 0;
    int n = 0;
    if (ReadStatus st = read_list(units, iunit, {n}); st != ReadStatus::ok) return fail_read(units, lang, st, ierr);
    if (n == 0) {
        read_constant(units, iunit, x, irow, nit, lang, ierr);
    } else if (n > 0) {
        read_blocks(units, iunit, x, irow, nit, n, lang, ierr);
    } else if (n == -1) {
        read_external(units, iunit, x, irow, nit, step, lang, ierr);
    }
    // n below -1: no series is given; the row keeps its values.
}

}  // namespace torva
