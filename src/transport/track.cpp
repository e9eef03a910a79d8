// Trace records of the boundary tracking.
#include "transport/track.hpp"

namespace torva::track_trace {

void start(StepTrace& tr, int ix, double pos, const TrackColumn& col) {
    static const Format t1("(\" time to pass start cell [ix= \",i3,\"] in s: \",e15.7)");
    static const Format t2("(\" retarded velocity in start cell = \",e15.7)");
    // Time to leave the start cell is (cell end − pos) / vret, e.g. x=2, delx=1, pos=2.5,
    // vret=0.25 gives 2; a boundary already past the outlet (ix = nix+1) has no start cell, so 0
    // is written and the velocity line skipped.
    const double t = ix <= col.nix ? (col.x(ix) + col.delx(ix) - pos) / col.vret(ix) : 0.0;
    tr.units.write(tr.iout, t1, {ix, t});
    if (ix <= col.nix) tr.units.write(tr.iout, t2, {col.vret(ix)});
}

// Only reached and jumps carry a cell number; for a jump it is the cell entered next, not the one
// left.
void outcome(StepTrace& tr, Outcome o, int k) {
    static const Format fits("(\" boundary fits onto next cell boundary\")");
    static const Format reached("(\"   -> target cell reached [ix=\",i3,\"]\")");
    static const Format jump("(\" ... jumping to next cell [ixnew=\",i3,\"]\")");
    if (o == Outcome::fits) tr.units.write(tr.iout, fits);
    if (o == Outcome::reached) tr.units.write(tr.iout, reached, {k});
    if (o == Outcome::jumps) tr.units.write(tr.iout, jump, {k});
}

// t is the travel time summed so far over passed cells' passage times.
void cell_time(StepTrace& tr, double t, double vret_start) {
    static const Format tt("(\"     transp. time to cell end = \",e15.7)");
    static const Format tv("(\"     retarded velocity in start cell = \",e15.7)");
    tr.units.write(tr.iout, tt, {t});
    tr.units.write(tr.iout, tv, {vret_start});
}

}  // namespace torva::track_trace
