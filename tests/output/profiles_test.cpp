// The profile phase: snapshots at the bracketing steps, linear interpolation in time,
// the state of time 0 for times within the first step, the layered mode's rows.
// Expected values: the fixture's dyadic phases make every column exact, so the state
// at the profile time is the fixture state of a (fractional) step number: at the end of
// step 2 that of step 2, halfway between steps 1 and 2 that of "step 1.5".
#include <gtest/gtest.h>

#include <vector>

#include "output/profbtc.hpp"
#include "output/profiles.hpp"
#include "output/rows.hpp"
#include "output_fixture.hpp"

namespace torva::testing_output {
namespace {

class ProfilesTest : public OutputTest {
protected:
    // Mode 1 in ASCII, profile step files only; `initial` the fixture step number of
    // the initial state.
    void run_steps(std::vector<double> tprof, double initial = 0.0) {
        build(1, kFmtAscii, 0, tprof);
        for (int p = 1; p <= rs.dim.nprf; ++p) open(rs.un.iprf(rs.dim.nprf + p), "p" + std::to_string(p) + ".sdo");
        layer(1);
        set_state(initial);
        store_profile_time0(rs, counts, st, ls);
        for (int it = 1; it <= 2; ++it) {
            set_state(it);
            int ierr = 0;
            collect_profiles(units, rs, counts, st, ls, it, ierr);
            EXPECT_EQ(ierr, 0);
        }
    }
    // The fixture's phases for a fractional step number t (scales every phase by t).
    void set_state(double t) {
        phases(1);
        for (int ix = 1; ix <= 3; ++ix) {
            ls.ph.c_diss(1, ix) *= t;
            ls.ph.c_sorb(1, 1, ix) *= t;
            ls.ph.c_diff(1, 1, 1, ix) *= t;
            ls.ph.c_mic(1, 1, ix) *= t;
            ls.ph.c_mono(1, 1, 1, ix) *= t;
            ls.ph.s_mono(1, ix) *= t;
            ls.ph.s_mic(1, ix) *= t;
            ls.ph.s_sorb(1, 1, ix) *= t;
        }
    }
    // Slot 1 of profile p equals the columns of the state of step number t, exactly
    // (column skip_col left out).
    void expect_profile(int p, double t, int skip_col = 0) {
        const Real4 got = ls.prof.cprof;
        set_state(t);
        std::vector<double> want(7);
        for (int ix = 1; ix <= 3; ++ix) {
            profile_columns(rs, st, ls, ix, want);
            for (int col = 1; col <= 7; ++col) {
                if (col == skip_col) continue;
                EXPECT_EQ(got(col, p, ix, 1), want[static_cast<std::size_t>(col - 1)])
                    << "profile " << p << " cell " << ix << " column " << col;
            }
        }
    }
};

// Columns by hand for cell 2 after step 1 (porosity 0.5, bulk density 2, f_eq 0.5):
// dissolved 2*0.5, micellar 0.0625*0.5, sorbed 1*1*2 (no f_eq), grains 0.5*2 (no 1-f_eq),
// admicellar 0.03125*2, surfactant (1+0.5)*0.5 and 0.125.
TEST_F(ProfilesTest, ColumnsUseTheStoredContentsWithTheBalanceWeights) {
    build(1, kFmtAscii, 0, {});
    layer(1);
    phases(1);
    std::vector<double> v(7);
    profile_columns(rs, st, ls, 2, v);
    EXPECT_EQ(v, (std::vector<double>{1.0, 0.03125, 2.0, 1.0, 0.0625, 0.75, 0.125}));
    // The state the preparation leaves holds the full isotherm value, of which the
    // balance counts the share f_eq as sorbed: 0.5*1*1*2.
    profile_columns(rs, st, ls, 2, v, MassState::start);
    EXPECT_EQ(v, (std::vector<double>{1.0, 0.03125, 1.0, 1.0, 0.0625, 0.75, 0.125}));
}

TEST_F(ProfilesTest, TimeAtTheEndOfAStepGivesThatStepsState) {
    run_steps({200.0});
    expect_profile(1, 2.0);
    EXPECT_EQ(lines_of(file("p1.sdo")).size(), 3u);
}

TEST_F(ProfilesTest, TimeHalfwayGivesTheMean) {
    run_steps({150.0});
    expect_profile(1, 1.5);
}

// Initial state "step 4", step 1 "step 1": at 25 s (a quarter of step 1) 4*0.75 + 1*0.25.
// The sorbed column of the initial state counts the share f_eq 0.5 of the stored value,
// as the initial balance does: by hand 0.75*(0.5*0.5*4*ix*2) + 0.25*(0.5*ix*2) = 1.75*ix.
TEST_F(ProfilesTest, TimeInTheFirstStepInterpolatesFromTheInitialState) {
    run_steps({25.0}, 4.0);
    expect_profile(1, 3.25, 3);
    for (int ix = 1; ix <= 3; ++ix) EXPECT_EQ(ls.prof.cprof(3, 1, ix, 1), 1.75 * ix) << "cell " << ix;
    EXPECT_EQ(lines_of(file("p1.sdo")).size(), 3u);
}

// At 120 s the levers are 20 and 80 s: slot 1 holds (80*s1 + 20*s2)/100 to the last bit,
// the expression of the interpolation as defined (weights 0.8 and 0.2 taken first
// round differently for most of these values).
TEST_F(ProfilesTest, InterpolationKeepsTheRoundOffOfItsDefinition) {
    run_steps({120.0});
    const Real4 got = ls.prof.cprof;
    std::vector<double> s1(7);
    std::vector<double> s2(7);
    for (int ix = 1; ix <= 3; ++ix) {
        set_state(1.0);
        profile_columns(rs, st, ls, ix, s1);
        set_state(2.0);
        profile_columns(rs, st, ls, ix, s2);
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(got(static_cast<int>(i) + 1, 1, ix, 1), (80.0 * s1[i] + 20.0 * s2[i]) / 100.0)
                << "cell " << ix << " column " << i + 1;
    }
}

TEST_F(ProfilesTest, TwoProfilesAtOneTimeGetTheirOwnRows) {
    run_steps({150.0, 150.0});
    expect_profile(1, 1.5);
    expect_profile(2, 1.5);
    const std::string rows = file("p1.sdo");
    EXPECT_EQ(lines_of(rows).size(), 3u);
    EXPECT_EQ(file("p2.sdo"), rows);
}

// A time after the last step: no snapshot, no row in the step file nor in the profile file.
TEST_F(ProfilesTest, UnbracketedTimeGivesNoRows) {
    build(1, kFmtAscii, 0, {500.0});
    open(rs.un.ibtc(1), "b.asc");
    open(rs.un.iprf(1), "p.asc");
    open(rs.un.iprf(2), "p.sdo");
    layer(1);
    for (int it = 1; it <= 2; ++it) {
        int ierr = 0;
        collect_profiles(units, rs, counts, st, ls, it, ierr);
    }
    int ierr = 0;
    profbtc(units, rs, counts, st, ls, ierr);
    EXPECT_EQ(file("p.sdo"), "");
    EXPECT_EQ(file("p.asc"), "");
}

// Layered mode, three layers of three cells (fewer than imod + 1 in layer 3), one
// profile at 150 s.  Inflow: A it, S 2*it; outflow of layer m: A 0.25*it*m, S 0.5*it*m;
// at 150 s the means of steps 1 and 2.  Positions 0.3*m, single precision from gfortran.
class LayeredTest : public OutputTest {
protected:
    void run(int iformat) {
        build(5, iformat, 0, {150.0}, 3);
        const char* const exts[] = {"", ".asc", ".csv", ".tp.dat"};
        const char* ext = exts[iformat];
        open(rs.un.iprf(1), std::string("run.01.prf") + ext);
        open(rs.un.iprf(2), "run.01.prf.sdo");
        for (int it = 1; it <= 2; ++it) {
            st.conc.c_inp(1, it) = 2.0 * it;
            st.conc.c_inp(2, it) = 1.0 * it;
        }
        for (int m = 1; m <= 3; ++m) {
            open(rs.un.ibtc(1), "run.0" + std::to_string(m % 3) + ".btc" + ext);
            layer(m);
            write_btc_prf_headers(units, rs, counts, st, ls);
            store_profile_time0(rs, counts, st, ls);
            for (int it = 1; it <= 2; ++it) {
                st.tim.cbtc(1, 1, it, 1) = 0.5 * it * m;
                st.tim.cbtc(2, 1, it, 1) = 0.25 * it * m;
                int ierr = 0;
                collect_profiles(units, rs, counts, st, ls, it, ierr);
                EXPECT_EQ(ierr, 0);
            }
            int ierr = 0;
            profbtc(units, rs, counts, st, ls, ierr);
            EXPECT_EQ(ierr, 0);
            units.close(rs.un.ibtc(1));
            release_layer_arrays(ls);
        }
    }
};

const std::string kLayerRows =
    " 0.000000000E+00 0.150000000E+01 0.300000000E+01\n"
    " 0.300000012E+00 0.375000000E+00 0.750000000E+00\n"
    " 0.600000024E+00 0.750000000E+00 0.150000000E+01\n"
    " 0.899999976E+00 0.112500000E+01 0.225000000E+01\n";

TEST_F(LayeredTest, OneProfileGivesRowsAtTheInflowAndTheEndOfEveryLayer) {
    run(kFmtAscii);
    EXPECT_EQ(file("run.01.prf.sdo"), kLayerRows);
    EXPECT_EQ(file("run.01.prf.asc"),
              " Pelmarin Simulation\n PROFIL @ T=    0.15E+03\n"
              " KONZENTRATIONEN IN WAESSRIGER, MIZELLAERER UND FESTER PHASE\n X, A;S \n" +
                  kLayerRows);
    // Each layer's breakthrough file has its own header at the layer's travel length.
    EXPECT_EQ(lines_of(file("run.02.btc.asc"))[1], " BTC @ X=   0.600");
    EXPECT_EQ(lines_of(file("run.00.btc.asc"))[1], " BTC @ X=   0.900");
}

// CSV: the header counts follow the one value per component of the rows, so the file
// is a table of three columns.
TEST_F(LayeredTest, CsvHeaderMatchesTheRows) {
    run(kFmtCsv);
    const std::vector<std::string> l = lines_of(file("run.01.prf.csv"));
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0], " Pelmarin Simulation;;");
    EXPECT_EQ(l[1].size(), std::string(" Datum:;2026-12-14;19:00").size());
    EXPECT_EQ(l[2], " Bezeichnung;run;");
    EXPECT_EQ(l[3], " Profildaten;;");
    EXPECT_EQ(l[4], " Zeitpunkt: t=;      150.00;");
    EXPECT_EQ(l[5], " X-Wert;A;S ");
    EXPECT_EQ(l[6], " 0.000000000E+00;0.150000000E+01;0.300000000E+01");
    EXPECT_EQ(l[9], " 0.899999976E+00;0.112500000E+01;0.225000000E+01");
}

// Tecplot: the profile is one zone of its own, written after the last layer.
TEST_F(LayeredTest, TecplotProfileIsOneZoneAfterTheLastLayer) {
    run(kFmtTecplot);
    EXPECT_EQ(file("run.01.prf.sdo"), kLayerRows);
    EXPECT_EQ(file("run.01.prf.tp.dat"),
              " TITLE=\"Pelmarin Ausgabe: Konzentrationsprofi\n \"VARIABLES = \"X\", \"A\", \"S\" \n"
              "ZONE T=\"PROFIL @ T =   0.150E+03\", I=    4, F=POINT\n" +
                  kLayerRows);
}

// Two profiles in Tecplot form share the one file, each as its zone.
TEST_F(LayeredTest, TecplotProfilesShareTheFileAsZones) {
    build(5, kFmtTecplot, 0, {150.0, 200.0}, 1);
    open(rs.un.iprf(1), "p.tp.dat");
    open(rs.un.iprf(3), "p1.sdo");
    open(rs.un.iprf(4), "p2.sdo");
    open(rs.un.ibtc(1), "b.tp.dat");
    layer(1);
    for (int it = 1; it <= 2; ++it) {
        int ierr = 0;
        collect_profiles(units, rs, counts, st, ls, it, ierr);
        EXPECT_EQ(ierr, 0);
    }
    int ierr = 0;
    profbtc(units, rs, counts, st, ls, ierr);
    EXPECT_EQ(ierr, 0);
    const std::vector<std::string> l = lines_of(file("p.tp.dat"));
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "ZONE T=\"PROFIL @ T =   0.150E+03\", I=    2, F=POINT");
    EXPECT_EQ(l[3], "ZONE T=\"PROFIL @ T =   0.200E+03\", I=    2, F=POINT");
    EXPECT_EQ(l[5], " 0.300000012E+00 0.500000000E+00 0.100000000E+01");
}

// A time within the first step of a layer: the inflow row starts from the inflow of
// step 1, the layer row from the outflow the initial state gives.  Initial state: the
// fixture's step 2, mobile A = 2*ix + 0.125, S = 2 + 1; travel-time densities 0.25,
// 0.25, 0.5 on cells of width 1: A 4.625, S 3.  Step 1 outflow A 0.25, S 0.5; at 50 s
// the means 2.4375 and 1.75 (by hand).
TEST_F(LayeredTest, TimeInTheFirstStepStartsFromTheInitialOutflow) {
    build(5, kFmtAscii, 0, {50.0}, 1);
    open(rs.un.iprf(2), "p.sdo");
    st.conc.c_inp(1, 1) = 2.0;
    st.conc.c_inp(2, 1) = 1.0;
    layer(1);
    phases(2);
    const double pdf[] = {0.25, 0.25, 0.5};
    for (int ix = 1; ix <= 3; ++ix) {
        st.tt.pdf_arr(ix, 1) = pdf[ix - 1];
        ls.cells.deltau(ix) = 1.0;
    }
    store_profile_time0(rs, counts, st, ls);
    int ierr = 0;
    collect_profiles(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(file("p.sdo"),
              " 0.000000000E+00 0.100000000E+01 0.200000000E+01\n"
              " 0.300000012E+00 0.243750000E+01 0.175000000E+01\n");
}

// Modes 3 and 4: only the outlet's file gets a header (the layer driver opens no other),
// at the layer length, or at the column length when the distribution gave none.
TEST_F(OutputTest, TravelTimeModesHeadOnlyTheOutletFile) {
    struct Case {
        int mode;
        int pdftype;
        double rlength;
        const char* line;
    };
    const Case cases[] = {{3, 0, 2.5, " BTC @ X=   2.500"}, {4, 1, 0.0, " BTC @ X=   0.300"},
                          {4, 0, 2.5, " BTC @ X=   2.500"}};
    for (const Case& c : cases) {
        build(c.mode, kFmtAscii, 1, {});
        open(rs.un.ibtc(1), "out.asc");
        open(rs.un.ibtc(2), "obs.asc");
        st.tt.pdftype(1) = c.pdftype;
        st.tt.rlength(1) = c.rlength;
        layer(1);
        write_btc_prf_headers(units, rs, counts, st, ls);
        EXPECT_EQ(lines_of(file("out.asc")).at(1), c.line) << "mode " << c.mode;
        EXPECT_EQ(file("obs.asc"), "") << "mode " << c.mode;
        units.close_all();
    }
}

}  // namespace
}  // namespace torva::testing_output
