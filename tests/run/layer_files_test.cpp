// Layer files: names per mode, format and layer number, the order in which they are
// opened and listed, their closing, and a file that cannot be created.
//
// Expected listings follow the (i4,2x,a) record with the 50-character name; the unit
// numbers are those the first pass hands out (outlet and positions from 23, then the
// profiles, then the step files).
#include "run/layer_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "input/fileman.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::pad;
using test_support::TempDir;

constexpr int kIout = 13;

RunSetup setup(const std::string& basnam, int sim_mode, int nbtc, int iformat, int nmod = 1, int nprf = 0) {
    RunSetup rs;
    rs.fn.basnam = pad(basnam, 46);
    rs.sw.sim_mode = sim_mode;
    rs.sw.iformat = iformat;
    rs.dim.nbtc = nbtc;
    rs.dim.nprf = nprf;
    rs.geo.nmod = nmod;
    hand_out_units(rs.un, nbtc, nprf);
    return rs;
}

std::string row(int unit, const std::string& name) {
    std::string u = std::to_string(unit);
    return std::string(4 - u.size(), ' ') + u + "  " + pad(name, 50) + "\n";
}

const std::string heading =
    "\n\n " + std::string(60, '-') + "\n Open model/layer-specific files\n " + std::string(60, '-') +
    "\n\n\n Files opened:\nUnit        Name\n";

struct Opened {
    int ierr = -1;
    std::string console, protocol;
    std::vector<int> open_units;  // units among 12..40 open afterwards
};

Opened open_layer(RunSetup& rs, int imod, int lang = 1) {
    std::ostringstream con;
    Units units(con);
    EXPECT_TRUE(units.open(kIout, "p.out", OpenMode::replace));
    Opened o;
    openmodfil(units, rs, imod, lang, o.ierr);
    for (int u = 12; u <= 40; ++u)
        if (u != kIout && units.is_open(u)) o.open_units.push_back(u);
    units.close_all();
    o.console = con.str();
    o.protocol = TempDir::read("p.out");
    return o;
}

TEST(LayerFiles, NamesAndListingPerModeAndFormat) {
    struct Case {
        const char* name;
        RunSetup rs;
        int imod;
        std::string listing;
    };
    const Case cases[] = {
        {"mode 1, two positions, CSV, listing and protocol requested", [] {
             RunSetup rs = setup("col", 1, 2, 2, 1, 1);
             rs.sw.checkparcels = 1;
             rs.sw.checkretardation = 1;
             return rs;
         }(),
         1,
         row(12, "col.01.dat") + row(14, "col.01.ba1") + row(15, "col.01.ba2") + row(23, "col.00.btc.csv") +
             row(24, "col.01.btc.csv") + row(25, "col.02.btc.csv") + row(27, "col.00.btc.sdo") +
             row(28, "col.01.btc.sdo") + row(29, "col.02.btc.sdo") + row(18, "col.01.pdi") + row(19, "col.01.ret")},
        // Tecplot: all curves go into the outlet's file; the step files are opened.
        {"mode 1, Tecplot", setup("col", 1, 2, 3), 1,
         row(12, "col.01.dat") + row(14, "col.01.ba1") + row(15, "col.01.ba2") + row(23, "col.00.btc.tp.dat") +
             row(26, "col.00.btc.sdo") + row(27, "col.01.btc.sdo") + row(28, "col.02.btc.sdo")},
        {"mode 0, MATLAB", setup("col", 0, 0, 4), 1,
         row(12, "col.01.dat") + row(14, "col.01.ba1") + row(15, "col.01.ba2") + row(23, "col.00.btc.ml.dat") +
             row(24, "col.00.btc.sdo")},
        // Modes 3 and 4: only the outlet's breakthrough and step files (the positions'
        // names would all be the outlet's).
        {"mode 3, two positions", setup("col", 3, 2, 1), 1,
         row(12, "col.01.dat") + row(14, "col.01.ba1") + row(15, "col.01.ba2") + row(23, "col.00.btc.asc") +
             row(26, "col.00.btc.sdo")},
        {"mode 5, layer 1 of 3", setup("col", 5, 0, 1, 3), 1,
         row(12, "col.01.dat") + row(14, "col.01.ba1") + row(15, "col.01.ba2") + row(23, "col.01.btc.asc") +
             row(24, "col.01.btc.sdo")},
        {"mode 5, layer 3 of 3: the chain's outlet", setup("col", 5, 0, 1, 3), 3,
         row(12, "col.03.dat") + row(14, "col.03.ba1") + row(15, "col.03.ba2") + row(23, "col.00.btc.asc") +
             row(24, "col.00.btc.sdo")},
        {"mode 5, layer 10 of 12", setup("col", 5, 0, 1, 12), 10,
         row(12, "col.10.dat") + row(14, "col.10.ba1") + row(15, "col.10.ba2") + row(23, "col.10.btc.asc") +
             row(24, "col.10.btc.sdo")},
        {"blank base name", setup("", 1, 0, 1), 1,
         row(12, ".01.dat") + row(14, ".01.ba1") + row(15, ".01.ba2") + row(23, ".00.btc.asc") +
             row(24, ".00.btc.sdo")},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunSetup rs = c.rs;
        const Opened o = open_layer(rs, c.imod);
        EXPECT_EQ(o.ierr, 0) << c.name;
        EXPECT_EQ(o.console, "") << c.name;
        EXPECT_EQ(o.protocol, heading + c.listing) << c.name;
        // Every listed file exists and its unit is open; no other unit is.
        std::vector<int> listed;
        for (std::size_t at = 0; at < c.listing.size(); at = c.listing.find('\n', at) + 1) {
            listed.push_back(std::stoi(c.listing.substr(at, 4)));
            std::string name = c.listing.substr(at + 6, 50);
            name.erase(name.find_last_not_of(' ') + 1);
            EXPECT_TRUE(TempDir::exists(name)) << c.name << " " << name;
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(o.open_units, listed) << c.name;
        EXPECT_EQ(rs.fn.datnam, pad(c.listing.substr(6, 50), 50)) << c.name;
    }
}

// A base name of 39 characters fills the 50 of a breakthrough name with ".asc" exactly.
TEST(LayerFiles, LongestBaseName) {
    const std::string b39(39, 'b');
    const LayerFileNames n = layer_file_names(setup(b39, 1, 1, 1), 1);
    EXPECT_EQ(n.btcnam(2), b39 + ".01.btc.asc");
    EXPECT_EQ(n.btcnam(4), b39 + ".01.btc.sdo");
    EXPECT_EQ(n.basnam_act, pad(b39 + ".01", 46));
    EXPECT_EQ(n.retnam, pad(b39 + ".01.ret", 50));
}

// Everything the layer opened is closed, the step files too, with the two lines.
TEST(LayerFiles, CloseAllOfTheLayer) {
    TempDir dir;
    RunSetup rs = setup("col", 1, 2, 2);
    rs.sw.checkparcels = 1;
    std::ostringstream con;
    Units units(con);
    ASSERT_TRUE(units.open(kIout, "p.out", OpenMode::replace));
    int ierr = -1;
    openmodfil(units, rs, 1, 2, ierr);
    ASSERT_EQ(ierr, 0);
    units.write_text(26, "step row");
    closmodfil(units, rs);
    for (int u : {12, 14, 15, 18, 19, 23, 24, 25, 26, 27, 28}) EXPECT_FALSE(units.is_open(u)) << u;
    EXPECT_TRUE(units.is_open(kIout));
    units.close(kIout);
    EXPECT_EQ(TempDir::read("col.00.btc.sdo"), "step row\n");
    EXPECT_TRUE(TempDir::read("p.out").ends_with(
        "\n\n All model-specific files closed.\n Proper end of model simulation.\n\n\n"));
}

// Fault mended: a layer file that cannot be created was silently not written.  The
// run now stops with a block naming the file (console in the run's language, English
// copy in the protocol) and ierr 1.
TEST(LayerFiles, FileThatCannotBeCreatedEndsTheLayer) {
    const std::string name = pad("nodir/col.01.dat", 50);
    struct Case {
        int lang;
        std::string console;
    };
    // The reason names the folder the base name points to, absolute.
    const auto reason_en = [](const std::string& here) {
        return "    col.01.dat cannot be created in the folder " + here + "/nodir:\n    no folder of that name exists.\n";
    };
    const auto reason_de = [](const std::string& here) {
        return "    col.01.dat kann im Ordner " + here + "/nodir nicht angelegt werden:\n"
               "    einen Ordner dieses Namens gibt es nicht.\n";
    };
    const std::string en = "\n Subroutine OPENMODFIL:\n -> File cannot be opened: " + name + "\n";
    const Case cases[] = {
        {1, en},
        {2, "\n Routine OPENMODFIL:\n -> Datei kann nicht geoeffnet werden: " + name + "\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string here = std::filesystem::current_path().string();
        RunSetup rs = setup("nodir/col", 1, 0, 1);
        const Opened o = open_layer(rs, 1, c.lang);
        EXPECT_EQ(o.ierr, 1);
        EXPECT_EQ(o.console, c.console + (c.lang == 1 ? reason_en(here) + " The program will stop now.\n"
                                                       : reason_de(here) + " Das Programm stoppt jetzt.\n"));
        EXPECT_EQ(o.protocol, heading + en + reason_en(here) + " The program will stop now.\n");
        EXPECT_TRUE(o.open_units.empty());
    }
}

}  // namespace
}  // namespace torva
