#include "output/redistribute.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "transport/outflow.hpp"

namespace torva {

namespace {

struct Entry {
    int iv;
    int ip;
};

const Format& height_line(bool before) {
    static const Format old_line("(\"    old partition data:\",\" yv[iv=\",i3,\",ip=\",i3,\"] = \",e14.8)");
    static const Format new_line("(\"    new partition data\",\" yv[iv=\",i3,\",ip=\",i3,\"] = \",e14.8)");
    return before ? old_line : new_line;
}

// The entries of one component in one cell, and that component's partitions, taken
// into local views once: the loops below then read them without re-deriving the
// arrays' bounds at every partition.
struct CellEntries {
    View<const int, 2> pic;  // (2,mxpic): parcel (1) and partition (2) of each entry
    View<double, 2> xv;      // (mxv,mxip) widths
    View<double, 2> yv;      // (mxv,mxip) heights
    View<double, 1> rellev;  // (mxpic)
    View<double, 2> posx;    // (mxv,mxip) boundary positions
    Entry at(int k) const { return Entry{pic(1, k), pic(2, k)}; }
};

// Whether a height of the cell is below 0 or -0.
bool any_signed(const CellEntries& ce, int n) {
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        if (std::signbit(ce.yv(e.iv, e.ip))) return true;
    }
    return false;
}

// The middle of entry e's partition: partition ip of a parcel lies between its
// boundaries ip + 1 (upstream) and ip.
double middle(const CellEntries& ce, const Entry& e) { return 0.5 * (ce.posx(e.iv, e.ip) + ce.posx(e.iv, e.ip + 1)); }

// The share of the step that the water of entry k spent in the cell: min((m - x0) /
// reach, 1) at its middle m, 1 where the partitions did not move (reach 0).  Never
// below 1e-9, so that a partition of some width always takes a part.
double step_share(const CellEntries& ce, int k, double x0, double reach) {
    if (!(reach > 0.0)) return 1.0;
    return std::clamp((middle(ce, ce.at(k)) - x0) / reach, 1.0e-9, 1.0);
}

// Increments of the heights on a rise `delta` (content) from a source whose richest
// water has the height `ceiling`, into rellev; false (rellev then unused) where no
// ceiling is known or the rise does not fit below it.  Water takes up what a grain
// gives back at a rate set by the difference between the two, for as long as it
// stays in the cell: each partition's weight is its share of the step (step_share)
// times its distance below the ceiling.  Water that entered last is the poorest and
// gains the most per unit of time, the cell keeps the gradient its water brought in
// (its partitions all brought to one level, the water ahead would leave the cell as
// poor as the water behind it), and water at or above the ceiling gains nothing.  The
// rise fits: no partition passes the ceiling.
bool toward_ceiling(const CellEntries& ce, int n, double delta, double ceiling, double x0, double reach) {
    if (!(ceiling > 0.0)) return false;
    double room = 0.0;
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        ce.rellev(k) = step_share(ce, k, x0, reach) * std::max(ceiling - ce.yv(e.iv, e.ip), 0.0);
        room = room + ce.rellev(k) * ce.xv(e.iv, e.ip);
    }
    if (!(room >= delta)) return false;
    const double lift = delta / room;
    for (int k = 1; k <= n; ++k) ce.rellev(k) = lift * ce.rellev(k);
    return true;
}

// Increments of the heights on a rise `delta` (content) whose new mean height is
// `mean`, into rellev.  The mass the grains give back in the step went into the water
// while it was in the cell: water that entered during the step (the partitions within
// `reach`, the distance the partitions moved in the step, of the cell's start x0) only
// since it entered, the rest for the whole step.  Each partition's weight is that
// share of the step (step_share).  The rise is shared by these weights times the
// widths, but no partition goes above the larger of the cell's largest height and its
// new mean: one that would pass that level stops at it, and what it leaves is shared
// among the others in the same way, until none passes.  The rise never exceeds what
// filling every partition to the level adds, so the sharing ends with the rise placed.
// No partition then climbs beyond what the cell holds.
void rise_increments(const CellEntries& ce, int n, double delta, double mean, double x0, double reach) {
    double hmax = 0.0;
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        hmax = std::max(hmax, ce.yv(e.iv, e.ip));
    }
    const double level = std::max(hmax, mean);
    // Weights; 0 marks a partition stopped at the level.
    for (int k = 1; k <= n; ++k) ce.rellev(k) = step_share(ce, k, x0, reach);
    double rest = delta;
    double lift = 0.0;
    for (int pass = 0; pass < n; ++pass) {
        double d = 0.0;
        for (int k = 1; k <= n; ++k) {
            const Entry e = ce.at(k);
            d = d + ce.rellev(k) * ce.xv(e.iv, e.ip);
        }
        lift = d > 0.0 ? rest / d : 0.0;
        bool stopped = false;
        for (int k = 1; k <= n; ++k) {
            const Entry e = ce.at(k);
            const double h = ce.yv(e.iv, e.ip);
            if (ce.rellev(k) > 0.0 && h + lift * ce.rellev(k) > level) {
                rest = rest - (level - h) * ce.xv(e.iv, e.ip);
                ce.rellev(k) = 0.0;
                stopped = true;
            }
        }
        if (!stopped) break;
    }
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        ce.rellev(k) = ce.rellev(k) > 0.0 ? lift * ce.rellev(k) : level - ce.yv(e.iv, e.ip);
    }
}

// Sets a height found below 0 to 0, with the notice that is written whatever the
// output control says.  Called only for such a height (rare), so the test stays inline
// in the loops.
void clip_negative(Units& units, int iout, int iv, int ip, double& h) {
    static const Format negative(
        "(\" ATTENTION: negative partition height\",\" corrected to zero: \",\" yv[iv=\",i3,\",ip=\",i3,\"] = \",e14.8)");
    units.write(iout, negative, {iv, ip, h});
    h = 0.0;
}

// Cell 1 right after the inflow appended solute-free water to the newest parcel: that
// partition covers the cell but is registered only by the next transport step.  The
// cell's new total belongs to it.
void carry_onto_tail(Units& units, const RedistTarget& t, ParcelState& parc) {
    const int iv = parc.nv(t.q);
    if (t.ix != 1 || iv < 1) return;
    const int ip = parc.nip(iv, t.q);
    if (ip < 1) return;
    const double w = parc.xv(iv, ip, t.q);
    if (std::fabs(w - t.delx) > 1.0e-9 * t.delx) return;
    double& h = parc.yv(iv, ip, t.q);
    if (t.trace) units.write(t.iout, height_line(true), {iv, ip, h});
    h = t.t_new * t.delx / w;
    if (h < 0.0) clip_negative(units, t.iout, iv, ip, h);
    if (t.trace) units.write(t.iout, height_line(false), {iv, ip, h});
}

// The content (sum of width times height) and the summed widths of the cell's n entries.
void cell_content(const CellEntries& ce, int n, double& content, double& widths) {
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        content = content + ce.xv(e.iv, e.ip) * ce.yv(e.iv, e.ip);
        widths = widths + ce.xv(e.iv, e.ip);
    }
}

// Sets the heights of the cell's n entries that lie above `clean` (every one where clean
// is -INFINITY) to their width-weighted mean; the others stay, and so does the content.
void even_above(const CellEntries& ce, int n, double clean) {
    double content = 0.0;
    double widths = 0.0;
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        const double h = ce.yv(e.iv, e.ip);
        if (h <= clean) continue;
        content = content + ce.xv(e.iv, e.ip) * h;
        widths = widths + ce.xv(e.iv, e.ip);
    }
    if (!(widths > 0.0)) return;
    const double h = content / widths;
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        if (!(ce.yv(e.iv, e.ip) <= clean)) ce.yv(e.iv, e.ip) = h;
    }
}

}  // namespace

void redistribute(Units& units, const RedistTarget& t, const CellParcelRelation& rel, ParcelState& parc) {
    static const Format count_line("(\"    npincell = \",i4)");
    static const Format total_line("(\"    tot_old = \",e14.8)");
    const int n = rel.npincell(t.q, t.ix);
    if (n == 0) {
        if (t.t_new != t.t_entry) carry_onto_tail(units, t, parc);
        return;
    }

    // The change carried is the change of the total itself: the partitions' own
    // summation round-off is no change, and a total the reaction left as it was (to
    // within a few units of round-off of the totals) moves no height, so that
    // round-off never rises into the solute-free partition ahead of a front.  Any
    // larger change, however small against tol_abs, is carried whole.
    const double change = t.t_new - t.t_entry;
    const double roundoff = kRedistRoundOff * std::max(std::fabs(t.t_new), std::fabs(t.t_entry));
    const double delta = std::fabs(change) > roundoff ? change * t.delx : 0.0;
    // Nothing to carry and no height to correct (the common case of a reaction that
    // only re-partitions the total, or of a cell ahead of the front): the pass below
    // would leave every height as it is.  Only a height below 0, or -0 (which the pass
    // would turn into +0), needs it; the sums of the change are not needed then.
    const bool unchanged = delta == 0.0 && !t.trace;
    if (unchanged && t.heights_unsigned) return;
    const CellEntries ce{rel.ipincell.slice(t.ix).slice(t.q), parc.xv.slice(t.q), parc.yv.slice(t.q),
                         parc.rellev.view(), parc.posx.slice(t.q)};
    if (unchanged && !any_signed(ce, n)) return;
    double content = 0.0;
    double widths = 0.0;
    cell_content(ce, n, content, widths);
    const double target = content + delta;
    const bool rise = delta > 0.0;
    double scale = 1.0;  // fall: factor on every height
    double shift = 0.0;  // fall from a content of 0 or below: the same drop for every height
    if (rise) {
        if (widths > 0.0 && !toward_ceiling(ce, n, delta, t.ceiling, t.x0, t.reach))
            rise_increments(ce, n, delta, target / widths, t.x0, t.reach);
    } else if (delta < 0.0) {
        if (content > 0.0) {
            scale = target / content;
        } else if (widths > 0.0) {
            shift = delta / widths;
        }
    }

    if (t.trace) {
        units.write(t.iout, count_line, {n});
        units.write(t.iout, total_line, {t.t_entry});
    }
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        double& h = ce.yv(e.iv, e.ip);
        if (t.trace) units.write(t.iout, height_line(true), {e.iv, e.ip, h});
        if (rise && widths > 0.0) {
            h = h + ce.rellev(k);
        } else if (delta < 0.0) {
            h = h * scale;
        }
        h = h + shift;
        if (h < 0.0) clip_negative(units, t.iout, e.iv, e.ip, h);
        if (t.trace) units.write(t.iout, height_line(false), {e.iv, e.ip, h});
    }
}

double take_partition_decay(const CellParcelRelation& rel, ParcelState& parc, int q, int ix, int n, double theta,
                            double delx, View<const double, 1> lost) {
    View<const int, 2> pic = rel.ipincell.slice(ix).slice(q);
    View<const double, 2> xv = parc.xv.slice(q);
    View<double, 2> yv = parc.yv.slice(q);
    double content = 0.0;
    for (int k = 1; k <= n; ++k) {
        double& h = yv(pic(1, k), pic(2, k));
        h = std::fmax(h - theta * lost(k), 0.0);
        content = content + xv(pic(1, k), pic(2, k)) * h;
    }
    return content / delx;
}

void even_behind_front(const CellParcelRelation& rel, ParcelState& parc, int q, int ix) {
    const int n = rel.npincell(q, ix);
    if (n < 2) return;
    const CellEntries ce{rel.ipincell.slice(ix).slice(q), parc.xv.slice(q), parc.yv.slice(q), parc.rellev.view(),
                         parc.posx.slice(q)};
    double hmax = 0.0;
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        hmax = std::max(hmax, ce.yv(e.iv, e.ip));
    }
    if (!(hmax > 0.0)) return;
    const double clean = kTraceShare * hmax;
    // The clean water furthest downstream: the water that entered behind it is what a
    // front's shock runs into; clean water that entered behind the contaminant (a
    // pulse's tail) lies upstream of it and is no front of this cell.
    double ahead = -INFINITY;
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        if (ce.yv(e.iv, e.ip) <= clean) ahead = std::max(ahead, middle(ce, e));
    }
    double content = 0.0, widths = 0.0;
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        const double h = ce.yv(e.iv, e.ip);
        if (h <= clean || !(middle(ce, e) < ahead)) continue;
        content = content + ce.xv(e.iv, e.ip) * h;
        widths = widths + ce.xv(e.iv, e.ip);
    }
    if (!(widths > 0.0)) return;
    const double h = content / widths;
    for (int k = 1; k <= n; ++k) {
        const Entry e = ce.at(k);
        if (!(ce.yv(e.iv, e.ip) <= clean) && middle(ce, e) < ahead) ce.yv(e.iv, e.ip) = h;
    }
}

void even_out(const CellParcelRelation& rel, ParcelState& parc, int q, int ix) {
    const int n = rel.npincell(q, ix);
    if (n < 2) return;
    const CellEntries ce{rel.ipincell.slice(ix).slice(q), parc.xv.slice(q), parc.yv.slice(q), parc.rellev.view(),
                         parc.posx.slice(q)};
    even_above(ce, n, -INFINITY);
}

}  // namespace torva
