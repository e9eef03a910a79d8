// The array type: Fortran index order and bounds, zeroed storage, trailing-index slices.
#include "runtime/array.hpp"

#include <gtest/gtest.h>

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
