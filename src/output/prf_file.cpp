/*
 * Builds the column heads of a profile and writes the header of its profile file in one of three
 * forms, plus the Tecplot zone line that opens each profile. profile_heads turns the component
 * names into heads, which the header writers join into one line. write_prf_header picks the writer
 * by iformat, and each writer writes its lines through Units with fixed Formats.
 */
#include "output/prf_file.hpp"

#include "output/rows.hpp"

namespace torva {

// The first n_cont names take the five contaminant suffixes and the rest take the two surfactant
// suffixes; for example, names {A, B, S} with n_cont 2 give 5 + 5 + 2 = 12 heads.
std::vector<std::string> profile_heads(const std::vector<std::string>& names, int n_cont, bool per_component) {
    static const char* const cont_sfx[] = {"_DISS", "_MIC", "_SORB", "_DIFF", "_MONO"};
    static const char* const surf_sfx[] = {"_DISS", "_SORB"};
    std::vector<std::string> heads;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string stem = trimmed(names[i]);
        if (per_component) {
            heads.push_back(stem);
        } else if (static_cast<int>(i) < n_cont) {
            for (const char* s : cont_sfx) heads.push_back(stem + s);
        } else {
            for (const char* s : surf_sfx) heads.push_back(stem + s);
        }
    }
    return heads;
}

namespace {

void ascii_header(Units& units, int unit, const PrfHeader& h, double tprof) {
    static const Format l1(R"((" Pelmarin Simulation"))");
    static const Format l2(R"((" PROFIL @ T=",e12.2))");
    static const Format l3(R"((" KONZENTRATIONEN IN WAESSRIGER,"," MIZELLAERER UND FESTER PHASE"))");
    static const Format l4(R"((" X, ",a))");
    units.write(unit, l1);
    units.write(unit, l2, {tprof});
    units.write(unit, l3);
    units.write(unit, l4, {joined(*h.heads, ";", " ")});
}

// The separator counts follow the number of heads, so that every line of the file has
// as many fields as its rows.
void csv_header(Units& units, int unit, const PrfHeader& h, double tprof) {
    // Each line ends with enough semicolons to have m + 1 fields, one for X and one per head; l2
    // already holds two of its own and l3 and l5 hold one.
    static const Format l1(R"((" Pelmarin Simulation",a))");
    static const Format l2(R"((" Datum:;",a4,2("-",a2),";",a2,":",a2,a))");
    static const Format l3(R"((" Bezeichnung;",a,a))");
    static const Format l4(R"((" Profildaten",a))");
    static const Format l5(R"((" Zeitpunkt: t=;",f12.2,a))");
    static const Format l6(R"((" X-Wert;",a))");
    const int m = static_cast<int>(h.heads->size());
    const std::string& d = h.stamp.date;
    const std::string& t = h.stamp.time;
    units.write(unit, l1, {semicolons(m)});
    // The date is cut into 4, 2 and 2 characters and the time into 2 and 2, so the date needs at
    // least 6 characters or substr throws.
    units.write(unit, l2, {d.substr(0, 4), d.substr(4, 2), d.substr(6, 2), t.substr(0, 2), t.substr(2, 2),
                           semicolons(m - 2)});
    units.write(unit, l3, {h.basnam, semicolons(m - 1)});
    units.write(unit, l4, {semicolons(m)});
    units.write(unit, l5, {tprof, semicolons(m - 1)});
    units.write(unit, l6, {joined(*h.heads, ";", " ")});
}

void tecplot_header(Units& units, int unit, const PrfHeader& h) {
    // Cut to 44 characters: the quote that opens the VARIABLES line closes the title.
    static const Format l1("(1x,a44)");
    static const Format l2("(a)");
    units.write(unit, l1, {R"(TITLE="Pelmarin Ausgabe: Konzentrationsprofile")"});
    units.write(unit, l2, {R"( "VARIABLES = "X", ")" + joined(*h.heads, R"(", ")", "\" ")});
}

}  // namespace

void write_prf_header(Units& units, int unit, int iformat, const PrfHeader& h, double tprof) {
    // Any other iformat writes no header.
    if (iformat == kFmtAscii)
        ascii_header(units, unit, h, tprof);
    else if (iformat == kFmtCsv)
        csv_header(units, unit, h, tprof);
    else if (iformat == kFmtTecplot)
        tecplot_header(units, unit, h);
}

void write_prf_zone(Units& units, int unit, double tprof, int nrows) {
    // The widths 20, 5 and 9 equal the lengths of the three literals, so none of them is cut.
    static const Format zone(R"((a20,e12.3,a5,i5,a9))");
    units.write(unit, zone, {R"(ZONE T="PROFIL @ T =)", tprof, R"(", I=)", nrows, ", F=POINT"});
}

}  // namespace torva
