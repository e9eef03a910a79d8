// Lean 1-based windows onto arrays for hot loops (the transport step, the grain nodes):
// one multiply-add per access, the strides taken once when the window is built.  Bounds
// are checked where the arrays check theirs (debug and sanitizer builds).
#pragma once

#include "runtime/array.hpp"

namespace torva {

template <class T>
struct Col1 {  // element i of a contiguous column
    T* p = nullptr;
    long n = 0;
    T& operator()(long i) const {
#ifdef TORVA_BOUNDS_CHECK
        if (i < 1 || i > n) detail::bounds_fail(1, 0, i, 1, n);
#endif
        return p[i - 1];
    }
};
template <class T>
struct Strided1 {  // element i of a row of a column-major array, `step` apart
    T* p = nullptr;
    long n = 0;
    long step = 1;
    T& operator()(long i) const {
#ifdef TORVA_BOUNDS_CHECK
        if (i < 1 || i > n) detail::bounds_fail(1, 0, i, 1, n);
#endif
        return p[(i - 1) * step];
    }
};
template <class T>
struct Grid2 {  // element (i, j) of a column-major block of leading extent ld
    T* p = nullptr;
    long ld = 0;
    long n2 = 0;
    T& operator()(long i, long j) const {
#ifdef TORVA_BOUNDS_CHECK
        if (i < 1 || i > ld) detail::bounds_fail(2, 0, i, 1, ld);
        if (j < 1 || j > n2) detail::bounds_fail(2, 1, j, 1, n2);
#endif
        return p[(i - 1) + (j - 1) * ld];
    }
};
// Row iv of a (mxv, mxip) block: the partitions or boundaries of one parcel.
template <class T>
Strided1<T> row(const Grid2<T>& g, int iv) {
#ifdef TORVA_BOUNDS_CHECK
    if (iv < 1 || iv > g.ld) detail::bounds_fail(2, 0, iv, 1, g.ld);
#endif
    return {g.p + (iv - 1), g.n2, g.ld};
}
template <class T>
Col1<T> col1(View<T, 1> v) {
    return {v.data(), v.extent(1)};
}
inline Col1<const double> ccol1(View<const double, 1> v) { return {v.data(), v.extent(1)}; }
template <class T>
Grid2<T> grid2(View<T, 2> v) {
    return {v.data(), v.extent(1), v.extent(2)};
}

}  // namespace torva
