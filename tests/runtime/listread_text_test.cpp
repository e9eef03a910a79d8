// Free-form read of one line held in memory (catalogue entry lines): the value forms
// of the file reads, and every variable must be given within the line.
//
// Expected values follow the free-form rules: blanks or commas between values, quoted
// texts with doubled marks, r*v repeats, E or D exponents; a line that ends first, a
// null value or a slash before the last variable is the end of the data.
#include "runtime/listread.hpp"

#include <gtest/gtest.h>

#include <string>

namespace torva {
namespace {

TEST(TextRead, ValueFormsAndIncompleteLines) {
    struct Case {
        const char* text;
        ReadStatus status;
        int no;
        std::string name;
        double a, b, c;  // values after a successful read
    };
    const Case cases[] = {
        {"1  naphthalene   7.5e-10  3.36  2.97", ReadStatus::ok, 1, "naphthalene", 7.5e-10, 3.36, 2.97},
        {"2,'Triton X-100',1.5D-4,2*0.5", ReadStatus::ok, 2, "Triton X-100", 1.5e-4, 0.5, 0.5},
        {"-3 \"it''s\" .5 1. 1.5+3 remark", ReadStatus::ok, -3, "it''s", 0.5, 1.0, 1500.0},
        {"4 'O''Brien' 1 2 3", ReadStatus::ok, 4, "O'Brien", 1.0, 2.0, 3.0},
        {"5 a 1.0 2.0", ReadStatus::end, 0, "", 0, 0, 0},          // a field missing
        {"6 a 1.0,,3.0", ReadStatus::end, 0, "", 0, 0, 0},         // a null value
        {"7 a 1.0 / 3.0", ReadStatus::end, 0, "", 0, 0, 0},        // a slash
        {"8 a 1.0 2*", ReadStatus::end, 0, "", 0, 0, 0},           // r* stands for nulls
        {"9 'open 1.0 2.0 3.0", ReadStatus::end, 0, "", 0, 0, 0},  // a text still open
        {"", ReadStatus::end, 0, "", 0, 0, 0},
        {"x a 1 2 3", ReadStatus::error, 0, "", 0, 0, 0},
        {"10 naph thalene 1 2 3", ReadStatus::error, 0, "", 0, 0, 0},
        {"11 a 1e999 2 3", ReadStatus::error, 0, "", 0, 0, 0},  // beyond the double range
        {"12 a inf 2 3", ReadStatus::error, 0, "", 0, 0, 0},
        {"99999999999 a 1 2 3", ReadStatus::error, 0, "", 0, 0, 0},  // beyond the integer range
        {"13 'a'b 1 2 3", ReadStatus::error, 0, "", 0, 0, 0},        // a closing mark must end the text
    };
    for (const Case& c : cases) {
        int no = 0;
        std::string name;
        double a = 0.0, b = 0.0, v = 0.0;
        EXPECT_EQ(read_text_values(c.text, {no, Chars{name, 20}, a, b, v}), c.status) << c.text;
        if (c.status != ReadStatus::ok) continue;
        EXPECT_EQ(no, c.no) << c.text;
        std::string padded = c.name;
        padded.resize(20, ' ');
        EXPECT_EQ(name, padded) << c.text;
        EXPECT_DOUBLE_EQ(a, c.a) << c.text;
        EXPECT_DOUBLE_EQ(b, c.b) << c.text;
        EXPECT_DOUBLE_EQ(v, c.c) << c.text;
    }
    // A long name is cut to its variable's length.
    int no = 0;
    std::string name;
    double x = 0.0;
    EXPECT_EQ(read_text_values("1 abcdefghijklmnopqrstuvwxyz 2.0", {no, Chars{name, 20}, x}), ReadStatus::ok);
    EXPECT_EQ(name, "abcdefghijklmnopqrst");
}

}  // namespace
}  // namespace torva
