/*
 * Writes the overall mass-balance table for the entire column to unit ibl1. write_ba1_header gives
 * the caption and the column headings. write_ba1_initial, write_ba1_surfactant and
 * write_ba1_contaminant each write the two lines of one component, the step line followed by the
 * cumulated line, and write_ba1_separator adds a blank separator.
 */
#include "output/balance_overall.hpp"

namespace torva {

void write_ba1_header(Units& units, int ibl1) {
    static const Format t1("(/,\" Overall Mass Balance for entire column:\")");
    static const Format t2("(\" ---------------------------------------\")");
    static const Format t3("(/,\" -> mass fluxes & mass in column\")");
    static const Format t4("(\"    (2 lines per compound: line 1 = step\",\" , line 2 =cumulated\",/)");
    static const Format t5("(\"  time         label of           mass-\",\"       mass-       degraded     total      balance\")");
    static const Format t6("(\" step #        component          input\",\"      output         mass       mass      error in %\")");
    for (const Format* f : {&t1, &t2, &t3, &t4, &t5, &t6}) units.write(ibl1, *f);
}

void write_ba1_separator(Units& units, int ibl1) {
    static const Format sep("(/)");
    units.write(ibl1, sep);
}

// At step 0 the first line carries only the step and the name, and the second line adds the
// initial mass after a 27-column gap.
void write_ba1_initial(Units& units, int ibl1, std::string_view name, double mass0) {
    static const Format l1("(1x,i5,1x,a20)");
    static const Format l2("(1x,i5,1x,a20,27x,e12.5)");
    units.write(ibl1, l1, {0, name});
    units.write(ibl1, l2, {0, name, mass0});
}

// The surfactant lines carry no degraded mass. The step line gives input and output, and the
// cumulated line gives input, output, total mass and balance error.
void write_ba1_surfactant(Units& units, int ibl1, int it, std::string_view name, const OverallRow& r) {
    static const Format l1("(1x,i5,1x,a20,2(1x,e12.5))");
    static const Format l2("(1x,i5,1x,a20,4(1x,e12.5))");
    units.write(ibl1, l1, {it, name, r.inp, r.out});
    units.write(ibl1, l2, {it, name, r.tot_inp, r.tot_out, r.m_tot, r.bal_err});
}

// Contaminants add the degraded mass, red on the step line and red_tot on the cumulated line.
void write_ba1_contaminant(Units& units, int ibl1, int it, std::string_view name, const OverallRow& r) {
    static const Format l1("(1x,i5,1x,a20,3(1x,e12.5))");
    static const Format l2("(1x,i5,1x,a20,6(1x,e12.5))");
    units.write(ibl1, l1, {it, name, r.inp, r.out, r.red});
    units.write(ibl1, l2, {it, name, r.tot_inp, r.tot_out, r.red_tot, r.m_tot, r.bal_err});
}

}  // namespace torva
