// Brackets and levers of the breakthrough positions and profile times.
#include "preparation/sections.hpp"

namespace torva {

namespace {

// Centre of cell i; the inflow (i = 0) and the outlet (i = nix + 1) stand for the
// column's ends, so that a position between an end and the nearest centre has a
// bracket too.
double centre(const View<const double, 1> x, const View<const double, 1> delx, double xout, int nix, int i) {
    if (i == 0) return 0.0;
    if (i == nix + 1) return xout;
    // For example, x(i) = 2 and delx(i) = 1 put the centre at 2.5.
    return x(i) + 0.5 * delx(i);
}

// Written to the protocol unit only, not to the console.
[[gnu::cold]] void refuse_position(Units& units, int iout, int b, double xb, double xout) {
    static const Format head(R"((/,/," Subroutine PREPARE:",/))");
    static const Format l1(R"((" breakthrough position no. ",i2," lies outside"))");
    static const Format l2(R"((" the column from 0 to",e15.8,":"))");
    static const Format l3(R"((" x =",e15.8))");
    static const Format stop(R"((" TORVA will stop now."))");
    units.write(iout, head);
    units.write(iout, l1, {b});
    units.write(iout, l2, {xout});
    units.write(iout, l3, {xb});
    units.write(iout, stop);
}

// Breakthrough position b: the first pair of neighbouring centres that brackets it;
// failing that the inflow and the first centre, or the last centre and the outlet.
// Returns the downgradient index (0 when nothing brackets it).
int bracket_position(PrepareArgs& a, int b) {
    TimeState& tim = a.st.tim;
    const View<const double, 1> x = a.ls.cells.x;
    const View<const double, 1> delx = a.st.col.delx;
    const int nix = a.ls.nix;
    // The column length is rebuilt from the last cell: x(nix) = 9 and delx(nix) = 1 give xout 10.
    const double xout = x(nix) + delx(nix);
    const double xb = tim.xbtc(b);
    // Both ends are inclusive, and the levers are the distances from xb back to the upper centre
    // and on to the lower one. With centres 0.5 and 1.5 and xb 1.2, the levers are 0.7 and 0.3.
    auto try_pair = [&](int i) {
        const double up = centre(x, delx, xout, nix, i - 1);
        const double down = centre(x, delx, xout, nix, i);
        if (!(down >= xb && up <= xb)) return false;
        tim.is_relf_btc(b, 1) = i - 1;
        tim.is_relf_btc(b, 2) = i;
        tim.ipollvr_btc(b, 1) = xb - up;
        tim.ipollvr_btc(b, 2) = down - xb;
        return true;
    };
    // Interior pairs are tried first and in order, so a position exactly on the centre of cell i
    // takes pair (i−1, i) with a downgradient lever of 0.
    for (int i = 2; i <= nix; ++i)
        if (try_pair(i)) return i;
    if (try_pair(1)) return 1;
    if (try_pair(nix + 1)) return nix + 1;
    // On a miss nothing is written, so the zeros set by prep_interpolation remain.
    return 0;
}

// The x value lines are recomputed from i rather than read from the stored nodes. For the fallback
// i = nix + 1 they show the last centre and xout, while the stored nodes stay 0.
void btc_block(PrepareArgs& a, int b, int i) {
    static const Format l1(R"(("      btc no. ",i2,":"))");
    static const Format l2(R"(("         x value:              ",f8.3))");
    static const Format l3(R"(("         upgradient node:      ",i4))");
    static const Format l4(R"(("         upgradient x value    ",f8.3))");
    static const Format l5(R"(("         downgradient node:    ",i4))");
    static const Format l6(R"(("         downgradient x value: ",f8.3))");
    static const Format l7(R"(("         upgradient lever:     ",f8.3))");
    static const Format l8(R"(("         downgradient lever:   ",f8.3))");
    const TimeState& tim = a.st.tim;
    const int iout = a.rs.un.iout;
    const View<const double, 1> x = a.ls.cells.x;
    const View<const double, 1> delx = a.st.col.delx;
    a.units.write(iout, l1, {b});
    a.units.write(iout, l2, {tim.xbtc(b)});
    a.units.write(iout, l3, {tim.is_relf_btc(b, 1)});
    const int nix = a.ls.nix;
    const double xout = x(nix) + delx(nix);
    a.units.write(iout, l4, {centre(x, delx, xout, nix, i - 1)});
    a.units.write(iout, l5, {tim.is_relf_btc(b, 2)});
    a.units.write(iout, l6, {centre(x, delx, xout, nix, i)});
    a.units.write(iout, l7, {tim.ipollvr_btc(b, 1)});
    a.units.write(iout, l8, {tim.ipollvr_btc(b, 2)});
}

// Takes the first step it with tges(it−1) ≤ t ≤ tges(it). For example, tges 0, 10, 20 and t = 15
// give steps 1 and 2 with levers 5 and 5. A time outside the run is not refused; its entries stay
// 0.
void bracket_profile(TimeState& tim, int nit, int p) {
    const double t = tim.tprof(p);
    for (int it = 1; it <= nit; ++it) {
        if (tim.tges(it) >= t && tim.tges(it - 1) <= t) {
            tim.is_relf_prof(p, 1) = it - 1;
            tim.is_relf_prof(p, 2) = it;
            tim.ipollvr_prof(p, 1) = t - tim.tges(it - 1);
            tim.ipollvr_prof(p, 2) = tim.tges(it) - t;
            return;
        }
    }
}

// An unbracketed profile has both steps 0, so both time lines show tges(0).
void profile_block(PrepareArgs& a, int p) {
    static const Format l1(R"(("      profile no. ",i2,":"))");
    static const Format l2(R"(("         time value:            ",e12.4))");
    static const Format l3(R"(("         previous time step:    ",i5))");
    static const Format l4(R"(("         previous time value:   ",e12.4))");
    static const Format l5(R"(("         subsequent time step:  ",i5))");
    static const Format l6(R"(("         subsequent time value: ",e12.4))");
    static const Format l7(R"(("         previous lever:        ",e12.4))");
    static const Format l8(R"(("         subsequent lever:      ",e12.4))");
    const TimeState& tim = a.st.tim;
    const int iout = a.rs.un.iout;
    a.units.write(iout, l1, {p});
    a.units.write(iout, l2, {tim.tprof(p)});
    a.units.write(iout, l3, {tim.is_relf_prof(p, 1)});
    a.units.write(iout, l4, {tim.tges(tim.is_relf_prof(p, 1))});
    a.units.write(iout, l5, {tim.is_relf_prof(p, 2)});
    a.units.write(iout, l6, {tim.tges(tim.is_relf_prof(p, 2))});
    a.units.write(iout, l7, {tim.ipollvr_prof(p, 1)});
    a.units.write(iout, l8, {tim.ipollvr_prof(p, 2)});
}

}  // namespace

void prep_interpolation(PrepareArgs& a, int& ierr) {
    ierr = 0;
    static const Format heading(R"((/,/," -----------------------------------------"))");
    static const Format title(R"((" Preparation of btc and profile generation"))");
    static const Format rule(R"((" -----------------------------------------",/))");
    static const Format btcs(R"((" --- btcs"))");
    static const Format profiles(R"((/," --- profiles"))");
    const int iout = a.rs.un.iout;
    const int nbtc = a.rs.dim.nbtc;
    const int nprf = a.rs.dim.nprf;
    TimeState& tim = a.st.tim;
    a.units.write(iout, heading);
    a.units.write(iout, title);
    a.units.write(iout, rule);

    // Zeroing is needed because bracket_position writes only on a hit.
    for (int b = 1; b <= nbtc; ++b) {
        tim.is_relf_btc(b, 1) = tim.is_relf_btc(b, 2) = 0;
        tim.ipollvr_btc(b, 1) = tim.ipollvr_btc(b, 2) = 0.0;
    }
    a.units.write(iout, btcs);
    for (int b = 1; b <= nbtc; ++b) {
        int i = bracket_position(a, b);
        // Only mode 1 samples the positions; elsewhere one outside the column costs
        // nothing and gets its block with nodes and levers 0: the search ended after the
        // last cell, whose centre and the outlet stand on its x value lines.
        if (i == 0 && a.rs.sw.sim_mode == 1) {
            refuse_position(a.units, iout, b, tim.xbtc(b), a.ls.cells.x(a.ls.nix) + a.st.col.delx(a.ls.nix));
            ierr = 1;
            return;
        }
        if (i == 0) i = a.ls.nix + 1;
        btc_block(a, b, i);
    }

    // bracket_profile also writes only on a hit, so this reset is what an unbracketed profile
    // keeps.
    for (int p = 1; p <= nprf; ++p) {
        tim.is_relf_prof(p, 1) = tim.is_relf_prof(p, 2) = 0;
        tim.ipollvr_prof(p, 1) = tim.ipollvr_prof(p, 2) = 0.0;
    }
    a.units.write(iout, profiles);
    for (int p = 1; p <= nprf; ++p) {
        // Profiles are never refused; every one gets its block whether bracketed or not.
        bracket_profile(tim, a.rs.dim.nit, p);
        profile_block(a, p);
    }
}

}  // namespace torva
