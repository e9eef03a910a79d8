/*
 * Reports on the console a bisection start that fails to bracket its root: a heading, the cause,
 * then the values at both ends.
 */
#include "chemistry/bisect.hpp"

namespace torva {

void bisect_bracket_warning(Units& units, double fl, double fh) {
    // The formats are static locals, built on the first warning only.
    static const Format f_head("(/,\" function rtbis\")");
    static const Format f_prod("(\" Product fl*fh is greater or equal zero.\")");
    static const Format f_low("(\" lower bracket := \",e12.5)");
    static const Format f_up("(\" upper bracket := \",e12.5)");
    units.write(kConsole, f_head);
    units.write(kConsole, f_prod);
    units.write(kConsole, f_low, {fl});
    units.write(kConsole, f_up, {fh});
}

}  // namespace torva
