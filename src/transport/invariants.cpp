/*
 * Checks each component's parcel arrays and cell-parcel relation against the layer's cells, and
 * reports the first rule it finds broken as text. check_parcel_state runs one Checker per
 * component: parcels() checks every boundary and partition and sums the partition widths per cell,
 * then relation() checks the cells' entries against the partitions. The first failure stops the
 * whole check, and its message is what the checker's stream `why` holds at that point.
 */
#include "transport/invariants.hpp"

#include <cmath>
#include <sstream>
#include <vector>

namespace torva {

namespace {
// State for one component; `eps` is the absolute length tolerance and `why` collects the failure
// message.
struct Checker {
    const RunSetup& rs;
    const RunState& st;
    const LayerState& ls;
    int ic;
    int nix;
    double xout;
    double eps;
    std::ostringstream why;

    // Start of cell c (the outlet for nix+1).
    double start(int c) const { return c <= nix ? ls.cells.x(c) : xout; }
    // Returns false so that callers can write `return fail(...)`; an iv or ip of 0 leaves that
    // part out of the message.
    bool fail(const std::string& what, int iv = 0, int ip = 0) {
        why << "component " << ic;
        if (iv > 0) why << ", parcel " << iv;
        if (ip > 0) why << ", boundary/partition " << ip;
        why << ": " << what;
        return false;
    }

    bool boundary(int iv, int ib) {
        const int c = st.parc.iposx(iv, ib, ic);
        const double p = st.parc.posx(iv, ib, ic);
        if (c < 1 || c > nix + 1) return fail("cell number out of range", iv, ib);
        // The outlet cell nix+1 must sit exactly on xout; any other cell must hold its position in
        // the half-open range [start(c), start(c+1)).
        if (c == nix + 1 ? p != xout : !(p >= start(c) && p < start(c + 1)))
            return fail("cell number does not agree with the position", iv, ib);
        return true;
    }

    bool parcel(int iv, std::vector<double>& width_in_cell) {
        const int nip = st.parc.nip(iv, ic);
        // A parcel with nip partitions has nip+1 boundaries, which must fit within the mxip
        // capacity.
        if (nip < 1 || nip > rs.par.mxip - 1) return fail("partition count out of range", iv);
        for (int ib = 1; ib <= nip + 1; ++ib)
            if (!boundary(iv, ib)) return false;
        // Partitions run from the downstream front to the upstream tail, so their cell numbers
        // must strictly fall; starting above every real cell lets the first partition pass.
        int last_cell = nix + 1;
        for (int ip = 1; ip <= nip; ++ip) {
            const double front = st.parc.posx(iv, ip, ic);
            const double rear = st.parc.posx(iv, ip + 1, ic);
            const int c = st.parc.iposx(iv, ip + 1, ic);  // a partition lies in its rear's cell
            if (rear > front) return fail("boundaries out of order", iv, ip);
            if (std::fabs(st.parc.xv(iv, ip, ic) - (front - rear)) > eps) return fail("width is not the boundary distance", iv, ip);
            if (c > nix) return fail("partition beyond the outlet", iv, ip);
            const int cf = st.parc.iposx(iv, ip, ic);
            // A front lying exactly on the next cell's start carries that cell's number: a
            // partition in cell 3 whose front is at x(4) has front cell 4 and still counts as
            // within one cell.
            if (!(cf == c || (cf == c + 1 && front == start(c + 1)))) return fail("partition spans two cells", iv, ip);
            if (c >= last_cell) return fail("two partitions of the parcel in one cell", iv, ip);
            last_cell = c;
            // Written negated so that a NaN height fails as well.
            if (!(st.parc.yv(iv, ip, ic) >= 0.0)) return fail("negative height", iv, ip);
            width_in_cell[static_cast<std::size_t>(c)] += st.parc.xv(iv, ip, ic);
        }
        return true;
    }

    bool parcels() {
        const int nv = st.parc.nv(ic);
        if (nv < 1 || nv > st.parc.nip.extent(1)) return fail("parcel count out of range");
        // Indexed by cell number 0..nix+1; only cells 1..nix are compared with their lengths
        // below.
        std::vector<double> width(static_cast<std::size_t>(nix + 2), 0.0);
        for (int iv = 1; iv <= nv; ++iv) {
            if (!parcel(iv, width)) return false;
            if (iv < nv) {
                const int nb = st.parc.nip(iv, ic) + 1;
                // Both the position and the cell number must match exactly, with no tolerance.
                if (st.parc.posx(iv, nb, ic) != st.parc.posx(iv + 1, 1, ic) ||
                    st.parc.iposx(iv, nb, ic) != st.parc.iposx(iv + 1, 1, ic))
                    return fail("tail is not the next parcel's front", iv);
            }
        }
        if (st.parc.posx(1, 1, ic) != xout || st.parc.iposx(1, 1, ic) != nix + 1)
            return fail("front of parcel 1 is not on the outlet", 1);
        const int nb = st.parc.nip(nv, ic) + 1;
        if (st.parc.posx(nv, nb, ic) != 0.0 || st.parc.iposx(nv, nb, ic) != 1)
            return fail("tail of the newest parcel is not on the inflow", nv);
        for (int c = 1; c <= nix; ++c)
            if (std::fabs(width[static_cast<std::size_t>(c)] - st.col.delx(c)) > eps) {
                why << "component " << ic << ", cell " << c << ": widths add up to " << width[static_cast<std::size_t>(c)]
                    << " instead of " << st.col.delx(c);
                return false;
            }
        return true;
    }

    bool relation() {
        const int nv = st.parc.nv(ic);
        int entries = 0;
        for (int ix = 1; ix <= nix; ++ix) {
            const int np = ls.rel.npincell(ic, ix);
            if (np < 0 || np > rs.par.mxpic) return fail("entry count of cell " + std::to_string(ix) + " out of range");
            // Within a cell, entries must strictly rise in (parcel, partition) order, which rules
            // out repeats.
            int prev_iv = 0, prev_ip = 0;
            for (int k = 1; k <= np; ++k) {
                const int iv = ls.rel.ipincell(1, k, ic, ix);
                const int ip = ls.rel.ipincell(2, k, ic, ix);
                if (iv < 1 || iv > nv || ip < 1 || ip > st.parc.nip(iv, ic))
                    return fail("entry " + std::to_string(k) + " of cell " + std::to_string(ix) + " names no partition");
                if (st.parc.iposx(iv, ip + 1, ic) != ix)
                    return fail("entered in cell " + std::to_string(ix) + " but lies elsewhere", iv, ip);
                if (iv < prev_iv || (iv == prev_iv && ip <= prev_ip))
                    return fail("entries of cell " + std::to_string(ix) + " out of order or repeated", iv, ip);
                prev_iv = iv;
                prev_ip = ip;
                ++entries;
            }
        }
        // Entries are distinct and each names a partition in its own cell; so every
        // partition is entered once when the counts agree.
        int partitions = 0;
        for (int iv = 1; iv <= nv; ++iv) partitions += st.parc.nip(iv, ic);
        const int k = st.parc.nip(nv, ic);
        // The newest parcel's last partition, if it has zero height, its tail sits in cell 1 and
        // the parcel has at least two partitions, may lack its entry.
        const bool may_lack = st.parc.yv(nv, k, ic) == 0.0 && st.parc.iposx(nv, k + 1, ic) == 1 && k >= 2;
        if (entries == partitions) return true;
        // This is accepted only when exactly that one entry is missing.
        if (may_lack && entries == partitions - 1 && !entered(nv, k)) return true;
        return fail("relation holds " + std::to_string(entries) + " entries for " + std::to_string(partitions) +
                    " partitions");
    }

    // Only cell 1 is searched, because the one partition that may lack its entry lies at the
    // inflow.
    bool entered(int iv, int ip) const {
        for (int k = 1; k <= ls.rel.npincell(ic, 1); ++k)
            if (ls.rel.ipincell(1, k, ic, 1) == iv && ls.rel.ipincell(2, k, ic, 1) == ip) return true;
        return false;
    }
};
}  // namespace

std::string check_parcel_state(const RunSetup& rs, const Counts& counts, const RunState& st, const LayerState& ls,
                               double rel_tol) {
    const int nix = ls.nix;
    // The outlet is the end of the last cell.
    const double xout = ls.cells.x(nix) + st.col.delx(nix);
    for (int ic = 1; ic <= counts.ncomp; ++ic) {
        // The tolerance scales with the column length: for instance rel_tol 1e-12 and a 10-unit
        // column allow 1e-11.
        Checker ch{rs, st, ls, ic, nix, xout, rel_tol * xout, {}};
        // relation() runs only after parcels() has passed, since it indexes partitions that
        // parcels() has already checked.
        if (!ch.parcels() || !ch.relation()) return ch.why.str();
    }
    return "";
}

}  // namespace torva
