// Unit table: open modes, line reading, rewind, close and the input/output split.
// Expected lines are the file contents split by hand at LF (a CR before the LF
// dropped, every other byte kept).
#include "runtime/units.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/scratch.hpp"

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

namespace torva {
namespace {

namespace fs = std::filesystem;

class UnitsTest : public ::testing::Test {
protected:
    UnitsTest() : units_(con_) { fs::create_directories(dir_); }
    ~UnitsTest() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& leaf) const { return (dir_ / leaf).string(); }
    void put(const std::string& leaf, const std::string& content) const {
        std::ofstream(path(leaf), std::ios::binary) << content;
    }
    static std::string slurp(const std::string& p) { return test_support::read_file(p); }
    std::vector<std::string> lines(int unit) {
        std::vector<std::string> v;
        std::string s;
        while (units_.read_line(unit, s) == ReadStatus::ok) v.push_back(s);
        return v;
    }
    std::ostringstream con_;
    Units units_;
    fs::path dir_ = torva::test_support::scratch_path("units");
};

TEST_F(UnitsTest, ReadLineSplitsAtLineEnds) {
    struct Case {
        std::string content;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a\nbb\n", {"a", "bb"}},
        {"a\r\nbb\r\n", {"a", "bb"}},
        {"a\nbb", {"a", "bb"}},
        {"a\r\nbb\r", {"a", "bb"}},
        {"", {}},
        {"\n", {""}},
        {"\n\n  \n", {"", "", "  "}},
        {"a\rb\n", {"a\rb"}},
        {std::string("x\0y\n\0\n", 6), {std::string("x\0y", 3), std::string(1, '\0')}},
        {"\xc3\xa4\xff\n", {"\xc3\xa4\xff"}},
    };
    for (const Case& c : cases) {
        put("in.txt", c.content);
        ASSERT_TRUE(units_.open(11, path("in.txt"), OpenMode::old));
        EXPECT_EQ(lines(11), c.want) << testing::PrintToString(c.content);
        std::string s = "keep";
        EXPECT_EQ(units_.read_line(11, s), ReadStatus::end);  // and stays at the end
        units_.rewind(11);
        EXPECT_EQ(lines(11), c.want) << "after rewind " << testing::PrintToString(c.content);
    }
}

TEST_F(UnitsTest, OpenModes) {
    put("old.txt", "one\ntwo\n");
    // old: must exist; trailing blanks of the name are ignored
    EXPECT_FALSE(units_.open(11, path("missing.txt"), OpenMode::old));
    EXPECT_FALSE(units_.is_open(11));
    EXPECT_FALSE(fs::exists(path("missing.txt")));
    ASSERT_TRUE(units_.open(11, path("old.txt") + "   ", OpenMode::old));
    EXPECT_TRUE(units_.is_input(11));
    EXPECT_FALSE(units_.is_output(11));
    EXPECT_EQ(units_.name(11), path("old.txt"));
    EXPECT_EQ(lines(11), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(units_.open(11, "   ", OpenMode::old));

    // unknown: an existing file is read, a missing one created empty
    ASSERT_TRUE(units_.open(12, path("old.txt"), OpenMode::unknown));
    EXPECT_EQ(lines(12), (std::vector<std::string>{"one", "two"}));
    ASSERT_TRUE(units_.open(13, path("new.txt"), OpenMode::unknown));
    EXPECT_TRUE(fs::exists(path("new.txt")));
    EXPECT_TRUE(lines(13).empty());

    // replace: truncates an existing file; not creatable in a missing folder
    ASSERT_TRUE(units_.open(14, path("old.txt"), OpenMode::replace));
    EXPECT_TRUE(units_.is_output(14));
    EXPECT_EQ(fs::file_size(path("old.txt")), 0u);
    EXPECT_FALSE(units_.open(15, path("nofolder/x.txt"), OpenMode::replace));
    EXPECT_TRUE(Units::exists(path("old.txt")));
    EXPECT_FALSE(Units::exists(path("nofolder/x.txt")));
    EXPECT_FALSE(Units::exists(dir_.string()));  // a folder is no file
}

TEST_F(UnitsTest, InputAndOutputStaySeparate) {
    put("in.txt", "line\n");
    ASSERT_TRUE(units_.open(11, path("in.txt"), OpenMode::old));
    ASSERT_TRUE(units_.open(12, path("out.txt"), OpenMode::replace));
    std::string s;
    EXPECT_FALSE(units_.write_text(11, "x"));        // input unit
    EXPECT_FALSE(units_.write_text(99, "x"));        // closed unit
    EXPECT_EQ(units_.read_line(12, s), ReadStatus::error);  // output unit
    EXPECT_EQ(units_.read_line(99, s), ReadStatus::error);  // closed unit
    EXPECT_EQ(units_.read_line(kConsole, s), ReadStatus::error);
    EXPECT_EQ(slurp(path("in.txt")), "line\n");  // the input file is untouched

    // rewind of an output unit does nothing; closing a closed unit does nothing
    EXPECT_TRUE(units_.write_text(12, "first"));
    units_.rewind(12);
    EXPECT_TRUE(units_.write_text(12, "second"));
    units_.close(99);
    units_.close(12);
    units_.close(12);
    EXPECT_FALSE(units_.is_open(12));
    EXPECT_EQ(units_.name(12), "");
    EXPECT_EQ(slurp(path("out.txt")), "first\nsecond\n");

    // the console pseudo-unit takes records
    EXPECT_TRUE(units_.write_text(kConsole, "hello"));
    EXPECT_EQ(con_.str(), "hello\n");
}

TEST_F(UnitsTest, ReopenAndCloseAllFlushOutput) {
    ASSERT_TRUE(units_.open(12, path("a.txt"), OpenMode::replace));
    EXPECT_TRUE(units_.write_text(12, "to a"));
    // Reopening the unit closes (and so completes) the file it held.
    ASSERT_TRUE(units_.open(12, path("b.txt"), OpenMode::replace));
    EXPECT_EQ(slurp(path("a.txt")), "to a\n");
    EXPECT_TRUE(units_.write_text(12, "to b"));
    put("in.txt", "x\n");
    ASSERT_TRUE(units_.open(13, path("in.txt"), OpenMode::old));
    // A failed reopen leaves the unit closed.
    EXPECT_FALSE(units_.open(13, path("missing.txt"), OpenMode::old));
    EXPECT_FALSE(units_.is_open(13));

    units_.close_all();
    EXPECT_EQ(slurp(path("b.txt")), "to b\n");
    EXPECT_FALSE(units_.is_open(12));
    EXPECT_FALSE(units_.write_text(12, "late"));
}

// One file on several units at once.  A file of the same name opened for output on a
// second unit (breakthrough files of several positions may share a name) must not
// truncate or overwrite what the first unit wrote: both units write into the one file,
// record after record in the order written, also when one of them is opened again.
// An input unit opened on a file that another unit is writing sees every record
// written so far.
TEST_F(UnitsTest, OneFileOnSeveralUnits) {
    ASSERT_TRUE(units_.open(23, path("x.btc"), OpenMode::replace));
    EXPECT_TRUE(units_.write_text(23, "head 23"));
    ASSERT_TRUE(units_.open(24, path("./x.btc"), OpenMode::replace));
    EXPECT_TRUE(units_.write_text(24, "head 24"));
    EXPECT_TRUE(units_.write_text(23, "row 23"));
    units_.close(23);
    EXPECT_TRUE(units_.write_text(24, "row 24"));

    // reopening unit 24 on the file that unit 25 still writes does not truncate it
    ASSERT_TRUE(units_.open(25, path("x.btc"), OpenMode::replace));
    ASSERT_TRUE(units_.open(24, path("x.btc"), OpenMode::replace));
    EXPECT_TRUE(units_.write_text(24, "after reopen"));

    // an input unit sees all records written so far
    ASSERT_TRUE(units_.open(30, path("x.btc"), OpenMode::old));
    EXPECT_EQ(lines(30), (std::vector<std::string>{"head 23", "head 24", "row 23", "row 24", "after reopen"}));
    units_.close(24);
    units_.close(25);
    EXPECT_EQ(slurp(path("x.btc")), "head 23\nhead 24\nrow 23\nrow 24\nafter reopen\n");

    // two input units on one file read it each on its own
    put("in.txt", "1\n2\n3\n");
    ASSERT_TRUE(units_.open(11, path("in.txt"), OpenMode::old));
    std::string s;
    ASSERT_EQ(units_.read_line(11, s), ReadStatus::ok);
    ASSERT_TRUE(units_.open(12, path("in.txt"), OpenMode::old));
    EXPECT_EQ(lines(11), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(lines(12), (std::vector<std::string>{"1", "2", "3"}));
}

// Muted, records to open files, closed units and the console are dropped (reported
// written), and opening for output creates or truncates nothing, nor does a missing
// file opened as unknown; a file is still read.  Unmuted, writing goes on where it was.
TEST_F(UnitsTest, MutedWritesAndCreatesNothing) {
    put("old.txt", "kept\n");
    put("in.txt", "x\n");
    ASSERT_TRUE(units_.open(12, path("a.txt"), OpenMode::replace));
    EXPECT_TRUE(units_.write_text(12, "before"));
    units_.mute(true);
    EXPECT_TRUE(units_.muted());
    EXPECT_TRUE(units_.write_text(12, "muted"));
    EXPECT_TRUE(units_.write(12, Format("(i3)"), {7}));
    EXPECT_TRUE(units_.write_text(kConsole, "muted"));
    EXPECT_TRUE(units_.write_text(40, "no such unit"));
    EXPECT_TRUE(units_.open(13, path("old.txt"), OpenMode::replace));
    EXPECT_TRUE(units_.open(14, path("new.txt"), OpenMode::replace));
    EXPECT_TRUE(units_.open(15, path("unknown.txt"), OpenMode::unknown));
    EXPECT_FALSE(fs::exists(path("new.txt")));
    EXPECT_FALSE(fs::exists(path("unknown.txt")));
    ASSERT_TRUE(units_.open(16, path("in.txt"), OpenMode::old));
    EXPECT_EQ(lines(16), (std::vector<std::string>{"x"}));
    units_.mute(false);
    EXPECT_TRUE(units_.write_text(12, "after"));
    units_.close_all();
    EXPECT_EQ(slurp(path("a.txt")), "before\nafter\n");
    EXPECT_EQ(slurp(path("old.txt")), "kept\n");
    EXPECT_EQ(con_.str(), "");
}

}  // namespace
}  // namespace torva

namespace torva {
namespace {

// A full disk accepts the records into the buffer and fails when they are written out:
// the loss must still be known when the files are closed.
TEST(UnitsOutputLost, FailedFlushOrCloseIsRemembered) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    std::ostringstream con;
    Units units(con);
    ASSERT_TRUE(units.open(13, "/dev/full", OpenMode::replace));
    EXPECT_TRUE(units.write_text(13, "a record"));  // still in the buffer
    EXPECT_FALSE(units.output_lost());
    units.close(13);
    EXPECT_TRUE(units.output_lost());

    Units fine(con);
    const std::string path = test_support::scratch_path("units_lost", ".txt").string();
    ASSERT_TRUE(fine.open(13, path, OpenMode::replace));
    EXPECT_TRUE(fine.write_text(13, "a record"));
    fine.close_all();
    EXPECT_FALSE(fine.output_lost());
    std::filesystem::remove(path);
}

// Every figure written to a file is watched: the first file that takes a NaN or an
// infinity, also a double that overflows the single precision it is written in, is
// named; the console and finite figures are not counted.  Expected: the file names as
// opened, "" where every figure was a number.
TEST(UnitsNonFinite, FirstFileWithANonFiniteFigureIsNamed) {
    std::ostringstream con;
    const Format real("(e12.4)");
    const Format reals("(3e12.4)");
    const Format single("(e12.4)");
    const std::vector<double> row = {1.0, std::nan(""), 2.0};
    const std::vector<double> wide = {1.0, 1.0e118};
    struct Case {
        const char* what;
        std::function<void(Units&)> write;
        bool flagged;
    };
    const Case cases[] = {
        {"finite doubles and singles", [&](Units& u) { u.write(13, real, {1.0e300}); u.write(13, single, {sngl(3.0e38)}); }, false},
        {"infinity", [&](Units& u) { u.write(13, real, {HUGE_VAL}); }, true},
        {"NaN in a run of reals", [&](Units& u) { u.write(13, reals, {FmtArg::reals(row)}); }, true},
        {"a single beyond its range", [&](Units& u) { u.write(13, single, {sngl(1.0e118)}); }, true},
        {"singles beyond their range", [&](Units& u) { u.write(13, reals, {FmtArg::singles(wide)}); }, true},
        {"the console only", [&](Units& u) { u.write(kConsole, real, {std::nan("")}); }, false},
    };
    for (const Case& c : cases) {
        const std::string path = test_support::scratch_path("units_nonfinite", ".txt").string();
        Units units(con);
        ASSERT_TRUE(units.open(13, path, OpenMode::replace));
        c.write(units);
        EXPECT_EQ(units.nonfinite_file(), c.flagged ? units.name(13) : std::string()) << c.what;
        units.close_all();
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace torva
