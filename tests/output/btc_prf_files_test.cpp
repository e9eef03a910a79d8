// The breakthrough, profile and step files of the three-cell run of the fixture, byte
// for byte in every output format.  Expected rows: gfortran, writing the single-precision
// values with (50(1x,e15.9)) and (1x,n(e15.9,";"),e15.9); header and zone lines: gfortran
// with the format texts of the writers (f8.3, e12.2, f12.2, e12.3, a40, a44).
#include <gtest/gtest.h>

#include <regex>

#include "output/profbtc.hpp"
#include "output/profiles.hpp"
#include "output/rows.hpp"
#include "output_fixture.hpp"

namespace torva::testing_output {
namespace {

const std::string kOutAsc =
    " 0.100000000E+03 0.250000000E+00 0.500000000E+00\n"
    " 0.200000000E+03 0.500000000E+00 0.100000000E+01\n";
const std::string kObsAsc =
    " 0.100000000E+03 0.375000000E+00 0.750000000E+00\n"
    " 0.200000000E+03 0.750000000E+00 0.150000000E+01\n";
// The profile at 150 s, halfway between the two steps: 1.5 times the step-1 state.
const std::string kPrfAsc =
    " 0.500000007E-01 0.750000000E+00 0.468750000E-01 0.150000000E+01 0.750000000E+00 0.937500000E-01 "
    "0.112500000E+01 0.187500000E+00\n"
    " 0.150000006E+00 0.150000000E+01 0.468750000E-01 0.300000000E+01 0.150000000E+01 0.937500000E-01 "
    "0.112500000E+01 0.187500000E+00\n"
    " 0.250000000E+00 0.225000000E+01 0.468750000E-01 0.450000000E+01 0.225000000E+01 0.937500000E-01 "
    "0.112500000E+01 0.187500000E+00\n";
const std::string kOutCsv =
    " 0.100000000E+03;0.250000000E+00;0.500000000E+00\n"
    " 0.200000000E+03;0.500000000E+00;0.100000000E+01\n";
const std::string kObsCsv =
    " 0.100000000E+03;0.375000000E+00;0.750000000E+00\n"
    " 0.200000000E+03;0.750000000E+00;0.150000000E+01\n";
const std::string kPrfCsv =
    " 0.500000007E-01;0.750000000E+00;0.468750000E-01;0.150000000E+01;0.750000000E+00;0.937500000E-01;"
    "0.112500000E+01;0.187500000E+00\n"
    " 0.150000006E+00;0.150000000E+01;0.468750000E-01;0.300000000E+01;0.150000000E+01;0.937500000E-01;"
    "0.112500000E+01;0.187500000E+00\n"
    " 0.250000000E+00;0.225000000E+01;0.468750000E-01;0.450000000E+01;0.225000000E+01;0.937500000E-01;"
    "0.112500000E+01;0.187500000E+00\n";

const char* const kExt[] = {"", ".asc", ".csv", ".tp.dat", ".ml.dat"};

class FilesTest : public OutputTest {
protected:
    // Mode 1, one observation point at 0.15, one profile at 150 s: the files as the
    // input pass and the layer driver open them, then the whole layer.
    void run_layer(int iformat) {
        build(1, iformat, 1, {150.0});
        const std::string ext = kExt[iformat];
        open(rs.un.ibtc(1), "run.00.btc" + ext);
        if (iformat != 3) open(rs.un.ibtc(2), "run.01.btc" + ext);
        open(rs.un.iprf(1), "run.01.prf" + ext);
        open(rs.un.ibtc(3), "run.00.btc.sdo");
        open(rs.un.ibtc(4), "run.01.btc.sdo");
        open(rs.un.iprf(2), "run.01.prf.sdo");
        layer(1);
        write_btc_prf_headers(units, rs, counts, st, ls);
        store_profile_time0(rs, counts, st, ls);
        for (int it = 1; it <= 2; ++it) {
            phases(it);
            int ierr = 0;
            collect_profiles(units, rs, counts, st, ls, it, ierr);
            EXPECT_EQ(ierr, 0);
            write_step_files(units, rs, counts, st, it, ierr);
            EXPECT_EQ(ierr, 0);
        }
        int ierr = 1;
        profbtc(units, rs, counts, st, ls, ierr);
        EXPECT_EQ(ierr, 0);
    }
    void expect_step_files() {
        EXPECT_EQ(file("run.00.btc.sdo"), kOutAsc);
        EXPECT_EQ(file("run.01.btc.sdo"), kObsAsc);
        EXPECT_EQ(file("run.01.prf.sdo"), kPrfAsc);
    }
    // The date line is the clock's: checked for its shape, then replaced by a fixed one.
    std::string fixed_date(std::string text, const std::string& semis) {
        const std::regex date(" Datum:;\\d{4}-\\d{2}-\\d{2};\\d{2}:\\d{2}" + semis + "\n");
        EXPECT_TRUE(std::regex_search(text, date)) << text;
        return std::regex_replace(text, date, " Datum:;DATE\n");
    }
};

TEST_F(FilesTest, AsciiFilesAndStepFiles) {
    run_layer(1);
    EXPECT_EQ(file("run.00.btc.asc"),
              " Pelmarin Simulation\n BTC @ X=   0.300 (AUSLASS)\n GELOESTE KONZENTRATION\n"
              " TIME, A                   , S                   , \n" +
                  kOutAsc);
    EXPECT_EQ(file("run.01.btc.asc"),
              " Pelmarin Simulation\n BTC @ X=   0.150\n GELOESTE KONZENTRATION\n"
              " TIME, A                   , S                   , \n" +
                  kObsAsc);
    EXPECT_EQ(file("run.01.prf.asc"),
              " Pelmarin Simulation\n PROFIL @ T=    0.15E+03\n"
              " KONZENTRATIONEN IN WAESSRIGER, MIZELLAERER UND FESTER PHASE\n"
              " X, A_DISS;A_MIC;A_SORB;A_DIFF;A_MONO;S_DISS;S_SORB \n" +
                  kPrfAsc);
    expect_step_files();
}

TEST_F(FilesTest, CsvFiles) {
    run_layer(2);
    EXPECT_EQ(fixed_date(file("run.00.btc.csv"), ""),
              " Pelmarin Simulation;;\n Datum:;DATE\n Bezeichnung:;run;\n Zeitreihendaten;;\n"
              " Ort: x=;   0.300;(Auslass)\n Zeit;A;S \n" +
                  kOutCsv);
    EXPECT_EQ(fixed_date(file("run.01.btc.csv"), ""),
              " Pelmarin Simulation;;\n Datum:;DATE\n Bezeichnung:;run;\n Zeitreihendaten;;\n"
              " Ort: x=;   0.150;\n Zeit;A;S \n" +
                  kObsCsv);
    EXPECT_EQ(fixed_date(file("run.01.prf.csv"), ";;;;;"),
              " Pelmarin Simulation;;;;;;;\n Datum:;DATE\n Bezeichnung;run;;;;;;\n Profildaten;;;;;;;\n"
              " Zeitpunkt: t=;      150.00;;;;;;\n X-Wert;A_DISS;A_MIC;A_SORB;A_DIFF;A_MONO;S_DISS;S_SORB \n" +
                  kPrfCsv);
    expect_step_files();
}

// The titles are cut to 40 and 44 characters: the double quote that opens the
// VARIABLES line closes the title string, so the plotting tool reads the file.
TEST_F(FilesTest, TecplotFilesHoldEveryPositionAndProfileAsZones) {
    run_layer(3);
    EXPECT_EQ(file("run.00.btc.tp.dat"),
              " TITLE=\"Pelmarin Ausgabe: Konzentrationsd\n"
              " \"VARIABLES = \"ZEIT\", \"A\", \"S\" \n"
              "ZONE T=\"BTC @ X =    0.300 (AUSLASS)\", I=    2, F=POINT\n" +
                  kOutAsc + "ZONE T=\"BTC @ X =    0.150\", I=    2, F=POINT\n" + kObsAsc);
    EXPECT_EQ(file("run.01.prf.tp.dat"),
              " TITLE=\"Pelmarin Ausgabe: Konzentrationsprofi\n"
              " \"VARIABLES = \"X\", \"A_DISS\", \"A_MIC\", \"A_SORB\", \"A_DIFF\", \"A_MONO\", \"S_DISS\", "
              "\"S_SORB\" \n"
              "ZONE T=\"PROFIL @ T =   0.150E+03\", I=    3, F=POINT\n" +
                  kPrfAsc);
    expect_step_files();
}

TEST_F(FilesTest, MatlabFilesStayEmptyWhileStepFilesFill) {
    run_layer(4);
    EXPECT_EQ(file("run.00.btc.ml.dat"), "");
    EXPECT_EQ(file("run.01.btc.ml.dat"), "");
    EXPECT_EQ(file("run.01.prf.ml.dat"), "");
    expect_step_files();
}

// Every CSV file loads as a table: each line splits into as many fields as the column
// line, and every field of a row is a number.
TEST_F(FilesTest, CsvFilesAreRectangularTables) {
    run_layer(2);
    for (const char* name : {"run.00.btc.csv", "run.01.btc.csv", "run.01.prf.csv"}) {
        const std::vector<std::string> lines = lines_of(file(name));
        ASSERT_GE(lines.size(), 7u) << name;
        auto fields = [](const std::string& l) {
            std::vector<std::string> f(1);
            for (char ch : l) {
                if (ch == ';')
                    f.emplace_back();
                else
                    f.back().push_back(ch);
            }
            return f;
        };
        const std::size_t width = fields(lines[5]).size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> f = fields(lines[i]);
            EXPECT_EQ(f.size(), width) << name << " line " << i + 1;
            if (i < 6) continue;
            for (const std::string& v : f) {
                std::size_t used = 0;
                (void)std::stod(v, &used);
                EXPECT_EQ(v.find_first_not_of(' ', used), std::string::npos) << name << ": " << v;
            }
        }
    }
}

}  // namespace
}  // namespace torva::testing_output
