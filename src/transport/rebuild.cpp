// Partition rebuild: each tracked partition of a parcel becomes one partition, or two
// when its front has entered the next cell, each lying in one cell.  A piece that
// entered a new cell has its height scaled by the ratio of the retarded velocities, so
// that width times height, the mass, is kept.
#include <cmath>

#include "transport/pass.hpp"
#include "transport/slivers.hpp"

namespace torva {

namespace {
enum class Form { moved, cut };

// The block of a refused rescale: a velocity of 0 in the cell entered, a ratio of the
// velocities below 0, or a negative height.
[[gnu::cold, gnu::noinline]] bool refuse_rescale(CompPass& cp, double yold, double vold, double vnew, double ynew,
                                                 int c, int iv, int ip_new, Form form) {
    StepTrace& tr = cp.tr;
    if (vnew == 0.0)
        blocks::zero_velocity(tr.units, tr.iout, cp.ic, c, cp.it);
    else if (vold / vnew < 0.0)
        blocks::negative_ratio(tr.units, tr.iout, vold, vnew, cp.ic, c, cp.it);
    else if (form == Form::moved)
        blocks::negative_height_moved(tr.units, tr.iout, yold, vnew, vold, ynew, iv, ip_new);
    else
        blocks::negative_height_cut(tr.units, tr.iout, ynew, iv, ip_new);
    return false;
}

// Height of a stretch that passed from cell c-1 into cell c; false after the block.
inline bool rescale(CompPass& cp, double yold, int c, int iv, int ip_new, Form form, double& ynew) {
    const double vnew = cp.col.vret(c);
    const double vold = cp.col.vret(c - 1);
    // The ratio vold/vnew can be below 0 only when the signs differ, and is formed only
    // then (it may still be 0 or not a number, which pass).
    const bool signs_differ = std::signbit(vold) != std::signbit(vnew);
    if (vnew != 0.0 && !(signs_differ && vold / vnew < 0.0)) {
        ynew = yold * vold / vnew;
        if (!(ynew < 0.0)) return true;
    }
    return refuse_rescale(cp, yold, vold, vnew, ynew, c, iv, ip_new, form);
}

void trace_cut(StepTrace& tr, double rear, double xc, double front, int c, double yup, double yold) {
    static const Format r1("(/,\" new partition created\",\" (original partition splitted into two):\")");
    static const Format r2(
        "(\" -->   upgradient partition from x =\",e15.7,\" to x = \",e15.7,\" in cell # \",i4,"
        "\" with height = \",e15.7)");
    static const Format r3(
        "(\" --> downgradient partition from x =\",e15.7,\" to x = \",e15.7,\" in cell # \",i4,"
        "\" with height = \",e15.7)");
    tr.units.write(tr.iout, r1);
    tr.units.write(tr.iout, r2, {rear, xc, c - 1, yup});
    tr.units.write(tr.iout, r3, {xc, front, c, yold});
}

// A piece in a cell beyond the column would be lost: refused.
bool within(CompPass& cp, int cell, int iv, int& ierr) {
    if (cell >= 1 && cell <= cp.col.nix) return true;
    blocks::out_of_range(cp.tr.units, cp.tr.iout, cp.ic, iv, cell, cp.col.nix, cp.it);
    ierr = 1;
    return false;
}
}  // namespace

void rebuild_parcel(CompPass& cp, int iv, int first, int& offset, int& ierr) {
    const int nip = cp.nip(iv);
    const int last_new = cp.mxip - 2;
    for (int ip = first; ip <= nip; ++ip) {
        const int ip_new = ip + offset;
        if (ip_new > last_new) {
            blocks::capacity(cp.tr.units, cp.tr.iout, cp.mxip, cp.it, cp.col.nix);
            ierr = 1;
            return;
        }
        const int cd = cp.ipos1(ip);
        const int cu = cp.ipos1(ip + 1);
        const double front = cp.pos1(ip);
        const double rear = cp.pos1(ip + 1);
        const double yold = cp.yv(iv, ip);
        if (cd == cu || (cd == cu + 1 && cp.ifit(ip) == 1)) {
            if (!within(cp, cu, iv, ierr)) return;
            const bool stayed = cu == cp.iposx(iv, ip + 1);
            cp.xv_new(ip_new) = front - rear;
            // A partition wholly inside one cell before and after the move keeps its
            // width, or changes it by the ratio of the velocities when it passed into
            // the next cell.  Taken from the positions instead, the width of a
            // partition that a slower cell ahead has squeezed to a few units of the
            // last place of its position would be mostly rounding, and its mass (width
            // times a height grown as much) would be lost or doubled.
            if (cd == cu && stayed) cp.xv_new(ip_new) = cp.xv(iv, ip);
            if (cd == cu && !stayed && cp.col.vret(cu - 1) != 0.0)
                cp.xv_new(ip_new) = cp.xv(iv, ip) * cp.col.vret(cu) / cp.col.vret(cu - 1);
            // Fitted onto the cell end: the width from the positions, unless they part
            // from the one its mass keeps (see slivers.hpp).
            if (cd != cu) cp.xv_new(ip_new) = sliver::fitted_width(cp, cp.xv_new(ip_new), cp.xv(iv, ip), cu, stayed);
            if (stayed) {
                cp.yv_new(ip_new) = yold;
            } else if (!rescale(cp, yold, cu, iv, ip_new, Form::moved, cp.yv_new(ip_new))) {
                ierr = 1;
                return;
            }
            cp.icell(ip_new) = cu;
            cp.ipos2(ip_new) = cd;
            cp.pos2(ip_new) = front;
            cp.ipos2(ip_new + 1) = cu;
            cp.pos2(ip_new + 1) = rear;
            continue;
        }
        const int c = cp.ifit(ip) == 1 ? cd - 1 : cd;  // the cut lies at x(c)
        if (!within(cp, c, iv, ierr)) return;
        const double xc = cp.col.x(c);
        double ahead = front - xc;
        double behind = xc - rear;
        const sliver::Empty empty = sliver::cut_widths(cp, cp.xv(iv, ip), c, ahead, behind);
        cp.xv_new(ip_new) = ahead;
        cp.icell(ip_new) = c;
        if (!rescale(cp, yold, c, iv, ip_new, Form::cut, cp.yv_new(ip_new))) {
            ierr = 1;
            return;
        }
        if (empty == sliver::Empty::ahead) cp.yv_new(ip_new) = 0.0;
        cp.xv_new(ip_new + 1) = behind;
        cp.yv_new(ip_new + 1) = empty == sliver::Empty::behind ? 0.0 : yold;
        cp.icell(ip_new + 1) = c - 1;
        cp.ipos2(ip_new) = cd;
        cp.pos2(ip_new) = front;
        cp.ipos2(ip_new + 1) = c;
        cp.pos2(ip_new + 1) = xc;
        cp.ipos2(ip_new + 2) = cu;
        cp.pos2(ip_new + 2) = rear;
        offset = offset + 1;
        if (cp.tr.on) trace_cut(cp.tr, rear, xc, front, c, cp.yv_new(ip_new + 1), yold);
    }
    // The merge compares each piece's cell with the next one's: none follows the last.
    cp.icell(nip + offset + 1) = 0;
}

}  // namespace torva
