// The transport step: for every component, every parcel is tracked over the step,
// classified against the outlet, rebuilt, merged and entered in the cell-parcel
// relation; departed parcels are booked and dropped, and the inflow enters.
#include "transport/displace.hpp"

#include <algorithm>
#include <cmath>

#include "input/outctl.hpp"
#include "transport/pass.hpp"
#include "transport/slivers.hpp"
#include "transport/track.hpp"

namespace torva {

int parcel_capacity(const RunSetup& rs, const ParcelState& pa) {
    return pa.count.stop_it == 0 ? rs.par.mxv : static_cast<int>(pa.nip.extent(1));
}

// Half as many rows again as needed, so that a count that keeps growing regrows seldom.
// The work arrays of the parcel in hand use their first mxip elements only and keep
// their size.
void grow_parcels(ParcelState& pa, int rows) {
    const long have = pa.nip.extent(1);
    if (rows <= have) return;
    const long n = std::max<long>(rows, have + have / 2);
    const long mxip = pa.xv.extent(2), ncomp = pa.xv.extent(3);
    pa.nip.regrow(n, ncomp);
    for (Real3* a : {&pa.xv, &pa.yv, &pa.posx}) a->regrow(n, mxip, ncomp);
    pa.iposx.regrow(n, mxip, ncomp);
    pa.ivtype.regrow(n);
}

CompPass make_pass(StepTrace& tr, const RunSetup& rs, RunState& st, LayerState& ls, int ic, int it) {
    ParcelState& pa = st.parc;
    CompPass cp{tr};
    cp.it = it;
    cp.nit = rs.dim.nit;
    cp.ic = ic;
    cp.surfactants = rs.dim.fs == 1;
    cp.mxv = parcel_capacity(rs, pa);
    cp.mxip = rs.par.mxip;
    cp.mxpic = rs.par.mxpic;
    cp.dt = st.tim.step(it);
    cp.tol = rs.par.tol;
    cp.flow_area = st.col.flow_area;
    cp.col.x = ccol1(ls.cells.x.view());
    cp.col.delx = ccol1(st.col.delx.view());
    cp.col.vret = ccol1(ls.ret.vret.view().slice(ic));
    cp.col.passt = ccol1(ls.ret.passt.view().slice(ic));
    cp.col.nix = ls.nix;
    cp.col.xout = ls.cells.x(ls.nix) + st.col.delx(ls.nix);
    cp.col.far = stay_margin(cp.dt, cp.tol);
    cp.nip = col1(pa.nip.view().slice(ic));
    cp.xv = grid2(pa.xv.view().slice(ic));
    cp.yv = grid2(pa.yv.view().slice(ic));
    cp.posx = grid2(pa.posx.view().slice(ic));
    cp.iposx = grid2(pa.iposx.view().slice(ic));
    const long mxip = rs.par.mxip;
    cp.xv_new = {pa.xv_new.data(), mxip};
    cp.yv_new = {pa.yv_new.data(), mxip};
    cp.ipos1 = {pa.ipos2x.data(), mxip};
    cp.ipos2 = {pa.ipos2x.data() + mxip, mxip};
    cp.pos1 = {pa.pos2x.data(), mxip};
    cp.pos2 = {pa.pos2x.data() + mxip, mxip};
    cp.ifit = {pa.ifit.data(), mxip};
    cp.icell = col1(pa.icell.view());
    cp.ivtype = col1(pa.ivtype.view());
    const long ncomp = ls.rel.npincell.extent(1);
    cp.rel.np = {&ls.rel.npincell(ic, 1), ls.nix, ncomp};
    cp.rel.entry = &ls.rel.ipincell(1, 1, ic, 1);
    cp.rel.per_cell = 2L * rs.par.mxpic * ncomp;
    cp.rel.mxpic = rs.par.mxpic;
    return cp;
}

namespace {
// Partition statistics (trace) and the partition-count check, which runs always: a
// parcel beyond mxip - 1 partitions could not be moved without overrunning its arrays.
bool check_counts(CompPass& cp, int nv, int& ierr) {
    // The largest count alone in the loop over all parcels; the sum and the parcel that
    // holds the largest count only when they are printed.
    int mx = 0;
    for (int iv = 1; iv <= nv; ++iv) mx = std::max(mx, cp.nip(iv));
    StepTrace& tr = cp.tr;
    const bool refused = mx > cp.mxip - 1;
    if (!tr.on && !refused) return true;
    int sum = 0, at = 0;
    for (int iv = 1; iv <= nv; ++iv) {
        sum = sum + cp.nip(iv);
        if (at == 0 && mx > 0 && cp.nip(iv) == mx) at = iv;
    }
    if (tr.on) {
        static const Format s1("(\" total no. of parcels: \",i5)");
        static const Format s2("(\" total no. of partitions: \",i5)");
        static const Format s3("(\" max. no. of partitions in one parcel: \",i5)");
        static const Format s4("(\" ... in parcel no. \",i5)");
        tr.units.write(tr.iout, s1, {nv});
        tr.units.write(tr.iout, s2, {sum});
        tr.units.write(tr.iout, s3, {mx});
        tr.units.write(tr.iout, s4, {at});
    }
    if (refused) {
        blocks::partition_count(tr.units, tr.iout, cp.mxip, cp.it, cp.col.nix);
        ierr = 1;
        return false;
    }
    return true;
}

void trace_parcel(StepTrace& tr, int iv, int nip) {
    static const Format p1("(/,\" parcel no. \",i5,\"  with \",i3,\" partitions\")");
    static const Format p2("(\" *************************************\")");
    tr.units.write(tr.iout, p1, {iv, nip});
    tr.units.write(tr.iout, p2);
}

void trace_boundary(StepTrace& tr, int ib, int from, int to, double xfrom, double xto, bool before) {
    static const Format b1("(/,\" partition boundary no. \",i5)");
    static const Format b2("(\" ----------------------------\",/)");
    static const Format b3("(\" ... tracked from cell # \",i3,\" to \",i3)");
    static const Format b4("(\" and from x-coord = \",e15.7,\" to x = \",e15.7)");
    if (before) {
        tr.units.write(tr.iout, b1, {ib});
        tr.units.write(tr.iout, b2);
        return;
    }
    tr.units.write(tr.iout, b3, {from, to});
    tr.units.write(tr.iout, b4, {xfrom, xto});
}

// The tail of one parcel is the front of the next: tracked once, its result is handed on.
struct SharedBoundary {
    bool valid = false;
    double pos0 = 0.0;  // position and cell at the start of the step
    int ix0 = 0;
    double pos = 0.0;  // and where the tracking put it
    int ix = 0;
    int fit = 0;
};

// Tracks every boundary of parcel iv.  Refused: a boundary crossing more than one cell
// boundary, and a partition whose water would pass through a whole cell (a step longer
// than that cell's passage time, possible where the time-step check is skipped): such a
// partition could be neither cut once nor rescaled by one velocity ratio.  The newest
// parcel's tail must not pass the start of cell 2, or the inflow would span two cells.
template <bool Traced>
bool track_parcel(CompPass& cp, int iv, bool newest, SharedBoundary& shared, int& ierr) {
    StepTrace& tr = cp.tr;
    const int nb = cp.nip(iv) + 1;
    if (Traced) trace_parcel(tr, iv, nb - 1);
    for (int ib = 1; ib <= nb; ++ib) {
        const int from = cp.iposx(iv, ib);
        const double pos0 = cp.posx(iv, ib);
        if (Traced) trace_boundary(tr, ib, 0, 0, 0.0, 0.0, true);
        // Untraced, the front of a parcel is the tail of the one before, already tracked.
        if (!Traced && ib == 1 && shared.valid && shared.pos0 == pos0 && shared.ix0 == from) {
            cp.ipos1(1) = shared.ix;
            cp.pos1(1) = shared.pos;
            cp.ifit(1) = shared.fit;
        } else {
            track<Traced>(pos0, from, cp.col, cp.dt, cp.tol, cp.ipos1(ib), cp.pos1(ib), cp.ifit(ib), tr);
        }
        const int to = cp.ipos1(ib);
        if (Traced) trace_boundary(tr, ib, from, to, pos0, cp.pos1(ib), false);
        if (to > from + 1) {
            blocks::crossing(tr.units, tr.iout);
            ierr = 1;
            return false;
        }
        // Partition ib-1 lay in cell `from` (the cell of its upstream boundary); the cell
        // holding the water at its front may be at most the next one.
        if (ib >= 2 && cp.ipos1(ib - 1) - cp.ifit(ib - 1) > from + 1) {
            blocks::step_too_long(tr.units, tr.iout, cp.ic, iv, from + 1, cp.it);
            ierr = 1;
            return false;
        }
    }
    if (newest && cp.ipos1(nb) - cp.ifit(nb) > 1) {
        blocks::step_too_long(tr.units, tr.iout, cp.ic, iv, 1, cp.it);
        ierr = 1;
        return false;
    }
    shared = {true, cp.posx(iv, nb), cp.iposx(iv, nb), cp.pos1(nb), cp.ipos1(nb), cp.ifit(nb)};
    return true;
}

// The commonest parcel: a single partition, not the newest, whose front was tracked as
// the tail of the parcel before into the cell where its tail starts, and whose tail is
// far from that cell's end (track's shortcut, so it stays without a division).  The
// operations are those of move_single for a partition left in its cell, with only the
// tests that can fail for it.  False, with nothing changed, for any other parcel.
[[gnu::always_inline]] inline bool move_staying(const CompPass& cp, int iv, int iv_to, SharedBoundary& shared) {
    if (!shared.valid || cp.posx(iv, 1) != shared.pos0 || cp.iposx(iv, 1) != shared.ix0) return false;
    const int c = cp.iposx(iv, 2);
    if (shared.ix != c || c < 1 || c > cp.col.nix || c > shared.ix0 + 1) return false;
    const double pos0 = cp.posx(iv, 2);
    const double d = cp.col.vret(c) * cp.dt;
    if (!(d >= kTrackTiny && cp.col.x(c) + cp.col.delx(c) - pos0 > d * cp.col.far)) return false;
    int& np = cp.rel.np(c);
    if (np + 1 > cp.mxpic) return false;
    const double rear = pos0 + d;
    np = np + 1;
    int* const entry = cp.rel.slot(np, c);
    entry[0] = iv_to;
    entry[1] = 1;
    cp.xv(iv_to, 1) = cp.xv(iv, 1);
    cp.yv(iv_to, 1) = cp.yv(iv, 1);
    cp.iposx(iv_to, 1) = c;
    cp.posx(iv_to, 1) = shared.pos;
    cp.iposx(iv_to, 2) = c;
    cp.posx(iv_to, 2) = rear;
    cp.nip(iv_to) = 1;
    cp.ivtype(iv) = 1;
    shared = {true, pos0, c, rear, c, 0};
    return true;
}

// Rows of parcel iv in the parcel arrays: partition or boundary ip at (ip-1)*ld.
struct ParcelRow {
    double* xv;
    double* yv;
    double* posx;
    int* iposx;
    long ld;
};

ParcelRow row_of(const CompPass& cp, int iv) {
    return {&cp.xv(iv, 1), &cp.yv(iv, 1), &cp.posx(iv, 1), &cp.iposx(iv, 1), cp.xv.ld};
}

// Height of a stretch passed from cell c-1 into c, as rescale in the rebuild; false
// where that refuses.
[[gnu::always_inline]] inline bool rescaled(const CompPass& cp, double yold, int c, double& ynew) {
    const double vnew = cp.col.vret(c);
    const double vold = cp.col.vret(c - 1);
    const bool signs_differ = std::signbit(vold) != std::signbit(vnew);
    if (vnew == 0.0 || (signs_differ && vold / vnew < 0.0)) return false;
    ynew = yold * vold / vnew;
    return !(ynew < 0.0);
}

// A single partition whose front was tracked as the tail of the parcel before, left in
// one cell or cut in two at a cell start: the operations of the general path in the
// same order, in straight-line code.  Neither form merges (one piece, or two in
// different cells).  False, with nothing changed, for any case the general path would
// refuse or which it moves as a parcel at the outlet: that path then moves it.
[[gnu::always_inline]] inline bool move_single(const CompPass& cp, int iv, int iv_to, bool newest,
                                               SharedBoundary& shared) {
    if (cp.nip(iv) != 1 || !shared.valid || cp.mxip < 3) return false;
    const ParcelRow r = row_of(cp, iv);
    const int front_from = r.iposx[0];
    if (shared.pos0 != r.posx[0] || shared.ix0 != front_from) return false;
    const int cd = shared.ix, fitd = shared.fit;
    const double front = shared.pos;
    const int from = r.iposx[r.ld];
    const double pos0 = r.posx[r.ld];
    if (cd > front_from + 1 || cd - fitd > from + 1 || cd == cp.col.nix + 1) return false;
    int cu = 0, fitu = 0;
    double rear = 0.0;
    track<false>(pos0, from, cp.col, cp.dt, cp.tol, cu, rear, fitu, cp.tr);
    if (cu > from + 1 || cu > cp.col.nix || (newest && cu - fitu > 1)) return false;
    const double yold = r.yv[0];
    const ParcelRow w = iv_to == iv ? r : row_of(cp, iv_to);
    if (cd == cu || (cd == cu + 1 && fitd == 1)) {
        if (cu < 1 || cu > cp.col.nix) return false;
        int& np = cp.rel.np(cu);
        if (np + 1 > cp.mxpic) return false;
        const bool stayed = cu == from;
        double width = front - rear;
        if (cd == cu && stayed) width = r.xv[0];
        if (cd == cu && !stayed && cp.col.vret(cu - 1) != 0.0) width = r.xv[0] * cp.col.vret(cu) / cp.col.vret(cu - 1);
        if (cd != cu) width = sliver::fitted_width(cp, width, r.xv[0], cu, stayed);
        double height = yold;
        if (!stayed && !rescaled(cp, yold, cu, height)) return false;
        np = np + 1;
        int* const entry = cp.rel.slot(np, cu);
        entry[0] = iv_to;
        entry[1] = 1;
        w.xv[0] = width;
        w.yv[0] = height;
        w.iposx[0] = cd;
        w.posx[0] = front;
        w.iposx[w.ld] = cu;
        w.posx[w.ld] = rear;
        cp.nip(iv_to) = 1;
    } else {
        const int c = fitd == 1 ? cd - 1 : cd;  // the cut lies at x(c)
        if (c < 2 || c > cp.col.nix) return false;
        int& np1 = cp.rel.np(c);
        int& np2 = cp.rel.np(c - 1);
        if (np1 + 1 > cp.mxpic || np2 + 1 > cp.mxpic) return false;
        const double xc = cp.col.x(c);
        double ahead = front - xc;
        double behind = xc - rear;
        const sliver::Empty empty = sliver::cut_widths(cp, r.xv[0], c, ahead, behind);
        double height = 0.0;
        if (!rescaled(cp, yold, c, height)) return false;
        if (empty == sliver::Empty::ahead) height = 0.0;
        np1 = np1 + 1;
        int* entry = cp.rel.slot(np1, c);
        entry[0] = iv_to;
        entry[1] = 1;
        np2 = np2 + 1;
        entry = cp.rel.slot(np2, c - 1);
        entry[0] = iv_to;
        entry[1] = 2;
        w.xv[0] = ahead;
        w.yv[0] = height;
        w.iposx[0] = cd;
        w.posx[0] = front;
        w.xv[w.ld] = behind;
        w.yv[w.ld] = empty == sliver::Empty::behind ? 0.0 : yold;
        w.iposx[w.ld] = c;
        w.posx[w.ld] = xc;
        w.iposx[2 * w.ld] = cu;
        w.posx[2 * w.ld] = rear;
        cp.nip(iv_to) = 2;
    }
    cp.ivtype(iv) = 1;
    shared = {true, pos0, from, rear, cu, fitu};
    return true;
}

// Two partitions whose front was tracked as the tail of the parcel before, the first
// staying in its cell and the second either passed wholly into that cell or cut at its
// start: the operations of the general path in the same order (rebuild, then the merge
// of the first piece with the next one in its cell), in straight-line code.  False,
// with nothing changed, for any other shape and for any case the general path would
// refuse: the next route then moves it.
[[gnu::always_inline]] inline bool move_pair(const CompPass& cp, int iv, int iv_to, bool newest,
                                             SharedBoundary& shared) {
    if (cp.nip(iv) != 2 || !shared.valid || cp.mxip < 5) return false;
    const ParcelRow r = row_of(cp, iv);
    const long ld = r.ld;
    const int nix = cp.col.nix;
    const int from0 = r.iposx[0], from1 = r.iposx[ld], from2 = r.iposx[2 * ld];
    if (shared.pos0 != r.posx[0] || shared.ix0 != from0) return false;
    const int ix0 = shared.ix;
    const double p0 = shared.pos;
    // The first partition stays: front and middle end the step in the middle's cell.
    if (ix0 != from1 || ix0 > from0 + 1 || ix0 - shared.fit > from1 + 1 || from1 < 1 || from1 > nix) return false;
    int ix1 = 0, fit1 = 0, ix2 = 0, fit2 = 0;
    double p1 = 0.0, p2 = 0.0;
    const double pos1 = r.posx[ld], pos2 = r.posx[2 * ld];
    track<false>(pos1, from1, cp.col, cp.dt, cp.tol, ix1, p1, fit1, cp.tr);
    if (ix1 != from1) return false;
    track<false>(pos2, from2, cp.col, cp.dt, cp.tol, ix2, p2, fit2, cp.tr);
    if (ix2 > from2 + 1 || ix1 - fit1 > from2 + 1 || ix2 > nix || (newest && ix2 - fit2 > 1)) return false;
    const double x1 = r.xv[0], y1 = r.yv[0], x2 = r.xv[ld], y2 = r.yv[ld];
    int& npa = cp.rel.np(ix1);
    if (ix1 == ix2) {
        // The second partition passed wholly into the first one's cell: one partition.
        if (ix2 == from2 || npa + 1 > cp.mxpic) return false;
        const double wb = cp.col.vret(ix2 - 1) != 0.0 ? x2 * cp.col.vret(ix2) / cp.col.vret(ix2 - 1) : p1 - p2;
        double hb = 0.0;
        if (!rescaled(cp, y2, ix2, hb)) return false;
        const double w = x1 + wb;
        if (w == 0.0) return false;
        const ParcelRow o = iv_to == iv ? r : row_of(cp, iv_to);
        npa = npa + 1;
        int* const entry = cp.rel.slot(npa, ix1);
        entry[0] = iv_to;
        entry[1] = 1;
        o.iposx[0] = ix0;
        o.posx[0] = p0;
        o.xv[0] = w;
        o.yv[0] = (x1 * y1 + wb * hb) / w;
        o.iposx[ld] = ix2;
        o.posx[ld] = p2;
        cp.nip(iv_to) = 1;
    } else if (ix1 == ix2 + 1 && fit1 == 0 && ix1 >= 2) {
        // Cut at the start of the first one's cell: its front piece joins the first.
        int& npc = cp.rel.np(ix2);
        if (npa + 1 > cp.mxpic || npc + 1 > cp.mxpic) return false;
        const double xc = cp.col.x(ix1);
        double wb = p1 - xc;
        double behind = xc - p2;
        const sliver::Empty empty = sliver::cut_widths(cp, x2, ix1, wb, behind);
        double hb = 0.0;
        if (!rescaled(cp, y2, ix1, hb)) return false;
        if (empty == sliver::Empty::ahead) hb = 0.0;
        const double w = x1 + wb;
        if (w == 0.0) return false;
        const ParcelRow o = iv_to == iv ? r : row_of(cp, iv_to);
        npa = npa + 1;
        int* entry = cp.rel.slot(npa, ix1);
        entry[0] = iv_to;
        entry[1] = 1;
        npc = npc + 1;
        entry = cp.rel.slot(npc, ix2);
        entry[0] = iv_to;
        entry[1] = 2;
        o.iposx[0] = ix0;
        o.posx[0] = p0;
        o.xv[0] = w;
        o.yv[0] = (x1 * y1 + wb * hb) / w;
        o.iposx[ld] = ix1;
        o.posx[ld] = xc;
        o.xv[ld] = behind;
        o.yv[ld] = empty == sliver::Empty::behind ? 0.0 : y2;
        o.iposx[2 * ld] = ix2;
        o.posx[2 * ld] = p2;
        cp.nip(iv_to) = 2;
    } else {
        return false;
    }
    cp.ivtype(iv) = 1;
    shared = {true, pos2, from2, p2, ix2, fit2};
    return true;
}

// The other common parcels, moved in one pass: one or two partitions whose front was
// tracked as the tail of the parcel before and which stay inside the column.  The
// operations are those of the general path (tracking, rebuild, merge, write-back as
// parcel iv_to) in the same order, with the boundaries and pieces held in locals
// instead of the work arrays.  False, with nothing changed, for any other parcel and
// for any case the general path would refuse (and for a few it would not, near a
// limit): that path then moves it.
struct SmallParcel {
    static constexpr int kParts = 2;            // partitions taken
    static constexpr int kPieces = 2 * kParts;  // each may be cut once
    int ix[kParts + 1], fit[kParts + 1];        // where the tracking put the boundaries
    double pos[kParts + 1];
    double w[kPieces], h[kPieces];  // rebuilt pieces: width, height, cell
    int cell[kPieces + 1];          // (one more for the end mark)
    int bix[kPieces + 1];           // cell and position of each piece's downstream
    double bpos[kPieces + 1];       // boundary; the last entry is the upstream end
};

// Tracks boundaries 2..nb (the front comes from `shared`) with the refusals of
// track_parcel; false also when the front or the tail reached the outlet.
bool track_small(const CompPass& cp, const ParcelRow& r, int nb, bool newest, SmallParcel& sp) {
    if (sp.ix[0] > r.iposx[0] + 1) return false;
    for (int ib = 2; ib <= nb; ++ib) {
        const long at = (ib - 1) * r.ld;
        const int from = r.iposx[at];
        track<false>(r.posx[at], from, cp.col, cp.dt, cp.tol, sp.ix[ib - 1], sp.pos[ib - 1], sp.fit[ib - 1], cp.tr);
        if (sp.ix[ib - 1] > from + 1 || sp.ix[ib - 2] - sp.fit[ib - 2] > from + 1) return false;
    }
    if (newest && sp.ix[nb - 1] - sp.fit[nb - 1] > 1) return false;
    return sp.ix[0] != cp.col.nix + 1 && sp.ix[nb - 1] != cp.col.nix + 1;
}

// Piece k in cell c, with the conditions the write-back checks taken in advance: a
// width above 0 (no merged width can then be 0) and room for every piece in the cell.
bool piece(const CompPass& cp, SmallParcel& sp, int k, int c, double w) {
    sp.w[k] = w;
    sp.cell[k] = c;
    return c >= 1 && c <= cp.col.nix && w > 0.0 && cp.rel.np(c) + SmallParcel::kPieces <= cp.mxpic;
}

// The rebuild of rebuild_parcel; returns the number of pieces, 0 where it would refuse.
int rebuild_small(const CompPass& cp, const ParcelRow& r, int nip, SmallParcel& sp) {
    int k = 0;
    for (int ip = 1; ip <= nip; ++ip) {
        const long at = (ip - 1) * r.ld;
        const int cd = sp.ix[ip - 1];
        const int cu = sp.ix[ip];
        const double front = sp.pos[ip - 1];
        const double rear = sp.pos[ip];
        const double yold = r.yv[at];
        sp.bix[k] = cd;
        sp.bpos[k] = front;
        if (cd == cu || (cd == cu + 1 && sp.fit[ip - 1] == 1)) {
            if (cu < 1 || cu > cp.col.nix) return 0;
            const bool stayed = cu == r.iposx[at + r.ld];
            double w = front - rear;
            if (cd == cu && stayed) w = r.xv[at];
            if (cd == cu && !stayed && cp.col.vret(cu - 1) != 0.0) w = r.xv[at] * cp.col.vret(cu) / cp.col.vret(cu - 1);
            if (cd != cu) w = sliver::fitted_width(cp, w, r.xv[at], cu, stayed);
            if (!piece(cp, sp, k, cu, w)) return 0;
            if (stayed) {
                sp.h[k] = yold;
            } else if (!rescaled(cp, yold, cu, sp.h[k])) {
                return 0;
            }
            k = k + 1;
        } else {
            const int c = sp.fit[ip - 1] == 1 ? cd - 1 : cd;  // the cut lies at x(c)
            if (c < 1 || c > cp.col.nix) return 0;
            const double xc = cp.col.x(c);
            double ahead = front - xc;
            double behind = xc - rear;
            const sliver::Empty empty = sliver::cut_widths(cp, r.xv[at], c, ahead, behind);
            if (!piece(cp, sp, k, c, ahead) || !rescaled(cp, yold, c, sp.h[k])) return 0;
            if (empty == sliver::Empty::ahead) sp.h[k] = 0.0;
            if (!piece(cp, sp, k + 1, c - 1, behind)) return 0;
            sp.h[k + 1] = empty == sliver::Empty::behind ? 0.0 : yold;
            sp.bix[k + 1] = c;
            sp.bpos[k + 1] = xc;
            k = k + 2;
        }
        sp.bix[k] = cu;
        sp.bpos[k] = rear;
    }
    sp.cell[k] = 0;
    return k;
}

// The write-back of write_back: neighbours in one cell merged, every partition entered.
int write_small(const CompPass& cp, const ParcelRow& r, const SmallParcel& sp, int n, int iv_to) {
    int ip = 0;
    long at = 0;
    for (int j = 0; j < n; ++j, at += r.ld) {
        ip = ip + 1;
        const int ix = sp.cell[j];
        int& np = cp.rel.np(ix);
        np = np + 1;
        int* const entry = cp.rel.slot(np, ix);
        entry[0] = iv_to;
        entry[1] = ip;
        r.iposx[at] = sp.bix[j];
        r.posx[at] = sp.bpos[j];
        if (ix == sp.cell[j + 1]) {
            const double w1 = sp.w[j];
            const double w2 = sp.w[j + 1];
            const double w = w1 + w2;
            r.xv[at] = w;
            r.yv[at] = (w1 * sp.h[j] + w2 * sp.h[j + 1]) / w;
            j = j + 1;
        } else {
            r.xv[at] = sp.w[j];
            r.yv[at] = sp.h[j];
        }
    }
    r.iposx[at] = sp.bix[n];
    r.posx[at] = sp.bpos[n];
    return ip;
}

bool move_small(const CompPass& cp, int iv, int iv_to, bool newest, SharedBoundary& shared) {
    const int nip = cp.nip(iv);
    // 2*nip+1 boundaries: room for every partition to be cut, as the rebuild checks.
    if (nip < 1 || nip > SmallParcel::kParts || cp.mxip < 2 * nip + 1 || !shared.valid) return false;
    const ParcelRow r = row_of(cp, iv);
    if (shared.pos0 != r.posx[0] || shared.ix0 != r.iposx[0]) return false;
    SmallParcel sp;
    sp.ix[0] = shared.ix;
    sp.pos[0] = shared.pos;
    sp.fit[0] = shared.fit;
    const int nb = nip + 1;
    if (!track_small(cp, r, nb, newest, sp)) return false;
    const int n = rebuild_small(cp, r, nip, sp);
    if (n == 0) return false;
    const long last = nip * r.ld;
    shared = {true, r.posx[last], r.iposx[last], sp.pos[nip], sp.ix[nip], sp.fit[nip]};
    cp.nip(iv_to) = write_small(cp, iv_to == iv ? r : row_of(cp, iv_to), sp, n, iv_to);
    cp.ivtype(iv) = 1;
    return true;
}

// Moves parcels iv, iv+1, ... by the routes above for as long as one of them takes the
// parcel; returns the first parcel none of them took (nv+1 when all were moved).  Its
// own copies of the pass and of the shared boundary cannot be reached through the
// parcel arrays it writes, so the column data, the limits and the boundary stay in
// registers over the loop instead of being read again after every store.
[[gnu::noinline]] int move_fast(const CompPass& pass, int iv, int nv, int nout, SharedBoundary& shared_io) {
    const CompPass cp = pass;
    SharedBoundary shared = shared_io;
    for (; iv <= nv; ++iv) {
        const int nip = cp.nip(iv);
        const bool newest = iv == nv;
        if (nip == 1 && !newest && cp.mxip >= 3 && move_staying(cp, iv, iv - nout, shared)) continue;
        if (nip == 1 && move_single(cp, iv, iv - nout, newest, shared)) continue;
        if (nip == 2 && move_pair(cp, iv, iv - nout, newest, shared)) continue;
        SharedBoundary other = shared;  // taken by address: a copy keeps `shared` local
        if (!move_small(pass, iv, iv - nout, newest, other)) break;
        shared = other;
    }
    shared_io = shared;
    return iv;
}

// Position type of parcel iv: 1 inside, 2 front beyond the outlet, 0 departed.
int classify(const CompPass& cp, int iv) {
    const int out = cp.col.nix + 1;
    int type = 1;
    if (cp.ipos1(1) == out && cp.ifit(1) != 1) type = 2;
    if (cp.ipos1(cp.nip(iv) + 1) == out) type = 0;
    return type;
}

// One component over the step.
void move_component(CompPass& cp, int& nv, double m0, double& massinp, double& massout, int& ierr) {
    for (int ix = 1; ix <= cp.col.nix; ++ix) cp.rel.np(ix) = 0;
    massout = 0.0;
    if (!check_counts(cp, nv, ierr)) return;
    const double area = cp.flow_area;
    int nout = 0;
    SharedBoundary shared;
    for (int iv = 1; iv <= nv; ++iv) {
        if (!cp.tr.on) {
            iv = move_fast(cp, iv, nv, nout, shared);
            if (iv > nv) break;
        }
        cp.ivtype(iv) = 1;
        const bool tracked = cp.tr.on ? track_parcel<true>(cp, iv, iv == nv, shared, ierr)
                                       : track_parcel<false>(cp, iv, iv == nv, shared, ierr);
        if (!tracked) return;
        const int type = classify(cp, iv);
        cp.ivtype(iv) = type;
        if (type == 0) {
            // Wholly past the outlet: a single partition by the invariants.
            massout = massout + cp.xv(iv, 1) * cp.yv(iv, 1) * area;
            nout = nout + 1;
            continue;
        }
        int first = 1;
        int offset = 0;
        if (type == 2) {
            if (cp.ifit(2) == 1) {  // partition 1 lies wholly beyond the outlet
                massout = massout + cp.xv(iv, 1) * cp.yv(iv, 1) * area;
                first = 2;
                offset = -1;
            } else {  // partition 1 straddles the outlet: the excess leaves
                const double leave =
                    sliver::leaving_width(cp, cp.pos1(1) - cp.col.xout, cp.xv(iv, 1), cp.pos1(2));
                massout = massout + leave * cp.yv(iv, 1) * area;
                // What stays, against which the rebuild checks the width from the positions.
                cp.xv(iv, 1) = cp.xv(iv, 1) - leave;
                cp.pos1(1) = cp.col.xout;
                cp.ifit(1) = 1;
            }
        }
        rebuild_parcel(cp, iv, first, offset, ierr);
        if (ierr != 0) return;
        write_back(cp, iv, iv - nout, offset, ierr);
        if (ierr != 0) return;
    }
    remove_departed(cp, nv, nout);
    inflow(cp, nv, m0, massinp, ierr);
}

// The inflow of component ic found no room for its new parcel.  The first time, the run
// stops for it: the block, and the run goes on writing nothing, only to count the
// parcels it needs.  Then the arrays grow and the inflow enters.
void make_room(StepTrace& tr, const RunSetup& rs, RunState& st, LayerState& ls, const CompPass& full, int ic, int it,
               int& ierr) {
    ParcelCount& count = st.parc.count;
    if (count.stop_it == 0) {
        blocks::parcel_count(full);
        // One parcel per cell at the start (two where tracked fronts are handed back to
        // parcels), and no step adds more than one: the one due now and one per step after.
        int bound = std::min(2 * full.col.nix + full.nit, full.mxv + 1 + (full.nit - it));
        // The later layers of a chain start anew, on the same parcel arrays.
        if (rs.sw.sim_mode == 5)
            for (int m = ls.imod + 1; m <= std::min(rs.geo.nmod, mxlay); ++m)
                bound = std::max(bound, 2 * rs.geo.ntimecells(m) + full.nit);
        count = ParcelCount{it, ls.imod, bound, 0, it, ls.imod, false};
        tr.units.mute(true);
    }
    grow_parcels(st.parc, full.mxv + 1);
    CompPass cp = make_pass(tr, rs, st, ls, ic, it);
    inflow(cp, st.parc.nv(ic), st.conc.m0(ic, it), st.conc.massinp(ic), ierr);
}

// Component ic's parcels over step it.
void displace_one(StepTrace& tr, const RunSetup& rs, RunState& st, LayerState& ls, int ic, int it, int& ierr) {
    if (tr.on) {
        static const Format h1("(/,/,\" --> DISPLACING COMPONENT no. \",i1)");
        static const Format h2("(\" ------------------------------\",/)");
        tr.units.write(tr.iout, h1, {ic});
        tr.units.write(tr.iout, h2);
    }
    CompPass cp = make_pass(tr, rs, st, ls, ic, it);
    int& nv = st.parc.nv(ic);
    move_component(cp, nv, st.conc.m0(ic, it), st.conc.massinp(ic), st.conc.massout(ic), ierr);
    if (cp.wants_room) make_room(tr, rs, st, ls, cp, ic, it, ierr);
    ParcelCount& count = st.parc.count;
    if (count.stop_it != 0 && ierr == 0) count.peak = std::max(count.peak, nv);
}
}  // namespace

void displace(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
              int& ierr) {
    ierr = 0;
    StepTrace tr{units, rs.un.iout, oc_chk(rs.sw.pr_mode, 4) && timrang(rs.sw.pr_mode, it)};
    for (int ic = 1; ic <= counts.ncomp; ++ic) {
        // A component moved by front tracking has its parcels rewritten by that step.
        if (ls.ret.tracked.size() != 0 && ls.ret.tracked(ic) == 1) continue;
        displace_one(tr, rs, st, ls, ic, it, ierr);
        if (ierr != 0) return;
    }
}

void displace_component(Units& units, const RunSetup& rs, RunState& st, LayerState& ls, int ic, int it,
                        int& ierr) {
    ierr = 0;
    StepTrace tr{units, rs.un.iout, oc_chk(rs.sw.pr_mode, 4) && timrang(rs.sw.pr_mode, it)};
    displace_one(tr, rs, st, ls, ic, it, ierr);
}

}  // namespace torva
