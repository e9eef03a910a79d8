/*
 * Sets up, resets and scans a layer's GrainWork: allocation sizes every array and empties the kept
 * factors once per layer, a reset zeroes per call what the call reads first, and the scan finds
 * the active classes from fw.
 */
#include "grain/work.hpp"

namespace torva {

void allocate_grain_work(GrainWork& w, int nk, int nj, int nrad) {
    w.nk = nk;
    w.nj = nj;
    w.nrad = nrad;
    // The new arrays hold no grid yet, so the entry must build r, a1 and c1 before use.
    w.grid_built = false;
    for (Real3* a : {&w.con2, &w.s2, &w.ds, &w.unab, &w.con_try, &w.pp, &w.qq}) a->allocate(nk, nj, nrad);
    for (Real2* a : {&w.f1, &w.f2, &w.fw, &w.m_iter}) a->allocate(nk, nj);
    for (Real1* a : {&w.r, &w.a1, &w.c1, &w.a, &w.b, &w.c, &w.rese, &w.gam, &w.x, &w.vol}) a->allocate(nrad);
    for (Real1* a : {&w.de, &w.dich_temp, &w.nah1, &w.nah2}) a->allocate(nj);
    w.lu_key.allocate(grain_factor_key, grain_factor_slots);
    w.lu_nodes.allocate(nrad, 4, grain_factor_slots);
    w.lu_rows.allocate(3, nrad, grain_factor_slots);
    w.lu_last.allocate(3, grain_factor_slots);
    // No slot holds factors yet: the first new matrix takes slot 0.
    w.lu_filled = 0;
    w.lu_next = 0;
    w.lu_hit = 0;
}

void reset_grain_work(GrainWork& w) {
    w.f1.fill(0.0);
    w.f2.fill(0.0);
    w.ds.fill(0.0);
    w.nah1.fill(0.0);
    w.nah2.fill(0.0);
    w.n_step = 0;
}

bool find_last_active(GrainWork& w) {
    w.i_last = 0;
    w.j_last = 0;
    w.n_active = 0;
    // Scanning i outer, j inner, the last hit wins: fw nonzero at (1,2) and (2,1) gives i_last 2,
    // j_last 1, n_active 2.
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j)
            if (w.fw(i, j) != 0.0) {
                w.i_last = i;
                w.j_last = j;
                ++w.n_active;
            }
    return w.i_last != 0;
}

}  // namespace torva
