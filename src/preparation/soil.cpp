// Soil composition of the layer: particle and bulk densities, mass fractions, grains
// per bulk volume, solid mass and water volume of every cell.
#include <cmath>
#include <numbers>
#include <vector>

#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "preparation/prep_blocks.hpp"
#include "preparation/prepare.hpp"

namespace torva {

namespace {

using prep_detail::block_end;
using prep_detail::block_head;

// A sum of mass fractions that is not one: grain classes to the protocol, the
// lithocomponents to the console and then to the protocol.
void refuse_sum(Units& units, int iout, bool lith, double sum) {
    static const Format value(R"((" sum = ",e12.5))");
    auto block = [&](int unit) {
        block_head(units, unit);
        units.write_text(unit, lith ? " sum of mass fractions of lithocomponents"
                                    : " sum of mass fractions of grain size classes");
        units.write_text(unit, " is not equal one!");
        units.write(unit, value, {sum});
        block_end(units, unit);
    };
    if (lith) block(kConsole);
    block(iout);
}

// A zero divisor of the soil composition: what it is, where, and its value.
void refuse_zero(Units& units, int iout, const Format& where, std::initializer_list<FmtArg> at, const char* what,
                 const Format& value, double v) {
    block_head(units, iout);
    units.write(iout, where, at);
    units.write_text(iout, what);
    units.write(iout, value, {v});
    block_end(units, iout);
}

// p_dens = (1 - nip_lith) * l_dens; a zero particle density is refused.
void particle_densities(PrepareArgs& a, int& ierr) {
    static const Format lith(R"((" lithocomponent no. ",i2))");
    static const Format nip(R"((" nip_lith = ",e12.5))");
    static const Format ldens(R"((" l_dens = ",e12.5))");
    ComponentState& comp = a.st.comp;
    for (int j = 1; j <= a.rs.dim.nj; ++j) {
        comp.p_dens(j) = (1.0 - comp.nip_lith(j)) * comp.l_dens(j);
        if (comp.p_dens(j) != 0.0) continue;
        if (comp.l_dens(j) == 0.0)
            refuse_zero(a.units, a.rs.un.iout, lith, {j}, " has a solid density of zero!", ldens, comp.l_dens(j));
        else
            refuse_zero(a.units, a.rs.un.iout, lith, {j}, " has an intra-particle porosity of one!", nip,
                        comp.nip_lith(j));
        ierr = 1;
        return;
    }
}

// The sorption capacity of the grains per contaminant and lithocomponent.
void capacity_table(PrepareArgs& a) {
    static const Format head(R"((/," sorption capacity (dmnless):"," n_ip + K * p_dens:"))");
    static const Format dash(R"((" -----------------------------------------",/))");
    static const Format cont(R"((" contaminant ",i1))");
    static const Format row("(6(1x,e12.6))");
    static const Format koc(R"((" [values based on catalog data"," for Koc and foc]"))");
    static const Format kd(R"((" [values based on input data"," for Kd]"))");
    Units& u = a.units;
    const int iout = a.rs.un.iout;
    const int nj = a.rs.dim.nj;
    const ComponentState& comp = a.st.comp;
    const int dm = a.st.soil.diff_mode;
    u.write(iout, head);
    u.write(iout, dash);
    if (dm != 1 && dm != 2) return;
    std::vector<double> v(static_cast<std::size_t>(nj));
    for (int c = 1; c <= a.rs.dim.nc; ++c) {
        u.write(iout, cont, {c});
        // Multiplied from the left, p_dens first, as the capacity is defined.
        for (int j = 1; j <= nj; ++j)
            v[static_cast<std::size_t>(j - 1)] =
                (dm == 1 ? comp.p_dens(j) * comp.foc(j) * std::pow(10.0, comp.lkoc(c) - 3.0)
                         : comp.p_dens(j) * a.st.iso.psorp_ct(1, j, c)) +
                comp.nip_lith(j);
        u.write(iout, row, {FmtArg::reals(v)});
    }
    u.write(iout, dm == 1 ? koc : kd);
}

// Rescaled f_grli and f_lith of cell i with their sum tests.
void mass_fractions(PrepareArgs& a, int i, bool prot, int& ierr) {
    static const Format cell(R"((/," cell no. ",i5,/))");
    static const Format grli(R"((" f_grli[k=",i1,",j=",i1,"] =",f10.4))");
    static const Format lith(R"((" f_lith[j=",i1,"] =",f10.4))");
    Units& u = a.units;
    const int iout = a.rs.un.iout;
    const int nj = a.rs.dim.nj;
    const int nk = a.rs.dim.nk;
    SoilState& soil = a.st.soil;
    Real2& f_lith = a.ls.cells.f_lith;
    if (prot) u.write(iout, cell, {i});
    double sum = 0.0;
    for (int k = 1; k <= nk; ++k) {
        sum += soil.f_grain(k, i);
        for (int j = 1; j <= nj; ++j) {
            soil.f_grli(k, j, i) *= soil.f_grain(k, i);
            if (prot) u.write(iout, grli, {k, j, soil.f_grli(k, j, i)});
        }
    }
    if (comp_dbl(sum, 1.0, 1.0E-4) != 1) {
        refuse_sum(u, iout, false, sum);
        ierr = 1;
        return;
    }
    sum = 0.0;
    for (int j = 1; j <= nj; ++j) {
        f_lith(j, i) = 0.0;
        for (int k = 1; k <= nk; ++k) f_lith(j, i) += soil.f_grli(k, j, i);
        if (prot) u.write(iout, lith, {j, f_lith(j, i)});
        sum += f_lith(j, i);
    }
    if (comp_dbl(sum, 1.0, 1.0E-4) != 1) {
        refuse_sum(u, iout, true, sum);
        ierr = 1;
    }
}

// Bulk density of cell i from the porosity as read.  The travel-time modes 3 and 4 run
// a uniform column: cell 1's porosity, divided by cell 1's own saturation, for every
// cell (a per-cell saturation would not belong to that porosity).
void bulk_density(PrepareArgs& a, int i, int& ierr) {
    static const Format cell(R"((" cell no. ",i5))");
    static const Format sat_v(R"((" sat = ",e12.5))");
    static const Format sum_v(R"((" sum = ",e12.5))");
    const int sim_mode = a.rs.sw.sim_mode;
    const int is = sim_mode == 3 || sim_mode == 4 ? 1 : i;
    const ColumnState& col = a.st.col;
    const double sat = col.sat(is);
    if (sat == 0.0) {
        refuse_zero(a.units, a.rs.un.iout, cell, {is}, " has a saturation of zero!", sat_v, sat);
        ierr = 1;
        return;
    }
    double sum = 0.0;
    for (int j = 1; j <= a.rs.dim.nj; ++j) sum += a.ls.cells.f_lith(j, i) / a.st.comp.p_dens(j);
    if (sum == 0.0) {
        refuse_zero(a.units, a.rs.un.iout, cell, {i}, " has a sum of f_lith/p_dens of zero!", sum_v, sum);
        ierr = 1;
        return;
    }
    a.ls.cells.b_dens(i) = (1.0 - col.por(is) / sat) / sum;
}

// Grains of every class and lithocomponent per bulk volume in cell i.  A class that holds
// no solid of a lithocomponent has no grains of it, whatever its radius.
void grain_numbers(PrepareArgs& a, int i, int& ierr) {
    static const Format cls(R"((" grain size class no. ",i2," in cell no. ",i5))");
    static const Format rr_v(R"((" rr = ",e12.5))");
    const ComponentState& comp = a.st.comp;
    const SoilState& soil = a.st.soil;
    LayerCells& cel = a.ls.cells;
    for (int j = 1; j <= a.rs.dim.nj; ++j) {
        const double fl = cel.f_lith(j, i);
        for (int k = 1; k <= a.rs.dim.nk; ++k) {
            const double fg = soil.f_grli(k, j, i);
            if (fl == 0.0 || fg == 0.0) {
                cel.gr_dens(k, j, i) = 0.0;
                continue;
            }
            const double r = soil.rr(k);
            if (r == 0.0) {
                refuse_zero(a.units, a.rs.un.iout, cls, {k, i}, " has a grain radius of zero!", rr_v, r);
                ierr = 1;
                return;
            }
            const double v = fl * cel.b_dens(i) / comp.l_dens(j);
            cel.gr_dens(k, j, i) = v * (fg / fl) / (1.0 - comp.nip_lith(j)) * 0.75 / std::numbers::pi / r / r / r;
        }
    }
}

}  // namespace

void prep_soil(PrepareArgs& a, int& ierr) {
    static const Format mf_head(R"((/," mass fractions"))");
    static const Format mf_dash(R"((" -----------------------------------------"))");
    ierr = 0;
    Units& u = a.units;
    const int iout = a.rs.un.iout;
    const int nix = a.ls.nix;
    const Dimensions& d = a.rs.dim;
    const bool prot = oc_chk(a.rs.sw.pr_mode, 2);
    if (prot) wri_para(u, iout, "Soil Parameters", 15);
    particle_densities(a, ierr);
    if (ierr != 0) return;
    if (prot) {
        wr_d1d(u, iout, "particle densities p_dens", 25, a.st.comp.p_dens, d.nj, ierr);
        if (ierr != 0) return;
        capacity_table(a);
        u.write(iout, mf_head);
        u.write(iout, mf_dash);
    }
    for (int i = 1; i <= nix; ++i) {
        mass_fractions(a, i, prot, ierr);
        if (ierr == 0) bulk_density(a, i, ierr);
        if (ierr == 0) grain_numbers(a, i, ierr);
        if (ierr != 0) return;
    }
    if (prot) {
        wr_d3d(u, iout, "mass fractions", 14, a.st.soil.f_grli, d.nk, d.nj, nix, 0, 0, 0, ierr);
        if (ierr != 0) return;
        wr_d1d(u, iout, "bulk densities in M/L^3", 23, a.ls.cells.b_dens, nix, ierr);
        if (ierr != 0) return;
    }
    const ColumnState& col = a.st.col;
    for (int i = 1; i <= nix; ++i) {
        a.ls.cells.masse(i) = col.flow_area * col.delx(i) * a.ls.cells.b_dens(i);
        a.ls.cells.vfl(i) = col.flow_area * col.delx(i) * col.por(i);
    }
}

}  // namespace torva
