// The stop path of the isotherms.
#include "chemistry/isotherm.hpp"
#include "runtime/stop.hpp"

namespace torva::isotherm_detail {

// An isotherm that cannot be evaluated ends the run at once.
void stop_undefined(Units& units, bool slope) {
    static const Format head_val(R"((/,/," Error in function ISO_VAL:"))");
    static const Format head_slope(R"((/,/," Error in function ISOD_VAL:"))");
    static const Format cause(R"((" -> Undefined isotherme type"))");
    static const Format stops(R"((" The program stops."))");
    units.write(kConsole, slope ? head_slope : head_val);
    units.write(kConsole, cause);
    units.write(kConsole, stops);
    throw StopRun(slope ? "isod_val" : "iso_val", 0);
}

}  // namespace torva::isotherm_detail
