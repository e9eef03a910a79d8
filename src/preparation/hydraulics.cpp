#include "preparation/hydraulics.hpp"

#include <cmath>

#include "input/utility.hpp"

namespace torva {

namespace {
bool travel_time_mode(int sim_mode) { return sim_mode == 3 || sim_mode == 4 || sim_mode == 5; }

void refuse_heads_given(Units& units) {
    static const Format f1("(/,/,\" You set boundary condition case equal 1.\")");
    static const Format f2("(\" You should not do that in case of simulation\")");
    static const Format f3("(\" mode 3 because there is some synchronisation\")");
    static const Format f4("(\" between residence time and x discretisation\")");
    static const Format f5("(\" to be done. For that reason definition of\")");
    static const Format f6("(\" the flow rate is expected. Change your input\")");
    static const Format f7("(\" file and try it again with case 2 or 3.\")");
    for (const Format* f : {&f1, &f2, &f3, &f4, &f5, &f6, &f7}) units.write(kConsole, *f);
}

// Flow and heads that the input's values push beyond double precision (a flow area of
// 1e-320, a conductivity of 1e-300 between given heads) would reach the protocol and
// the result file as Infinity: refused with the values they come from.
void refuse_overflow(Units& units, const ColumnHydraulics& hy, double kmean, int iout) {
    static const Format f1("(/,\" Subroutine CALC_VH:\")");
    static const Format f2("(\" -> The flow or the heads computed from the input\",\" are not finite:\")");
    static const Format f3("(4x,a,e12.5)");
    static const Format f4("(\" Change these values so that flow and heads stay finite.\")");
    static const Format f5("(\" TORVA will stop now.\")");
    for (int unit : {iout, kConsole}) {
        units.write(unit, f1);
        units.write(unit, f2);
        units.write(unit, f3, {"flow_rate = ", hy.flow_rate});
        units.write(unit, f3, {"flow_area = ", hy.flow_area});
        units.write(unit, f3, {"mean kf   = ", kmean});
        units.write(unit, f3, {"head_in   = ", hy.head_in});
        units.write(unit, f3, {"head_out  = ", hy.head_out});
        units.write(unit, f4);
        units.write(unit, f5);
    }
}

// True when the flow and heads of boundary case hy.bc_case stay finite, computed as
// calc_vh computes them, without changing hy.  (A pore velocity that is not finite
// has its own block in the preparation.)
bool flow_finite(const ColumnHydraulics& hy, double kmean) {
    double rate = hy.flow_rate, h_in = hy.head_in, h_out = hy.head_out;
    switch (hy.bc_case) {
        case 1: rate = hy.flow_area * kmean * (h_in - h_out) / hy.xout; break;
        case 2: h_in = rate * hy.xout / hy.flow_area / kmean + h_out; break;
        case 3: h_out = h_in - rate * hy.xout / hy.flow_area / kmean; break;
        default: break;
    }
    const double q = rate / hy.flow_area;
    bool ok = std::isfinite(rate) && std::isfinite(h_in) && std::isfinite(h_out) && std::isfinite(q) &&
              std::isfinite(100.0 * (h_in - h_out) / hy.xout);
    double h = h_in;
    for (int i = 1; ok && i <= hy.nix; ++i) {
        h = h - hy.delx(i) * q / hy.kf(i);
        ok = std::isfinite(h);
    }
    return ok;
}

// Travel-time widths -> spatial widths with the discharge of cell 1's effective
// porosity, then the cell coordinates and their protocol.
void convert_travel_times(Units& units, ColumnHydraulics& hy, int iout, int& ierr) {
    static const Format r1("(/,/,\" TORVA simulation mode\")");
    static const Format r2("(\" =====================\")");
    static const Format r3("(\" specified delta tau values leads to the\",\" following spatial pseudo discretization of the model:\")");
    static const Format r4("(/,\" column length [L] = \",e14.5)");
    hy.xout = 0.0;
    for (int i = 1; i <= hy.nix; ++i) {
        hy.deltau(i) = hy.delx(i);
        hy.delx(i) = hy.deltau(i) * hy.flow_rate / hy.epor(1) / hy.flow_area;
        hy.xout = hy.xout + hy.delx(i);
    }
    hy.x(1) = 0.0;
    for (int i = 2; i <= hy.nix; ++i) hy.x(i) = hy.x(i - 1) + hy.delx(i - 1);
    units.write(iout, r1);
    units.write(iout, r2);
    units.write(iout, r3);
    units.write(iout, r4, {hy.xout});
    wr_d1d(units, iout, "x values in m:", 14, hy.x, hy.nix, ierr);
}

// Length-weighted harmonic mean of the cell conductivities, 1/(S/xout) with
// S = sum of delx/kf.  In the travel-time modes it is always formed so.  In the other
// modes a uniform column takes kf(1) itself (the mean would differ from it in the last
// bits); only a column of varying conductivity needs the mean to meet its outlet head.
double mean_conductivity(int sim_mode, const ColumnHydraulics& hy) {
    bool uniform = true;
    double s = 0.0;
    for (int i = 1; i <= hy.nix; ++i) {
        uniform = uniform && hy.kf(i) == hy.kf(1);
        s = s + hy.delx(i) / hy.kf(i);
    }
    if (uniform && !travel_time_mode(sim_mode)) return hy.kf(1);
    return 1.0 / (s / hy.xout);
}
}  // namespace

void calc_vh(Units& units, int sim_mode, ColumnHydraulics& hy, int iout, int& ierr) {
    static const Format r5("(/,\" mean kf value [L/T] = \",e14.5)");
    static const Format r6("(/,\" specific discharge [L/T] = \",e14.5)");
    static const Format r7("(/,\" geometrical & hydraulic data & boundary\",\" conditions:\")");
    static const Format r8("(\" ------------------------------------------\",\"---------\",/)");
    static const Format r9("(\"   head at the inlet [L]    := \",e14.5)");
    static const Format r10("(\"   head at the outlet [L]   := \",e14.5)");
    static const Format r11("(\"   gradient [%]             := \",e14.5)");
    static const Format r12("(\"   vol. flow rate [L^3/T]   := \",e14.5)");
    static const Format r13("(\"   mean kf value [L/T]      := \",e14.5)");
    static const Format r14("(\"   specific discharge [L/T] := \",e14.5)");

    ierr = 0;
    if ((sim_mode == 3 || sim_mode == 4) && hy.bc_case == 1) {
        refuse_heads_given(units);
        ierr = 1;
        return;
    }
    if (travel_time_mode(sim_mode)) {
        // The widths in length come from the discharge: it must stay finite first.
        const double q0 = hy.flow_rate / hy.epor(1) / hy.flow_area;
        double length = 0.0;
        for (int i = 1; i <= hy.nix; ++i) length = length + hy.delx(i) * q0;
        if (!std::isfinite(q0) || !std::isfinite(length)) {
            refuse_overflow(units, hy, 0.0, iout);
            ierr = 1;
            return;
        }
        convert_travel_times(units, hy, iout, ierr);
        if (ierr == 1) return;
    }
    // Every mode uses the harmonic mean over the cells: with the first cell's value
    // alone a column of varying conductivity would miss the head given at its outlet.
    const double kmean = mean_conductivity(sim_mode, hy);
    if (!std::isfinite(kmean) || !flow_finite(hy, kmean)) {
        refuse_overflow(units, hy, kmean, iout);
        ierr = 1;
        return;
    }
    units.write(iout, r5, {kmean});

    switch (hy.bc_case) {
        case 1: hy.flow_rate = hy.flow_area * kmean * (hy.head_in - hy.head_out) / hy.xout; break;
        case 2: hy.head_in = hy.flow_rate * hy.xout / hy.flow_area / kmean + hy.head_out; break;
        case 3: hy.head_out = hy.head_in - hy.flow_rate * hy.xout / hy.flow_area / kmean; break;
        default: break;
    }
    const double gradient = 100.0 * (hy.head_in - hy.head_out) / hy.xout;
    const double q = hy.flow_rate / hy.flow_area;
    units.write(iout, r6, {q});

    hy.hh(0) = hy.head_in;
    for (int i = 1; i <= hy.nix; ++i) {
        hy.hh(i) = hy.hh(i - 1) - hy.delx(i) * q / hy.kf(i);
        hy.va(i) = q / hy.epor(i);
    }
    units.write(iout, r7);
    units.write(iout, r8);
    units.write(iout, r9, {hy.head_in});
    units.write(iout, r10, {hy.head_out});
    units.write(iout, r11, {gradient});
    units.write(iout, r12, {hy.flow_rate});
    units.write(iout, r13, {kmean});
    units.write(iout, r14, {q});
}

}  // namespace torva
