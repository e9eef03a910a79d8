#include "transport/front_track.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace torva {

void FrontTrack::setup(View<const double, 1> c, View<const double, 1> tv, double v, View<const double, 1> edges,
                       int capacity, int init, int& ierr) {
    ierr = 1;
    const int nlev = static_cast<int>(c.extent(1));
    const int nix = static_cast<int>(edges.extent(1)) - 1;
    if (nlev < 1 || tv.extent(1) != nlev || !(v > 0.0) || nix < 1 || capacity < nlev || init < 1 || init > nlev) {
        return;
    }
    // The i-th element of a view, whatever its lower bound.
    const auto at = [](View<const double, 1> a, int i) { return a(a.lbound(1) + i - 1); };
    for (int i = 2; i <= nlev; ++i) {
        if (!(at(c, i) > at(c, i - 1)) || !(at(tv, i) > at(tv, i - 1))) return;
    }
    if (at(edges, 1) != 0.0) return;
    for (int i = 2; i <= nix + 1; ++i) {
        if (!(at(edges, i) > at(edges, i - 1))) return;
    }
    ierr = 0;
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
    edges_.allocate(nix + 1);
    for (int i = 1; i <= nix + 1; ++i) edges_(i) = at(edges, i);
    length_ = edges_(nix + 1);
    x0_.allocate(capacity);
    t0_.allocate(capacity);
    s_.allocate(capacity);
    il_.allocate(capacity);
    ir_.allocate(capacity);
    hull_.allocate(nlev);
    n_ = 0;
    base_ = init;
    t_ = 0.0;
}

double FrontTrack::position(int k) const { return x0_(k) + s_(k) * (t_ - t0_(k)); }

int FrontTrack::riemann(int a, int b) {
    // Points (T, c) of the levels between a and b in order of T: the lower (convex) hull
    // where c rises from the left state to the right one, the upper (concave) hull where it
    // falls.  Jumps ordered from the left state thus move at rising speeds.
    const bool lower = a < b;
    const int lo = std::min(a, b), hi = std::max(a, b);
    int m = 0;
    for (int i = lo; i <= hi; ++i) {
        const double xi = tc_(i), yi = c_(i);
        while (m >= 2) {
            const double x1 = tc_(hull_(m - 1)), y1 = c_(hull_(m - 1));
            const double x2 = tc_(hull_(m)), y2 = c_(hull_(m));
            const double cr = (x2 - x1) * (yi - y1) - (y2 - y1) * (xi - x1);
            // Collinear levels (a linear isotherm) must give one jump, not several whose
            // speeds differ by rounding.
            const double tol =
                1e-12 * (std::fabs(x2 - x1) + std::fabs(xi - x1)) * (std::fabs(y2 - y1) + std::fabs(yi - y1));
            if (lower ? cr <= tol : cr >= -tol) {
                --m;
            } else {
                break;
            }
        }
        hull_(++m) = i;
    }
    if (!lower) {
        for (int i = 1, j = m; i < j; ++i, --j) std::swap(hull_(i), hull_(j));
    }
    return m - 1;
}

bool FrontTrack::put(int k, int nold, int m, double x) {
    const int n = n_ - nold + m;
    if (n > cap_) return false;
    // The jumps behind the replaced ones move to make room or close the gap.
    const int tail = n_ - (k + nold) + 1;
    if (tail > 0 && m != nold) {
        const auto move = [&](auto& a) {
            std::memmove(a.data() + (k + m - 1), a.data() + (k + nold - 1), sizeof(a.data()[0]) * static_cast<std::size_t>(tail));
        };
        move(x0_);
        move(t0_);
        move(s_);
        move(il_);
        move(ir_);
    }
    for (int j = 1; j <= m; ++j) {
        const int a = hull_(j), b = hull_(j + 1);
        const int kj = k + j - 1;
        x0_(kj) = x;
        t0_(kj) = t_;
        s_(kj) = v_ * (c_(a) - c_(b)) / (tc_(a) - tc_(b));
        il_(kj) = a;
        ir_(kj) = b;
    }
    n_ = n;
    return true;
}

double FrontTrack::step(double dt, int in, int& ierr) {
    ierr = 0;
    if (in < 1 || in > nlev_) {
        ierr = 1;
        return 0.0;
    }
    if (in != inlet_level()) {
        const int m = riemann(in, inlet_level());
        if (!put(1, 0, m, 0.0)) {
            ierr = 2;
            return 0.0;
        }
    }
    const double t_end = t_ + dt;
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
        out += c_(outlet_level()) * wait;
        if (kind == 0) {
            t_ = t_end;
            break;
        }
        t_ += wait;
        if (kind == 2) {
            if (n_ == 1) base_ = il_(1);
            --n_;
        } else {
            // The Riemann problem between the outer states, at the meeting point.
            const int a = il_(k), b = ir_(k + 1);
            const double x = 0.5 * (position(k) + position(k + 1));
            const int m = riemann(a, b);
            if (!put(k, 2, m, x)) {
                ierr = 2;
                break;
            }
            if (n_ == 0) base_ = a;
        }
    }
    return v_ * out;
}

void FrontTrack::cell_contents(View<double, 1> amount) const {
    int j = 1;
    int level = inlet_level();
    for (int i = 1; i <= nix_; ++i) {
        const double b = edges_(i + 1);
        double x = edges_(i);
        double sum = 0.0;
        // Rounding may put a jump a hair behind its upstream neighbour: clamp.
        for (; j <= n_; ++j) {
            const double p = position(j);
            if (!(p < b)) break;
            const double xp = std::max(p, x);
            sum += tc_(level) * (xp - x);
            x = xp;
            level = ir_(j);
        }
        amount(i) = sum + tc_(level) * (b - x);
    }
}

double FrontTrack::content() const {
    double sum = 0.0, x = 0.0;
    int level = inlet_level();
    for (int j = 1; j <= n_; ++j) {
        const double p = std::min(std::max(position(j), x), length_);
        sum += tc_(level) * (p - x);
        x = p;
        level = ir_(j);
    }
    return sum + tc_(level) * (length_ - x);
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
