// Output-control tests: the class table and the step ranges, including negative codes
// and intervals.
#include "input/outctl.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace torva {
namespace {

// Puts the class code into slot 1 and the first and last step into slots 2 and 3; oc_chk and
// timrang read the mode through these slots.
PrMode mode(int code, int first = 0, int last = 0) {
    PrMode p;
    p(1) = code;
    p(2) = first;
    p(3) = last;
    return p;
}

TEST(OcChk, ClassesSwitchedByCode) {
    struct Case {
        int code;
        bool on[6];  // classes 1..6
    };
    // Code 6 switches on classes 2 and 3 only; 65 and 127 both give just classes 1 and 6, and any
    // negative code switches nothing.
    const Case cases[] = {
        {0, {false, false, false, false, false, false}},
        {6, {false, true, true, false, false, false}},
        {63, {true, true, true, true, true, true}},
        {31, {true, true, true, true, true, false}},
        {32, {false, false, false, false, false, true}},
        {64, {false, false, false, false, false, true}},
        {65, {true, false, false, false, false, true}},
        {127, {true, false, false, false, false, true}},
        {-1, {false, false, false, false, false, false}},
        {-63, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases)
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(oc_chk(mode(c.code), k), c.on[k - 1]) << "code " << c.code << " class " << k;
    // Class numbers outside 1 to 6 are off even when code 63 has every class on.
    EXPECT_FALSE(oc_chk(mode(63), 0));
    EXPECT_FALSE(oc_chk(mode(63), 7));
}

TEST(Timrang, RangesAndIntervals) {
    struct Case {
        int first, last, it;
        bool in;
    };
    // A positive first step gives an inclusive range, so 3 to 5 holds 3 and 5. A negative first
    // step gives an interval instead: -10 holds steps 0, 10 and 20 but not 15.
    const Case cases[] = {
        {3, 5, 2, false}, {3, 5, 3, true},   {3, 5, 5, true},   {3, 5, 6, false}, {5, 3, 4, false},
        {5, 0, 5, false}, {0, 9, 1, false},  {-1, 0, 1, true},  {-1, 7, 99, true}, {-10, 0, 10, true},
        {-10, 0, 20, true}, {-10, 0, 15, false}, {-10, 0, 0, true}, {INT_MIN, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timrang(mode(1, c.first, c.last), c.it), c.in) << c.first << " " << c.last << " step " << c.it;
}

}  // namespace
}  // namespace torva
