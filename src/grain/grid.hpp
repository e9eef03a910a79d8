// The radial grid of the grains, its finite-volume coefficients and the tridiagonal
// solver of one grain class.
#pragma once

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

}  // namespace torva
