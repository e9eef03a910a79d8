// Removal of departed parcels.  Departed parcels are always the oldest, 1 to nout, and
// are booked as outflow in the parcel loop; every parcel that stays is written back
// directly under its new number (its old number less nout) and entered in the relation
// with it, so all that is left here is the count.
#include "transport/pass.hpp"

namespace torva {

void remove_departed(CompPass& cp, int& nv, int nout) {
    static const Format t1("(/,\"Number of parcels displaced across column\",\" outlet: \",i2)");
    if (cp.tr.on) cp.tr.units.write(cp.tr.iout, t1, {nout});
    nv = nv - nout;
}

}  // namespace torva
