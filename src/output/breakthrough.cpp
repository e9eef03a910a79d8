/*
 * Fills the breakthrough table cbtc for step it: position entry 1 is the outlet value and entry 1
 * + b is breakthrough position b. The outlet value comes either from the mass that left in the
 * step, or from reset_outlet followed by outlet_add_cell over the cells. Sampling at the outlet
 * (ix = nix + 1) reads that value, so it has to be complete before sample_positions or
 * sample_all_positions reaches it.
 */
#include "output/breakthrough.hpp"

namespace torva {

void reset_outlet(const Counts& counts, RunState& st, int it) {
    for (int q = 1; q <= counts.ncomp; ++q) {
        st.tim.cbtc(q, 1, it, 1) = 0.0;
        st.tim.cbtc(q, 1, it, 2) = 0.0;
        st.conc.c_btc(q) = 0.0;
    }
}

void outlet_from_outflow(const Counts& counts, RunState& st, int it) {
    // Water passed in the step; e.g. flow rate 2.0 and step 0.5 give 1.0, so a massout of 0.3
    // gives an outlet value of 0.3.
    const double water = st.col.flow_rate * st.tim.step(it);
    for (int q = 1; q <= counts.ncomp; ++q) {
        st.tim.cbtc(q, 1, it, 1) = water != 0.0 ? st.conc.massout(q) / water : 0.0;
    }
}

void outlet_add_cell(const Counts& counts, RunState& st, const LayerState& ls, int it, int ix) {
    const double pdf = st.tt.pdf_arr(ix, ls.imod);
    const double du = ls.cells.deltau(ix);
    for (int q = 1; q <= counts.ncomp; ++q) {
        // c_btc follows the running sum, so it holds the full outlet value once the last cell is
        // added.
        const double v = st.tim.cbtc(q, 1, it, 1) + pdf * ls.ret.rf(q, ix) * du;
        st.tim.cbtc(q, 1, it, 1) = v;
        st.conc.c_btc(q) = v;
    }
}

namespace {

// Component q at breakthrough position b, whose downstream point is ix: the values at
// the two points around it, their weights and the value between them.
struct Sample {
    double l1, l2, up, down, value;
};

Sample sampled(const RunState& st, const LayerState& ls, int it, int q, int b, int ix) {
    const TimeState& tim = st.tim;
    Sample p{tim.ipollvr_btc(b, 1), tim.ipollvr_btc(b, 2), 0.0, 0.0, 0.0};
    // Cell 0 upstream is the inflow, so the step's inflow concentration stands in for rf there.
    p.up = ix == 1 ? st.conc.c_inp(q, it) : ls.ret.rf(q, ix - 1);
    p.down = ix == ls.nix + 1 ? tim.cbtc(q, 1, it, 1) : ls.ret.rf(q, ix);
    // Lever rule, each point weighted by the other's lever: l1 = 0.25, l2 = 0.75, up = 4, down = 8
    // give (3 + 2) / 1 = 5, nearer up.
    p.value = (p.l2 * p.up + p.l1 * p.down) / (p.l1 + p.l2);
    return p;
}

}  // namespace

void sample_positions(Units& units, const RunSetup& rs, RunState& st, const LayerState& ls, int it, int q, int ix,
                      bool trace) {
    static const Format t1("(/,\" RELEVANCE\",\" of btc # \",i1,\" for cell # \",i4)");
    static const Format t2("(\" levers: \",2f10.4)");
    static const Format t3("(\" values: \",2e10.4)");
    static const Format t4("(\" resulting btc: \",e10.4)");
    TimeState& tim = st.tim;
    for (int b = 1; b <= rs.dim.nbtc; ++b) {
        // Only positions whose downstream point is this ix; the others are sampled when their own
        // cell is passed.
        if (tim.is_relf_btc(b, 2) != ix) continue;
        const Sample p = sampled(st, ls, it, q, b, ix);
        tim.cbtc(q, 1 + b, it, 1) = p.value;
        if (trace) {
            units.write(rs.un.iout, t1, {b, ix});
            units.write(rs.un.iout, t2, {p.l1, p.l2});
            units.write(rs.un.iout, t3, {p.up, p.down});
            units.write(rs.un.iout, t4, {tim.cbtc(q, 1 + b, it, 1)});
        }
    }
}

void sample_all_positions(const RunSetup& rs, const Counts& counts, RunState& st, const LayerState& ls, int it) {
    TimeState& tim = st.tim;
    for (int b = 1; b <= rs.dim.nbtc; ++b) {
        const int ix = tim.is_relf_btc(b, 2);
        // Downstream points outside 1..nix + 1, 0 included, are skipped.
        if (ix < 1 || ix > ls.nix + 1) continue;
        for (int q = 1; q <= counts.ncomp; ++q) tim.cbtc(q, 1 + b, it, 1) = sampled(st, ls, it, q, b, ix).value;
    }
}

}  // namespace torva
