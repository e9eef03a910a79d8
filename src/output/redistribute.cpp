#include "output/redistribute.hpp"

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
    double dsum = 0.0;
    for (int k = 1; k <= n; ++k) {
        parc.rellev(k) = parc.rellev(k) / sum;
        dsum = dsum + parc.rellev(k) * parc.xv(rel.ipincell(1, k, t.q, t.ix), rel.ipincell(2, k, t.q, t.ix), t.q);
    }
    return dsum;
}

}  // namespace

void redistribute(Units& units, const RedistTarget& t, const CellParcelRelation& rel, ParcelState& parc) {
    static const Format count_line("(\"    npincell = \",i4)");
    static const Format total_line("(\"    tot_old = \",e14.8)");
    static const Format negative(
        "(\" ATTENTION: negative partition height\",\" corrected to zero: \",\" yv[iv=\",i3,\",ip=\",i3,\"] = \",e14.8)");
    const int n = rel.npincell(t.q, t.ix);
    if (n == 0) return;

    // The change is measured against what the partitions hold, so that after it they
    // hold the new total exactly, however small the change or the totals are.
    double content = 0.0;
    double widths = 0.0;
    for (int k = 1; k <= n; ++k) {
        const Entry e{rel.ipincell(1, k, t.q, t.ix), rel.ipincell(2, k, t.q, t.ix)};
        content = content + parc.xv(e.iv, e.ip, t.q) * parc.yv(e.iv, e.ip, t.q);
        widths = widths + parc.xv(e.iv, e.ip, t.q);
    }
    const double target = t.t_new * t.delx;
    const double delta = target - content;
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
        if (h < 0.0) {
            units.write(t.iout, negative, {e.iv, e.ip, h});
            h = 0.0;
        }
        if (t.trace) units.write(t.iout, height_line(false), {e.iv, e.ip, h});
    }
}

}  // namespace torva
