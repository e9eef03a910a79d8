// The ".ba1", ".ba2" and ".dat" files of a three-cell run with one surfactant and one
// contaminant, headers included, byte for byte.  Expected files: gfortran output of
// tests/data/output/three_cells_expected.f90 (the program's format texts with the
// masses computed by hand below).
#include "output/mass_balance.hpp"
#include "output/postpare.hpp"
#include "output/result_file.hpp"
#include "output/post_fixture.hpp"
#include "runtime/text.hpp"

namespace torva::testing_output {
namespace {

// Cells of 0.5, porosity 0.5 (effective 0.11111115), bulk density 2, one
// lithocomponent and one grain class filling the solid, cross-section 2, flow 0.25
// over steps of 4.
class ThreeCells : public PostTest {
protected:
    void SetUp() override {
        PostTest::SetUp();
        make(LayerSize{});
        rs.sw.c_print.v = {1, 1, 1, 1, 1, 1};
        rs.sw.s_print.v = {1, 1, 1};
        st.col.flow_area = 2.0;
        st.col.flow_rate = 0.25;
        st.soil.rr(1) = 0.0005;
        st.soil.f_eq(1, 1) = 0.5;
        st.comp.surf_nam(1) = fixed("Tensid A", 20);
        st.comp.cont_nam(1) = fixed("Naphthalin", 20);
        st.comp.lith_nam(1) = fixed("Quarz", 20);
        st.conc.m0(2, 1) = 0.5;
        for (int it = 1; it <= 2; ++it) {
            st.tim.step(it) = 4.0;
            st.tim.tges(it) = 4.44444445 * it;  // header values print in double precision
        }
        LayerPhases& ph = ls.ph;
        for (int ix = 1; ix <= 3; ++ix) {
            st.col.delx(ix) = 0.5;
            st.col.por(ix) = 0.5;
            st.col.epor(ix) = 0.11111115;  // header only: the masses weigh with por
            ls.cells.b_dens(ix) = 2.0;
            ls.cells.f_lith(1, ix) = 1.0;
            st.soil.f_grli(1, 1, ix) = 1.0;
            ph.s_mono(1, ix) = 1.0;
            ph.s_mic(1, ix) = 0.5;
            ph.s_sorb(1, 1, ix) = 0.25;
            st.conc.s_tot(1, ix) = 1.25;  // 0.5*(1 + 0.5) + 2*0.25
            ph.c_diss(1, ix) = 0.5;
            ph.c_mic(1, 1, ix) = 0.25;
            ph.c_mono(1, 1, 1, ix) = 0.125;
            ph.c_sorb(1, 1, ix) = 0.5;  // the full isotherm value, half of it in equilibrium
            ph.c_diff(1, 1, 1, ix) = 0.25;
            st.conc.c_tot(1, ix) = 1.125;  // 0.5*(0.5 + 0.25) + 2*(0.125 + 0.5*0.5)
        }
        parcels_from_totals();
    }

    // Stand-in for the reactive step: degrades `red` per pore water, releases
    // `release` per grain mass from the grains into the water, keeps the bound phases
    // at their equilibrium share, and sets the dissolved part so the phases add up.
    void react(double red, double release) {
        LayerPhases& ph = ls.ph;
        for (int ix = 1; ix <= 3; ++ix) {
            const double t = st.conc.c_tot(1, ix) - 0.5 * red + 2.0 * release;
            ph.c_red(1, ix) = red;
            ph.c_diff(1, 1, 1, ix) -= release;
            ph.c_sorb(1, 1, ix) = 0.25;
            ph.c_diss(1, ix) = (t - 2.0 * (0.125 + 0.25)) / 0.5 - 0.25;
        }
    }
};

TEST_F(ThreeCells, FilesMatchByteForByte) {
    write_balance_headers(units, rs, counts, st, ls);
    write_result_header(units, rs, counts, st, ls);
    EXPECT_DOUBLE_EQ(st.conc.mass0(1), 3.75);   // 2 * 3 * 1.25 * 0.5
    EXPECT_DOUBLE_EQ(st.conc.mass0(2), 4.875);  // 2 * 3 * (1.125 + 0.25*2) * 0.5

    // Step 1: 0.5 enters cell 1, 0.125 leaves cell 3 (per cross-section of 2: heights
    // +0.5 and -0.125 on partitions of width 0.5); 0.125 per pore water degrades.
    st.conc.massinp(2) = 0.5;
    st.conc.massout(2) = 0.125;
    st.parc.yv(3, 1, 2) += 0.5;
    st.parc.yv(1, 1, 2) -= 0.125;
    sum_parcels();
    react(0.125, 0.0);
    int ierr = -1;
    postpare(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(ierr, 0);

    // Step 2: nothing moves; the grains give 0.125 back to the water in every cell.
    st.conc.massinp(2) = 0.0;
    st.conc.massout(2) = 0.0;
    sum_parcels();
    react(0.0, 0.125);
    postpare(units, rs, counts, st, ls, 2, ierr);
    EXPECT_EQ(ierr, 0);

    EXPECT_EQ(file("run.01.ba1"), expected("three_cells.ba1"));
    EXPECT_EQ(file("run.01.ba2"), expected("three_cells.ba2"));
    EXPECT_EQ(file("run.01.dat"), expected("three_cells.dat"));
    EXPECT_EQ(file("run.out"), "");
}

// Without surfactants the contaminants are components 1 and 2: the code table, the
// initial rows and the inflow blocks number them so, and the dimension line counts
// no surfactant.  Expected lines: gfortran output of the same formats and values.
TEST_F(PostTest, WithoutSurfactantsContaminantsCountFromOne) {
    LayerSize z;
    z.nix = 1;
    z.nit = 1;
    z.ns = 0;
    z.nc = 2;
    make(z);
    st.col.flow_area = 1.0;
    st.col.delx(1) = 1.0;
    st.col.por(1) = 0.5;
    st.comp.cont_nam(1) = fixed("Benzol", 20);
    st.comp.cont_nam(2) = fixed("Toluol", 20);
    st.conc.c_tot(2, 1) = 0.5;
    ls.ph.c_diss(2, 1) = 0.5;
    write_balance_headers(units, rs, counts, st, ls);
    write_result_header(units, rs, counts, st, ls);
    const std::string ba2 = file("run.01.ba2");
    EXPECT_NE(ba2.find("-\n Benzol                    1\n Toluol                    2\n\n\n"), std::string::npos) << ba2;
    EXPECT_NE(ba2.find("\n 2  0.50000E+00  0.25000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  "
                       "0.00000E+00\n"),
              std::string::npos)
        << ba2;
    const std::string dat = file("run.01.dat");
    EXPECT_EQ(dat.rfind("__DIMENSION_DATA\n         2         0         1         1         1         1\n\n\n", 0), 0u);
    EXPECT_NE(dat.find("__CONTAMINANT[1]"), std::string::npos);
    EXPECT_NE(dat.find("__CONTAMINANT[2]"), std::string::npos);
    EXPECT_EQ(dat.find("__SURFACTANT["), std::string::npos);
}

}  // namespace
}  // namespace torva::testing_output
