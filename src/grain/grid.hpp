// The radial grid of the grains, its finite-volume coefficients and the tridiagonal
// solver of one grain class.
#pragma once

#include <cmath>

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

// Relative node radii r(1..n), refined toward the grain surface by agrid:
// r(k) = 1 + 10^(-agrid (n-1)/n) - 10^(-agrid (k-1)/n), the position quotient in
// single precision, and r(n) = 1 exactly.
void radius(int n, double agrid, View<double, 1> r);

// Coupling coefficients toward the inner (a1) and the outer neighbour (c1) of every
// node, face area over node volume and distance, weighted by 1 - wtime.  Writes
// a1(1..n-1) and c1(1..n); a1(n), the outer half-shell, is left to the start of the
// boundary period.  n at least 2.
void matrix(int n, double wtime, View<const double, 1> r, View<double, 1> a1, View<double, 1> c1);

// Solves a(k) u(k-1) + b(k) u(k) + c(k) u(k+1) = d(k), k = 1..n, by elimination in
// natural order without pivoting; gam (n) is scratch.  a(1) and c(n) are not read;
// a, b, c, d are not changed.  A pivot of exactly 0 writes its German line to the
// console and throws StopRun.
void tridag(Units& units, View<const double, 1> a, View<const double, 1> b, View<const double, 1> c,
            View<const double, 1> d, View<double, 1> u, View<double, 1> gam, int n);

// The stop of tridag on a pivot of exactly 0: `first` for b(1), else a later row.
[[noreturn]] void tridag_stop(Units& units, bool first);

// tridag over raw rows a, b, c, d (n values each, 0-based), the solution into u; gam
// (n) is scratch.
//
// The pivots come from their continuant rather than from each other: with p(0) = 1
// and p(1) = b(1), p(k) = b(k) p(k-1) - a(k) c(k-1) p(k-2) is the determinant of the
// leading k rows and the pivot is p(k)/p(k-1).  The chain from row to row is then one
// multiplication and one subtraction; the division that gives the reciprocal of the
// pivot, and the unknowns formed with it, stay off that chain.  The solution differs
// from the pivot-by-pivot elimination by round-off only; a pivot is 0 exactly when its
// continuant is.  p(k-1) and p(k-2) are rescaled together by a power of two (exactly)
// before they leave the range of doubles; a continuant of 0 is met by the same test.
// The last row's unknown and a system of one row are plain divisions.
void tridag_solve(Units& units, int n, const double* a, const double* b, const double* c, const double* d, double* u,
                  double* gam);

// What tridag_solve forms from the matrix alone, kept to solve the same matrix for
// other right-hand sides: the reciprocal pivots inv (n), their products with the
// sub-diagonal ainv (n, from 1), the elimination factors gam (n, from 1) and, where the
// back substitution runs in halves, the products beta (n) of its upper half.  Every
// array is the caller's.
struct TridagFactors {
    double* inv = nullptr;
    double* ainv = nullptr;
    double* gam = nullptr;
    double* beta = nullptr;
    double a_last = 0.0;      // a(n)
    double pivot_last = 0.0;  // the last pivot, divided into the last unknown
    bool halves = false;      // the back substitution runs in halves
};

// The factors of a, b, c (n >= 3 rows) into f, formed exactly as tridag_solve forms
// them; a zero pivot stops the run as there.
void tridag_factor(Units& units, int n, const double* a, const double* b, const double* c, TridagFactors& f);

// Solves the factored system into u, with the same operations in the same order as
// tridag_solve, so the same bits.  The right-hand side is formed row by row as the
// forward sweep reaches it, d(k) for k = 0..n-1, and done(k) is called once u(k) has
// its final value (once for every k, the last row first): both run beside the
// sweeps' chains, which leave the processor room for them.
template <class Rhs, class Done>
inline void tridag_apply(int n, const TridagFactors& f, Rhs d, double* u, Done done) {
    const double* inv = f.inv;
    const double* ainv = f.ainv;
    const double* gam = f.gam;
    double u_prev = d(0) * inv[0];
    u[0] = u_prev;
    for (int k = 1; k < n - 1; ++k) {
        u_prev = d(k) * inv[k] - ainv[k] * u_prev;
        u[k] = u_prev;
    }
    u[n - 1] = (d(n - 1) - f.a_last * u_prev) / f.pivot_last;
    done(n - 1);
    if (!f.halves) {
        for (int k = n - 2; k >= 0; --k) {
            u[k] -= gam[k + 1] * u[k + 1];
            done(k);
        }
        return;
    }
    // tridag_back's halves, beta taken from the factors.
    const int h = (n - 1) / 2;
    double low = u[n - 1];
    double alpha = 0.0;
    for (int i = 0; i < n - 1 - h; ++i) {
        const int k1 = n - 2 - i;
        low = u[k1] - gam[k1 + 1] * low;
        u[k1] = low;
        done(k1);
        const int k2 = h - 1 - i;
        if (k2 < 0) continue;
        alpha = u[k2] - gam[k2 + 1] * alpha;
        u[k2] = alpha;
    }
    const double uh = u[h];
    const double* beta = f.beta;
    for (int k = 0; k < h; ++k) {
        u[k] += beta[k + 1] * uh;
        done(k);
    }
}

// p1 and p2 scaled together by the power of two that brings p1 near 1.
void tridag_rescale(double& p1, double& p2);

// The back substitution u(k) -= gam(k+1) u(k+1), k = n-2 .. 0, in two halves that run
// side by side: the lower half as it stands, the upper half as u(k) = alpha(k) +
// beta(k) u(h) with alpha and beta from h down, so that the longest chain is half as
// long.  Differs from the single sweep by round-off only.  beta is a product of the
// factors gam: the halves are taken only where every |gam| <= 1 (gmax, as in a
// diagonally dominant system), so that it cannot overflow.  gam is overwritten.
inline void tridag_back(int n, double* u, double* gam, double gmax) {
    const int h = (n - 1) / 2;  // the lower half n-2 .. h, the upper h-1 .. 0
    if (h < 2 || !(gmax <= 1.0)) {
        for (int k = n - 2; k >= 0; --k) u[k] -= gam[k + 1] * u[k + 1];
        return;
    }
    // The running values stay in registers: read back from memory, each step would
    // wait for its own store.
    double low = u[n - 1];
    double alpha = 0.0;  // upper half seeded with u(h) = 0 ...
    double beta = 1.0;   // ... and its response to u(h) = 1, kept in gam(k+1)
    for (int i = 0; i < n - 1 - h; ++i) {
        const int k1 = n - 2 - i;
        low = u[k1] - gam[k1 + 1] * low;
        u[k1] = low;
        const int k2 = h - 1 - i;
        if (k2 < 0) continue;
        const double g = gam[k2 + 1];
        alpha = u[k2] - g * alpha;
        beta = -g * beta;
        u[k2] = alpha;
        gam[k2 + 1] = beta;
    }
    const double uh = u[h];
    for (int k = 0; k < h; ++k) u[k] += gam[k + 1] * uh;
}

}  // namespace torva
