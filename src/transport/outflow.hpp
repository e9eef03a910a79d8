// How a cell's outflow of one component is formed.  Every partition of a cell moves at
// the one velocity v/R of the cell, and a piece entering the next cell has its height
// scaled by the ratio of the two factors.  That moves mass right, v times the mobile
// concentration of the water at the face, only where the cell's water is in one
// equilibrium.  Where the water entering the cell, or the pieces inside it, belong to a
// materially different equilibrium (a jump of the component itself, of the surfactant
// it binds to, or of the soil), the decision below picks one of two other forms.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

#include "chemistry/bisect.hpp"
#include "state/layer_state.hpp"
#include "state/run_state.hpp"

namespace torva {

enum class Outflow {
    own,       // the cell's own factor, partitions as they are
    entering,  // the entering water's factor, partitions as they are
    even,      // the cell's own factor, partitions evened out to the cell's total after
               // the step: the cell passes on v times its mobile concentration
    held,      // the surfactant front's factor, partitions as they are: the component
               // stays behind the front it cannot get ahead of
    crossing,  // the front factor of the case, partitions evened out: the cell passes on
               // v times the mobile concentration of its water ahead of the front
};

// What a surfactant front in the cell, or at its entrance, does to a contaminant that
// overtakes it (see OutflowCase::front).
enum class Front {
    none,      // no such front, or one the rules below judge without it
    held,      // at the front's foot the contaminant cannot outrun it
    crossing,  // it crosses the front and runs ahead in the water without the surfactant
    behind,    // a sharp front it is no faster than: it enters behind the front and
               // its own front crosses the cell at its chord, never reaching the
               // surfactant's (where the water ahead of the front holds none that
               // outruns it; otherwise that water runs on: water_ahead_rule)
};

// Relative difference of two factors below which they are one factor: a factor is a
// quotient of sums of isotherm values, each rounded on its own, so a linear isotherm's
// taken at two concentrations differs in its last bits.  Wider than kRoundOffShare (the
// rounding of one cell total rebuilt from its phases), nine decades below the smallest
// difference the rules act on (kSurfactantShare).
inline constexpr double kSameFactorShare = 1.0e-12;

// Relative difference of the factors of the entering water with its own surfactant and
// with the cell's, from which on the surfactant makes the waters differ: far above
// rounding (kSameFactorShare), otherwise no bound sets it (1e-2 to 1e-6 give every
// example the same).
inline constexpr double kSurfactantShare = 1.0e-3;

// Share of the relative step of the concentration from which on the relative step of the
// factor makes two waters materially different: the isotherm's curvature between them.
// Where the factor follows the concentration by less (a nearly linear isotherm, or any
// isotherm over a short enough range of concentrations) each partition keeps its
// equilibrium to within that share as it moves at the cell's speed, and the parcel
// scheme, free of numerical dispersion, is the better one.  It is a share, not a bound
// on the factor's step alone: a cell of a curved isotherm that keeps its own factor
// while slightly faster water enters piles the entering pieces up above the inflow.
// Smooth fans (slower water entering) keep their own factor whatever this gives.
inline constexpr double kCurvatureShare = 1.0e-2;

// Share of the largest height of a cell's partitions below which a partition counts as
// clean water (cell_holds), and of a cell's largest content per length below which the
// tracking shows the water at its downstream end as clean (a front that has entered it).
// No bound sets it: it is chosen against the examples' fronts.  1e-2 counts water at
// mode5's fronts as clean (its outputs move by up to 93 %), 1e-4 moves mode4's outlet
// by 1.5e-4 of itself.
inline constexpr double kTraceShare = 1.0e-3;

// Share of a cell's concentration at which clean entering water's factor is judged:
// clean water's factor is the limit toward nothing, which the equilibrium cannot judge
// at 0 itself (no water there): a billionth of the cell's concentration stands in for
// it, far above the underflow of an isotherm's powers.
inline constexpr double kCleanProbe = 1.0e-9;

// Doublings from 1e-6 to 1e6 of a concentration: 2^39 * 1e-6 <= 1e6 < 2^40 * 1e-6.
inline constexpr int kDoublings = 40;

// Where the searches start: a millionth of the concentration that scales them, so that
// their doublings span twelve orders around it.
inline constexpr double kDoublingStart = 1.0e-6;
inline double doubling_start(double scale) { return kDoublingStart * scale; }

// A doubling a search found: how often the start was doubled, and the concentration.
struct Doubling {
    int index = 0;
    double c = 0.0;
};

// The first of start, 2 start, 4 start, ... (kDoublings of them, none above top) at which
// holds(c): none where it holds at none.  Doubling is exact: the i-th is
// std::ldexp(start, i) to the bit.
// The i-th doubling of start (0 <= i < 64), std::ldexp(start, i) to the bit: the
// product with an exact power of two is rounded once, as ldexp rounds, without its call.
inline double doubled(double start, int i) { return start * static_cast<double>(std::uint64_t{1} << i); }

template <class Holds>
std::optional<Doubling> first_doubling(double start, Holds&& holds, double top = INFINITY) {
    double c = start;
    for (int i = 0; i < kDoublings && c <= top; ++i, c *= 2.0)
        if (holds(c)) return Doubling{i, c};
    return std::nullopt;
}

// Whether factors r_a and r_b, of concentrations a doubling apart, differ by more than
// kCurvatureShare of the concentration's relative step ln 2 (not a number: they do).
inline bool follows_over_doubling(double r_a, double r_b) {
    return !(std::fabs(std::log(r_a / r_b)) <= kCurvatureShare * std::log(2.0));
}

// Whether factors a and b differ by more than share of the larger.
inline bool differ_by(double a, double b, double share) {
    const double d = a > b ? a - b : b - a;
    const double m = a > b ? a : b;
    return d > share * m;
}

// What decides the outflow of one component in one cell.
struct OutflowCase {
    double c_own = 0.0;     // mobile concentration of the cell's water
    double c_in = 0.0;      // mobile concentration of the entering water (its factor is
                            // taken at a trace of the cell's where it holds nothing:
                            // the speed of clean water in the soil)
    double own = 1.0;       // the cell's factor at its own state
    double entering = 1.0;  // the factor of the entering water's full state (component,
                            // surfactant) in the cell's soil
    double entering_here = 1.0;  // the entering component's factor with the surfactant
                                 // the cell itself holds (= entering without surfactant)
    bool holds = false;          // every partition of the cell holds some of it
    bool evened = false;         // the cell was evened out at the last step
    bool empty = false;          // the cell's water holds none of it: its own factor is
                                 // that of no water at all
    Front front = Front::none;   // a surfactant front entering water without that
                                 // surfactant, and the contaminant's way past it
    double front_factor = 1.0;   // held: the surfactant's factor; crossing: the factor
                                 // at which the cell's total passes on the mobile
                                 // concentration of its water ahead of the front
    bool clean_fan = false;      // clean water enters a contaminant in surfactant water
                                 // whose factor stays finite toward nothing (a fan that
                                 // ends within a cell's passage)
};

// Whether the entering water and the cell's water are in materially different
// equilibria: their factors differ beyond rounding, and either the surfactant the
// entering water brings changes its factor by kSurfactantShare, or the factor's
// relative step is more than kCurvatureShare of the concentration's (the entering water
// holds nothing, then, for a factor that depends on the concentration at all).
bool materially_different(const OutflowCase& c);

// The decision:
// - A contaminant held by a surfactant front moves with the front, partitions as they
//   are (also where it holds nothing yet): what enters behind the front stays there.
// - A cell whose water holds nothing moves with the entering water's factor.
// - A front that has entered clean water (richer water enters, partitions ahead of it
//   hold nothing) with a smaller factor beyond rounding crosses the cell at the chord
//   from nothing to itself, its own total over mobile amount: the cell takes that
//   factor (a loading front of a concave isotherm, a shock), so that the entering
//   pieces keep their height and the front crosses the cell at the shock speed.  This
//   holds even where the waters are not materially different: the factor at the cell's
//   mean would hold the front back (a nearly linear isotherm lagged its twin).  It
//   holds too behind a sharp surfactant front the contaminant is no faster than: its
//   own front stays in the water behind, whose equilibrium it enters with (evened
//   out, the cell would pass a share of it on into the clean water ahead, where it
//   would run ahead of its own front as a smear).
// - Entering water in the cell's own equilibrium: own.
// - Where the surfactant the entering water brings changes the component's factor
//   (kSurfactantShare), even: the entering water's equilibrium is not one the cell's
//   soil and surfactant hold.  The cell's mean surfactant is no water of the cell
//   either (below the cmc where the water behind the front holds micelles and the
//   water ahead none), so where the contaminant crosses a front into water without
//   that surfactant, the cell passes on its water ahead of the front (crossing).
// - Slower water entering (a larger factor: the water behind is slower than the water
//   ahead) spreads into a fan: own.  But where clean water enters a contaminant in
//   surfactant water whose factor stays finite toward nothing (clean_fan), even: the
//   parcels would keep the clean water's edge sharp behind the cell's loaded water,
//   which then left the last cell faster than its water held (up to 1.7 times), and
//   the fan's tail ended early.  Not where the factor grows without bound toward
//   nothing: there the fan's clean end never leaves, and evening it piles partitions up.
// - Otherwise faster water enters and a shock forms (whichever way the concentration
//   steps), and no one factor moves both waters right: the old water would leave at
//   the new water's speed, or the new at the old's, and pile up or run ahead.  The cell
//   keeps its own factor and is evened out (the upwind flux), which keeps every
//   concentration within those that entered or were there and moves fronts and fans
//   at the speed of mass conservation.  A cell evened out at the last step stays so
//   while its water differs from the entering water: the pieces that entered it were
//   scaled to its own factor.
Outflow outflow_rule(const OutflowCase& c);

// The factor the cell moves with under rule o.
inline double outflow_factor(Outflow o, const OutflowCase& c) {
    if (o == Outflow::held || o == Outflow::crossing) return c.front_factor;
    return o == Outflow::entering ? c.entering : c.own;
}


// Share of the bracket's top around the secant's bracket (root_rising) within which the
// replay still evaluates g: rounding in g next to its root can put a midpoint just
// outside that bracket on the other side, and bisection then ends elsewhere in the last
// bits.  Measured: with it the surfactant-pulse runs and the examples come out to the bit
// as with bisection alone; without it not.
inline constexpr double kReplayBand = 1.0e-12;

// The same band for the searches on a water's probes (the front cell's split): each value
// there is a closed sum of isotherm values, no iteration, whose rounding flips the sign
// of g only next to the root.  Measured on the examples and the surfactant-front runs:
// 2e-15 gives the bits 1e-12 gives, 0 does not; the replay of the water behind's search
// then takes some six values of g instead of thirteen, the most of the split's work.
inline constexpr double kProbeReplayBand = 1.0e-14;

// The point bisect_rising(lo, hi, g(x) < 0) finds, where g changes sign once in between,
// from fewer values of g: a secant search (Illinois: the value of an end that stays
// twice in a row is halved, so that both ends close in; a bisection where an end has no
// finite value, NaN or an infinity, or where two steps did not halve the bracket)
// narrows the bracket to bisection's tolerance, then the bisection is replayed, taking
// each midpoint's side from that bracket and evaluating g only within kReplayBand of it.
// The ends themselves are not evaluated, as in bisect_rising; a caller that has g at hi
// (not below 0) gives it in g_hi, and the secant starts from the first value on lo's
// side instead of waiting for a halving that lands on hi's.  The searches of a
// surfactant front cell are nested: some twenty-five values of g instead of 50.
// `band_share`: the replay band's share of hi.
template <class G>
double root_rising(double lo, double hi, G&& g, double g_hi = NAN, double band_share = kReplayBand) {
    double a = lo, b = hi;  // g < 0 at a, not at b (the ends as bisect_rising takes them)
    double g_a = NAN, g_b = g_hi >= 0.0 ? g_hi : NAN;
    int moved = 0;  // the end that moved last: -1 a, +1 b
    int slow = 0;   // steps since the bracket last halved
    double halved = b - a;
    for (int k = 0; k < 400 && b - a > 1.0e-15 * b; ++k) {
        double x = 0.5 * (a + b);
        if (std::isfinite(g_a) && std::isfinite(g_b) && slow < 2 && g_b > g_a) {
            const double step = 0.25e-15 * b;
            x = std::fmin(std::fmax(a + (b - a) * (g_a / (g_a - g_b)), a + step), b - step);
        } else {
            slow = 0;
            halved = b - a;
        }
        const double v = g(x);
        if (v < 0.0) {
            if (moved == -1) g_b *= 0.5;
            a = x, g_a = v, moved = -1;
        } else {
            if (moved == 1) g_a *= 0.5;
            b = x, g_b = v, moved = 1;
        }
        if (b - a <= 0.5 * halved) halved = b - a, slow = 0; else ++slow;
    }
    // The replay, bisect_rising's steps on [lo, hi]: the band's ends move only where g
    // is evaluated.
    const double band = band_share * hi;
    double below_a = a - band, above_b = b + band;
    for (int k = 0; k < 200 && hi - lo > 1.0e-15 * hi; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (mid < below_a) {
            lo = mid;
        } else if (mid > above_b) {
            hi = mid;
        } else if (g(mid) < 0.0) {
            a = lo = mid;
            below_a = a - band;
        } else {
            b = hi = mid;
            above_b = b + band;
        }
    }
    return 0.5 * (lo + hi);
}

// Points of the scan for the first root (first_root): the bracket of [0, hi] is taken
// in eighths, a power of two so that the points are ones bisection takes.  Eight sees a
// rise and fall of the excess as narrow as an eighth of the bracket; no case run so far
// needs more than halves (four and two give every example the same, mode5's whole run
// at 6 and 9 % fewer instructions), sixteen costs 11 % more.
inline constexpr int kRootScan = 8;

// The first point of (0, hi) where g turns from below 0 to not below, g below 0 toward
// 0 and not below 0 at hi (g_hi its value there where the caller has it): g is taken at
// hi k / kRootScan, k = 1, 2, ..., up to the first that is not below 0, and the root is
// sought in that eighth (root_rising), the last eighth where all are below.  A rise
// above 0 and back that falls between two points of the scan is not seen.  The eighths
// are points bisection of [0, hi] takes: where it finds the same root, it is found to the
// same bits.  `band_share` as root_rising's.
// `below` may tell, more cheaply, that g is below 0 at a point of the scan (false: not
// known); only g's sign is taken there, and its value at the top.
template <class G, class B>
double first_root(double hi, G&& g, double g_hi, double band_share, B&& below) {
    double lo = 0.0, top = hi, g_top = g_hi;
    for (int i = 1; i < kRootScan; ++i) {
        const double x = hi * i / kRootScan;
        if (below(x)) {
            lo = x;
            continue;
        }
        const double v = g(x);
        if (!(v < 0.0)) {
            top = x, g_top = v;
            break;
        }
        lo = x;
    }
    return root_rising(lo, top, g, g_top, band_share);
}

template <class G>
double first_root(double hi, G&& g, double g_hi = NAN, double band_share = kReplayBand) {
    return first_root(hi, g, g_hi, band_share, [](double) { return false; });
}

// A surfactant front that has entered water without that surfactant (the cell holds
// some of it, but not in all of its partitions), and the contaminant behind it, which
// overtakes it: behind the front it moves at v/R_b, faster than the front's v/R_s, and
// so passes the mass flux J = m_b (1 - R_b/R_s) per water volume into it, relative to
// the front.  The cell's mean surfactant is no water of the cell (below the cmc where
// the water behind holds micelles), so its factor would hold the contaminant back until
// the front has passed and then release it in a burst.
// - Where some water at the front's foot (for a smeared front a trace of the
//   surfactant's admicelles, no micelles; for a sharp one the water ahead) carries J
//   ahead of the front, m (1 - R/R_s), the contaminant crosses: the water ahead of the
//   front takes the state that carries J (the jump condition of the front), and the
//   cell passes on its mobile concentration (crossing).  While the contaminant's own
//   front has not yet left the cell (the cell below holds less than half of it) it lies
//   in the water ahead at that state up to where the cell's total but what the share f
//   behind the front holds at the entering water's state reaches, clean water beyond:
//   the cell passes on that water only for the part of the step after its own front
//   reaches the face (own_front_out), and no more than the water ahead holds evened.
//   In the step in which the surfactant front leaves the cell the water behind it
//   passes on m_b for the rest of the step.
// - Otherwise (a contaminant bound at full strength to the first trace of admicelles,
//   slower than the front there) it cannot get ahead and moves with the front (held).
// The water behind's sonic state (front_detail::sonic_state) as found for one case: the
// same for every rule that asks in one cell's step, which asked for it up to three times.
struct SonicMemo {
    bool found = false;
    double r_front = 0.0, scale = 0.0;  // what it was found for, with the case's water behind
    double c = 0.0, most = 0.0;
};

struct SurfactantFrontCase {
    double m_behind = 0.0;     // mobile concentration of the entering water, behind the front
    double entering = 1.0;     // the contaminant's factor in it
    double r_front = 1.0;      // the surfactant's factor in the cell: the front's
    double own = 1.0;          // the cell's own factor
    double total = 0.0;        // the cell's contaminant total per bulk volume
    double por = 1.0, epor = 1.0;  // porosity and effective porosity of the cell
    double share = 0.0;        // share f of the cell behind the front
    double below = INFINITY;   // mobile concentration of the cell below; at the outlet the
                               // water the front met there (`before`); INFINITY not known
    double advance = 0.0;      // share of the cell the front crosses in the next step
    bool face_holds = false;   // the partition at the cell's downstream face holds some of
                               // it: its own front has left the cell's water ahead
    double before = INFINITY;  // dissolved concentration of the cell's water before any
                               // surfactant reached it: the water the front met; INFINITY
                               // not known
    double met = INFINITY;  // where `before` is not known, in the column's first cell
                            // (it holds the surfactant from its first step), the water it
                            // started with: only the step the front leaves in goes by it
    SonicMemo* sonic = nullptr;  // where the caller keeps the sonic state of this case's
                                 // water behind for the cell's step; none: found each time
};

struct SurfactantFrontOutcome {
    Front front = Front::none;  // none: the case is no such front (nothing passes into it)
    double factor = 1.0;        // held: the front's; crossing: the factor at which the
                                // cell's total passes on `passed`
    double passed = 0.0;        // crossing: the mobile concentration passed on
    // Where the front sweeps the water it met into the water behind, which takes it all
    // back: that water's mobile concentration and factor (0 where not known), and the
    // share of the next step before the front reaches the face (1: it does not).
    double jump = 0.0, jump_factor = 0.0, first = 1.0;
};

// Relative margin by which a contaminant's factor must lie below the front's for it to
// outrun the front: less is rounding.
inline constexpr double kOutrunShare = 1.0e-9;

// Multiple of the slower of the cell's own and the front's factor at which a crossing
// cell whose contaminant has not yet reached its face is moved: it then passes on
// kTraceShare of what it would, where a finite factor cannot pass on nothing: the share
// below which a partition counts as clean water (cell_holds).
inline constexpr double kHeldFactor = 1.0 / kTraceShare;

// A water at one dissolved concentration as its Water's probe gives it (see
// surfactant_front_rule): its factor and mobile concentration, and whether it is water to
// go by.  It is not where the factor is no finite number or below 1 (beyond the pole of a
// BET binding the bound amount turns negative), nor where the mobile concentration is no
// finite number (at a BET binding's pole, where a factor of 1 alone would pass).
struct WaterProbe {
    double factor = 1.0;
    double mobile = 0.0;
    bool water() const { return factor >= 1.0 && factor < INFINITY && mobile < INFINITY; }
    // Its total per bulk volume, at effective porosity epor.
    double total(double epor) const { return factor * epor * mobile; }
    // What it falls behind a front of factor r_front, per unit of the water's velocity,
    // m (R/R_s - 1): what the front sweeps up from it where it lies ahead, what it takes
    // back from the front where it lies behind; 0 where it is no water to go by.
    double lag(double r_front) const { return water() ? mobile * (factor / r_front - 1.0) : 0.0; }
};

template <class Water>
WaterProbe probe_at(const Water& w, double c) {
    double p = 0.0;
    const double r = w.probe(c, p);
    return WaterProbe{r, p};
}

namespace front_detail {

// The dissolved concentration of the cell's water ahead of the front: the cell's total
// but what the share f behind the front holds at the entering water's state; 0 where
// that leaves nothing.
template <class Water>
double held_ahead(const SurfactantFrontCase& k, const Water& ahead) {
    const double f = k.share;
    const double t_ahead = (k.total - f * k.entering * k.epor * k.m_behind) / (1.0 - f);
    if (!(t_ahead > 0.0)) return 0.0;
    // A probe that is no water (beyond the pole of a BET isotherm, where the bound
    // amount turns negative) lies above the root: toward the pole the water holds any total.
    return root_rising(0.0, t_ahead / k.por, [&](double x) {
        const WaterProbe a = probe_at(ahead, x);
        return a.water() ? a.total(k.epor) - t_ahead : INFINITY;
    });
}

// The crossing outcome that passes on m_ahead: blended with the water just behind the
// front (mobile m_behind) where the front leaves the cell within the next step, at the
// share (1 - f) of the cell it still has to cross (that water passes on from then on);
// at a factor no slower than the cell's own mean or the front where little is ahead, no
// faster than the water.
inline SurfactantFrontOutcome passing(const SurfactantFrontCase& k, double m_ahead, double m_behind) {
    const double f = k.share;
    if (k.advance > 1.0 - f) {
        const double before = (1.0 - f) / k.advance;
        m_ahead = before * m_ahead + (1.0 - before) * m_behind;
    }
    double r = std::max(k.own, k.r_front);
    if (m_ahead > 0.0) r = std::clamp(k.total / (k.epor * m_ahead), 1.0, r);
    SurfactantFrontOutcome o;
    o.front = Front::crossing;
    o.factor = r;
    o.passed = k.total / (k.epor * r);
    return o;
}

// What the water behind the front at dissolved c takes back from the front per unit of
// the water's velocity, m (R/R_s - 1): positive where it is slower than the front; 0
// where the probe is no water to go by.
template <class Water>
double taken_back(const Water& behind, double r_front, double c) {
    return probe_at(behind, c).lag(r_front);
}

// The water just behind a front: its total per bulk volume, its mobile concentration,
// and whether it is the water the front's sweeping makes (else the entering water's).
struct BehindWater {
    double total = 0.0;
    double mobile = 0.0;
    bool swept = false;
};

// The doubling of water_behind's search: the first doubling c of a millionth of `scale`
// that takes back `swept` (found; t_c what it takes back), else the one that takes most
// (best, most).
struct BehindDoubling {
    bool found = false;
    double c = 0.0;
    double t_c = NAN;
    double best = 0.0;
    double most = 0.0;
    WaterProbe at_c;  // the water at c, where found
};

template <class Water>
BehindDoubling behind_doubling(const SurfactantFrontCase& k, const Water& behind, double swept, double scale,
                               int& last) {
    const double start = doubling_start(scale);
    double c = start, best = start, most = 0.0;
    double t_c = NAN;  // what the water at c takes back, once c takes enough
    WaterProbe at_c;
    bool found = false;
    if (last >= 0 && last < kDoublings) {
        const double at = doubled(start, last);
        at_c = probe_at(behind, at);
        t_c = at_c.lag(k.r_front);
        found = t_c >= swept && (last == 0 || taken_back(behind, k.r_front, doubled(start, last - 1)) < swept);
        if (found) c = at;
    }
    if (!found) {
        const std::optional<Doubling> d = first_doubling(start, [&](double x) {
            at_c = probe_at(behind, x);
            const double t = at_c.lag(k.r_front);
            t_c = t;
            if (t >= swept) return true;
            if (t > most) most = t, best = x;
            return false;
        });
        found = d.has_value();
        if (found) {
            last = d->index;
            c = d->c;
        }
    }
    return BehindDoubling{found, c, t_c, best, most, at_c};
}

// The water just behind a front that sweeps up `swept` per unit of the water's velocity
// from slower water ahead of it: the water that takes that back (the jump condition at
// the front), the first such from a millionth of `scale` up (bisection below the first
// doubling that takes enough; the doubling that takes most where none does); the
// entering water where that holds more (it then takes back all the front sweeps up).
// `last` carries the doubling that took enough at the previous call for the same cell
// (-1: none): what the water takes back rises to one top and falls beyond it (as
// sonic_state takes it), so a doubling that takes enough after one that does not is
// the first, and a search whose water moves little finds it in two probes.
template <class Water>
BehindWater water_behind(const SurfactantFrontCase& k, const Water& behind, double swept, double scale,
                         int& last) {
    const BehindWater entering{k.entering * k.epor * k.m_behind, k.m_behind, false};
    if (!(swept > 0.0) || !(scale > 0.0)) return entering;
    const BehindDoubling d = behind_doubling(k, behind, swept, scale, last);
    const bool found = d.found;
    const double t_c = d.t_c;
    double c = d.c;
    const double best = d.best;
    if (!found && !(d.most > 0.0)) return entering;
    c = found ? root_rising(
                    0.5 * c, c, [&](double x) { return taken_back(behind, k.r_front, x) - swept; }, t_c - swept,
                    kProbeReplayBand)
              : best;
    const WaterProbe b = probe_at(behind, c);
    if (!b.water() || !(b.total(k.epor) > entering.total)) return entering;
    return BehindWater{b.total(k.epor), b.mobile, true};
}

// Relative step of a concentration over which what a water takes back from the front, or
// what the front sweeps up from it, is judged rising or falling.  Waters within about
// half that step below the turn are judged past it, where the two answers (the entering
// water or the richer jump water) lie far apart: kept short.
inline constexpr double kBranchStep = 1.0e-3;

// The entering water's dissolved concentration, what it takes back from the front and
// whether that falls as the water gets richer: the same for every water ahead, so found
// once per cell (`found` false until then).
struct EnteringTake {
    bool found = false;
    double c_e = 0.0;
    double t_e = 0.0;
    bool falls = false;
    int doubling = -1;  // water_behind's last doubling for this cell
};

template <class Water>
EnteringTake entering_take(const SurfactantFrontCase& k, const Water& behind) {
    EnteringTake e{true, 0.0, 0.0, false};
    // The mobile concentration is no less than the dissolved one.
    // Below the pole of a BET binding, beyond which the mobile concentration turns negative.
    const double pole = behind.pole();
    const double hi = k.m_behind < pole ? k.m_behind : std::nextafter(pole, 0.0);
    e.c_e = root_rising(0.0, hi, [&](double x) { return behind.mobile(x) - k.m_behind; });
    e.t_e = taken_back(behind, k.r_front, e.c_e);
    e.falls = taken_back(behind, k.r_front, (1.0 + kBranchStep) * e.c_e) < e.t_e;
    return e;
}

// The water just behind the front where the entering water runs into it: what a water
// takes back falls as it gets richer (its own characteristics are faster than the front,
// so the water reaching the front is the water behind, not one the front makes), and the
// entering water takes back more than the front sweeps up from the water ahead.  The
// water at the front is then the richer one that takes back just what is swept up (the
// jump condition joins it to the water ahead): water that reached the front from a
// richer past, which the cell's mean entering water does not show.  The entering water
// where that does not hold.
template <class Water>
BehindWater richer_behind(const SurfactantFrontCase& k, const Water& behind, double swept, EnteringTake& e) {
    const BehindWater entering{k.entering * k.epor * k.m_behind, k.m_behind, false};
    if (!(swept >= 0.0) || !(k.m_behind > 0.0)) return entering;
    if (!e.found) e = entering_take(k, behind);
    const double c_e = e.c_e;
    const auto takes = [&](double c) { return taken_back(behind, k.r_front, c); };
    if (!(e.t_e > swept) || !e.falls) return entering;
    // Takes back at least `swept`, and something (no water to go by takes back 0).
    const auto enough = [&](double c) {
        const double t = takes(c);
        return t >= swept && t > 0.0;
    };
    // The first doubling above c_e that takes back too little, and the one below it.
    const std::optional<Doubling> d = first_doubling(2.0 * c_e, [&](double x) { return !enough(x); });
    if (!d) return entering;
    const double lo = d->index == 0 ? c_e : std::ldexp(2.0 * c_e, d->index - 1);
    // Below 0 just where `enough` holds, equality included.
    const double c = root_rising(lo, d->c, [&](double x) {
        const double t = takes(x);
        return t >= swept && t > 0.0 ? std::fmin(swept - t, -DBL_MIN) : std::fmax(swept - t, 0.0);
    });
    const WaterProbe b = probe_at(behind, c);
    if (!b.water()) return entering;
    return BehindWater{b.total(k.epor), b.mobile, false};
}

// The two waters of a cell the front parts: the dissolved concentration of the water
// ahead and the water just behind the front.
struct PartedWaters {
    double c_ahead = 0.0;
    BehindWater behind;
};

// The water ahead slower than the front at dissolved x (its total in t_a) and the water
// behind that takes back what the front sweeps up from it; none where x is no water to
// go by.  `e` keeps what the entering water takes back between calls for one cell.
template <class Water>
std::optional<BehindWater> behind_of(const SurfactantFrontCase& k, const Water& ahead, const Water& behind, double x,
                                     double& t_a, EnteringTake& e) {
    const WaterProbe a = probe_at(ahead, x);
    if (!a.water()) return std::nullopt;
    t_a = a.total(k.epor);
    const double swept = a.lag(k.r_front);
    const BehindWater b = water_behind(k, behind, swept, x, e.doubling);
    if (b.swept || 1.0 - a.factor / k.r_front > kOutrunShare) return b;
    // Water ahead that the front emits (what it sweeps up falls as it gets richer) is
    // joined by the jump to the water that reaches the front from behind.
    const WaterProbe richer = probe_at(ahead, (1.0 + kBranchStep) * x);
    const bool emitted = richer.water() && richer.lag(k.r_front) < swept;
    return emitted ? richer_behind(k, behind, std::max(swept, 0.0), e) : b;
}

// Relative margin by which a bound on the water behind's total must decide the split's
// sign: the totals rise with the concentration, but each is a rounded sum of isotherm
// values, some 1e-16 apart from the exact one.
inline constexpr double kBoundMargin = 1.0e-9;

// Whether the split at x (share f behind) surely holds less than the cell, decided
// without solving for the water behind.  behind_of's water is water_behind's where that
// is richer than the entering water, else the entering water, wherever the water ahead
// outruns the front or is not emitted by it; water_behind's lies in its search's last
// doubling [c/2, c], and so holds at most what the water at c holds.  Elsewhere the
// water at c/2 must already hold more than the entering water.  False where the bound
// does not decide it.  Takes the doubling as water_behind does, so that `e` moves as the
// full solve moves it.
template <class Water>
bool surely_short(const SurfactantFrontCase& k, const Water& ahead, const Water& behind, double x, double f,
                  EnteringTake& e) {
    const WaterProbe a = probe_at(ahead, x);
    if (!a.water() || !(f >= 0.0) || !(x > 0.0)) return false;
    const double swept = a.lag(k.r_front);
    const double entering = k.entering * k.epor * k.m_behind;
    double most = entering;  // bound on the water behind's total
    double c = 0.0;          // the top of water_behind's last doubling
    if (swept > 0.0) {
        const BehindDoubling d = behind_doubling(k, behind, swept, x, e.doubling);
        if (!d.found || !d.at_c.water()) return false;
        most = std::fmax(most, d.at_c.total(k.epor));
        c = d.c;
    }
    if (!(1.0 - a.factor / k.r_front > kOutrunShare)) {
        const WaterProbe richer = probe_at(ahead, (1.0 + kBranchStep) * x);
        if (richer.water() && richer.lag(k.r_front) < swept) {
            // Emitted: the bound holds only where the water behind is surely richer
            // than the entering water.
            if (!(swept > 0.0)) return false;
            const WaterProbe lo = probe_at(behind, 0.5 * c);
            if (!lo.water() || !(lo.total(k.epor) > (1.0 + kBoundMargin) * entering)) return false;
        }
    }
    return f * ((1.0 + kBoundMargin) * most) + (1.0 - f) * a.total(k.epor) - k.total < 0.0;
}

// Relative step of a concentration over which a water's differential factor is taken:
// a forward difference, whose truncation (about the step times the isotherm's relative
// curvature, 1e-6) and rounding (about 1e-16 over the step, 1e-10) both lie far below
// the margin by which it is compared with the front's factor.
inline constexpr double kDifferentialStep = 1.0e-6;

// The differential factor of water at dissolved c, the step of its total over that of
// its mobile concentration (per effective porosity): the water's concentration moves at
// v over it; INFINITY where the mobile concentration does not rise.  None where either
// probe is no water to go by (c at or next to a BET binding's pole).
template <class Water>
std::optional<double> differential_factor(const Water& w, double c) {
    const WaterProbe a = probe_at(w, c);
    const WaterProbe b = probe_at(w, c * (1.0 + kDifferentialStep));
    if (!a.water() || !b.water()) return std::nullopt;
    if (!(b.mobile > a.mobile)) return INFINITY;
    return (b.factor * b.mobile - a.factor * a.mobile) / (b.mobile - a.mobile);
}

// The cell's two waters.  Water ahead slower than the front is swept up by it into the
// water just behind, which holds what it takes back (water_behind; where the entering
// water runs into the front and the front emits the water ahead, the richer water that
// reached the front, richer_behind): the cell's total is
// f of that water and (1 - f) of the water ahead, the first such split up to where the
// water ahead would ride with the front.  Where the cell holds more than that (water
// ahead faster than the front, or more swept up than the water behind took back), the
// water behind is the entering water and the water ahead the rest (held_ahead); but in
// the step in which the front leaves the cell, where the water the front met here
// (`before`, or `met`) was slower and swept into the water behind, nothing ahead outruns the
// front: the water ahead is at most the riding one, and the rest leaves behind it.
template <class Water>
PartedWaters parted_waters(const SurfactantFrontCase& k, const Water& ahead, const Water& behind) {
    PartedWaters w{held_ahead(k, ahead), BehindWater{k.entering * k.epor * k.m_behind, k.m_behind, false}};
    if (!(w.c_ahead > 0.0)) return w;
    const double f = k.share;
    EnteringTake e;
    // Each as a value below 0 where the water ahead holds less than the cell, or is
    // slower than the front; INFINITY where x is no water to go by.
    const auto excess = [&](double x) {
        double t_a = 0.0;
        const std::optional<BehindWater> b = behind_of(k, ahead, behind, x, t_a, e);
        return b ? f * b->total + (1.0 - f) * t_a - k.total : INFINITY;
    };
    const auto lead = [&](double x) {
        const WaterProbe a = probe_at(ahead, x);
        return a.water() ? k.r_front - a.factor : INFINITY;
    };
    // Where the rest ahead is itself slower than the front, the split at it holds the
    // cell's total exactly (the water behind at least as rich as the entering water), so
    // its excess is 0 up to rounding: decided here, not by the sign rounding gives it,
    // which chose between splits a step's outflow apart; the root search takes it as 0
    // there, and so closes in on it from the first value below it.
    const bool rest = lead(w.c_ahead) < 0.0;
    const double hi = rest ? w.c_ahead : root_rising(0.0, w.c_ahead, lead, NAN, kProbeReplayBand);
    double t_a = 0.0;
    const double g_hi = rest ? 0.0 : excess(hi);
    if (!(g_hi < 0.0)) {
        // The split's excess may change sign more than once: below 0 from the cell's
        // empty water ahead, it may rise above 0, fall below again and come back to 0 at
        // the rest ahead (the front sweeping up less from water nearer its speed, the
        // water behind taking back less).  The split is its first rise: the least
        // concentrated water ahead that, with the water behind taking back what the
        // front sweeps up from it, holds the cell's total.  As the cell fills from clean
        // water the split follows that first root up from 0; a later one lies beyond
        // water ahead that already held more than the cell, which the cell never passed
        // through.  An independent fine grid of the below-cmc flush confirms it (the
        // later root at the rest ahead breaks through some 4 % low).
        w.c_ahead = first_root(hi, excess, g_hi, kProbeReplayBand,
                               [&](double x) { return surely_short(k, ahead, behind, x, f, e); });
        const std::optional<BehindWater> b = behind_of(k, ahead, behind, w.c_ahead, t_a, e);
        if (b) w.behind = *b;
        return w;
    }
    const double c_met = k.before < INFINITY ? k.before : k.met;
    if (!(k.advance > 1.0 - f) || !(c_met < INFINITY)) return w;
    const std::optional<BehindWater> met = behind_of(k, ahead, behind, std::min(c_met, hi), t_a, e);
    if (met && met->swept) w = PartedWaters{hi, *met};
    return w;
}

// The flux water at dissolved c carries ahead of the front, m (1 - R/R_s); 0 where it
// does not outrun it.
template <class Water>
double carried(const SurfactantFrontCase& k, const Water& w, double c) {
    const WaterProbe a = probe_at(w, c);
    if (!a.water()) return 0.0;
    const double lead = 1.0 - a.factor / k.r_front;
    return lead > kOutrunShare ? a.mobile * lead : 0.0;
}

// The first of m 2^k, from 1e-6 m up to 1e6 m (m the entering water's mobile
// concentration), at which the water carries the flux J > 0; none where none does.  What
// it carries falls from 0, then rises where it outruns the front (a concave isotherm at
// the water's rising concentration): doubling finds it.  Counted, not only compared: for
// a trace m whose millionth is 0 the doubling stays at 0.
template <class Water>
std::optional<double> carrying(const SurfactantFrontCase& k, const Water& w, double flux) {
    const std::optional<Doubling> d =
        first_doubling(doubling_start(k.m_behind), [&](double c) { return carried(k, w, c) >= flux; },
                       1.0e6 * k.m_behind);
    if (!d) return std::nullopt;
    return d->c;
}

// Share of the next step before the contaminant's own front reaches the cell's face,
// where the water ahead of the surfactant front holds t_a per bulk volume (mobile m_a)
// from that front up to its own, and t_b (mobile m_b) beyond: the cell's total, the
// share f behind holding t_behind, places it at x = f + (total - f t_behind - (1 - f)
// t_b) / (t_a - t_b), no nearer than the surfactant front, and it moves at the chord
// (t_a - t_b) / (epor (m_a - m_b)).
inline double before_face(const SurfactantFrontCase& k, double t_behind, double t_a, double m_a, double t_b,
                          double m_b) {
    const double f = k.share;
    const double x = f + std::max(k.total - f * t_behind - (1.0 - f) * t_b, 0.0) / (t_a - t_b);
    const double moves = k.advance * k.r_front * k.epor * (m_a - m_b) / (t_a - t_b);
    if (!(moves > 0.0)) return x >= 1.0 ? 0.0 : 1.0;
    return std::clamp((1.0 - x) / moves, 0.0, 1.0);
}

// Share of the next step in which the contaminant's own front, ahead of the surfactant
// front in the water ahead at the jump state c_a, has reached the cell's face: the water
// ahead holds the cell's total but what the share f behind holds at the entering water's
// state, at c_a from the surfactant front up to its own front, clean water beyond; that
// front moves at the jump water's speed.  Evened over the whole water ahead, the cell
// would pass a lean foot into the clean water below, which a curved soil binds more of.
template <class Water>
double own_front_out(const SurfactantFrontCase& k, const Water& ahead, double c_a) {
    const WaterProbe a = probe_at(ahead, c_a);
    if (!a.water() || !(a.mobile > 0.0)) return 1.0;
    return 1.0 - before_face(k, k.entering * k.epor * k.m_behind, a.total(k.epor), a.mobile, 0.0, 0.0);
}

// The dissolved concentration at which the water behind takes back the most from the
// front (its sonic state), and in `most` what it takes back there: the best of the
// doublings from a millionth of `scale` up, refined by golden sections (what it takes
// back rises to one top and falls beyond it).  0, and `most` 0, where it takes back
// nothing.
template <class Water>
double sonic_search(const SurfactantFrontCase& k, const Water& behind, double scale, double& most) {
    most = 0.0;
    if (!(scale > 0.0)) return 0.0;
    double best = 0.0;
    // Every doubling: the top may lie at any.
    first_doubling(doubling_start(scale), [&](double c) {
        const double t = taken_back(behind, k.r_front, c);
        if (t > most) most = t, best = c;
        return false;
    });
    if (!(most > 0.0)) return 0.0;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double lo = 0.5 * best, hi = 2.0 * best;
    for (int i = 0; i < 200 && hi - lo > 1.0e-12 * hi; ++i) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (taken_back(behind, k.r_front, a) < taken_back(behind, k.r_front, b)) lo = a; else hi = b;
    }
    const double c_s = 0.5 * (lo + hi);
    const double t = taken_back(behind, k.r_front, c_s);
    if (t < most) return best;
    most = t;
    return c_s;
}

// sonic_search, kept in the case's memo where it has one.
template <class Water>
double sonic_state(const SurfactantFrontCase& k, const Water& behind, double scale, double& most) {
    most = 0.0;
    if (!(scale > 0.0)) return 0.0;
    SonicMemo* memo = k.sonic;
    if (memo && memo->found && memo->r_front == k.r_front && memo->scale == scale) {
        most = memo->most;
        return memo->c;
    }
    const double c = sonic_search(k, behind, scale, most);
    if (memo) *memo = SonicMemo{true, k.r_front, scale, c, most};
    return c;
}

// What the front sweeps up from water ahead at dissolved c per unit of the water's
// velocity, m (R/R_s - 1); 0 where the probe is no water to go by.
template <class Water>
double swept_from(const SurfactantFrontCase& k, const Water& ahead, double c) {
    return probe_at(ahead, c).lag(k.r_front);
}

// The richer dissolved concentration of the water ahead from which the front sweeps up
// just `swept`: past the top of what it sweeps up, which falls to 0 toward the water as
// fast as the front.  Bisection below the first doubling from a millionth of `scale` up
// at which it sweeps up less after one that swept up enough; 0 where none sweeps up that
// much.
template <class Water>
double emitted_state(const SurfactantFrontCase& k, const Water& ahead, double swept, double scale) {
    if (!(swept > 0.0) || !(scale > 0.0)) return 0.0;
    const double start = doubling_start(scale);
    double last = 0.0;
    const std::optional<Doubling> past = first_doubling(start, [&](double c) {
        if (swept_from(k, ahead, c) >= swept) {
            last = c;
            return false;
        }
        return last > 0.0;
    });
    if (!(last > 0.0)) return 0.0;
    // None after it sweeps up less within the doublings: the next one above them.
    const double c = past ? past->c : std::ldexp(start, kDoublings);
    if (!past && !(swept_from(k, ahead, c) < swept)) return 0.0;
    return bisect_rising(last, c, [&](double x) { return swept_from(k, ahead, x) >= swept; });
}

// The mobile concentration at the face of a cell whose front sweeps up more from the
// water it met here (`before`) than the water behind can take back, at most `most` at
// its sonic state.  The water just ahead of the front then stands at the state c_a the
// front sweeps up just that from, whatever the water it met; c_a's concentration
// outruns the front, and that water spreads ahead of it up to its own front into the
// water met, which moves at the chord between the two.  With the water behind at its
// sonic state, the cell's total places that front at x (share from the cell's top):
// f T_s + (x - f) T_a + (1 - x) T_met = total.  The face passes on the water met until
// that front reaches it in the next step, and c_a after.  The cell means could not hold
// this: a cell passing on the mean of its water ahead passed on too little early and
// too much late, and its front shed too much into the slower micellar wake.  Once that
// front has left the cell (the cell holds c_a or more ahead of the sonic water), the
// cell passes on its water ahead as before, and the cell below, an ordinary one, takes
// the richer water in as a shock; when the surfactant front enters it, the water it
// meets there is that cell's mean.  Searched from a millionth of the cell's total per
// water volume up.  False where the case is not this one: the water met unknown, none,
// or at c_a or above; the cell holding c_a or more ahead of the sonic water behind; the
// front of c_a no faster than the surfactant's, or behind it.
template <class Water>
bool plateau_face(const SurfactantFrontCase& k, const Water& ahead, const Water& behind, double& m_face) {
    const double f = k.share;
    if (!(f < 1.0) || !(k.before > 0.0) || !(k.before < INFINITY) || !(k.total > 0.0)) return false;
    const double scale = k.total / k.por;
    double most = 0.0;
    const double c_s = sonic_state(k, behind, scale, most);
    if (!(most > 0.0)) return false;
    const WaterProbe s = probe_at(behind, c_s);
    const double c_a = emitted_state(k, ahead, most, scale);
    if (!(c_a > k.before) || !s.water()) return false;
    const WaterProbe a = probe_at(ahead, c_a), was = probe_at(ahead, k.before);
    if (!(a.water() && was.water() && a.mobile > was.mobile)) return false;
    const double m_a = a.mobile, m_met = was.mobile;
    const double t_s = s.total(k.epor), t_a = a.total(k.epor), t_met = was.total(k.epor);
    if (!(k.total - f * t_s < (1.0 - f) * t_a) || !(t_a > t_met)) return false;
    const double chord = (t_a - t_met) / (k.epor * (m_a - m_met));
    if (!(k.total - f * t_s - (1.0 - f) * t_met > 0.0) || !(chord < k.r_front)) return false;
    const double met = before_face(k, t_s, t_a, m_a, t_met, m_met);
    m_face = met * m_met + (1.0 - met) * m_a;
    return true;
}

// Whether the front sweeps up more from water ahead at dissolved c than the water
// behind can take back at its sonic state (what it sweeps up beyond that stays at the
// front or runs ahead of it).
template <class Water>
bool sweeps_past(const SurfactantFrontCase& k, const Water& ahead, const Water& behind, double c) {
    const double swept = swept_from(k, ahead, c);
    if (!(swept > 0.0)) return false;
    // A doubling of the sonic search that takes back as much decides it without the
    // search's refinement: the top it finds is no lower than any of its doublings.
    const double scale = k.total / k.por;
    const bool found = k.sonic && k.sonic->found && k.sonic->r_front == k.r_front && k.sonic->scale == scale;
    if (!found && scale > 0.0 &&
        first_doubling(doubling_start(scale), [&](double x) { return taken_back(behind, k.r_front, x) >= swept; }))
        return false;
    double most = 0.0;
    sonic_state(k, behind, scale, most);
    return most < swept;
}

// Relative difference between the chord from the water met down to c_p and the water
// met's differential factor within which that step is a contact (a linear stretch of the
// isotherm), which moves as one step; beyond it a fan that spreads as it goes.  Above
// the forward difference's error on a linear stretch (3e-7 at kDifferentialStep); a fan
// whose ends differ by d spreads over about 2d of its path, under one cell up to 5000
// cells at this share.
inline constexpr double kContactShare = 1.0e-4;

// The mobile concentration at the face of a cell whose front met water (`before`, in
// the column's first cell the water it started with) that is slower than the front but
// whose concentration's signals outrun it (a concave isotherm's steeper lower part:
// its differential factor below the front's).  The front then meets not that water but
// the richest poorer state c_p still no faster than it in its concentration (a
// two-slope table's kink), and the water behind takes back what it sweeps up from c_p;
// the step from the water met down to c_p runs ahead of the front at its chord.  With
// the water behind at that jump, the cell's total places the step at x (share from the
// cell's top): f T_b + (x - f) T_p + (1 - x) T_met = total.  The face passes on the
// water met until the step reaches it in the next step, c_p after.  Judged on the cell's
// mean water ahead, the face passed on more than the water met while the front swept
// up the cell (a loaded column's flush below the cmc).  False where the case is not this
// one: the water met unknown, faster than the front, or no faster in its concentration;
// no poorer state no faster than the front; the step no faster than the front, or a
// fan rather than a contact; the front sweeping up more than the water behind takes
// back (plateau_face).
template <class Water>
bool contact_face(const SurfactantFrontCase& k, const Water& ahead, const Water& behind, double& m_face) {
    const double f = k.share;
    const double c_met = k.before < INFINITY ? k.before : k.met;
    if (!(f < 1.0) || !(c_met > 0.0) || !(c_met < INFINITY) || !(k.total > 0.0)) return false;
    const WaterProbe was = probe_at(ahead, c_met);
    if (!was.water() || !(was.factor > k.r_front)) return false;
    const double m_met = was.mobile;
    const auto slower = [&](double x) { return differential_factor(ahead, x).value_or(INFINITY) > k.r_front; };
    const double lowest = doubling_start(c_met);  // as low as the searches reach
    if (slower(c_met) || !slower(lowest)) return false;
    const double c_p = bisect_rising(lowest, c_met, slower);
    const WaterProbe poorer = probe_at(ahead, c_p);
    if (!(poorer.water() && poorer.mobile < m_met)) return false;
    const double m_p = poorer.mobile;
    const double t_met = was.total(k.epor), t_p = poorer.total(k.epor);
    const double chord = (t_met - t_p) / (k.epor * (m_met - m_p));
    if (!(chord < k.r_front) ||
        differ_by(chord, differential_factor(ahead, c_met).value_or(INFINITY), kContactShare))
        return false;
    if (sweeps_past(k, ahead, behind, c_met)) return false;
    int last = -1;
    const BehindWater b = water_behind(k, behind, poorer.lag(k.r_front), c_p, last);
    // The cell holds less than the water met would ahead of the front: the step lies
    // where the poorer c_p makes up the difference (at the front where it does not).
    const double short_of = std::max(f * b.total + (1.0 - f) * t_met - k.total, 0.0);
    const double x = std::min(f + short_of / (t_met - t_p), 1.0);
    const double moves = k.advance * k.r_front * k.epor * (m_met - m_p) / (t_met - t_p);
    const double met = std::clamp((1.0 - x) / moves, 0.0, 1.0);
    m_face = met * m_met + (1.0 - met) * m_p;
    return true;
}

// The water a sharp front met in the cell (`before`) where the contaminant rides with
// the front as a layer: the water met is slower than the front, and what reaches the
// front from behind stays at it: entering water that overtakes the front (flux J > 0)
// where no water ahead carries J (the front holds it), or what the front sweeps up from
// the water met beyond what the water behind can take back, where not even water ahead
// holding the cell's whole total outruns the front.  Its total per bulk volume in t_met,
// its mobile concentration in m_met.  Judged as the cell would be, the layer lay in the
// water ahead, sorbed as that water binds it, and read so; moved at the front's factor
// with the cell's partitions as they are, it stayed spread over the cell behind the
// front and left a few steps after it, while the water met ran ahead of the front at
// the front's speed (mode4's sawtooth).
template <class Water>
bool layer_rides(const SurfactantFrontCase& k, const Water& ahead, const Water& behind, double flux, double& t_met,
                 double& m_met) {
    const double f = k.share;
    if (!(f < 1.0) || !(k.before >= 0.0) || !(k.before < INFINITY) || !(k.total > 0.0)) return false;
    const auto slower = [&](double c, double& t, double& m) {
        m = 0.0;
        t = 0.0;
        if (!(c > 0.0)) return true;  // clean water holds nothing to run ahead
        const WaterProbe a = probe_at(ahead, c);
        m = a.mobile;
        if (!a.water()) return false;
        t = a.total(k.epor);
        return a.factor >= k.r_front;
    };
    if (!slower(k.before, t_met, m_met)) return false;
    if (flux > 0.0) return !carrying(k, ahead, flux);
    double t_top = 0.0, m_top = 0.0;
    return slower(k.total / (k.epor * (1.0 - f)), t_top, m_top) && sweeps_past(k, ahead, behind, k.before);
}

// The crossing outcome of a cell whose contaminant rides with the front (layer_rides):
// the water met leaves at its own concentration until the front reaches the face; in
// the step the front leaves the cell, the layer (what the cell holds beyond the water
// met ahead and the entering water behind) leaves with it, and the water behind at the
// entering state for the rest of the step.
inline SurfactantFrontOutcome layer_passing(const SurfactantFrontCase& k, double t_met, double m_met) {
    const double f = k.share;
    double m = m_met;
    if (k.advance > 1.0 - f) {
        const double before = (1.0 - f) / k.advance;
        const double t_behind = k.entering * k.epor * k.m_behind;
        const double layer = std::max(k.total - f * t_behind - (1.0 - f) * t_met, 0.0);
        m = before * m_met + (1.0 - before) * k.m_behind + layer / (k.epor * k.advance * k.r_front);
    }
    SurfactantFrontOutcome o;
    o.front = Front::crossing;
    const double most = kHeldFactor * std::max(k.own, k.r_front);
    o.factor = m > 0.0 ? std::max(k.total / (k.epor * m), 1.0) : most;
    o.passed = k.total / (k.epor * o.factor);
    return o;
}

}  // namespace front_detail

// The dissolved concentration of the water ahead of a front the entering water
// overtakes: the state that carries the flux J = m_b (1 - R_b/R_s) ahead of the front
// (the jump condition), where what it can carry first reaches J, by bisection below the
// first doubling that does; 0 where the entering water does not overtake the front or
// no water ahead carries J.
template <class Water>
double jump_ahead(const SurfactantFrontCase& k, const Water& ahead) {
    const double flux = k.m_behind * (1.0 - k.entering / k.r_front);
    if (!(flux > 0.0)) return 0.0;
    const std::optional<double> hi = front_detail::carrying(k, ahead, flux);
    if (!hi) return 0.0;
    return root_rising(0.5 * *hi, *hi, [&](double x) { return front_detail::carried(k, ahead, x) - flux; });
}

// Which case of surfactant_front_rule judges the cell, in the order they are tried.
enum class FrontRuleCase {
    none,     // the entering water does not overtake the front, or no water ahead carries its flux
    held,     // not even the foot carries the flux: the cell moves at the front's factor
    inside,   // the water ahead's own front still inside the cell: a crossing at what reaches the face
    passing,  // the water ahead passes on at the jump state
};

// What picking a FrontRuleCase found on the way, for the case's outcome.
struct FrontRuleFacts {
    double c_ahead = 0.0;  // the jump state ahead of the front (jump_ahead)
    double m_ahead = 0.0;  // its mobile concentration
    bool own = false;      // the water ahead's own front may still be inside the cell
    double out = 1.0;      // own: the share of the step after that front leaves the cell
};

// Picks the case, evaluating each search only where the cases before it do not hold.
template <class Water>
FrontRuleCase front_rule_case(const SurfactantFrontCase& k, const Water& foot, const Water& ahead, FrontRuleFacts& f) {
    const double flux = k.m_behind * (1.0 - k.entering / k.r_front);
    if (!(flux > 0.0)) return FrontRuleCase::none;
    if (!front_detail::carrying(k, foot, flux)) return FrontRuleCase::held;
    f.c_ahead = jump_ahead(k, ahead);
    if (!(f.c_ahead > 0.0)) return FrontRuleCase::none;
    f.m_ahead = ahead.mobile(f.c_ahead);
    f.own = k.share < 1.0 && k.below < 0.5 * f.m_ahead;
    if (!f.own) return FrontRuleCase::passing;
    f.out = k.advance > 1.0 - k.share ? 1.0 : front_detail::own_front_out(k, ahead, f.c_ahead);
    return f.out < 1.0 ? FrontRuleCase::inside : FrontRuleCase::passing;
}

namespace front_detail {

// FrontRuleCase::inside: nothing leaves before the water ahead's own front reaches the face
// (the cell, evened, moves so slowly that it passes on just what does), and no more
// than the water ahead of the front in the cell holds.
inline SurfactantFrontOutcome own_front_inside(const SurfactantFrontCase& k, const FrontRuleFacts& f) {
    SurfactantFrontOutcome o;
    o.front = Front::crossing;
    const double most = kHeldFactor * std::max(k.own, k.r_front);
    // No faster than the water itself, as in passing.
    o.factor = f.out > 0.0 ? std::clamp(k.total / (k.epor * f.m_ahead * f.out), 1.0, most) : most;
    o.passed = k.total / (k.epor * o.factor);
    return o;
}

// FrontRuleCase::passing: at the jump state, and no more than the water ahead of the front
// in the cell holds where its own front may still be inside the cell.
template <class Water>
SurfactantFrontOutcome jump_passing(const SurfactantFrontCase& k, const Water& ahead, const FrontRuleFacts& f) {
    const double m_ahead = f.own ? std::min(f.m_ahead, ahead.mobile(held_ahead(k, ahead))) : f.m_ahead;
    return passing(k, m_ahead, k.m_behind);
}

}  // namespace front_detail

// The decision and its factor.  A Water is the contaminant in one water next to the
// front: `probe(c, p)` gives its factor at dissolved c and sets p to its mobile
// concentration there (a factor that is no finite number, or below 1, means the probe
// is no water to go by); `mobile(c)` its mobile concentration; `pole()` the dissolved
// concentration below which every water of it lies (a BET binding's saturation;
// HUGE_VAL where there is none).
template <class Water>
SurfactantFrontOutcome surfactant_front_rule(const SurfactantFrontCase& k, const Water& foot, const Water& ahead) {
    FrontRuleFacts f;
    switch (front_rule_case(k, foot, ahead, f)) {
    case FrontRuleCase::none: return {};
    case FrontRuleCase::held: {
        SurfactantFrontOutcome o;
        o.front = Front::held;
        o.factor = k.r_front;
        return o;
    }
    case FrontRuleCase::inside: return front_detail::own_front_inside(k, f);
    case FrontRuleCase::passing: return front_detail::jump_passing(k, ahead, f);
    }
    return {};
}

// Whether the water the front met (`before`) still stands at the cell's face, its mobile
// concentration in m_met: the front sweeps it up (it is slower) and the water behind
// takes back all it sweeps up, so no state the front makes runs ahead of it, nor does
// the water met outrun it in its concentration.
template <class Water>
bool met_at_face(const SurfactantFrontCase& k, const Water& ahead, const Water& behind, double& m_met) {
    if (!(k.before > 0.0) || !(k.before < INFINITY) || !(k.share < 1.0)) return false;
    const WaterProbe a = probe_at(ahead, k.before);
    m_met = a.mobile;
    if (!a.water() || !(a.factor > k.r_front)) return false;
    if (!(front_detail::differential_factor(ahead, k.before).value_or(INFINITY) > k.r_front)) return false;
    return !front_detail::sweeps_past(k, ahead, behind, k.before);
}

// Which case of water_ahead_rule judges the cell, in the order they are tried.
enum class WaterAheadCase {
    none,     // no water ahead to go by: the contaminant stays behind the front
    met,      // the water the front met stands at the face (met_at_face)
    contact,  // the water met outruns the front in its concentration over a contact (contact_face)
    outruns,  // the water ahead outruns the front, or its own front has reached the face: passing
    held,     // its own front still inside the cell: the cell moves at max(r, r_front) or the front's
};

// What picking a WaterAheadCase found on the way, for the case's outcome.
struct WaterAheadFacts {
    front_detail::PartedWaters w;  // the two waters
    WaterProbe a;                  // the water ahead, at w.c_ahead
    double m_met = 0.0;            // met: the water met's mobile concentration
    double m_contact = 0.0;        // contact: the mobile concentration at the face
};

// Picks the case, evaluating each search only where the cases before it do not hold.
template <class Water>
WaterAheadCase water_ahead_case(const SurfactantFrontCase& k, const Water& ahead, const Water& behind,
                                const front_detail::PartedWaters* found, WaterAheadFacts& f) {
    if (!(k.share < 1.0)) return WaterAheadCase::none;
    f.w = found ? *found : front_detail::parted_waters(k, ahead, behind);
    if (!(f.w.c_ahead > 0.0)) return WaterAheadCase::none;
    f.a = probe_at(ahead, f.w.c_ahead);
    if (!f.a.water()) return WaterAheadCase::none;
    if (met_at_face(k, ahead, behind, f.m_met)) return WaterAheadCase::met;
    if (front_detail::contact_face(k, ahead, behind, f.m_contact)) return WaterAheadCase::contact;
    if (k.face_holds || 1.0 - f.a.factor / k.r_front > kOutrunShare) return WaterAheadCase::outruns;
    return WaterAheadCase::held;
}

namespace front_detail {

// WaterAheadCase::met: the water the front met stands at the face until the front
// reaches it, then the water just behind it: the jump from the water met (not the
// split's water behind, which the cell's total sets and which holds what entered while
// the front crossed the cell).  Passed on at no less than the cell's mean, the cell
// loaded the cell below above that water before the front came (a loaded column's
// flush).  The jump water goes with the outcome: it stands at the face after the front
// has left.
template <class Water>
SurfactantFrontOutcome met_passing(const SurfactantFrontCase& k, const Water& ahead, const Water& behind,
                                   const WaterAheadFacts& f) {
    SurfactantFrontOutcome o;
    double m_met = f.m_met;
    int last = -1;
    const BehindWater jump = water_behind(k, behind, swept_from(k, ahead, k.before), k.before, last);
    const double behind_mobile = jump.swept ? jump.mobile : f.w.behind.mobile;
    if (jump.swept && jump.mobile > 0.0) {
        o.jump = jump.mobile;
        o.jump_factor = jump.total / (k.epor * jump.mobile);
    }
    if (k.advance > 1.0 - k.share) {
        const double first = (1.0 - k.share) / k.advance;
        o.first = first;
        m_met = first * m_met + (1.0 - first) * behind_mobile;
    }
    o.front = Front::crossing;
    o.factor = m_met > 0.0 ? std::max(k.total / (k.epor * m_met), 1.0) : kHeldFactor * std::max(k.own, k.r_front);
    o.passed = k.total / (k.epor * o.factor);
    return o;
}

// WaterAheadCase::outruns: the face passes on the water ahead, or the plateau the front
// raises ahead of it where it sweeps up more than the water behind takes back.
template <class Water>
SurfactantFrontOutcome outrun_passing(const SurfactantFrontCase& k, const Water& ahead, const Water& behind,
                                      const WaterAheadFacts& f) {
    double m_face = 0.0;
    if (!plateau_face(k, ahead, behind, m_face)) m_face = ahead.mobile(f.w.c_ahead);
    return passing(k, m_face, f.w.behind.mobile);
}

// WaterAheadCase::held.  Water ahead whose concentration's signals outrun the front,
// though its mass is slower, is pushed on by it: what the front sweeps up beyond what
// the water behind takes back raises the water just ahead of it, it does not stay
// behind.  Moved at its own factor, that water fell behind the front into the water
// behind it, which held back a Freundlich flush's contaminant and degraded too little
// of it.  Judged at the water the front met here: the mean of what is left ahead of a
// front about to leave the cell is no water of it.
template <class Water>
SurfactantFrontOutcome water_ahead_held(const SurfactantFrontCase& k, const Water& ahead, const WaterAheadFacts& f) {
    SurfactantFrontOutcome o;
    o.front = Front::held;
    o.factor = std::max(f.a.factor, k.r_front);
    const double met = k.before < INFINITY ? std::max(k.before, f.w.c_ahead) : 0.0;
    if (met > 0.0 && differential_factor(ahead, met).value_or(INFINITY) < k.r_front) o.factor = k.r_front;
    return o;
}

}  // namespace front_detail

// A sharp front that the entering water does not overtake (J <= 0) in a cell whose
// water ahead of the front still holds what crossed it before, or what the front meets
// there (front_detail::parted_waters): the water at the cell's downstream face is that
// water until the front reaches the face.  Where that water outruns the front, or its
// own front has reached the face (face_holds), the cell passes on its mobile
// concentration, as a crossing does, until the front leaves the cell, and then the
// water just behind the front; but where the water met outruns the front only in its
// concentration, over a linear stretch of its isotherm down to the state the front meets
// (front_detail::contact_face), the face passes on the water met until that step reaches
// it, that state after; and where the front sweeps up more from the water it met
// than the water behind can take back, the water just ahead of it stands at one state
// that spreads ahead to its own front (front_detail::plateau_face), and the face passes
// on the water met until that front reaches it, that state after.  Water ahead slower
// than the front still leaves at its own concentration while it is at the face: moved
// at its factor with the cell's partitions evened out by an earlier crossing, the cell
// passed on about its mean, starved the cell below, and that cell let the held-back mass
// out as a burst behind the front.  Otherwise (its own front still inside the cell) the cell moves at that
// water's factor, partitions as they are (held): nothing runs ahead of its front, and
// what the front sweeps up stays behind it; but at the front's factor where the water
// the front met outruns it in its concentration (its differential factor below the
// front's).  `none` where the water ahead holds
// nothing: the contaminant then stays behind the front (Front::behind).  `behind` is
// the contaminant in the entering water's surfactant, a Water as `ahead`.  `found`: the
// two waters where the caller found them already for this case (parted_waters).
template <class Water>
SurfactantFrontOutcome water_ahead_rule(const SurfactantFrontCase& k, const Water& ahead, const Water& behind,
                                        const front_detail::PartedWaters* found = nullptr) {
    WaterAheadFacts f;
    switch (water_ahead_case(k, ahead, behind, found, f)) {
    case WaterAheadCase::none: return {};
    case WaterAheadCase::met: return front_detail::met_passing(k, ahead, behind, f);
    case WaterAheadCase::contact: return front_detail::passing(k, f.m_contact, f.w.behind.mobile);
    case WaterAheadCase::outruns: return front_detail::outrun_passing(k, ahead, behind, f);
    case WaterAheadCase::held: return front_detail::water_ahead_held(k, ahead, f);
    }
    return {};
}

// Whether every partition of component comp in cell ix holds some of it: the smallest
// height above a thousandth of the largest.  A front that has just entered clean water
// leaves partitions at 0 (or at the round-off of a redistribution) ahead of it.
bool cell_holds(const CellParcelRelation& rel, const ParcelState& parc, int comp, int ix);

// Whether the partition of component comp furthest downstream in cell ix holds some of
// it: its height above a thousandth of the cell's largest.
bool face_holds(const CellParcelRelation& rel, const ParcelState& parc, int comp, int ix);

// Whether the soils of cells i and k are the same to the bit for the equilibrium of a
// component: bulk density, porosities and lithocomponent fractions.
inline bool same_soil(const LayerCells& cells, const ColumnState& col, int i, int k) {
    if (cells.b_dens(i) != cells.b_dens(k) || col.por(i) != col.por(k) || col.epor(i) != col.epor(k)) return false;
    for (int j = 1; j <= cells.f_lith.extent(1); ++j)
        if (cells.f_lith(j, i) != cells.f_lith(j, k)) return false;
    return true;
}

// Sets cells.soil_step from same_soil for cells 1..nix, and counts them in
// cells.soil_steps, once the soil of a layer is set up: the per-step passes then test
// one flag, and a uniform soil needs no chemistry for them at all.
inline void mark_soil_steps(LayerCells& cells, const ColumnState& col, int nix) {
    if (nix >= 1) cells.soil_step(1) = 0;
    cells.soil_steps = 0;
    for (int i = 2; i <= nix; ++i) {
        cells.soil_step(i) = same_soil(cells, col, i, i - 1) ? 0 : 1;
        cells.soil_steps += cells.soil_step(i);
    }
}

}  // namespace torva
