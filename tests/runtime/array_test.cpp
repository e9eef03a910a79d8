// The array type: Fortran index order and bounds, zeroed storage, trailing-index slices.
#include "runtime/array.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace torva {
namespace {

TEST(Array, ColumnMajorWithLowerBounds) {
    Array<double, 3> surf(Dim(0, 4), 2, 3);  // surf(0:nit, nc, nix) with nit 4, nc 2, nix 3
    EXPECT_EQ(surf.size(), 5u * 2u * 3u);
    for (double v : surf.flat()) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(surf.lbound(1), 0);
    EXPECT_EQ(surf.ubound(1), 4);
    surf(0, 1, 1) = 1.0;
    surf(1, 1, 1) = 2.0;
    surf(0, 2, 1) = 3.0;
    surf(4, 2, 3) = 9.0;
    // First index varies fastest.
    EXPECT_EQ(surf.data()[0], 1.0);
    EXPECT_EQ(surf.data()[1], 2.0);
    EXPECT_EQ(surf.data()[5], 3.0);
    EXPECT_EQ(surf.data()[surf.size() - 1], 9.0);
}

TEST(Array, SliceOverTrailingIndexSharesStorage) {
    Array<double, 2> c_tot(3, 4);
    auto col = c_tot.slice(2);  // c_tot(., 2)
    EXPECT_EQ(col.extent(1), 3);
    col(3) = 7.5;
    EXPECT_EQ(c_tot(3, 2), 7.5);
    Array<double, 3> psorp(5, 2, 3);
    psorp(5, 2, 3) = 1.25;
    auto block = psorp.slice(3);  // psorp(., ., 3)
    EXPECT_EQ(block(5, 2), 1.25);
    EXPECT_EQ(block.slice(2)(5), 1.25);
}

// Every element of an array with lower bounds other than 1 in every dimension (and one
// below 0) lands at its column-major offset, computed by hand here as
// (i - lo1) + n1 * ((j - lo2) + n2 * (k - lo3)); slices and const views of slices keep
// that addressing.
TEST(Array, AddressingWithLowerBoundsInEveryDimension) {
    Array<int, 3> a(Dim(0, 2), Dim(-1, 1), Dim(2, 5));
    for (long k = 2; k <= 5; ++k)
        for (long j = -1; j <= 1; ++j)
            for (long i = 0; i <= 2; ++i) a(i, j, k) = static_cast<int>(i + 3 * ((j + 1) + 3 * (k - 2)));
    for (std::size_t n = 0; n < a.size(); ++n) EXPECT_EQ(a.data()[n], static_cast<int>(n));
    const View<const int, 3> cv = a.view();
    for (long k = 2; k <= 5; ++k) {
        const View<const int, 2> s = cv.slice(k);
        EXPECT_EQ(s.lbound(2), -1);
        for (long j = -1; j <= 1; ++j) {
            const View<const int, 1> col = s.slice(j);
            for (long i = 0; i <= 2; ++i) EXPECT_EQ(col(i), a(i, j, k));
        }
    }
    // A dimension of extent 0 leaves nothing to address but keeps the bounds.
    Array<double, 2> none(Dim(0, -1), 3);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.slice(3).extent(1), 0);
}

TEST(Array, ReallocationZeroesAndEmptyRanges) {
    Array<int, 2> a(2, 2);
    a(2, 2) = 4;
    a.allocate(3, 1);
    EXPECT_EQ(a(3, 1), 0);
    Array<double, 1> none(0);
    EXPECT_TRUE(none.allocated());
    EXPECT_EQ(none.size(), 0u);
}

// Copies own their storage; a move hands it over and leaves the source unallocated.
// zero() clears as fill(0) does: a small (heap) block, a large block of whole pages and
// one ending inside a page (the end cleared by hand), with values at both ends and -0;
// views taken before stay on the same storage.
TEST(Array, ZeroClearsEveryElementInPlace) {
    for (const int n : {1, 100, 65536, 40003}) {
        Array<double, 2> a(Dim(0, n - 1), 1);
        const double* before = a.data();
        a.fill(2.5);
        a(n - 1, 1) = -0.0;
        View<double, 2> v = a;
        a.zero();
        EXPECT_EQ(a.data(), before) << n;
        for (const double x : a.flat()) ASSERT_EQ(x, 0.0) << n;
        EXPECT_FALSE(std::signbit(a(n - 1, 1))) << n;
        v(0, 1) = 1.0;  // still usable and writable after
        EXPECT_EQ(a(0, 1), 1.0) << n;
    }
    Array<int, 1> none;
    none.zero();  // nothing allocated: nothing to do
    EXPECT_EQ(none.size(), 0u);
}

TEST(Array, CopyAndMoveKeepBoundsAndValues) {
    Array<double, 2> a(Dim(0, 1), 2);
    a(1, 2) = 3.5;
    Array<double, 2> b(a);
    b(1, 2) = 1.0;
    EXPECT_EQ(a(1, 2), 3.5);
    EXPECT_EQ(b.lbound(1), 0);
    Array<double, 2> c;
    c = a;
    EXPECT_EQ(c(1, 2), 3.5);
    EXPECT_NE(c.data(), a.data());
    const double* storage = a.data();
    Array<double, 2> d(std::move(a));
    EXPECT_EQ(d.data(), storage);
    EXPECT_EQ(d(1, 2), 3.5);
    EXPECT_FALSE(a.allocated());  // NOLINT: the moved-from state is part of the contract
    EXPECT_EQ(a.size(), 0u);
    c = std::move(d);
    EXPECT_EQ(c.data(), storage);
    EXPECT_EQ(c(0, 1), 0.0);
}

// regrow keeps every element whose indices lie within the old and the new bounds, at
// its indices (not at its offset: the leading extent changes the strides), bit for bit
// (-0, and a value in a run that is otherwise zero); what is new reads 0, and what falls
// outside the new bounds is gone.  Expected values: the fill formula below.
TEST(Array, RegrowKeepsElementsAtTheirIndices) {
    const auto fill = [](long i, long j, long k) { return static_cast<double>(100 * k + 10 * j + i); };
    Array<double, 3> a(Dim(0, 2), 2, 3);
    for (long k = 1; k <= 3; ++k)
        for (long j = 1; j <= 2; ++j)
            for (long i = 0; i <= 2; ++i) a(i, j, k) = fill(i, j, k);
    a(0, 1, 1) = -0.0;
    a(0, 2, 2) = 0.0;  // run (., 2, 2): only its last element non-zero
    a(1, 2, 2) = 0.0;
    a.regrow(Dim(0, 5), 3, 2);
    EXPECT_EQ(a.lbound(1), 0);
    EXPECT_EQ(a.ubound(1), 5);
    EXPECT_EQ(a.extent(2), 3);
    EXPECT_EQ(a.extent(3), 2);
    for (long k = 1; k <= 2; ++k)
        for (long j = 1; j <= 3; ++j)
            for (long i = 0; i <= 5; ++i) {
                double want = i <= 2 && j <= 2 ? fill(i, j, k) : 0.0;
                if ((i == 0 || i == 1) && j == 2 && k == 2) want = 0.0;
                if (i == 0 && j == 1 && k == 1) want = -0.0;
                EXPECT_EQ(a(i, j, k), want) << i << " " << j << " " << k;
            }
    EXPECT_TRUE(std::signbit(a(0, 1, 1)));
    Array<int, 1> b(2);
    b(2) = 5;
    b.regrow(4);
    EXPECT_EQ(b(2), 5);
    EXPECT_EQ(b(4), 0);
    b.regrow(1);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(b(1), 0);
}

#ifdef TORVA_BOUNDS_CHECK
TEST(ArrayDeathTest, IndexOutsideBoundsAborts) {
    Array<double, 2> a(Dim(0, 2), 3);
    EXPECT_DEATH(a(3, 1), "dimension 1, index 3 not in 0:2");
    EXPECT_DEATH(a(0, 0), "dimension 2, index 0 not in 1:3");
    EXPECT_DEATH(a.slice(4), "dimension 2");
}
#endif

}  // namespace
}  // namespace torva
