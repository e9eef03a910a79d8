/*
 * Writes the header, Tecplot zone line and data rows of one position's breakthrough file.
 * write_btc_header picks one of three header writers by format code. write_btc_rows hands each
 * step's time and cbtc row to wri_btc2 and gathers failures into ierr. In the CSV form every
 * header line but the outlet's position line is padded to n + 1 semicolon-separated fields, the
 * count of the label line.
 */
#include "output/btc_file.hpp"

#include "output/rows.hpp"

namespace torva {

namespace {

void ascii_header(Units& units, int unit, const BtcHeader& h, double pos, bool auslass) {
    static const Format l1(R"((" Pelmarin Simulation"))");
    static const Format l2(R"((" BTC @ X=",f8.3))");
    static const Format l2a(R"f((" BTC @ X=",f8.3," (AUSLASS)"))f");
    static const Format l3(R"((" GELOESTE KONZENTRATION"))");
    // Twenty names per record; further names continue on the next, by reversion.
    static const Format l4(R"((" TIME, ",20(a20,", ")))");
    units.write(unit, l1);
    // The outlet label is part of the chosen format; pos fills f8.3 in both.
    units.write(unit, auslass ? l2a : l2, {pos});
    units.write(unit, l3);
    std::vector<FmtArg> items;
    for (const std::string& n : *h.names) items.emplace_back(n);
    units.write(unit, l4, items);
}

void csv_header(Units& units, int unit, const BtcHeader& h, double pos, bool auslass) {
    static const Format l1(R"((" Pelmarin Simulation",a))");
    // The stamp is cut into year, month and day and into hour and minute; date and time fill two
    // fields, hence the n - 2 padding.
    static const Format l2(R"((" Datum:;",a4,2("-",a2),";",a2,":",a2,a))");
    static const Format l3(R"((" Bezeichnung:;",a,a))");
    static const Format l4(R"((" Zeitreihendaten",a))");
    static const Format l5(R"((" Ort: x=;",f8.3,a))");
    static const Format l6("(a)");
    const int n = static_cast<int>(h.names->size());
    const std::string& d = h.stamp.date;
    const std::string& t = h.stamp.time;
    // The text plus n semicolons gives n + 1 fields, like " Zeit;" followed by n labels.
    units.write(unit, l1, {semicolons(n)});
    units.write(unit, l2, {d.substr(0, 4), d.substr(4, 2), d.substr(6, 2), t.substr(0, 2), t.substr(2, 2),
                           semicolons(n - 2)});
    units.write(unit, l3, {h.basnam, semicolons(n - 1)});
    units.write(unit, l4, {semicolons(n)});
    units.write(unit, l5, {pos, auslass ? std::string(";(Auslass)") : semicolons(n - 1)});
    std::vector<std::string> labels;
    for (const std::string& nm : *h.names) labels.push_back(trimmed(nm));
    // joined closes with a blank, so no separator follows the final label.
    units.write(unit, l6, {" Zeit;" + joined(labels, ";", " ")});
}

void tecplot_header(Units& units, int unit, const BtcHeader& h) {
    // The title is cut to 40 characters: the quote that opens the VARIABLES line then
    // closes the title string, which keeps the file readable by the plotting tool.
    static const Format l1("(1x,a40)");
    static const Format l2("(a)");
    units.write(unit, l1, {R"(TITLE="Pelmarin Ausgabe: Konzentrationsdurchbruchskurven")"});
    std::vector<std::string> labels;
    for (const std::string& nm : *h.names) labels.push_back(trimmed(nm));
    // Each label is quoted: labels A and B give  "VARIABLES = "ZEIT", "A", "B" .
    units.write(unit, l2, {R"( "VARIABLES = "ZEIT", ")" + joined(labels, R"(", ")", "\" ")});
}

}  // namespace

void write_btc_header(Units& units, int unit, int iformat, const BtcHeader& h, double pos, bool auslass) {
    // Any other format code writes no header.
    if (iformat == kFmtAscii)
        ascii_header(units, unit, h, pos, auslass);
    else if (iformat == kFmtCsv)
        csv_header(units, unit, h, pos, auslass);
    else if (iformat == kFmtTecplot)
        tecplot_header(units, unit, h);
}

void write_btc_zone(Units& units, int unit, bool outlet, double pos, int nit) {
    static const Format out(R"((a17,f9.3,a15,i5,a9))");
    static const Format obs(R"((a17,f9.3,a5,i5,a9))");
    // The outlet's title carries the (AUSLASS) label, so its middle field is a15 instead of a5.
    if (outlet)
        units.write(unit, out, {R"(ZONE T="BTC @ X =)", pos, R"f( (AUSLASS)", I=)f", nit, ", F=POINT"});
    else
        units.write(unit, obs, {R"(ZONE T="BTC @ X =)", pos, R"(", I=)", nit, ", F=POINT"});
}

void write_btc_rows(Units& units, int unit, int iformat, const RunState& st, int ncomp, int krot, int nit, int j,
                    int& ierr) {
    for (int it = 1; it <= nit; ++it) {
        int e = 0;
        // e is reset for each row; any nonzero one sets ierr to 1, and ierr is never cleared here,
        // so a failure set before the call stays.
        wri_btc2(units, unit, iformat, ncomp, st.tim.tges(it), cbtc_row(st, ncomp, j, it), krot, e);
        if (e != 0) ierr = 1;
    }
}

}  // namespace torva
