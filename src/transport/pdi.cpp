/*
 * Writes the parcel listing through Units, with each format parsed once as a static. A row prints
 * the cell's entry count and its first and last [iv:ip] pair; the surfactant form differs only by
 * two spaces before the bracket.
 */
#include "transport/pdi.hpp"

namespace torva {

void write_pdi_header(Units& units, int ipdi) {
    static const Format f("(/,\"  ix   ic   np    [iv:ip]       [iv:ip]\")");
    units.write(ipdi, f);
}

void write_pdi_step(Units& units, int ipdi, int it) {
    static const Format f("(/,\" Time step no. \",i4)");
    units.write(ipdi, f, {it});
}

void write_pdi_row(Units& units, int ipdi, bool surfactant, int ix, int ic, int np, View<const int, 2> entries) {
    static const Format surf("(1x,3i5,\"  [\",i4,\":\",i4,\"] to [\",i4,\":\",i4,\"]\")");
    static const Format cont("(1x,3i5,\"[\",i4,\":\",i4,\"] to [\",i4,\":\",i4,\"]\")");
    static const Format empty("(1x,3i5)");
    // An empty cell skips the entries, since entries(1, np) would index column 0 or below.
    if (np <= 0) {
        units.write(ipdi, empty, {ix, ic, np});
        return;
    }
    units.write(ipdi, surfactant ? surf : cont,
                {ix, ic, np, entries(1, 1), entries(2, 1), entries(1, np), entries(2, np)});
}

}  // namespace torva
