// Write-back, merge and cell-parcel relation: the rebuilt partitions of one parcel go
// back into the parcel arrays under consecutive numbers; two neighbours in one cell
// become one partition with the width-weighted height; every partition written is
// entered in its cell.
#include "transport/pass.hpp"

namespace torva {

namespace {
bool enter(CompPass& cp, int ix, int iv_to, int ip, int& ierr) {
    int& np = cp.npincell(cp.ic, ix);
    np = np + 1;
    if (np > cp.mxpic) {
        blocks::entries_exceeded(cp.tr.units, cp.tr.iout, cp.mxpic, ix, cp.it);
        ierr = 1;
        return false;
    }
    cp.ipincell(1, np, cp.ic, ix) = iv_to;
    cp.ipincell(2, np, cp.ic, ix) = ip;
    return true;
}
}  // namespace

void write_back(CompPass& cp, int iv, int iv_to, int offset, int& ierr) {
    const int n = cp.nip(iv) + offset;
    int m = 0;  // pairs merged so far
    int j = 0;  // rebuilt partition read
    while (true) {
        j = j + 1;
        const int ip = j - m;
        int skip = 0;
        if (j <= n) {
            const int ix = cp.icell(j);
            if (ix < 1 || ix > cp.col.nix) {  // kept out by the rebuild; never lose a piece silently
                blocks::out_of_range(cp.tr.units, cp.tr.iout, cp.ic, iv, ix, cp.col.nix, cp.it);
                ierr = 1;
                return;
            }
            if (!enter(cp, ix, iv_to, ip, ierr)) return;
            if (cp.icell(j) == cp.icell(j + 1)) {
                const double w1 = cp.xv_new(iv, j);
                const double w2 = cp.xv_new(iv, j + 1);
                const double w = w1 + w2;
                cp.xv(iv_to, ip) = w;
                if (w == 0.0) {
                    blocks::zero_width_merge(cp.tr.units, cp.tr.iout, j, iv, cp.ic, cp.it);
                    ierr = 1;
                    return;
                }
                cp.yv(iv_to, ip) = (w1 * cp.yv_new(iv, j) + w2 * cp.yv_new(iv, j + 1)) / w;
                m = m + 1;
                skip = 1;
            } else {
                cp.xv(iv_to, ip) = cp.xv_new(iv, j);
                cp.yv(iv_to, ip) = cp.yv_new(iv, j);
            }
        }
        cp.iposx(iv_to, ip) = cp.ipos2(iv, j);
        cp.posx(iv_to, ip) = cp.pos2(iv, j);
        if (j > n) break;
        j = j + skip;
    }
    cp.nip(iv_to) = n - m;
}

}  // namespace torva
