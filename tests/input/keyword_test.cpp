// Keyword search.  Expected hits, misses and file positions follow the
// search rules (first ilen characters of the line as stored, forward only) and the
// table of what each operation leaves behind; the message lines are the
// program's texts.
#include "input/keyword.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/scratch.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace torva {
namespace {

constexpr int kUnit = 11;

const std::string kLong = "__LONG_" + std::string(73, 'L');  // 80 characters

// Lines 1 and 2 hold the keyword indented and in small letters.
const std::string kFile = " __DIMENSIONS\n"
                          "__dimensions\n"
                          "__DIMENSIONS  remark\n"
                          "10\n"
                          "__DATA_BASE_FILES\n" +
                          kLong + "MORE THAN 80\n"
                          "20\n"
                          "__LAST\n"
                          "30\n";

class Keyword : public ::testing::Test {
protected:
    Keyword() : units_(con_) {
        std::ofstream(path_, std::ios::binary) << kFile;
        reopen();
    }
    void reopen() { ASSERT_TRUE(units_.open(kUnit, path_.string(), OpenMode::old)); }
    std::string next_line() { return test_support::next_line(units_, kUnit); }
    std::ostringstream con_;
    Units units_;
    std::filesystem::path path_ = torva::test_support::scratch_path("keyword", ".inp");
};

enum class Op { find, findopt, findoptrew };

void run(Op op, Units& units, std::string_view text, int ilen, int lang, int& ierr) {
    switch (op) {
        case Op::find: find(units, kUnit, text, ilen, lang, ierr); break;
        case Op::findopt: findopt(units, kUnit, text, ilen, ierr); break;
        case Op::findoptrew: findoptrew(units, kUnit, text, ilen, ierr); break;
    }
}

TEST_F(Keyword, HitsMissesAndPositionsFromTheFirstLine) {
    struct Case {
        Op op;
        std::string text;
        int ilen;
        int ierr;
        std::string next;
    };
    const std::string first = " __DIMENSIONS";
    const Case cases[] = {
        // indented and lower-case lines are passed over; a remark behind is ignored
        {Op::find, "__DIMENSIONS", 12, 0, "10"},
        {Op::find, "__dimensions", 12, 0, "__DIMENSIONS  remark"},
        {Op::find, " __DIMENSIONS", 13, 0, "__dimensions"},
        // a longer word starting with the keyword is a hit
        {Op::find, "__DATA", 6, 0, kLong + "MORE THAN 80"},
        // only ilen characters of the keyword count
        {Op::find, "__DIMENSIONS_OTHER", 12, 0, "10"},
        // a line beyond 80 characters: its first 80 are compared, no more
        {Op::find, kLong, 80, 0, "20"},
        {Op::find, kLong + "MORE", 84, 0, "20"},
        // the line counts as padded with blanks to 80 characters
        {Op::find, "__LAST    ", 10, 0, "30"},
        {Op::find, "__LASTX", 7, 1, "<end>"},
        {Op::find, "__MISSING", 9, 1, "<end>"},
        {Op::findopt, "__DIMENSIONS", 12, 0, "10"},
        {Op::findopt, "__MISSING", 9, 1, first},
        {Op::findoptrew, "__LAST", 6, 0, first},
        {Op::findoptrew, "__MISSING", 9, 1, first},
    };
    for (const Case& c : cases) {
        reopen();
        int ierr = -5;
        run(c.op, units_, c.text, c.ilen, 0, ierr);
        EXPECT_EQ(ierr, c.ierr) << c.text;
        EXPECT_EQ(next_line(), c.next) << c.text;
    }
    EXPECT_EQ(con_.str(), "");  // lang 0 is silent
}

TEST_F(Keyword, SearchesGoForwardOnly) {
    int ierr = 0;
    // A keyword before the current line is not found; findopt then rewinds.
    find(units_, kUnit, "__DATA", 6, 0, ierr);
    ASSERT_EQ(ierr, 0);
    findopt(units_, kUnit, "__DIMENSIONS", 12, ierr);
    EXPECT_EQ(ierr, 1);
    findopt(units_, kUnit, "__DIMENSIONS", 12, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(next_line(), "10");

    // After a miss of find the file stands at its end: every later search misses,
    // findopt at once and rewinding.
    find(units_, kUnit, "__MISSING", 9, 0, ierr);
    EXPECT_EQ(ierr, 1);
    find(units_, kUnit, "__LAST", 6, 0, ierr);
    EXPECT_EQ(ierr, 1);
    findopt(units_, kUnit, "__DIMENSIONS", 12, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(next_line(), " __DIMENSIONS");

    // findoptrew that hits leaves the file at its first line: find sees the whole file.
    find(units_, kUnit, "__DATA", 6, 0, ierr);
    findoptrew(units_, kUnit, "__LAST", 6, ierr);
    EXPECT_EQ(ierr, 0);
    find(units_, kUnit, "__DIMENSIONS", 12, 0, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(next_line(), "10");
}

TEST_F(Keyword, MissMessageByLanguage) {
    // The four message lines; nothing for other language codes or for a hit.
    struct Case {
        int lang;
        std::string text;
        int ilen;
        int ierr;
        std::string msg;
    };
    const Case cases[] = {
        {1, "__MISSING", 9, 1,
         "\n Subroutine FIND:\n -> Reaching end of file while\n    searching for keyword: __MISSING\n"},
        {2, "__MISSING_TOO", 9, 1,
         "\n Routine FIND:\n -> Dateiende erreicht waehrend der Suche nach\n"
         "    folgendem Schluesselwort: __MISSING\n"},
        {0, "__MISSING", 9, 1, ""},
        {3, "__MISSING", 9, 1, ""},
        {1, "__LAST", 6, 0, ""},
    };
    for (const Case& c : cases) {
        reopen();
        con_.str("");
        int ierr = -5;
        find(units_, kUnit, c.text, c.ilen, c.lang, ierr);
        EXPECT_EQ(ierr, c.ierr) << c.lang;
        EXPECT_EQ(con_.str(), c.msg) << c.lang;
    }
    // A unit that cannot be read counts as a miss of find, with its message.
    units_.close(kUnit);
    con_.str("");
    int ierr = 0;
    find(units_, kUnit, "__TITEL", 7, 1, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(con_.str(), "\n Subroutine FIND:\n -> Reaching end of file while\n    searching for keyword: __TITEL\n");
    findopt(units_, kUnit, "__TITEL", 7, ierr);
    EXPECT_EQ(ierr, 1);
    findoptrew(units_, kUnit, "__TITEL", 7, ierr);
    EXPECT_EQ(ierr, 1);
}

}  // namespace
}  // namespace torva
