/*
 * Writes the rows of the specific mass-balance file through Units: a header whose code table
 * numbers the given names from 1 in span order, then per step a heading followed by one row per
 * component. The rows carry those same code numbers as q, so the header's order is what ties a row
 * to a name.
 */
#include "output/balance_phases.hpp"

namespace torva {

void write_ba2_header(Units& units, int ibl2, std::span<const std::string_view> names) {
    static const Format t1("(/,/,/,/,\" Specific Mass Balance for entire column:\")");
    static const Format t2("(\" ---------------------------------------\")");
    static const Format t3("(/,\" -> sum of masses  in column\")");
    static const Format t4("(/,\" -> components are referred with a code-#:\")");
    static const Format t5("(/,\"       component         code-#\")");
    static const Format t6("(\"-------------------------------\")");
    static const Format code("(1x,a20,5x,i2)");
    static const Format h1("(/,/,\"                    mono         sorb\",\"          mic\")");
    static const Format h2("(\" #     total         or           or  \",\"         or\")");
    static const Format h3("(\" #                  diss         sorb\",\"          mic         mono         diff         red\")");
    for (const Format* f : {&t1, &t2, &t3, &t4, &t5, &t6}) units.write(ibl2, *f);
    int q = 0;
    // The pre-increment numbers the names 1, 2, 3, … so three names get the codes 1, 2 and 3,
    // matching the q of the rows.
    for (std::string_view name : names) units.write(ibl2, code, {name, ++q});
    for (const Format* f : {&h1, &h2, &h3}) units.write(ibl2, *f);
}

void write_ba2_initial_heading(Units& units, int ibl2) {
    static const Format h("(/,\" initial values \")");
    units.write(ibl2, h);
}

void write_ba2_step_heading(Units& units, int ibl2, int it) {
    static const Format h("(/,\" time step no. \",i4)");
    units.write(ibl2, h, {it});
}

void write_ba2_surfactant(Units& units, int ibl2, int q, const ComponentMasses& m) {
    // The code, then four values (total, dissolved, sorbed, micellar), each e11.5 after two
    // spaces.
    static const Format row("(1x,i1,4(2x,e11.5))");
    units.write(ibl2, row, {q, m.tot, m.diss, m.sorb, m.mic});
}

void write_ba2_contaminant(Units& units, int ibl2, int q, const ComponentMasses& m, double red_tot) {
    // Three more values than a surfactant row: admicellar, intra-grain, then the cumulated
    // degraded mass passed in rather than the step's m.red.
    static const Format row("(1x,i1,7(2x,e11.5))");
    units.write(ibl2, row, {q, m.tot, m.diss, m.sorb, m.mic, m.mono, m.diff, red_tot});
}

}  // namespace torva
