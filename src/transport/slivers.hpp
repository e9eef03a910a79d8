// Widths of the pieces that a cell much slower than its neighbour squeezes to slivers.
//
// A position carries an absolute rounding of a few units of its last place.  A width
// taken as the difference of two positions is mostly rounding when the piece lies in a
// cell far slower than the one its water came from; its height grew by the same ratio of
// the velocities, so its mass (width times height) would be lost or doubled.  Such a
// piece takes instead the width that keeps the partition's mass, and so does one whose
// width from the positions carries what earlier fits moved its boundaries.  Only where
// the two differ by more than the rounding of a width well above the positions' last
// place would (1e-9 relative), or where the piece passed into a cell kSlowRatio times
// slower or more: every ordinary piece keeps its width from the positions.
// Inline: runs for every rebuilt partition.
#pragma once

#include <cmath>

#include "transport/pass.hpp"

namespace torva::sliver {

// Smallest width given to a piece left with no mass, relative to its cell: a width of 0
// could not be merged or divided by.
inline constexpr double kFloor = 1e-12;

// Which piece of a cut holds no mass (its height is then 0).
enum class Empty { none, ahead, behind };

// The width from the positions is swamped by their rounding: it differs from the one
// the mass keeps by more than rounding of a width well above the positions' last place.
inline bool swamped(double by_pos, double by_mass) { return std::fabs(by_pos - by_mass) > 1e-9 * std::fabs(by_mass); }

// Ratio of the velocities beyond which a piece passed into the slower cell always takes
// the width that keeps its mass: the positions' rounding, magnified by the ratio, stays
// below the swamped test yet is no longer rounding of the mass (a surfactant front cell
// whose contaminant rides with the front moves some thousand to a million times slower
// than the cell above, and each piece entering it gained or lost 1e-12 to 1e-9 of its
// mass).
inline constexpr double kSlowRatio = 16.0;

// Whether a piece passed from velocity vold into vnew is squeezed by kSlowRatio or more.
inline bool squeezed(double vold, double vnew) { return std::fabs(vold) >= kSlowRatio * std::fabs(vnew); }

// Width in cell cu of a partition of old width xv whose front was fitted onto the end of
// cu; by_pos from the positions.  It kept its cell (stayed) or passed wholly from cu-1.
inline double fitted_width(const CompPass& cp, double by_pos, double xv, int cu, bool stayed) {
    double by_mass = xv;
    if (!stayed) {
        const double vold = cp.col.vret(cu - 1);
        if (vold == 0.0) return by_pos;
        by_mass = xv * cp.col.vret(cu) / vold;
        if (by_mass > 0.0 && squeezed(vold, cp.col.vret(cu))) return by_mass;
    }
    return by_mass > 0.0 && swamped(by_pos, by_mass) ? by_mass : by_pos;
}

// Widths of the two pieces of a partition of old width xv (in cell c-1) cut at x(c):
// `ahead` in cell c and `behind` in cell c-1, given from the positions.  The piece in
// the slower cell is the one rounding can swamp; it takes what the other leaves of the
// mass, at the velocity ratio.  A piece left with nothing gets the floor width and no
// mass, the other one all of it.  Velocities the rescale refuses keep the positions.
inline Empty cut_widths(const CompPass& cp, double xv, int c, double& ahead, double& behind) {
    const double vnew = cp.col.vret(c);
    const double vold = cp.col.vret(c - 1);
    if (vnew == 0.0 || vold == 0.0 || std::signbit(vnew) != std::signbit(vold)) return Empty::none;
    if (std::fabs(vnew) < std::fabs(vold)) {
        const double by_mass = (xv - behind) * vnew / vold;
        if (!swamped(ahead, by_mass) && !(by_mass > 0.0 && squeezed(vold, vnew))) return Empty::none;
        if (by_mass > 0.0) {
            ahead = by_mass;
            return Empty::none;
        }
        ahead = kFloor * cp.col.delx(c);
        behind = xv;
        return Empty::ahead;
    }
    const double by_mass = xv - ahead * vold / vnew;
    if (!swamped(behind, by_mass)) return Empty::none;
    if (by_mass > 0.0) {
        behind = by_mass;
        return Empty::none;
    }
    behind = kFloor * cp.col.delx(c - 1);
    ahead = xv * vnew / vold;
    return Empty::behind;
}

// Width that leaves at the outlet xout of a partition of old width xv in the last cell
// whose front passed the outlet and whose rear is at `rear`; by_pos from the positions.
inline double leaving_width(const CompPass& cp, double by_pos, double xv, double rear) {
    const double by_mass = xv - (cp.col.xout - rear);
    if (!swamped(by_pos, by_mass)) return by_pos;
    return by_mass > 0.0 ? by_mass : 0.0;
}

}  // namespace torva::sliver
