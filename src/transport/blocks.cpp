// Message blocks of the transport step: written to the protocol file whatever the
// output control says; the caller sets ierr and returns.
#include "transport/pass.hpp"

#include <algorithm>
#include <cmath>

namespace torva::blocks {

namespace {
// Each Format here and below is a function-local static, so it is built from its format string on
// the first call and reused afterwards. Every block in this file except capacity opens with this
// heading.
const Format& heading() {
    static const Format f("(/,/,\" Subroutine DISPLACE:\",/)");
    return f;
}
// Closing line of most blocks. zero_width_merge, zero_width_inflow, entries_exceeded and
// parcel_count do not write it, and the last two end with a stop line of their own.
const Format& stop_now() {
    static const Format f("(\" TORVA will stop now.\")");
    return f;
}
}  // namespace

// Writes the heading and then the capacity lines. capacity writes no heading of its own, so
// calling it directly leaves the heading out.
void partition_count(Units& units, int iout, int mxip, int it, int nix) {
    units.write(iout, heading());
    capacity(units, iout, mxip, it, nix);
}

// A parcel holds at most one partition per cell, and while it moves each partition may
// be cut in two at a cell face before the pieces in one cell are merged again: 2 * nix
// pieces and the two boundaries beyond them hold any parcel of the layer.
void capacity(Units& units, int iout, int mxip, int it, int nix) {
    static const Format f1("(\" No. of parcel partitions exceeded\")");
    static const Format f2("(\" the maximum dimension: mxip = \",i5)");
    static const Format f3("(\" It happens in time step no. \",i4)");
    static const Format f4("(\" Please raise the max. dimension\")");
    static const Format f5("(\" in the model parameter section and\")");
    static const Format f6("(\" try it again.\")");
    // The printed value is 2 * nix + 2. For nix = 100 it prints 202, the mxip that holds any
    // parcel of a 100-cell layer.
    static const Format f7("(\" mxip = 2 * nix + 2 =\",i6,\" holds any parcel of this layer.\")");
    units.write(iout, f1);
    units.write(iout, f2, {mxip});
    units.write(iout, f3, {it});
    units.write(iout, f4);
    units.write(iout, f5);
    units.write(iout, f6);
    units.write(iout, f7, {2 * nix + 2});
    units.write(iout, stop_now());
}

// Takes no values. Six fixed lines between the heading and the stop line.
void crossing(Units& units, int iout) {
    static const Format f1("(\" A parcel partition boundary was \")");
    static const Format f2("(\" displaced across two or more cell\")");
    static const Format f3("(\" boundaries. This is most likely caused\")");
    static const Format f4("(\" by too large time steps, which however\")");
    static const Format f5("(\" should have been trapped through\")");
    static const Format f6("(\" respective checks in the program.\")");
    units.write(iout, heading());
    // Iterating over pointers to the statics writes f1 to f6 in list order without copying the
    // Formats.
    for (const Format* f : {&f1, &f2, &f3, &f4, &f5, &f6}) units.write(iout, *f);
    units.write(iout, stop_now());
}

// A partition whose water would pass through a whole cell in one step: its pieces could
// not be given the right heights, nor each be kept within one cell.
void step_too_long(Units& units, int iout, int ic, int iv, int cell, int it) {
    static const Format f1("(\" A parcel partition was displaced through\")");
    static const Format f2("(\" a whole cell within one time step: the step\")");
    static const Format f3("(\" is longer than the retarded passage time\")");
    static const Format f4("(\" of cell no. \",i5,\" for component no. \",i2,\".\")");
    static const Format f5("(\" Parcel no. \",i5,\", time step no. \",i5)");
    static const Format f6("(\" Please reduce the time step width.\")");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2);
    units.write(iout, f3);
    // The values fill the edit descriptors in order, so the cell goes into i5 and the component
    // into i2.
    units.write(iout, f4, {cell, ic});
    units.write(iout, f5, {iv, it});
    units.write(iout, f6);
    units.write(iout, stop_now());
}

// Prints the cell the partition reached next to the column's cell count nix, so the overshoot can
// be read off.
void out_of_range(Units& units, int iout, int ic, int iv, int cell, int nix, int it) {
    static const Format f1("(\" A partition of parcel no. \",i5,\" of component no. \",i2)");
    static const Format f2("(\" was displaced into cell no. \",i5,\", outside\")");
    static const Format f3("(\" the \",i5,\" cells of the column.\")");
    static const Format f4("(\" Time step no. \",i5)");
    units.write(iout, heading());
    units.write(iout, f1, {iv, ic});
    units.write(iout, f2, {cell});
    units.write(iout, f3, {nix});
    units.write(iout, f4, {it});
    units.write(iout, stop_now());
}

void zero_velocity(Units& units, int iout, int ic, int cell, int it) {
    static const Format f1("(\" Program stops to avoid division\",\" by zero.\")");
    static const Format f2("(\" Retarded velocity of component no. \",i2)");
    static const Format f3("(\" in cell no. \",i5)");
    static const Format f4("(\" in time step no. \",i5,\" is zero.\")");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2, {ic});
    units.write(iout, f3, {cell});
    units.write(iout, f4, {it});
    units.write(iout, stop_now());
}

// vold is labelled as the numerator and vnew as the divisor of the velocity ratio.
void negative_ratio(Units& units, int iout, double vold, double vnew, int ic, int cell, int it) {
    static const Format f1("(\" Retarded velocity term below zero!:\")");
    static const Format f2("(\" Numerator: \",e12.5)");
    static const Format f3("(\" Devisor:   \",e12.5)");
    static const Format f4("(\" Component #: \",i5)");
    static const Format f5("(\" Cell #,#:  \",i3,\",\",i3)");
    static const Format f6("(\" Time Step #: \",i5,\" is zero.\")");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2, {vold});
    units.write(iout, f3, {vnew});
    units.write(iout, f4, {ic});
    // Names the face by the two cells on either side of it. For cell = 7 it prints "  6,  7", each
    // in an i3 field.
    units.write(iout, f5, {cell - 1, cell});
    units.write(iout, f6, {it});
    units.write(iout, stop_now());
}

// The parameters arrive as yold, vnew, vold, ynew, and they are printed in that order, each under
// its own label.
void negative_height_moved(Units& units, int iout, double yold, double vnew, double vold, double ynew, int iv,
                           int ip_new) {
    static const Format f1("(\" New value for yv below zero!:\")");
    static const Format f2("(\"   yv_old   = \",e12.5)");
    static const Format f3("(\"   vret_new = \",e12.5)");
    static const Format f4("(\"   vret_old = \",e12.5)");
    static const Format f5("(\"   yv_new   = \",e12.5)");
    static const Format f6("(\"   iv       =     \",i5)");
    static const Format f7("(\"   ip_new   = \",i5)");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2, {yold});
    units.write(iout, f3, {vnew});
    units.write(iout, f4, {vold});
    units.write(iout, f5, {ynew});
    units.write(iout, f6, {iv});
    units.write(iout, f7, {ip_new});
    units.write(iout, stop_now());
}

// For a height that went below zero when a partition was cut. Only the new height and the parcel
// and partition numbers are known here.
void negative_height_cut(Units& units, int iout, double ynew, int iv, int ip_new) {
    static const Format f1("(\" New value for yv below zero!:\")");
    static const Format f2("(\"   yv_new = \",e12.5)");
    static const Format f3("(\"   iv =     \",i5)");
    static const Format f4("(\"   ip_new = \",i5)");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2, {ynew});
    units.write(iout, f3, {iv});
    units.write(iout, f4, {ip_new});
    units.write(iout, stop_now());
}

// Writes no stop line, so the caller's return ends the message after the step number.
void zero_width_merge(Units& units, int iout, int j, int iv, int ic, int it) {
    static const Format f1("(\" Program stops to avoid division\",\" by zero.\")");
    static const Format f2("(\" Width of partition no. \",i2)");
    static const Format f3("(\" of parcel no. \",i5)");
    static const Format f4("(\" of component no. \",i2,\" is zero.\")");
    static const Format f5("(\" Time step no.:\",i5)");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2, {j});
    units.write(iout, f3, {iv});
    units.write(iout, f4, {ic});
    units.write(iout, f5, {it});
}

namespace {
// Parcels enter one per step and move at the retarded velocity: a stretch of the column
// that they take the time t to pass holds t/dt of them, rounded up.
int parcels_within(double t, double dt) {
    // Rounds up, since a part of a parcel still takes an entry. For t = 3600 s and dt = 1000 s
    // this gives 4.
    const double n = std::ceil(t / dt);
    // Values of 1e8 and above, including an infinite quotient from dt = 0, become 99999999. This
    // keeps the int conversion in range and fits the i9 field of n1.
    return n < 1.0e8 ? static_cast<int>(n) : 99999999;
}
}  // namespace

// Takes the unit, step, mxpic, time step dt, passage times and surfactant flag from the component
// pass. It writes the general capacity block first, then an estimate of the entries this cell
// needs.
void entries_exceeded(const CompPass& cp, int ix) {
    static const Format n1("(\" Cell no.\",i5,\" holds about t/dt + 1 =\",i9,\" entries\")");
    static const Format n2("(\" at its retarded passage time t =\",e12.5,\" s in this step;\")");
    static const Format n3("(\" a surfactant front passing the cell may need more.\")");
    // The capacity is read from the main input file; there is no dimension input file.
    static const Format n4("(\" mxpic is value 3 of __SIMULATION_PARAMETER in the main input file.\")");
    Units& units = cp.tr.units;
    const int iout = cp.tr.iout;
    const int mxpic = cp.mxpic, it = cp.it;
    static const Format f1("(\" No. of parcel partitions in cell-parcel\")");
    static const Format f2("(\" -relationship-array has been exceeding the max.\")");
    static const Format f3("(\" dimension mxpic = \",i5,/)");
    static const Format f4("(\" It has happend in cell no. \",i5)");
    static const Format f5("(\" ... in time step no. \",i5)");
    static const Format f6("(/,\" Please raise the according max. dimension\")");
    static const Format f7("(\" [mxpic] in the dimension input file and try it\")");
    static const Format f8("(\" again. The program will stop now.\")");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2);
    units.write(iout, f3, {mxpic});
    units.write(iout, f4, {ix});
    units.write(iout, f5, {it});
    units.write(iout, f6);
    units.write(iout, f7);
    units.write(iout, f8);
    // The retarded passage time of cell ix for the component of this pass, as held by the pass's
    // column data.
    const double t = cp.col.passt(ix);
    // A cell holds the parcels that enter it within t, and one cut at its end.
    units.write(iout, n1, {ix, parcels_within(t, cp.dt) + 1});
    units.write(iout, n2, {t});
    // This is written only when the pass has surfactants.
    if (cp.surfactants) units.write(iout, n3);
    units.write(iout, n4);
}

// Like zero_width_merge, this writes no stop line.
void zero_width_inflow(Units& units, int iout, int ic, int it) {
    static const Format f1("(\" Program stops to avoid division\",\" by zero.\")");
    static const Format f2("(\" Width of new parcel at column inflow\")");
    static const Format f3("(\" of component no. \",i2,\" is zero.\")");
    static const Format f4("(\" Time step no. \",i5,\". Sorry for that.\")");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2);
    units.write(iout, f3, {ic});
    units.write(iout, f4, {it});
}

// mxv is printed in an i4 field, and the final line f10 takes the place of the stop line.
void parcel_count(const CompPass& cp) {
    Units& units = cp.tr.units;
    const int iout = cp.tr.iout;
    static const Format f1("(\" No. of parcels has been exceeding maximum\")");
    static const Format f2("(\" dimension that is equal \",i4,/)");
    static const Format f3("(\" It has happend in time step no. \",i4)");
    static const Format f4("(/,\" Equlibrium sorption and very high retard-\")");
    static const Format f5("(\" ation factors or small time steps may be\")");
    static const Format f6("(\" responsible for this situation.\")");
    static const Format f7("(\" Please raise the maximum dimension [mxv]\")");
    static const Format f8("(\" in the respective input section\")");
    static const Format f9("(\" and try it again.\")");
    static const Format f10("(\" The program will stop now.\")");
    units.write(iout, heading());
    units.write(iout, f1);
    units.write(iout, f2, {cp.mxv});
    units.write(iout, f3, {cp.it});
    for (const Format* f : {&f4, &f5, &f6, &f7, &f8, &f9, &f10}) units.write(iout, *f);
}

}  // namespace torva::blocks

namespace torva {

// Reports the parcel count that ran after a component first exceeded mxv.
void parcel_count_result(Units& units, int iout, const ParcelCount& count) {
    static const Format done1("(\" The run went on to its end only to count its parcels, writing nothing:\")");
    static const Format done2("(\" mxv =\",i9,\" is what this run needs (the most parcels of a component).\")");
    static const Format cut1("(\" The run went on only to count its parcels, writing nothing, but stopped\")");
    static const Format cut_step("(\" again in time step no. \",i5,\" (another capacity or a numerical stop):\")");
    static const Format cut_layer(
        "(\" again in layer no. \",i2,\", time step no. \",i5,\" (another capacity or a numerical stop):\")");
    static const Format cut2("(\" mxv =\",i9,\" is what it needed up to there, and the run needs at least;\")");
    static const Format cut3("(\" mxv =\",i9,\" holds the rest of this run (one parcel per step left).\")");
    // If the count reached the end of the run, peak is the most parcels any component held after a
    // step's inflow. It is therefore the mxv the whole run needs.
    if (!count.ended) {
        units.write(iout, done1);
        units.write(iout, done2, {count.peak});
        return;
    }
    // If the count met a stop of its own, peak covers only the steps up to that stop. The run
    // needs at least that many, and bound, fixed at the first stop, is a value no later step can
    // exceed.
    units.write(iout, cut1);
    // If the second stop falls in the layer of the first, the step number alone places it.
    // Otherwise the layer is printed as well.
    if (count.at_imod == count.stop_imod)
        units.write(iout, cut_step, {count.at_it});
    else
        units.write(iout, cut_layer, {count.at_imod, count.at_it});
    units.write(iout, cut2, {count.peak});
    units.write(iout, cut3, {count.bound});
}

}  // namespace torva
