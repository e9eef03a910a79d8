#include "transport/front_track.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace torva {

namespace {
// Relative difference from which two states alike to the table's rounding are distinct
// waters, far above the rounding of a state scaled or found again by a root search.
constexpr double kDistinct = 1e-6;
// The i-th element of a view, whatever its lower bound.
double at(View<const double, 1> a, int i) { return a(a.lbound(1) + i - 1); }
}  // namespace

bool FrontTrack::size(View<const double, 1> c, View<const double, 1> tv, double v, View<const double, 1> edges,
                      int capacity) {
    const int nlev = static_cast<int>(c.extent(1));
    const int nix = static_cast<int>(edges.extent(1)) - 1;
    if (nlev < 1 || tv.extent(1) != nlev || !(v > 0.0) || nix < 1 || capacity < nlev) return false;
    for (int i = 2; i <= nlev; ++i) {
        if (!(at(c, i) > at(c, i - 1)) || !(at(tv, i) > at(tv, i - 1))) return false;
    }
    if (at(edges, 1) != 0.0) return false;
    for (int i = 2; i <= nix + 1; ++i) {
        if (!(at(edges, i) > at(edges, i - 1))) return false;
    }
    nlev_ = nlev;
    nix_ = nix;
    cap_ = capacity;
    v_ = v;
    c_.allocate(nlev);
    tc_.allocate(nlev);
    for (int i = 1; i <= nlev; ++i) {
        c_(i) = at(c, i);
        tc_(i) = at(tv, i);
    }
    ctol_ = 1e-12 * std::max(c_(nlev) - c_(1), std::max(std::fabs(c_(1)), std::fabs(c_(nlev))));
    edges_.allocate(nix + 1);
    for (int i = 1; i <= nix + 1; ++i) edges_(i) = at(edges, i);
    length_ = edges_(nix + 1);
    x0_.allocate(capacity);
    t0_.allocate(capacity);
    s_.allocate(capacity);
    sc_.allocate(capacity + 1);
    st_.allocate(capacity + 1);
    hc_.allocate(nlev + 2);
    ht_.allocate(nlev + 2);
    // Every jump ends one piece and every cell edge another.
    px_.allocate(capacity + nix + 2);
    pc_.allocate(capacity + nix + 1);
    pt_.allocate(capacity + nix + 1);
    pnew_.allocate(capacity + nix + 1);
    log_t_.allocate(capacity);
    log_c_.allocate(capacity);
    nlog_ = 0;
    n_ = 0;
    np_ = 0;
    t_ = 0.0;
    return true;
}

void FrontTrack::setup(View<const double, 1> c, View<const double, 1> tv, double v, View<const double, 1> edges,
                       int capacity, int init, int& ierr) {
    ierr = 1;
    if (!size(c, tv, v, edges, capacity) || init < 1 || init > nlev_) return;
    np_ = 1;
    px_(1) = 0.0;
    px_(2) = length_;
    pc_(1) = c_(init);
    pt_(1) = tc_(init);
    pnew_(1) = kRescaled;
    rebuild(ierr);
}

void FrontTrack::setup(View<const double, 1> c, View<const double, 1> tv, double v, View<const double, 1> edges,
                       int capacity, View<const double, 1> cell_c, View<const double, 1> cell_t, int& ierr) {
    ierr = 1;
    if (!size(c, tv, v, edges, capacity) || cell_c.extent(1) != nix_ || cell_t.extent(1) != nix_) return;
    np_ = nix_;
    for (int i = 1; i <= nix_; ++i) {
        px_(i) = edges_(i);
        pc_(i) = at(cell_c, i);
        pt_(i) = at(cell_t, i);
        pnew_(i) = kRescaled;
    }
    px_(nix_ + 1) = length_;
    rebuild(ierr);
}

double FrontTrack::position(int k) const { return x0_(k) + s_(k) * (t_ - t0_(k)); }

bool FrontTrack::fits(double c, double t) const {
    if (!std::isfinite(c) || !std::isfinite(t)) return false;
    const double* lev = c_.data();
    // Levels 1..lo lie below c, hi+1..nlev above it.
    const int lo = static_cast<int>(std::lower_bound(lev, lev + nlev_, c - ctol_) - lev);
    const int hi = static_cast<int>(std::upper_bound(lev, lev + nlev_, c + ctol_) - lev);
    return (lo == 0 || tc_(lo) < t) && (hi == nlev_ || tc_(hi + 1) > t);
}

int FrontTrack::riemann(double cl, double tl, double cr, double tr) {
    hc_(1) = cl;
    ht_(1) = tl;
    if (cl == cr && tl == tr) return 0;
    // States alike to rounding (the same state scaled by factors an ulp apart, c from the
    // caller's inverse of T) may come out ordered opposite ways: one jump, whose speed
    // put takes from the table.
    if (std::fabs(cr - cl) <= ctol_) {
        hc_(2) = cr;
        ht_(2) = tr;
        return 1;
    }
    if (!((cr - cl) * (tr - tl) > 0.0)) return -1;
    // Points (T, c) in order of T: the lower (convex) hull where c rises from the left
    // state to the right one, the upper (concave) hull where it falls.  Jumps ordered from
    // the left state thus move at rising speeds.  The points are the two states and the
    // levels strictly between them; a level within rounding of a state is that state,
    // lest it give a jump of no width whose speed is rounding.  A level nearer to a state
    // than half its gap on that side is left out too: the state already resolves the
    // table there, and a step of states that a reaction moved off the levels would
    // otherwise split in two at every reaction, the jumps of a fan doubling each time.
    const bool lower = cl < cr;
    const double clo = lower ? cl : cr, tlo = lower ? tl : tr;
    const double chi = lower ? cr : cl, thi = lower ? tr : tl;
    const double* lev = c_.data();
    int first = static_cast<int>(std::upper_bound(lev, lev + nlev_, clo + ctol_) - lev) + 1;
    int last = static_cast<int>(std::lower_bound(lev, lev + nlev_, chi - ctol_) - lev);
    if (first > 1 && first <= nlev_ && c_(first) - clo < 0.5 * (c_(first) - c_(first - 1))) ++first;
    if (last >= 1 && last < nlev_ && chi - c_(last) < 0.5 * (c_(last + 1) - c_(last))) --last;
    int m = 0;
    const auto add = [&](double xi, double yi) {
        while (m >= 2) {
            const double x1 = ht_(m - 1), y1 = hc_(m - 1);
            const double x2 = ht_(m), y2 = hc_(m);
            const double cross = (x2 - x1) * (yi - y1) - (y2 - y1) * (xi - x1);
            // Collinear levels (a linear isotherm) must give one jump, not several whose
            // speeds differ by rounding.
            const double tol =
                1e-12 * (std::fabs(x2 - x1) + std::fabs(xi - x1)) * (std::fabs(y2 - y1) + std::fabs(yi - y1));
            if (lower ? cross <= tol : cross >= -tol) {
                --m;
            } else {
                break;
            }
        }
        ++m;
        ht_(m) = xi;
        hc_(m) = yi;
    };
    add(tlo, clo);
    for (int i = first; i <= last; ++i) add(tc_(i), c_(i));
    add(thi, chi);
    if (!lower) {
        for (int i = 1, j = m; i < j; ++i, --j) {
            std::swap(hc_(i), hc_(j));
            std::swap(ht_(i), ht_(j));
        }
    }
    return m - 1;
}

double FrontTrack::gap(double cc) const {
    if (nlev_ == 1) return 0.0;
    const double* lev = c_.data();
    const int g = std::clamp(static_cast<int>(std::upper_bound(lev, lev + nlev_, cc) - lev), 1, nlev_ - 1);
    return c_(g + 1) - c_(g);
}

double FrontTrack::speed(double ca, double ta, double cb, double tb) const {
    if (std::fabs(ca - cb) > ctol_) return v_ * (ca - cb) / (ta - tb);
    // Concentrations within the rounding of the table's yet distinct waters (apart by more
    // than kDistinct of the larger): far below the first levels, the foot of a front that
    // a reaction left there, where the content of a Freundlich isotherm rises steeply.
    // Their own jump condition keeps the mass, which a chord of the table would not.
    const double dc = ca - cb;
    if (dc * (ta - tb) > 0.0 && std::fabs(dc) > kDistinct * std::max(std::fabs(ca), std::fabs(cb)))
        return v_ * dc / (ta - tb);
    // A jump of rounding size: its own chord is rounding too; the chord of the level gap
    // it lies in moves it with its surroundings.
    if (nlev_ == 1) return tc_(1) > 0.0 ? v_ * c_(1) / tc_(1) : v_;
    const double* lev = c_.data();
    const int g = std::clamp(static_cast<int>(std::upper_bound(lev, lev + nlev_, ca) - lev), 1, nlev_ - 1);
    return v_ * (c_(g + 1) - c_(g)) / (tc_(g + 1) - tc_(g));
}

bool FrontTrack::put(int k, int nold, int m, double x) {
    const int n = n_ - nold + m;
    if (n > cap_) return false;
    // The jumps behind the replaced ones, and the states behind them, move to make room or
    // close the gap.
    const int tail = n_ - (k + nold) + 1;
    if (tail > 0 && m != nold) {
        const auto move = [&](auto& a, int from, int to) {
            std::memmove(a.data() + (to - 1), a.data() + (from - 1),
                         sizeof(a.data()[0]) * static_cast<std::size_t>(tail));
        };
        move(x0_, k + nold, k + m);
        move(t0_, k + nold, k + m);
        move(s_, k + nold, k + m);
        move(sc_, k + nold + 1, k + m + 1);
        move(st_, k + nold + 1, k + m + 1);
    }
    for (int j = 1; j <= m + 1; ++j) {
        sc_(k + j - 1) = hc_(j);
        st_(k + j - 1) = ht_(j);
    }
    for (int j = 1; j <= m; ++j) {
        const int kj = k + j - 1;
        x0_(kj) = x;
        t0_(kj) = t_;
        s_(kj) = speed(hc_(j), ht_(j), hc_(j + 1), ht_(j + 1));
    }
    n_ = n;
    return true;
}

double FrontTrack::step(double dt, int in, int& ierr) {
    if (in < 1 || in > nlev_) {
        ierr = 1;
        return 0.0;
    }
    return step(dt, c_(in), tc_(in), ierr);
}

double FrontTrack::advance(double t_end, double c_in, double t_in, int& ierr) {
    ierr = 0;
    if (!fits(c_in, t_in) || !(t_end >= t_)) {
        ierr = 1;
        return 0.0;
    }
    if (c_in != sc_(1) || t_in != st_(1)) {
        const int m = riemann(c_in, t_in, sc_(1), st_(1));
        if (m < 0) {
            ierr = 3;
            return 0.0;
        }
        if (!put(1, 0, m, 0.0)) {
            ierr = 2;
            return 0.0;
        }
    }
    double out = 0.0;  // integral of c at the outlet
    for (;;) {
        // The first event: two neighbours meeting or the last jump leaving.  Rounding may
        // leave a just-formed jump a hair past its neighbour: that meeting is now.
        double wait = t_end - t_;
        int kind = 0, k = 0;
        double xl = n_ > 0 ? position(1) : 0.0;
        for (int j = 1; j < n_; ++j) {
            const double xr = position(j + 1);
            const double ds = s_(j) - s_(j + 1);
            if (ds > 0.0) {
                const double tc = std::max(0.0, (xr - xl) / ds);
                if (tc < wait) {
                    wait = tc;
                    kind = 1;
                    k = j;
                }
            }
            xl = xr;
        }
        if (n_ > 0) {
            const double te = std::max(0.0, (length_ - xl) / s_(n_));
            if (te < wait) {
                wait = te;
                kind = 2;
            }
        }
        out += sc_(n_ + 1) * wait;
        if (kind == 0) {
            t_ = t_end;
            break;
        }
        t_ += wait;
        if (kind == 2) {
            --n_;
            if (logging_ && !log_change()) {
                ierr = 2;
                break;
            }
        } else {
            // The Riemann problem between the outer states, at the meeting point.
            const double x = 0.5 * (position(k) + position(k + 1));
            const int m = riemann(sc_(k), st_(k), sc_(k + 2), st_(k + 2));
            if (m < 0) {
                ierr = 3;
                break;
            }
            if (!put(k, 2, m, x)) {
                ierr = 2;
                break;
            }
        }
    }
    return v_ * out;
}

bool FrontTrack::log_change() {
    if (nlog_ > 0 && log_t_(nlog_) == t_) {
        log_c_(nlog_) = sc_(n_ + 1);
        return true;
    }
    if (nlog_ == cap_) return false;
    ++nlog_;
    log_t_(nlog_) = t_;
    log_c_(nlog_) = sc_(n_ + 1);
    return true;
}

bool FrontTrack::scale_pieces(View<const double, 1> amount, int& ierr) {
    ierr = 1;
    if (amount.extent(1) != nix_) return false;
    np_ = 0;
    int j = 1, state = 1;
    double fprev = 0.0;
    for (int i = 1; i <= nix_; ++i) {
        const double a = at(amount, i);
        if (!(a >= 0.0) || !std::isfinite(a)) return false;
        const int first = np_ + 1;
        double old = 0.0;
        // The cell's pieces as they are; one of no width (a jump clamped onto its
        // neighbour) is dropped.
        walk_cell(i, j, state, [&](double x0, double x1, int s) {
            if (!(x1 > x0)) return;
            ++np_;
            px_(np_) = x0;
            pc_(np_) = sc_(s);
            pt_(np_) = st_(s);
            pnew_(np_) = kKept;
            old += st_(s) * (x1 - x0);
        });
        px_(np_ + 1) = edges_(i + 1);
        pool_pieces(first);
        if (old > 0.0 || a == 0.0) {
            // A factor that differs from the cell above (or from 1) by rounding alone is
            // taken as that one, so that a state reaching over the edge stays one state,
            // not two an ulp apart with a jump between them that would never merge in a
            // fan.  The content then differs from the given one by rounding.
            double f = old > 0.0 ? a / old : 1.0;
            const double eps4 = 4.0 * std::numeric_limits<double>::epsilon() * f;
            if (std::fabs(f - 1.0) <= eps4) {
                f = 1.0;
            } else if (std::fabs(f - fprev) <= eps4) {
                f = fprev;
            }
            const bool rounding = f == 1.0 || f == fprev;
            fprev = f;
            if (rounding || np_ == first) {
                for (int p = first; p <= np_; ++p) {
                    pt_(p) *= f;
                    if (f != 1.0) pnew_(p) = kRescaled;
                }
            } else {
                relax_pieces(first, a, old);
            }
        } else {
            level_cell(first, a);
            fprev = 0.0;
        }
    }
    px_(np_ + 1) = length_;
    ierr = 0;
    return true;
}

void FrontTrack::level_cell(int first, double a) {
    const double x0 = px_(first), x1 = px_(np_ + 1);
    np_ = first;
    pt_(np_) = a / (x1 - x0);
    pnew_(np_) = kRescaled;
    px_(np_ + 1) = x1;
}

void FrontTrack::relax_pieces(int first, double a, double old) {
    const double width = px_(np_ + 1) - px_(first);
    double hi = pt_(first);
    for (int p = first + 1; p <= np_; ++p) hi = std::max(hi, pt_(p));
    // A loss is taken from every piece in proportion to its content (a decay, or an
    // uptake that leaves clean water clean).  A gain, the grains giving back, moves every
    // piece toward one target by the same share k of its distance: the exchange is
    // driven by the difference, so the water furthest from the grain's state gains most.
    // The target is the cell's largest content, so that no piece passes it nor steps up
    // above the cell below, unless the gain is more than half the way there: then the
    // mean plus twice the gain (k one half), as the grain must hold more than the water.
    // Scaling up instead raised the top of a fan most, step after step above the cell
    // below, into a saw above the inflow and without bound in its jumps.
    const double change = (a - old) / width;
    if (!(change > 0.0)) {
        const double f = a / old;
        for (int p = first; p <= np_; ++p) {
            pt_(p) *= f;
            pnew_(p) = kRescaled;
        }
        return;
    }
    const double target = std::max(hi, old / width + 2.0 * change);
    const double k = change / (target - old / width);
    for (int p = first; p <= np_; ++p) {
        if (pt_(p) == target) continue;
        pt_(p) += k * (target - pt_(p));
        pnew_(p) = kRescaled;
    }
}

void FrontTrack::pool_pieces(int first) {
    // Neighbouring pieces of the cell closer in c than half the level gap become one
    // piece holding their content.  Such small steps come from the edges of cells whose
    // factors differed; in a fan they never merge, and one more per edge and reaction
    // would pile up without bound.  Steps of a level gap and more (shocks, the steps of
    // a fan) stay where they are.  Half the gap because the hull leaves out a level
    // within half a gap of a state (riemann): the table tells such pieces apart by no
    // jump of its own, so pooling them loses nothing it resolves, while a tenth of that
    // keeps enough of them that a fan under a reaction holds 12-17 jumps per cell, not 2.
    // px_(np_ + 1) is the cell's end.
    int w = first;
    double sum = pt_(w) * (px_(w + 1) - px_(w));
    int members = 1;
    for (int p = first + 1; p <= np_ + 1; ++p) {
        if (p <= np_ && std::fabs(pc_(p) - pc_(w)) < 0.5 * gap(std::min(pc_(p), pc_(w)))) {
            sum += pt_(p) * (px_(p + 1) - px_(p));
            ++members;
            continue;
        }
        if (members > 1) {
            pt_(w) = sum / (px_(p) - px_(w));
            pnew_(w) = kRescaled;
        }
        if (p > np_) break;
        ++w;
        px_(w) = px_(p);
        pc_(w) = pc_(p);
        pt_(w) = pt_(p);
        pnew_(w) = kKept;
        sum = pt_(w) * (px_(p + 1) - px_(p));
        members = 1;
    }
    const double end = px_(np_ + 1);
    np_ = w;
    px_(np_ + 1) = end;
}

void FrontTrack::rebuild(int& ierr) {
    ierr = 1;
    for (int p = 1; p <= np_; ++p) {
        if (pnew_(p) != kKept && !fits(pc_(p), pt_(p))) return;
    }
    ierr = 0;
    n_ = 0;
    sc_(1) = pc_(1);
    st_(1) = pt_(1);
    for (int p = 2; p <= np_; ++p) {
        const int m = riemann(sc_(n_ + 1), st_(n_ + 1), pc_(p), pt_(p));
        if (m < 0) {
            ierr = 3;
            return;
        }
        if (!put(n_ + 1, 0, m, px_(p))) {
            ierr = 2;
            return;
        }
    }
}

void FrontTrack::cell_contents(View<double, 1> amount) const {
    int j = 1;
    int state = 1;
    for (int i = 1; i <= nix_; ++i) {
        double sum = 0.0;
        walk_cell(i, j, state, [&](double x0, double x1, int s) { sum += st_(s) * (x1 - x0); });
        amount(i) = sum;
    }
}

void FrontTrack::clean_tails(double share, View<double, 1> xs, View<double, 1> behind, View<double, 1> ahead) const {
    int j = 1;
    int state = 1;
    for (int i = 1; i <= nix_; ++i) {
        const double a = edges_(i), b = edges_(i + 1);
        int j1 = j, s1 = state;
        double top = 0.0;
        walk_cell(i, j1, s1, [&](double, double, int s) { top = std::max(top, st_(s)); });
        double head = 0.0, pend = 0.0, start = b;
        bool clean = false;
        walk_cell(i, j, state, [&](double x0, double x1, int s) {
            const double t = st_(s);
            if (t <= share * top) {
                if (!clean) start = x0;
                clean = true;
                pend += t * (x1 - x0);
            } else {
                head += pend + t * (x1 - x0);
                pend = 0.0;
                clean = false;
            }
        });
        if (!clean || !(start > a)) {
            xs(i) = b;
            behind(i) = head + pend;
            ahead(i) = 0.0;
        } else {
            xs(i) = start;
            behind(i) = head;
            ahead(i) = pend;
        }
    }
}

double FrontTrack::content() const {
    double sum = 0.0, x = 0.0;
    for (int j = 1; j <= n_; ++j) {
        const double p = std::min(std::max(position(j), x), length_);
        sum += st_(j) * (p - x);
        x = p;
    }
    return sum + st_(n_ + 1) * (length_ - x);
}

void front_levels(const std::function<double(double)>& t_of_c, const std::function<double(double)>& dt_of_c,
                  double cmin, double cmax, int nix, Real1& c, Real1& tv, int& ierr) {
    ierr = 1;
    if (!(cmax > cmin) || nix < 1) return;
    const double range = cmax - cmin;
    // Speed spacing: ln(v/dT) evenly by 1/nix between lo and cmax.
    const double lo = std::isfinite(dt_of_c(cmin)) ? cmin : cmin + range / nix;
    const auto g = [&](double cc) { return std::log(dt_of_c(cc)); };
    const double g0 = g(lo), g1 = g(cmax);
    const double tot = std::fabs(g1 - g0);
    const int nsp = tot > 1e-14 ? std::max(1, static_cast<int>(std::ceil(tot * nix - 1e-9))) : 1;
    Real1 all(nsp + nix + 2);
    int n = 0;
    all(++n) = lo;
    for (int i = 1; i < nsp; ++i) {
        const double target = g0 + (g1 - g0) * i / nsp;
        double a = lo, b = cmax;
        const bool rising = g1 > g0;
        for (int it = 0; it < 200; ++it) {
            const double mid = 0.5 * (a + b);
            if (mid <= a || mid >= b) break;
            if ((g(mid) < target) == rising) {
                a = mid;
            } else {
                b = mid;
            }
        }
        all(++n) = 0.5 * (a + b);
    }
    // Concentration spacing, ending on cmax exactly.
    for (int i = 0; i < nix; ++i) all(++n) = cmin + range * i / nix;
    all(++n) = cmax;
    std::sort(all.data(), all.data() + n);
    // Levels closer than rounding would give jumps of no width in T: one of them goes,
    // never cmax.
    int m = 1;
    for (int i = 2; i <= n; ++i) {
        if (all(i) - all(m) > 1e-12 * range) {
            all(++m) = all(i);
        } else if (all(i) == cmax && m > 1) {
            all(m) = cmax;
        }
    }
    c.allocate(m);
    tv.allocate(m);
    for (int i = 1; i <= m; ++i) {
        c(i) = all(i);
        tv(i) = t_of_c(all(i));
        if (i > 1 && !(tv(i) > tv(i - 1))) return;
    }
    ierr = 0;
}

}  // namespace torva
