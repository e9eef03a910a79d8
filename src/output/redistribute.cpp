#include "output/redistribute.hpp"

#include <cmath>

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

// Weights of a rise, into rellev; returns their width-weighted sum D.
double rise_weights(const RedistTarget& t, const CellParcelRelation& rel, ParcelState& parc, int n, double dc) {
    double hmax = 0.0;
    for (int k = 1; k <= n; ++k) {
        const double h = parc.yv(rel.ipincell(1, k, t.q, t.ix), rel.ipincell(2, k, t.q, t.ix), t.q);
        if (h > hmax) hmax = h;
    }
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) {
        const double h = parc.yv(rel.ipincell(1, k, t.q, t.ix), rel.ipincell(2, k, t.q, t.ix), t.q);
        parc.rellev(k) = dc + hmax - h;
        sum = sum + parc.rellev(k);
    }
    const double inv_sum = 1.0 / sum;
    double dsum = 0.0;
    for (int k = 1; k <= n; ++k) {
        parc.rellev(k) = parc.rellev(k) * inv_sum;
        dsum = dsum + parc.rellev(k) * parc.xv(rel.ipincell(1, k, t.q, t.ix), rel.ipincell(2, k, t.q, t.ix), t.q);
    }
    return dsum;
}

// Sets 0 for a height below 0, with the notice that is written whatever the output
// control says.
void clip_negative(Units& units, int iout, int iv, int ip, double& h) {
    static const Format negative(
        "(\" ATTENTION: negative partition height\",\" corrected to zero: \",\" yv[iv=\",i3,\",ip=\",i3,\"] = \",e14.8)");
    if (h < 0.0) {
        units.write(iout, negative, {iv, ip, h});
        h = 0.0;
    }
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
    clip_negative(units, t.iout, iv, ip, h);
    if (t.trace) units.write(t.iout, height_line(false), {iv, ip, h});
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

    // The change is measured against what the partitions hold, so that after it they
    // hold the new total exactly, however small the change or the totals are.
    double content = 0.0;
    double widths = 0.0;
    bool signed_height = false;  // below 0, or -0 (which the pass below would turn into +0)
    for (int k = 1; k <= n; ++k) {
        const Entry e{rel.ipincell(1, k, t.q, t.ix), rel.ipincell(2, k, t.q, t.ix)};
        const double h = parc.yv(e.iv, e.ip, t.q);
        content = content + parc.xv(e.iv, e.ip, t.q) * h;
        widths = widths + parc.xv(e.iv, e.ip, t.q);
        signed_height = signed_height || std::signbit(h);
    }
    const double target = t.t_new * t.delx;
    const double delta = target - content;
    // Nothing to carry and no height to correct (the common case of a reaction that
    // only re-partitions the total): the pass below would leave every height as it is.
    if (delta == 0.0 && !signed_height && !t.trace) return;
    const double dc = delta / t.delx;
    const bool rise = delta > 0.0;
    double lift = 0.0;   // rise: height per unit weight
    double scale = 1.0;  // fall: factor on every height
    double shift = 0.0;  // fall from a content of 0 or below: the same drop for every height
    if (rise) {
        const double d = rise_weights(t, rel, parc, n, dc);
        if (d > 0.0) {
            lift = delta / d;
        } else if (widths > 0.0) {
            shift = delta / widths;
        }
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
        const Entry e{rel.ipincell(1, k, t.q, t.ix), rel.ipincell(2, k, t.q, t.ix)};
        double& h = parc.yv(e.iv, e.ip, t.q);
        if (t.trace) units.write(t.iout, height_line(true), {e.iv, e.ip, h});
        if (rise && lift > 0.0) {
            h = h + lift * parc.rellev(k);
        } else if (delta < 0.0) {
            h = h * scale;
        }
        h = h + shift;
        clip_negative(units, t.iout, e.iv, e.ip, h);
        if (t.trace) units.write(t.iout, height_line(false), {e.iv, e.ip, h});
    }
}

}  // namespace torva
