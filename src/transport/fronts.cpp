#include "transport/fronts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "chemistry/bundles.hpp"
#include "chemistry/reaclib.hpp"
#include "transport/displace.hpp"
#include "transport/outflow.hpp"
#include "transport/pass.hpp"

namespace torva {

namespace {

// A component's chemistry in one soil: its total at a mobile concentration, the slope
// of that, and the concentration of a total.  A contaminant's mobile concentration is its
// dissolved one and what the micelles of the steady surfactant state carry, (1 + mic)
// times the dissolved one (a tracked contaminant's micelles bind in proportion); its
// total counts the micelles and the sorbed surfactant of that state as the cell
// equilibrium does.  A surfactant's is its monomers and micelles, the sorbed layer at its
// capacity above the cmc.
struct Chem {
    ChemProtocol pc;
    ContSorption cs;
    SurfPhases sf;  // the steady surfactant phases a contaminant meets; none without surfactant
    ChemDims d;
    CellSoil cell;
    bool surf = false;
    SurfSorption sp;
    double cmc = 0.0;
    double cap = 0.0;  // the sorbed layer at capacity, per mass of solid
    double mic = 0.0;  // a contaminant's micellar concentration over its dissolved one

    // The total f at c and its slope df.
    void eq(double c, double& f, double& df) const {
        if (!surf && mic == 0.0) {
            cont_eq(pc.units, c, 0.0, cs, sf, d, cell, f, df);
        } else if (!surf) {
            // At the dissolved concentration; the slope per mobile concentration.
            cont_eq(pc.units, c / (1.0 + mic), 0.0, cs, sf, d, cell, f, df);
            df = df / (1.0 + mic);
        } else if (c > cmc) {
            f = cell.b_dens * cap + cell.por * c;
            df = cell.por;
        } else {
            surf_eq(pc.units, c, 0.0, sp, d, cell, f, df);
        }
    }
    double total(double c) const {
        double f = 0.0, df = 0.0;
        eq(c, f, df);
        return f;
    }
    double slope(double c) const {
        double f = 0.0, df = 0.0;
        eq(c, f, df);
        return df;
    }
    // The root of total(c) = t by the program's finders, to the last bits: the tracking
    // places the state between its neighbouring levels by it.  The total is at least
    // por c, so the root lies below t / por.  ierr 1 where the search failed (it has
    // written its block).
    double conc(double t, int& ierr) const {
        ierr = 0;
        if (!(t > 0.0)) return 0.0;
        if (surf) {
            // As the cell equilibrium splits a surfactant's total.
            const double e = (t - cell.b_dens * cap) / cell.por;
            if (e > cmc) return e;
            return s_root(0.0, below_pole(t / cell.por, surf_pole(sp, d, cell)), Tolerances{0.0, kRootAccuracy, 200}, t, sp, d, cell, pc, ierr);
        }
        // The search is on the dissolved concentration.
        // A BET isotherm's pole bounds it too: beyond it the total falls again.
        const double pole = cont_pole(cs, sf, d, cell);
        double hi = below_pole(cell.por > 0.0 ? t / cell.por : t, pole);
        for (int k = 0; k < 200 && hi < pole && total(hi * (1.0 + mic)) < t; ++k) hi = below_pole(2.0 * hi, pole);
        return c_root(0.0, hi, Tolerances{0.0, kRootAccuracy, 200}, t, cs, sf, d, cell, pc, ierr) * (1.0 + mic);
    }
    // The same from the concentration c_old of a nearby total (a piece before its
    // reaction): in closed form where the total is a Langmuir term and a linear one,
    // otherwise Newton steps while they approach, the search above where they do not.
    double conc_near(double t, double c_old) const {
        if (!(t > 0.0)) return 0.0;
        if (closed) {
            // p c + a c / (k c + 1) = t: p k c^2 + (p + a - t k) c - t = 0, its positive
            // root without cancellation.
            const double qa = lin * lang_k, qb = lin + lang_a - t * lang_k;
            const double root = std::sqrt(qb * qb + 4.0 * qa * t);
            const double c = qb >= 0.0 ? 2.0 * t / (qb + root) : (root - qb) / (2.0 * qa);
            if (std::isfinite(c) && c > 0.0) return c * (1.0 + mic);
        }
        double c = c_old;
        for (int k = 0; k < 6 && c > 0.0 && std::isfinite(c); ++k) {
            double f = 0.0, df = 0.0;
            eq(c, f, df);
            if (!(df > 0.0)) break;
            const double next = c - (f - t) / df;
            if (std::fabs(next - c) <= kRootAccuracy * next) return next;
            c = next;
        }
        // A failed search leaves a state the tracking refuses (FrontTrack::reset_contents).
        int ierr = 0;
        return conc(t, ierr);
    }
    // Two decades below the tracking's tolerance on its levels (1e-12 of a table's range),
    // so a state lands between the same two levels wherever the search stops.
    static constexpr double kRootAccuracy = 1.0e-14;

    // A contaminant whose total is lin c + lang_a c / (lang_k c + 1) (linear and Langmuir
    // sorption, one affinity for every Langmuir term, no micelle or sorbed surfactant to
    // bind to): closed 1.
    bool closed = false;
    double lin = 0.0, lang_a = 0.0, lang_k = 0.0;
    void find_closed_form() {
        closed = false;
        if (surf || binds_to_surfactant() || !(cell.por > 0.0)) return;
        lin = cell.por;
        lang_a = 0.0;
        lang_k = 0.0;
        for (int l = 1; l <= d.nj; ++l) {
            const double w = cs.f_eq(l) * cell.f_lith(l) * cell.b_dens;
            if (w == 0.0) continue;
            const auto K = cs.psorp_ct.slice(l);
            if (cs.isorp_ct(l) == 1) {
                lin += w * K(1);
            } else if (cs.isorp_ct(l) == 3 && K(1) > 0.0 && (lang_k == 0.0 || K(1) == lang_k)) {
                lang_k = K(1);
                lang_a += w * K(1) * K(2);
            } else {
                return;
            }
        }
        closed = lang_k > 0.0 && lang_a > 0.0 && std::isfinite(lin) && std::isfinite(lang_a);
    }
    // Whether the surfactant phases hold micelles or sorbed surfactant (the terms the
    // contaminant balance counts only where they are positive).
    bool binds_to_surfactant() const {
        for (int s = 1; s <= d.fs * d.ns; ++s) {
            if (sf.s_mic(s) > 0.0) return true;
            for (int l = 1; l <= d.nj; ++l)
                if (sf.s_sorb(l, s) > 0.0) return true;
        }
        return false;
    }
    // Whether the contaminant's factor is one at every concentration: its own sorption
    // and its binding to the micelles and the sorbed surfactant present all proportional.
    bool factor_constant() const {
        ChemDims own = d;
        own.ns = 0;
        if (!c_ret_constant(cs, own, cell)) return false;
        for (int s = 1; s <= d.fs * d.ns; ++s) {
            if (sf.s_mic(s) > 0.0 && !proportional(cs.imic_ct(s), cs.pmic_ct.slice(s), false)) return false;
            for (int l = 1; l <= d.nj; ++l)
                if (sf.s_sorb(l, s) > 0.0 && !proportional(cs.imono_ct(s), cs.pmono_ct.slice(s), false)) return false;
        }
        return true;
    }
    // The micelles' share mic where each binds in proportion to the dissolved
    // concentration; false where one does not.
    bool find_micelle_share() {
        mic = 0.0;
        for (int s = 1; s <= d.fs * d.ns; ++s) {
            const double r = sf.s_mic(s);
            if (!(r > 0.0)) continue;
            const auto K = cs.pmic_ct.slice(s);
            if (!proportional(cs.imic_ct(s), K, false)) return false;
            mic += cs.imic_ct(s) == 6 ? K(1) * r : K(1);
        }
        return std::isfinite(mic);
    }
};

// Component ic (surfactants first, then contaminants) in the soil of cell ix; a
// contaminant meeting the surfactant phases sf, or without sf its own isotherms alone.
Chem chem_of(Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls, int ic, int it, int ix,
             const SurfPhases* sf = nullptr) {
    const int nsurf = rs.dim.fs * rs.dim.ns;
    Chem ch{chem_protocol(units, rs, it), {}, SurfPhases{}, chem_dims(rs), cell_soil(st, ls, ix), false, {}, 0.0, 0.0};
    if (ic > nsurf) {
        ch.cs = cont_sorption(st, ic - nsurf);
        if (sf != nullptr) {
            ch.sf = *sf;
            // A micelle binding that is not proportional keeps the contaminant with its
            // parcels (micelles_curved): no share then.
            if (!ch.find_micelle_share()) ch.mic = 0.0;
        } else {
            ch.d.ns = 0;
        }
        ch.find_closed_form();
        return ch;
    }
    ch.surf = true;
    ch.sp = surf_sorption(st, ic);
    ch.cmc = st.comp.cmc(ic);
    for (int j = 1; j <= rs.dim.nj; ++j) ch.cap += st.work.max_s_sorb(j, ic) * ch.cell.f_lith(j);
    return ch;
}

// The facts of the layer that decide every component's route.
RouteFacts layer_facts(const RunSetup& rs, const RunState& st, const LayerState& ls, bool own_transport) {
    RouteFacts f;
    f.own_transport = own_transport;
    f.reactive = rs.sw.sim_mode != 0 && rs.sw.sim_mode != 2;
    f.room = ls.nix >= 1 && parcel_capacity(rs, st.parc) >= ls.nix && rs.par.mxip >= 2 && rs.par.mxpic >= 1;
    f.flows = st.col.flow_rate > 0.0 && st.col.flow_area > 0.0;
    return f;
}

// Whether cells a and b hold one soil: what the contaminant's total reads of a cell.
bool same_soil(const RunSetup& rs, const RunState& st, const LayerState& ls, int a, int b) {
    if (ls.cells.b_dens(a) != ls.cells.b_dens(b) || st.col.por(a) != st.col.por(b)) return false;
    for (int j = 1; j <= rs.dim.nj; ++j)
        if (ls.cells.f_lith(j, a) != ls.cells.f_lith(j, b)) return false;
    return true;
}

// The layer's stretches of one soil into fc.nseg and fc.first.
void find_stretches(FrontColumns& fc, const RunSetup& rs, const RunState& st, const LayerState& ls) {
    const int nix = ls.nix;
    fc.first.allocate(nix + 1);
    fc.nseg = 1;
    fc.first(1) = 1;
    for (int ix = 2; ix <= nix; ++ix)
        if (!same_soil(rs, st, ls, ix - 1, ix)) fc.first(++fc.nseg) = ix;
    fc.first(fc.nseg + 1) = nix + 1;
}

FrontTrack& stretch(FrontColumns& fc, int ic, int s) {
    return fc.track[static_cast<std::size_t>((ic - 1) * fc.nseg + s - 1)];
}

// Cells fc.first(s) .. fc.first(s+1)-1 of a (nix) array.
View<double, 1> cells_of(const FrontColumns& fc, Real1& a, int s) {
    return View<double, 1>(a.data() + fc.first(s) - 1, std::array<Dim, 1>{Dim(fc.first(s + 1) - fc.first(s))});
}

// The steady surfactant phases stretch s holds.
SurfPhases steady_phases(const FrontColumns& fc, int s) { return SurfPhases{fc.s_sorb.slice(s), fc.s_mic.slice(s)}; }

// Component ic in the soil of stretch s: a contaminant in a run with surfactants with
// the steady phases of the stretch.
Chem chem_in(const FrontColumns& fc, Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls,
             int ic, int it, int s) {
    if (ic > rs.dim.fs * rs.dim.ns && rs.dim.fs * rs.dim.ns > 0) {
        const SurfPhases sf = steady_phases(fc, s);
        return chem_of(units, rs, st, ls, ic, it, fc.first(s), &sf);
    }
    return chem_of(units, rs, st, ls, ic, it, fc.first(s));
}

// Relative difference from the steady surfactant state within which a cell's total or
// the inflow counts as that state: the rounding of the parcels' sums and of the
// equilibrium's rebuild, far below any inflow that changes it.
constexpr double kSteadyShare = 1.0e-12;

bool near_steady(double a, double ref) { return std::fabs(a - ref) <= kSteadyShare * std::fabs(ref); }

// Whether the steady surfactant state in fc holds in every cell at the start of step it
// and is that step's inflow.  No surfactant is exactly 0.
bool surfactant_steady(const FrontColumns& fc, const RunSetup& rs, const RunState& st, int it) {
    const int nsurf = rs.dim.fs * rs.dim.ns;
    for (int is = 1; is <= nsurf; ++is) {
        if (!near_steady(st.conc.c_inp(is, it), fc.s_in(is))) return false;
        for (int s = 1; s <= fc.nseg; ++s) {
            const double ref = fc.s_steady(is, s);
            for (int ix = fc.first(s); ix < fc.first(s + 1); ++ix)
                if (!near_steady(st.conc.s_tot(is, ix), ref)) return false;
        }
    }
    return true;
}

// The steady surfactant state of the layer's start into fc: each surfactant at its
// first step's inflow, in each stretch its soil's total at that concentration and the
// phases the cell equilibrium gave the stretch's first cell.  False where the cells do
// not hold it (or the layer has no step).
bool find_steady_surfactant(FrontColumns& fc, Units& units, const RunSetup& rs, const RunState& st,
                            const LayerState& ls) {
    const int nsurf = rs.dim.fs * rs.dim.ns, nj = rs.dim.nj;
    fc.s_in.allocate(nsurf);
    fc.s_steady.allocate(nsurf, fc.nseg);
    fc.s_mic.allocate(nsurf, fc.nseg);
    fc.s_sorb.allocate(nj, nsurf, fc.nseg);
    if (st.conc.c_inp.extent(2) < 1) return false;
    for (int is = 1; is <= nsurf; ++is) {
        fc.s_in(is) = st.conc.c_inp(is, 1);
        for (int s = 1; s <= fc.nseg; ++s) {
            const int ix = fc.first(s);
            fc.s_steady(is, s) = chem_of(units, rs, st, ls, is, 0, ix).total(fc.s_in(is));
            fc.s_mic(is, s) = ls.ph.s_mic(is, ix);
            for (int l = 1; l <= nj; ++l) fc.s_sorb(l, is, s) = ls.ph.s_sorb(l, is, ix);
        }
    }
    return surfactant_steady(fc, rs, st, 1);
}

// Adds level x with its total tx to the table (c, tv), in order, unless a level lies
// within rounding of it.
void add_level(Real1& c, Real1& tv, double x, double tx) {
    const int n = static_cast<int>(c.size());
    const double tol = 1e-12 * c(n);
    int k = 1;
    while (k <= n && c(k) < x) ++k;
    if ((k <= n && c(k) - x <= tol) || (k > 1 && x - c(k - 1) <= tol)) return;
    Real1 nc(n + 1), nt(n + 1);
    for (int i = 1; i <= n + 1; ++i) {
        const int j = i < k ? i : i - 1;
        nc(i) = i == k ? x : c(j);
        nt(i) = i == k ? tx : tv(j);
    }
    c = std::move(nc);
    tv = std::move(nt);
}

// How the factor T/c of ch changes with the concentration below cmax, probed at
// halvings of cmax down to cmin or a millionth of cmax, whichever is lower: the largest
// change of its logarithm over one halving per log 2 (step), whether it leaves the
// factor at cmax beyond rounding at all (bends), and the change of its logarithm
// between cmax and the concentrations from cmin up (span; none where cmin is not below
// cmax).
struct FactorProbe {
    double step = 0.0, span = 0.0;
    bool bends = false;
};

FactorProbe probe_factor(const Chem& ch, double cmin, double cmax) {
    FactorProbe p;
    const bool below = cmin > 0.0 && cmin < cmax;
    const double octaves = below ? std::log2(cmax / cmin) : 0.0;
    const int halvings = std::clamp(static_cast<int>(std::ceil(octaves)), 20, 1000);
    const double r_top = ch.total(cmax) / cmax;
    double c = cmax, r = r_top;
    for (int k = 1; k <= halvings; ++k) {
        const double b = 0.5 * c, rb = ch.total(b) / b;
        if (!(b > 0.0) || !std::isfinite(rb)) break;
        p.step = std::max(p.step, std::fabs(std::log(r / rb)) / std::log(2.0));
        if (!(std::fabs(rb - r_top) <= kSameFactorShare * r_top)) p.bends = true;
        if (below && b >= cmin) p.span = std::max(p.span, std::fabs(std::log(rb / r_top)));
        c = b;
        r = rb;
    }
    if (below) p.span = std::max(p.span, std::fabs(std::log(ch.total(cmin) / cmin / r_top)));
    return p;
}

// What component_route and the set-up read of component ic: its facts, per stretch its
// chemistry and level table, its cells' contents (cell_t) and concentrations (cell_c).
struct ComponentFacts {
    RouteFacts f;
    std::vector<Chem> soils;
    std::vector<Real1> lev_c, lev_t;
    Real1 cell_c, cell_t;
};

// The facts of component ic (surfactants first, then contaminants) on the layer's facts;
// steady: the surfactant state the contaminants meet is steady at the start.  Reads its
// cells' contents as concentrations (only where its factor may change), the largest
// and the smallest positive concentration it meets, and probes its factor over them
// once (probe_factor).
void find_route_facts(ComponentFacts& cf, FrontColumns& fc, Units& units, const RunSetup& rs, const RunState& st,
                      const LayerState& ls, bool steady, int ic) {
    RouteFacts& f = cf.f;
    const int nix = ls.nix;
    const int nsurf = rs.dim.fs * rs.dim.ns;
    const bool surf = ic <= nsurf;
    f.surfactant = surf;
    f.surfactant_changes = !surf && nsurf > 0 && !steady;
    f.reacts = !surf && st.soil.diff_mode != 0;
    for (int ix = 1; ix <= nix && !surf; ++ix)
        if (st.conc.bio_type(ic - nsurf, ix) != 0) f.reacts = true;
    // A contaminant meeting a changing surfactant: its own isotherms.
    for (int s = 1; s <= fc.nseg; ++s)
        cf.soils.push_back(steady ? chem_in(fc, units, rs, st, ls, ic, 0, s) : chem_of(units, rs, st, ls, ic, 0, fc.first(s)));
    f.curved = surf;
    for (const Chem& ch : cf.soils) {
        if (surf) continue;
        if (!ch.factor_constant()) f.curved = true;
        Chem probe = ch;
        if (nsurf > 0 && steady && !probe.find_micelle_share()) f.micelles_curved = true;
    }
    if (!f.curved) return;
    cf.cell_c.allocate(nix);
    cf.cell_t.allocate(nix);
    double cmax = 0.0, cmin = INFINITY;
    for (int t = 1; t <= st.conc.c_inp.extent(2); ++t) {
        const double c = st.conc.c_inp(ic, t);
        cmax = std::max(cmax, c);
        if (c > 0.0) cmin = std::min(cmin, c);
    }
    for (int s = 1; s <= fc.nseg; ++s) {
        for (int ix = fc.first(s); ix < fc.first(s + 1); ++ix) {
            cf.cell_t(ix) = surf ? st.conc.s_tot(ic, ix) : st.conc.c_tot(ic - nsurf, ix);
            int ierr = 0;
            if (cf.cell_t(ix) >= 0.0 && std::isfinite(cf.cell_t(ix)))
                cf.cell_c(ix) = cf.soils[static_cast<std::size_t>(s - 1)].conc(cf.cell_t(ix), ierr);
            if (ierr != 0 || !(cf.cell_t(ix) >= 0.0) || !std::isfinite(cf.cell_t(ix)) || !(cf.cell_c(ix) >= 0.0)) {
                f.roots = false;
                return;
            }
            cmax = std::max(cmax, cf.cell_c(ix));
            if (cf.cell_c(ix) > 0.0) cmin = std::min(cmin, cf.cell_c(ix));
        }
    }
    f.holds = cmax > 0.0 && std::isfinite(cmax);
    if (!f.holds) return;
    // A surfactant's factor counts as curved where it changes over the range it meets
    // (not without sorption, nor with a linear one that never reaches the cmc).
    f.curved = !surf;
    f.follows = false;
    for (const Chem& ch : cf.soils) {
        const FactorProbe p = probe_factor(ch, cmin, cmax);
        if (p.bends) f.curved = true;
        if (p.step > kCurvatureShare || p.span > kSpanShare) f.follows = true;
    }
    // The level tables serve the tracking alone (its start may still not fit, or a
    // table not rise): none for a component the facts found so far send to its parcels.
    if (component_route(f).route == Route::parcels) return;
    // Each soil's own levels: a level table also fine where another soil bends would
    // split every fan of this one into steps it does not need.  What enters from the
    // stretch above is a state of this soil all the same, off its levels.
    cf.lev_c.resize(cf.soils.size());
    cf.lev_t.resize(cf.soils.size());
    for (std::size_t k = 0; k < cf.soils.size() && f.curved; ++k) {
        const Chem& ch = cf.soils[k];
        int ierr = 0;
        front_levels([&](double x) { return ch.total(x); }, [&](double x) { return ch.slope(x); }, 0.0, cmax, nix,
                     cf.lev_c[k], cf.lev_t[k], ierr);
        if (ierr != 0) {
            f.increasing = false;
            return;
        }
        // The kink of a surfactant's total at the cmc, where its micelles begin, is a
        // level: a chord across it would misread the flux there.
        if (surf && ch.cmc > 0.0 && ch.cmc < cmax) add_level(cf.lev_c[k], cf.lev_t[k], ch.cmc, ch.total(ch.cmc));
    }
}

// Sets up the tracking of component ic from its facts; false where the tracking has no
// room for the layer's start.
bool setup_component(FrontColumns& fc, const RunState& st, const LayerState& ls, ComponentFacts& cf, int ic) {
    const int nix = ls.nix;
    int most = 0;
    for (const Real1& c : cf.lev_c) most = std::max(most, static_cast<int>(c.size()));
    for (int s = 1; s <= fc.nseg; ++s) {
        const int n = fc.first(s + 1) - fc.first(s);
        Real1 edges(n + 1);
        for (int i = 1; i <= n + 1; ++i) edges(i) = fc.edges(fc.first(s) + i - 1) - fc.edges(fc.first(s));
        // An inflow change may start a jump at every level in the first cell, and a fan of
        // the stretch above may pass whole; the rest of the column holds a few per cell.
        const int capacity = 4 * most + 8 * nix + 16;
        int ierr = 0;
        const std::size_t k = static_cast<std::size_t>(s - 1);
        stretch(fc, ic, s).setup(cf.lev_c[k].view(), cf.lev_t[k].view(), st.col.flow_rate / st.col.flow_area,
                                 edges.view(), capacity, cells_of(fc, cf.cell_c, s), cells_of(fc, cf.cell_t, s), ierr);
        if (ierr != 0) return false;
        stretch(fc, ic, s).log_outlet(s < fc.nseg);
    }
    // A contaminant's reactive step changes its totals only by a reaction (its
    // equilibrium keeps them, see close_to_total).  A surfactant's parcels come back as
    // they were written: the step after the reaction rebuilds its totals from the phases
    // but writes nothing into its parcels, and evening a cell out keeps its content.
    fc.handback[static_cast<std::size_t>(ic - 1)] = cf.f.reacts ? 1 : 0;
    return true;
}

// The content of component ic's partitions in cell ix, summed in the order of the
// cell-parcel relation.
double parcel_content(const RunState& st, const LayerState& ls, int ic, int ix) {
    double sum = 0.0;
    for (int k = 1; k <= ls.rel.npincell(ic, ix); ++k) {
        const int iv = ls.rel.ipincell(1, k, ic, ix), ip = ls.rel.ipincell(2, k, ic, ix);
        sum += st.parc.yv(iv, ip, ic) * st.parc.xv(iv, ip, ic);
    }
    return sum;
}

// Component ic's parcels holding the tracking's content, one partition per cell:
// parcel nix + 1 - ix covers cell ix, so parcel 1 ends at the outlet and the newest
// starts at the inflow.  With split_fronts (a surfactant) a cell that a front has
// entered and not yet left (a clean tail, FrontTrack::clean_tails) gets two parcels, the
// clean water ahead of the front and the water behind it: the reactive step reads a
// surfactant front entering clean water from the partitions of its cell, as the parcels
// of a front carry it, also where the front has entered it by a hair.  A tail for which
// the parcel arrays have no room stays with the rest of the cell.
void write_parcels(FrontColumns& fc, const RunSetup& rs, RunState& st, LayerState& ls, int ic, bool split_fronts) {
    const int nix = ls.nix;
    ParcelState& pa = st.parc;
    for (int s = 1; s <= fc.nseg; ++s) {
        FrontTrack& t = stretch(fc, ic, s);
        if (split_fronts) {
            t.clean_tails(kTraceShare, cells_of(fc, fc.split, s), cells_of(fc, fc.behind, s), cells_of(fc, fc.ahead, s));
        } else {
            t.cell_contents(cells_of(fc, fc.held, s));
        }
    }
    const bool room = split_fronts && rs.par.mxip >= 3 && rs.par.mxpic >= 2;
    int iv = 0;
    // The next parcel, one partition from front to rear in cell ix.
    const auto parcel = [&](double front, int cf, double rear, int ix, double width, double amount) {
        ++iv;
        pa.nip(iv, ic) = 1;
        pa.posx(iv, 1, ic) = front;
        pa.iposx(iv, 1, ic) = cf;
        pa.posx(iv, 2, ic) = rear;
        pa.iposx(iv, 2, ic) = ix;
        pa.xv(iv, 1, ic) = width;
        pa.yv(iv, 1, ic) = amount / width;
        const int k = ++ls.rel.npincell(ic, ix);
        ls.rel.ipincell(1, k, ic, ix) = iv;
        ls.rel.ipincell(2, k, ic, ix) = 1;
    };
    for (int ix = nix; ix >= 1; --ix) {
        ls.rel.npincell(ic, ix) = 0;
        const double a = fc.edges(ix), b = fc.edges(ix + 1);
        if (room && fc.split(ix) > a && fc.split(ix) < b && iv + ix + 1 <= rs.par.mxv) {
            const double xs = fc.split(ix);
            parcel(b, ix + 1, xs, ix, b - xs, fc.ahead(ix));
            parcel(xs, ix, a, ix, xs - a, fc.behind(ix));
        } else {
            const double amount = split_fronts ? fc.behind(ix) + fc.ahead(ix) : fc.held(ix);
            parcel(b, ix + 1, a, ix, st.col.delx(ix), amount);
        }
    }
    pa.nv(ic) = iv;
    if (fc.handback[static_cast<std::size_t>(ic - 1)] != 0)
        for (int ix = 1; ix <= nix; ++ix) fc.written(ix, ic) = parcel_content(st, ls, ic, ix);
}

// The contents the reactive and post-step stages left in stretch s of component ic's
// parcels; true where a cell's differs from what was written by more than
// kRoundOffShare (the rounding of the equilibrium's split of the total and of its
// rebuild, far below any change a reaction makes in a step), its amount then from the
// parcels, otherwise the tracking's own.
bool contents_changed(FrontColumns& fc, const RunState& st, const LayerState& ls, int ic, int s) {
    stretch(fc, ic, s).cell_contents(cells_of(fc, fc.held, s));
    bool changed = false;
    for (int ix = fc.first(s); ix < fc.first(s + 1); ++ix) {
        const double sum = parcel_content(st, ls, ic, ix);
        const double w = fc.written(ix, ic);
        if (std::fabs(sum - w) <= kRoundOffShare * std::fabs(w)) {
            fc.amount(ix) = fc.held(ix);
        } else {
            fc.amount(ix) = sum;
            changed = true;
        }
    }
    return changed;
}

// Moves component ic over step it, stretch by stretch, each fed by the outlet of the one
// above from change to change; returns the outflow of the last, ierr as FrontTrack::step.
double step_component(FrontColumns& fc, Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls,
                      int ic, int it, int& ierr) {
    const double t_end = stretch(fc, ic, 1).time() + st.tim.step(it);
    double c = st.conc.c_inp(ic, it);  // the inflow of the stretch
    double out = 0.0;
    for (int s = 1; s <= fc.nseg && ierr == 0; ++s) {
        FrontTrack& t = stretch(fc, ic, s);
        const Chem ch = chem_in(fc, units, rs, st, ls, ic, it, s);
        const double start = t.outlet_c();  // what the next stretch receives first
        t.log_outlet(s < fc.nseg);
        out = 0.0;
        if (s > 1) {
            const FrontTrack& up = stretch(fc, ic, s - 1);
            for (int k = 1; k <= up.log_size() && ierr == 0; ++k) {
                out += t.advance(up.log_time(k), c, ch.total(c), ierr);
                c = up.log_c(k);
            }
        }
        if (ierr == 0) out += t.advance(t_end, c, ch.total(c), ierr);
        c = start;
    }
    return out;
}

// The work space of the tracking and what its components' facts read: the layer's
// stretches of one soil and its steady surfactant state.  Returns whether that state is
// steady at the start.
bool setup_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                   const LayerState& ls) {
    const int ncomp = counts.ncomp;
    const int nix = ls.nix;
    find_stretches(fc, rs, st, ls);
    fc.track.assign(static_cast<std::size_t>(ncomp * fc.nseg), FrontTrack{});
    fc.written.allocate(nix, ncomp);
    fc.amount.allocate(nix);
    fc.held.allocate(nix);
    fc.edges.allocate(nix + 1);
    fc.split.allocate(nix);
    fc.behind.allocate(nix);
    fc.ahead.allocate(nix);
    for (int ix = 1; ix <= nix; ++ix) fc.edges(ix) = ls.cells.x(ix);
    fc.edges(nix + 1) = ls.cells.x(nix) + st.col.delx(nix);
    fc.fresh.assign(static_cast<std::size_t>(ncomp), 1);
    fc.handback.assign(static_cast<std::size_t>(ncomp), 0);
    fc.curved.assign(static_cast<std::size_t>(ncomp), 0);
    return rs.dim.fs * rs.dim.ns == 0 || find_steady_surfactant(fc, units, rs, st, ls);
}

// The protocol's words for why a component moves as it does.
const char* route_words(RouteWhy why) {
    switch (why) {
    case RouteWhy::tracked: return "tracked (each front at its own speed)";
    case RouteWhy::replaced: return "in parcels, the transport step is replaced";
    case RouteWhy::mode: return "in parcels, no transport step or no reactive step";
    case RouteWhy::standing: return "in parcels, standing water";
    case RouteWhy::room: return "in parcels, fewer parcels (mxv) or partitions than cells";
    case RouteWhy::surfactant_changes: return "in parcels, the surfactant it meets changes";
    case RouteWhy::micelles_curved: return "in parcels, micelles bind it by a curved isotherm";
    case RouteWhy::holds_nothing: return "in parcels, it holds and receives nothing";
    case RouteWhy::linear: return "in parcels, its retardation does not change (exact)";
    case RouteWhy::nearly_linear: return "in parcels, nearly linear over the concentrations it meets";
    case RouteWhy::no_root: return "in parcels, a cell's content has no concentration on its isotherm";
    case RouteWhy::not_increasing: return "in parcels, its total does not rise with its concentration";
    case RouteWhy::start_too_full: return "in parcels, more fronts at the start than the tracking holds";
    case RouteWhy::step_off_isotherm: return "in parcels, the tracking met a total off its isotherm";
    case RouteWhy::step_too_full: return "in parcels, more fronts than the tracking holds";
    case RouteWhy::step_crossed: return "in parcels, the tracking met two waters in opposite order";
    }
    return "";
}

// Component ic, whose tracking could not follow step it (code its ierr), goes on in its
// parcels for the rest of the layer, from this step on, and the protocol says so: the
// parcels still hold what the last step wrote and the reactive stage changed (the
// tracking has only read them), so they move over this step as any component's do.
// ierr as displace's.
void to_parcels(FrontColumns& fc, Units& units, const RunSetup& rs, RunState& st, LayerState& ls, int ic, int it,
                int code, int& ierr) {
    ls.ret.tracked(ic) = 0;
    if (ls.ret.curved.size() != 0) ls.ret.curved(ic) = fc.curved[static_cast<std::size_t>(ic - 1)];
    const RouteWhy why = code == 1   ? RouteWhy::step_off_isotherm
                         : code == 2 ? RouteWhy::step_too_full
                                     : RouteWhy::step_crossed;
    write_route(units, rs.un.iout, ic, it, RouteChoice{Route::parcels, why});
    displace_component(units, rs, st, ls, ic, it, ierr);
}

}  // namespace

RouteChoice component_route(const RouteFacts& f) {
    const auto parcels = [](RouteWhy why) { return RouteChoice{Route::parcels, why}; };
    if (!f.own_transport) return parcels(RouteWhy::replaced);
    if (!f.reactive) return parcels(RouteWhy::mode);
    if (!f.flows) return parcels(RouteWhy::standing);
    if (!f.room) return parcels(RouteWhy::room);
    if (f.surfactant_changes) return parcels(RouteWhy::surfactant_changes);
    if (f.micelles_curved) return parcels(RouteWhy::micelles_curved);
    if (!f.roots) return parcels(RouteWhy::no_root);
    if (!f.holds) return parcels(RouteWhy::holds_nothing);
    if (!f.curved) return parcels(RouteWhy::linear);
    if (f.reacts && !f.follows) return parcels(RouteWhy::nearly_linear);
    if (!f.increasing) return parcels(RouteWhy::not_increasing);
    if (!f.fits) return parcels(RouteWhy::start_too_full);
    return RouteChoice{Route::tracked, RouteWhy::tracked};
}

void write_route(Units& units, int iout, int ic, int it, const RouteChoice& r) {
    static const Format f1("(\" Component no. \",i2,\": \",a)");
    static const Format f2("(\" Component no. \",i2,\" from time step no. \",i5,\": \",a)");
    if (it > 0)
        units.write(iout, f2, {ic, it, route_words(r.why)});
    else
        units.write(iout, f1, {ic, route_words(r.why)});
}

void setup_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                         LayerState& ls, bool own_transport) {
    const int nsurf = rs.dim.fs * rs.dim.ns;
    const RouteFacts layer = layer_facts(rs, st, ls, own_transport);
    // Without a transport and reactive step of its own or in standing water no
    // component's own facts change its route.
    const bool own = layer.own_transport && layer.reactive && layer.flows && ls.nix >= 1;
    const bool steady = own && setup_columns(fc, units, rs, counts, st, ls);
    fc.watch = false;
    for (int ic = 1; ic <= counts.ncomp; ++ic) {
        ls.ret.tracked(ic) = 0;
        ComponentFacts cf;
        cf.f = layer;
        if (own) find_route_facts(cf, fc, units, rs, st, ls, steady, ic);
        RouteChoice r = component_route(cf.f);
        if (r.route == Route::tracked && !setup_component(fc, st, ls, cf, ic)) {
            cf.f.fits = false;
            r = component_route(cf.f);
        }
        if (r.route == Route::tracked) ls.ret.tracked(ic) = 1;
        // The contaminants tracked in a steady surfactant state go to their parcels the
        // first step it changes.
        if (r.route == Route::tracked && ic > nsurf && nsurf > 0) fc.watch = true;
        // A contaminant its parcels move (or will, once handed over) is marked curved
        // where its factor follows its concentration enough to matter.
        const bool curved = ic > nsurf && cf.f.curved && cf.f.follows;
        if (own) fc.curved[static_cast<std::size_t>(ic - 1)] = curved ? 1 : 0;
        if (ls.ret.curved.size() != 0) ls.ret.curved(ic) = curved && r.route == Route::parcels ? 1 : 0;
        write_route(units, rs.un.iout, ic, 0, r);
    }
}

void hand_over_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts,
                             const RunState& st, LayerState& ls, int it) {
    if (!fc.watch || surfactant_steady(fc, rs, st, it)) return;
    fc.watch = false;
    for (int ic = rs.dim.fs * rs.dim.ns + 1; ic <= counts.ncomp; ++ic) {
        if (ls.ret.tracked(ic) != 1) continue;
        ls.ret.tracked(ic) = 0;
        if (ls.ret.curved.size() != 0) ls.ret.curved(ic) = fc.curved[static_cast<std::size_t>(ic - 1)];
        write_route(units, rs.un.iout, ic, it, RouteChoice{Route::parcels, RouteWhy::surfactant_changes});
    }
}

void step_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, RunState& st,
                        LayerState& ls, int it, int& ierr) {
    ierr = 0;
    if (ls.ret.tracked.size() == 0) return;
    for (int ic = 1; ic <= counts.ncomp; ++ic) {
        if (ls.ret.tracked(ic) != 1) continue;
        int e = 0;
        // Before the first step the parcels hold the preparation's layout, which the set-up
        // read through the cell totals.
        char& fresh = fc.fresh[static_cast<std::size_t>(ic - 1)];
        const bool surf = ic <= rs.dim.fs * rs.dim.ns;
        const bool handback = !fresh && fc.handback[static_cast<std::size_t>(ic - 1)] != 0;
        for (int s = 1; s <= fc.nseg && e == 0 && handback; ++s) {
            if (!contents_changed(fc, st, ls, ic, s)) continue;
            const Chem ch = chem_in(fc, units, rs, st, ls, ic, it, s);
            const auto c_of_t = [&](double tot, double c_old) { return ch.conc_near(tot, c_old); };
            stretch(fc, ic, s).reset_contents(cells_of(fc, fc.amount, s), c_of_t, e);
        }
        fresh = 0;
        if (e == 0) {
            const double out = step_component(fc, units, rs, st, ls, ic, it, e);
            st.conc.massout(ic) = out * st.col.flow_area;
            st.conc.massinp(ic) = st.conc.m0(ic, it);
        }
        if (e != 0) {
            to_parcels(fc, units, rs, st, ls, ic, it, e, ierr);
            if (ierr != 0) return;
            continue;
        }
        write_parcels(fc, rs, st, ls, ic, surf);
    }
}

}  // namespace torva
