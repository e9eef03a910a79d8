// Initial parcels of a layer and the refusals of too small capacities.
#include <string>

#include "preparation/layer_fixture.hpp"

namespace torva {
namespace {

class Parcels : public prep_support::LayerPrep {};

// Three cells of unequal length, one surfactant and one contaminant: every component
// gets one parcel per cell, numbered from the outlet, that together tile 0 to the
// outlet; the heights are the cell totals and each parcel is the one entry of its
// cell in the cell-parcel relation.  Expected values by hand from the geometry.
TEST_F(Parcels, TileTheColumnWithTheCellTotals) {
    prep_support::LayerShape sh;
    sh.delx = {0.1, 0.2, 0.3};
    sh.fs = 1;
    build(sh);
    const double s_tot[] = {1.5, 0.0, 2.5}, c_tot[] = {0.25, 0.5, 0.0};
    for (int i = 1; i <= 3; ++i) {
        st.conc.s_tot(1, i) = s_tot[i - 1];
        st.conc.c_tot(1, i) = c_tot[i - 1];
    }
    PrepareArgs a = args();
    int ierr = 9;
    prep_parcels(a, ierr);
    ASSERT_EQ(ierr, 0);

    const ParcelState& p = st.parc;
    const double front[] = {0.6, 0.3, 0.1};  // downstream end of parcels 1..3
    const double tail[] = {0.3, 0.1, 0.0};
    for (int c = 1; c <= 2; ++c) {
        EXPECT_EQ(p.nv(c), 3);
        for (int iv = 1; iv <= 3; ++iv) {
            const int ix = 4 - iv;
            SCOPED_TRACE("component " + std::to_string(c) + " parcel " + std::to_string(iv));
            EXPECT_EQ(p.nip(iv, c), 1);
            EXPECT_DOUBLE_EQ(p.posx(iv, 1, c), front[iv - 1]);
            EXPECT_EQ(p.iposx(iv, 1, c), ix + 1);
            EXPECT_DOUBLE_EQ(p.posx(iv, 2, c), tail[iv - 1]);
            EXPECT_EQ(p.iposx(iv, 2, c), ix);
            EXPECT_DOUBLE_EQ(p.xv(iv, 1, c), st.col.delx(ix));
            EXPECT_EQ(p.yv(iv, 1, c), c == 1 ? s_tot[ix - 1] : c_tot[ix - 1]);
            if (iv > 1) {
                EXPECT_EQ(p.posx(iv, 1, c), p.posx(iv - 1, 2, c));  // no gap, no overlap
            }
            // The relation's one entry sums back to the cell total.
            ASSERT_EQ(ls.rel.npincell(c, ix), 1);
            EXPECT_EQ(ls.rel.ipincell(1, 1, c, ix), iv);
            EXPECT_EQ(ls.rel.ipincell(2, 1, c, ix), 1);
            EXPECT_DOUBLE_EQ(p.xv(iv, 1, c) * p.yv(iv, 1, c) / st.col.delx(ix), c == 1 ? s_tot[ix - 1] : c_tot[ix - 1]);
        }
        EXPECT_EQ(p.posx(3, 2, c), 0.0);
        EXPECT_EQ(p.nip(4, c), 0);  // nothing beyond the layer's parcels
    }
    EXPECT_EQ(protocol(), "");  // protocol switch off
}

// With the protocol on, the heights are dumped per parcel (gfortran e12.6 fields).
TEST_F(Parcels, HeightTableInTheProtocol) {
    prep_support::LayerShape sh;
    sh.delx = {0.1, 0.1};
    sh.fs = 1;
    build(sh);
    protocol_on();
    st.conc.s_tot(1, 1) = 1.5;
    st.conc.c_tot(1, 2) = 0.25;
    PrepareArgs a = args();
    int ierr = 9;
    prep_parcels(a, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(protocol(),
              "\n initial height of parcels in M/L^3 [total volume]\n"
              " --------------------------------------------------\n\n"
              " 0.000000E+00 0.250000E+00\n"
              " 0.150000E+01 0.000000E+00\n");
}

// Capacities too small for the layer: the exact block in the protocol, ierr 1, and the
// parcel arrays left untouched.  mxip 2, mxv equal to the cell count and mxpic 1 are
// just enough.
TEST_F(Parcels, CapacitiesTooSmallAreRefused) {
    const std::string raise = "\n Please raise the according max. dimension\n";
    const std::string again = " try it again.\n", stop = " TORVA will stop now.\n";
    const auto where = [](int n, const std::string& name) {
        return " " + name + " is value " + std::to_string(n) + " of __SIMULATION_PARAMETER in the main input file.\n";
    };
    struct Case {
        int mxv, mxip, mxpic;
        std::string block;
    };
    const Case cases[] = {
        {4, 1, 1,
         "\n\n Subroutine DISPLACE:\n\n No. of parcel partitions has been exceeding\n maxiumum dimension.\n" + raise +
             " [mxip] in the dimension input file and\n" + again + where(2, "mxip") + stop},
        {3, 2, 1,
         "\n\n Subroutine DISPLACE:\n\n No. of parcels has been exceeding\n maximum dimension mxv =        3.\n"
         " The layer needs at least mxv =        4,\n one parcel per cell.\n" +
             raise + " [mxv] in the dimension input file and\n" + again + where(1, "mxv") + stop},
        {4, 2, 0,
         "\n\n Subroutine DISPLACE:\n\n No. of parcel partitions in cell-parcel\n"
         " -relationship-array has been exceeding the max.\n dimension mxpic =     0.\n"
         " The layer needs at least mxpic =     1.\n" +
             raise + " [mxpic] in the dimension input file and\n" + again + where(3, "mxpic") + stop},
        {4, 2, 1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("mxv " + std::to_string(k.mxv) + " mxip " + std::to_string(k.mxip));
        units.open(kIout, "protocol.txt", OpenMode::replace);
        prep_support::LayerShape sh;
        sh.delx = {0.1, 0.1, 0.1, 0.1};
        sh.mxv = k.mxv;
        sh.mxip = k.mxip;
        sh.mxpic = k.mxpic;
        st = RunState{};
        ls = LayerState{};
        build(sh);
        PrepareArgs a = args();
        int ierr = 9;
        prep_parcels(a, ierr);
        EXPECT_EQ(ierr, k.block.empty() ? 0 : 1);
        EXPECT_EQ(st.parc.nv(1), k.block.empty() ? 4 : 0);
        EXPECT_EQ(protocol(), k.block);
    }
}

}  // namespace
}  // namespace torva
