// Refusal blocks of the layer preparation: the header line naming the routine, the
// cause lines written by the caller, and the closing line.
#pragma once

#include "runtime/units.hpp"

namespace torva::prep_detail {

inline void block_head(Units& units, int unit) {
    static const Format head(R"((/,/," Subroutine PREPARE:",/))");
    units.write(unit, head);
}

inline void block_end(Units& units, int unit) { units.write_text(unit, " TORVA will stop now."); }

}  // namespace torva::prep_detail
