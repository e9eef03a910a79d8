// Free-form group reads.  Expected values come from the free-form read rules and,
// where those are silent, from the same lines read by gfortran 12.2's list-directed
// read (noted "gfortran" below).  Variables start at -7 (or "unset") so that a null
// value, a slash or a failed read shows as the value left unchanged.
#include "runtime/listread.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/scratch.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace torva {
namespace {

constexpr int kUnit = 11;

class ListRead : public ::testing::Test {
protected:
    ListRead() : units_(con_) {}
    // Opens a file holding `content` on kUnit.
    void load(const std::string& content) {
        std::ofstream(path_, std::ios::binary) << content;
        ASSERT_TRUE(units_.open(kUnit, path_.string(), OpenMode::old));
    }
    std::string next_line() { return test_support::next_line(units_, kUnit); }
    std::ostringstream con_;
    Units units_;
    std::filesystem::path path_ = torva::test_support::scratch_path("listread", ".txt");
};

std::string name(ReadStatus s) {
    return s == ReadStatus::ok ? "ok" : s == ReadStatus::end ? "end" : "error";
}

TEST_F(ListRead, IntegerGroups) {
    struct Case {
        std::string in;
        int n;
        ReadStatus st;
        std::vector<int> want;
        std::string next;
    };
    const ReadStatus ok = ReadStatus::ok, end = ReadStatus::end, err = ReadStatus::error;
    const Case cases[] = {
        // separators, remark after the group, null value, repeat
        {"100, 200\nN\n", 2, ok, {100, 200}, "N"},
        {"100 200\nN\n", 2, ok, {100, 200}, "N"},
        {"100\n200\nN\n", 2, ok, {100, 200}, "N"},
        {"100   remark 5\nN\n", 1, ok, {100}, "N"},
        {"5,,7\nN\n", 3, ok, {5, -7, 7}, "N"},
        {"\n   \n1\n\n2 x\nN\n", 2, ok, {1, 2}, "N"},
        {"1 /\nN\n", 2, ok, {1, -7}, "N"},
        {"1/2\nN\n", 2, ok, {1, -7}, "N"},
        // the slash rule also where gfortran 12 departs from it: a slash that opens a
        // line right before a value (gfortran passes over it), a last line without
        // line end (gfortran reports the end of the data)
        {"1\n/5\nN\n", 2, ok, {1, -7}, "N"},
        {"7 /", 2, ok, {7, -7}, "<end>"},
        {"3*", 3, ok, {-7, -7, -7}, "<end>"},
        {"3*\nN\n", 3, ok, {-7, -7, -7}, "N"},
        {"2*5\nN\n", 2, ok, {5, 5}, "N"},
        // gfortran: commas at line starts and ends, tabs, signs, range limits, CR/LF
        {",5,7\nN\n", 3, ok, {-7, 5, 7}, "N"},
        {"1,2,\n3\nN\n", 2, ok, {1, 2}, "3"},
        {"1,2,\n3\nN\n", 3, ok, {1, 2, 3}, "N"},
        {"1,\n,2\nN\n", 2, ok, {1, -7}, "N"},
        {"1\n,2\nN\n", 2, ok, {1, 2}, "N"},
        {"\n,5 6\nN\n", 2, ok, {5, 6}, "N"},
        {"   \n,5 6\nN\n", 2, ok, {5, 6}, "N"},
        {"\n,,5 6\nN\n", 2, ok, {-7, 5}, "N"},
        {"1,,\n7\nN\n", 3, ok, {1, -7, 7}, "N"},
        {"1 , , 2\nN\n", 3, ok, {1, -7, 2}, "N"},
        {"\t\n1\t,\t2\nN\n", 2, ok, {1, 2}, "N"},
        {"+5 -3\nN\n", 2, ok, {5, -3}, "N"},
        {"2147483647 -2147483648\nN\n", 2, ok, {2147483647, -2147483647 - 1}, "N"},
        {"1\r\n2\r\nN\r\n", 2, ok, {1, 2}, "N"},
        {"2*,5\nN\n", 3, ok, {-7, -7, 5}, "N"},
        {"2* 5 6\nN\n", 2, ok, {-7, -7}, "N"},
        {"4*5\nN\n", 3, ok, {5, 5, 5}, "N"},
        {"1 2\nN\n", 0, ok, {}, "N"},
        // read errors: real forms, overflow, keyword line, bad repeat, stray bytes
        {"1.5\nN\n", 1, err, {-7}, "N"},
        {"1e3\nN\n", 1, err, {-7}, "N"},
        {"2147483648\nN\n", 1, err, {-7}, "N"},
        {"-2147483649\nN\n", 1, err, {-7}, "N"},
        {"99999999999999999999999\nN\n", 1, err, {-7}, "N"},
        {"__GEOMETRICAL_DATA\nN\n", 1, err, {-7}, "N"},
        {"1\n__GEOMETRICAL_DATA\nN\n", 2, err, {1, -7}, "N"},
        {"0*5\nN\n", 2, err, {-7, -7}, "N"},
        {"-1*5\nN\n", 2, err, {-7, -7}, "N"},
        {"99999999999*5\nN\n", 2, err, {-7, -7}, "N"},
        {"2 *5\nN\n", 2, err, {2, -7}, "N"},
        {"5x\nN\n", 1, err, {-7}, "N"},
        {"- 5\nN\n", 1, err, {-7}, "N"},
        {"+\nN\n", 1, err, {-7}, "N"},
        {"'5' 6\nN\n", 2, err, {-7, -7}, "N"},
        {std::string("1\0" "2\nN\n", 5), 2, err, {-7, -7}, "N"},
        {"\xc3\xa4\nN\n", 1, err, {-7}, "N"},
        // a semicolon is no separator (gfortran 12 takes it as one; see listread.cpp)
        {"5;6\nN\n", 2, err, {-7, -7}, "N"},
        // end of the data
        {"1\n", 2, end, {1, -7}, "<end>"},
        {"1", 2, end, {1, -7}, "<end>"},
        {"", 1, end, {-7}, "<end>"},
        {"\n  \n", 1, end, {-7}, "<end>"},
        {"", 0, end, {}, "<end>"},
    };
    for (const Case& c : cases) {
        load(c.in);
        std::vector<int> v(static_cast<std::size_t>(c.n), -7);
        const ReadStatus st = read_list(units_, kUnit, {std::span<int>(v)});
        EXPECT_EQ(name(st), name(c.st)) << testing::PrintToString(c.in);
        EXPECT_EQ(v, c.want) << testing::PrintToString(c.in);
        EXPECT_EQ(next_line(), c.next) << testing::PrintToString(c.in);
    }
}

TEST_F(ListRead, RealValues) {
    struct Case {
        std::string in;
        ReadStatus st;
        double want;
    };
    const ReadStatus ok = ReadStatus::ok, err = ReadStatus::error;
    const std::string long_one = "1" + std::string(150, '0') + "e-150";
    const Case cases[] = {
        // the value forms
        {"2.5E-4", ok, 2.5e-4},
        {"1d3", ok, 1000.0},
        {"1.D-3", ok, 1e-3},
        {"-1.5e+2", ok, -150.0},
        {"7", ok, 7.0},
        {".5", ok, 0.5},
        {"5.", ok, 5.0},
        {"+5", ok, 5.0},
        // gfortran: exponent without letter, values beyond the double range downwards
        {"1+3", ok, 1000.0},
        {"1.5+3", ok, 1500.0},
        {".5-1", ok, 0.05},
        {"1e-400", ok, 0.0},
        {"1e-99999999999999999999", ok, 0.0},
        {"0e999999999999999999", ok, 0.0},
        {"4.9e-324", ok, 4.9e-324},
        {"0.1000000000000000055511151231257827", ok, 0.1},
        {long_one, ok, 1.0},
        // gfortran read errors
        {"1e", err, -7},
        {"1e+", err, -7},
        {".", err, -7},
        {"+.", err, -7},
        {".e3", err, -7},
        {"e3", err, -7},
        {"1.5.3", err, -7},
        {"0x10", err, -7},
        {"1.5E3x", err, -7},
        // accepted by gfortran, refused here: no infinities or NaNs in an input file
        {"Inf", err, -7},
        {"-Infinity", err, -7},
        {"NaN", err, -7},
        {"1e400", err, -7},
        {"-1e99999999999999999999", err, -7},
        {"1q3", err, -7},
    };
    for (const Case& c : cases) {
        load(c.in + " rest\nN\n");
        double v = -7.0;
        const ReadStatus st = read_list(units_, kUnit, {v});
        EXPECT_EQ(name(st), name(c.st)) << c.in;
        EXPECT_EQ(v, c.want) << c.in;
        EXPECT_EQ(next_line(), "N") << c.in;
    }
    // A value below the range keeps its sign, as gfortran's -0.0 does.
    load("-1e-400\n");
    double v = -7.0;
    EXPECT_EQ(read_list(units_, kUnit, {v}), ReadStatus::ok);
    EXPECT_TRUE(v == 0.0 && std::signbit(v));
    // A repeat: 3*1.5 into three reals.
    load("3*1.5\n");
    std::vector<double> r(3, -7.0);
    EXPECT_EQ(read_list(units_, kUnit, {std::span<double>(r)}), ReadStatus::ok);
    EXPECT_EQ(r, (std::vector<double>{1.5, 1.5, 1.5}));
}

TEST_F(ListRead, TextValues) {
    struct Case {
        std::string in;
        ReadStatus st;
        std::vector<std::string> want;  // two variables of 8 characters
        std::string next;
    };
    const ReadStatus ok = ReadStatus::ok, end = ReadStatus::end, err = ReadStatus::error;
    const Case cases[] = {
        // enclosed texts hold blanks, commas, slashes, doubled marks;
        // bare ones end at a blank, comma or slash; cut or padded to 8
        {"'a b,c/d' \"x'y\"\nN\n", ok, {"a b,c/d ", "x'y     "}, "N"},
        {"'it''s' \"q\"\"q\"\nN\n", ok, {"it's    ", "q\"q     "}, "N"},
        {"file name.dat\nN\n", ok, {"file    ", "name.dat"}, "N"},
        {"abc/def x\nN\n", ok, {"abc     ", "unset"}, "N"},
        {"a,b\nN\n", ok, {"a       ", "b       "}, "N"},
        {"abcdefghijkl x\nN\n", ok, {"abcdefgh", "x       "}, "N"},
        {"2*ab\nN\n", ok, {"ab      ", "ab      "}, "N"},
        {"__GEOMETRICAL_DATA x\nN\n", ok, {"__GEOMET", "x       "}, "N"},
        // gfortran: quoted texts run on over line ends, which add nothing; marks
        // inside a bare text are kept; an empty quoted text; repeat of a quoted text
        {"'abc\ndef' z\nN\n", ok, {"abcdef  ", "z       "}, "N"},
        {"ab'c d\nN\n", ok, {"ab'c    ", "d       "}, "N"},
        {"'' x\nN\n", ok, {"        ", "x       "}, "N"},
        {"2*'a b'\nN\n", ok, {"a b     ", "a b     "}, "N"},
        {"'a',b\nN\n", ok, {"a       ", "b       "}, "N"},
        {"a\tb\nN\n", ok, {"a       ", "b       "}, "N"},
        {"*x a*x\nN\n", ok, {"*x      ", "a*x     "}, "N"},
        {std::string("a\0b \xc3\xa4\nN\n", 9), ok, {std::string("a\0b     ", 8), "\xc3\xa4      "}, "N"},
        {"'a'b c\nN\n", err, {"unset", "unset"}, "N"},
        {"0*x y\nN\n", err, {"unset", "unset"}, "N"},
        // an open quote at the end of the file (gfortran returns the text read so far)
        {"'abc\n", end, {"unset", "unset"}, "<end>"},
    };
    for (const Case& c : cases) {
        load(c.in);
        std::string a = "unset", b = "unset";
        const ReadStatus st = read_list(units_, kUnit, {Chars{a, 8}, Chars{b, 8}});
        EXPECT_EQ(name(st), name(c.st)) << testing::PrintToString(c.in);
        EXPECT_EQ(a, c.want[0]) << testing::PrintToString(c.in);
        EXPECT_EQ(b, c.want[1]) << testing::PrintToString(c.in);
        EXPECT_EQ(next_line(), c.next) << testing::PrintToString(c.in);
    }
}

TEST_F(ListRead, MixedGroupsOverLines) {
    // One group of every kind of variable over three lines (free-form rules 2, 3, 5, 6).
    load("3 2.5d0 'my file.dat'\n 4*0.5 , 2*9\n  1 4 remark\nN\n");
    int n = 0, k = 0;
    double x = 0.0;
    std::string f;
    std::vector<double> r(4, 0.0);
    std::vector<int> m(3, 0);
    EXPECT_EQ(read_list(units_, kUnit, {n, x, Chars{f, 12}, std::span<double>(r), std::span<int>(m), k}),
              ReadStatus::ok);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(f, "my file.dat ");
    EXPECT_EQ(r, (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(m, (std::vector<int>{9, 9, 1}));
    EXPECT_EQ(k, 4);
    EXPECT_EQ(next_line(), "N");

    // A repeat runs over variables of different kinds; a quoted text is no number.
    load("2*5 'x'\n");
    int i = 0;
    double d = 0.0, e = -7.0;
    EXPECT_EQ(read_list(units_, kUnit, {i, d, e}), ReadStatus::error);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(e, -7.0);
}

TEST_F(ListRead, TextLinesAndClosedUnits) {
    // A text line is taken whole, cut or padded; the group read before it has dropped
    // the rest of its own line (free-form rules 1 and 3).
    load("7 rest\n  '__x', a/b  \r\n" + std::string(100, 'z') + "\n");
    int i = 0;
    std::string t;
    EXPECT_EQ(read_list(units_, kUnit, {i}), ReadStatus::ok);
    EXPECT_EQ(read_text_line(units_, kUnit, t, 16), ReadStatus::ok);
    EXPECT_EQ(t, "  '__x', a/b    ");
    EXPECT_EQ(read_text_line(units_, kUnit, t, 80), ReadStatus::ok);
    EXPECT_EQ(t, std::string(80, 'z'));
    EXPECT_EQ(read_text_line(units_, kUnit, t, 80), ReadStatus::end);

    units_.close(kUnit);
    EXPECT_EQ(read_list(units_, kUnit, {i}), ReadStatus::error);
    EXPECT_EQ(read_text_line(units_, kUnit, t, 8), ReadStatus::error);
    ASSERT_TRUE(units_.open(12, path_.string() + ".out", OpenMode::replace));
    EXPECT_EQ(read_list(units_, 12, {i}), ReadStatus::error);
    EXPECT_EQ(read_text_line(units_, 12, t, 8), ReadStatus::error);
    EXPECT_EQ(i, 7);
}

TEST_F(ListRead, AnyBytesGiveAStatus) {
    // Seeded random lines over the characters that steer the reader, plus any byte:
    // no read may touch memory it does not own (the sanitizer build watches), and a
    // text keeps its length.
    std::mt19937 gen(20261214);
    const std::string alpha = std::string("0123456789+-.eEdD*,/ \t'\"\n\r;xq") + '\0';
    for (int round = 0; round < 1000; ++round) {
        std::string in;
        const int n = static_cast<int>(gen() % 40);
        for (int i = 0; i < n; ++i)
            in.push_back(gen() % 4 == 0 ? static_cast<char>(gen() % 256) : alpha[gen() % alpha.size()]);
        load(in);
        for (int k = 0; k < 3; ++k) {
            int a = 0;
            double x = 0.0;
            std::string t;
            std::vector<double> r(3);
            read_list(units_, kUnit, {a, x, Chars{t, 5}, std::span<double>(r)});
            EXPECT_TRUE(t.empty() || t.size() == 5) << testing::PrintToString(in);
        }
    }
}

}  // namespace
}  // namespace torva
