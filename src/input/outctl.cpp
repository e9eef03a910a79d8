#include "input/outctl.hpp"

#include <climits>

namespace torva {

bool oc_chk(const PrMode& pr_mode, int imode) {
    const int code = pr_mode(1);
    if (code == 0) return false;
    if (imode == 1) return code % 2 == 1;  // a negative code leaves 0 or -1
    if (imode >= 2 && imode <= 5) {
        // The code lies in one of the intervals j - flag .. j - 1 for j = 2*flag, 4*flag, ... 64:
        // the code is 1..63 and has the flag's bit set.
        const int flag = 1 << (imode - 1);
        return code >= 1 && code <= 63 && (code & flag) != 0;
    }
    if (imode == 6) return code >= 32;
    return false;
}

bool timrang(const PrMode& pr_mode, int it) {
    const int first = pr_mode(2);
    const int last = pr_mode(3);
    if (first >= 1 && last >= 1) return first <= it && it <= last;
    if (first < 0) {
        if (first == INT_MIN) return false;  // the interval cannot be represented
        return it % (-first) == 0;
    }
    return false;
}

}  // namespace torva
