// The cell water of the grain fixtures: water volume 0.2 and unit solid mass, with
// one surfactant slot whose micelle and sorbed-surfactant partitions are of type 1
// and whose amounts the fixture's arrays hold (zero unless a test sets them).
#pragma once

#include "grain/work.hpp"

namespace torva::test_support {

inline void plain_outer_water(OuterWater& ow, const Real1& f_lith, Int1& imic, const Real2& pmic, const Real1& s_mic,
                              Int1& imono, const Real2& pmono, const Real2& s_sorb) {
    imic(1) = 1;
    imono(1) = 1;
    ow.vfl = 0.2;
    ow.masse = 1.0;
    ow.f_lith = f_lith;
    ow.ns = 1;
    ow.imic_ct = imic;
    ow.pmic_ct = pmic;
    ow.s_mic = s_mic;
    ow.imono_ct = imono;
    ow.pmono_ct = pmono;
    ow.s_sorb = s_sorb;
}

}  // namespace torva::test_support
