// The record writer against gfortran: every expected string below is the output of
// gfortran 12.2 on this machine for the same format text and value (REAL(8), or
// REAL(4) for float/sngl items).
#include "runtime/format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace torva {
namespace {

struct FieldCase {
    const char* format;
    FmtArg item;
    const char* expected;
};

// One item, one field: rounding, carries into the exponent, 3-digit exponents,
// dropped leading zeros, overflow, negative zero, ties (exact binary ties go to
// even), single precision digits, the F/E choice of g near its boundaries.
TEST(Format, FieldsMatchGfortran) {
    const FieldCase cases[] = {
        {"(e12.6)", 0.0, "0.000000E+00"},
        {"(e12.6)", 1.5, "0.150000E+01"},
        {"(e12.6)", -1.5, "-.150000E+01"},
        {"(e12.6)", 1e-100, "0.100000E-99"},
        {"(e12.6)", 1e100, "0.100000+101"},
        {"(e12.6)", 1e300, "0.100000+301"},
        {"(e12.6)", -1e-300, "-.100000-299"},
        {"(e12.6)", 0.9999995, "0.100000E+01"},
        {"(e12.6)", -0.0, "-.000000E+00"},
        {"(e12.6)", 9.9999999e99, "0.100000+101"},
        {"(e12.6)", 0.99999995e-99, "0.100000E-98"},
        {"(e12.6)", 123456.789, "0.123457E+06"},
        {"(e11.6)", 1.5, ".150000E+01"},
        {"(e11.6)", -1.5, "***********"},
        {"(e11.6)", 1e100, ".100000+101"},
        {"(e12.5)", -1e300, "-0.10000+301"},
        {"(e10.4)", -2.5, "-.2500E+01"},
        {"(e6.4)", 1.0, "******"},
        {"(e9.2)", 0.125, " 0.12E+00"},
        {"(e9.2)", 0.375, " 0.38E+00"},
        {"(e9.1)", 2.5, "  0.2E+01"},
        {"(e15.9)", 0.1, "0.100000000E+00"},
        {"(e15.9)", 0.1f, "0.100000001E+00"},
        {"(e15.9)", 1.0 / 3.0, "0.333333333E+00"},
        {"(e15.9)", 1.0f / 3.0f, "0.333333343E+00"},
        {"(e12.6)", sngl(1.0 / 3.0), "0.333333E+00"},
        {"(e15.9)", sngl(1e-40), "0.999994610E-40"},
        {"(e14.8)", sngl(-2.5e-5), "-.24999999E-04"},
        {"(f9.3)", 0.0, "    0.000"},
        {"(f9.3)", -1.5, "   -1.500"},
        {"(f9.3)", 1e100, "*********"},
        {"(f9.3)", 9.9995, "    9.999"},
        {"(f9.3)", -0.0004, "   -0.000"},
        {"(f9.3)", -0.0, "   -0.000"},
        {"(f9.3)", 12345.678, "12345.678"},
        {"(f9.3)", -1234.5678, "-1234.568"},
        {"(f9.3)", -12345.678, "*********"},
        {"(f9.3)", 99999.9996, "*********"},
        {"(f9.6)", 9.9999995, " 9.999999"},
        {"(f9.6)", 0.99999996, " 1.000000"},
        {"(f4.3)", 0.5, ".500"},
        {"(f4.3)", -0.5, "****"},
        {"(f5.3)", -0.5, "-.500"},
        {"(f3.1)", -0.04, "-.0"},
        {"(f4.0)", 2.5, "  2."},
        {"(f4.0)", 3.5, "  4."},
        {"(f4.0)", -0.4, " -0."},
        {"(f4.2)", 0.125, "0.12"},
        {"(f2.0)", 0.4, "0."},
        {"(f1.0)", 0.4, "*"},
        {"(f2.0)", -0.4, "**"},
        {"(f2.0)", -0.0, "**"},
        {"(f6.3)", 1e-100, " 0.000"},
        {"(f9.3)", sngl(123.4567), "  123.457"},
        {"(f12.9)", 0.1f, " 0.100000001"},
        {"(g11.4)", 0.0, "  0.000    "},
        {"(g11.4)", -0.0, " -0.000    "},
        {"(g11.4)", 1.5, "  1.500    "},
        {"(g11.4)", -1.5, " -1.500    "},
        {"(g11.4)", 0.5, " 0.5000    "},
        {"(g11.4)", 1e-100, " 0.1000E-99"},
        {"(g11.4)", 1e100, " 0.1000+101"},
        {"(g11.4)", -1e-300, "-0.1000-299"},
        {"(g11.4)", 1.2345, "  1.234    "},
        {"(g11.4)", 9.9995, "  10.00    "},
        {"(g11.4)", 99.995, "  100.0    "},
        {"(g11.4)", 0.099995, " 0.1000    "},
        {"(g11.4)", 0.09999, " 0.9999E-01"},
        {"(g11.4)", 1234.5, "  1234.    "},
        {"(g11.4)", 9999.5, " 0.1000E+05"},
        {"(g11.4)", -0.4e-3, "-0.4000E-03"},
        {"(g11.4)", sngl(0.5), " 0.5000    "},
        {"(g12.6)", sngl(0.09999995), "0.100000    "},
        {"(g12.6)", 0.09999995, "0.100000    "},
        {"(g5.2)", 1.5, "*****"},
        {"(g6.2)", -1.5, "******"},
        {"(g7.3)", -99.5, "*******"},
        {"(g5.1)", 0.0, "*****"},
        {"(g6.1)", -0.0, "******"},
        {"(i5)", -1234, "-1234"},
        {"(i5)", -12345, "*****"},
        {"(i5)", 12345, "12345"},
        {"(i5)", 123456, "*****"},
        {"(i1)", 10, "*"},
        {"(i1)", 0, "0"},
        {"(i1)", -1, "*"},
        {"(i10)", -2147483647 - 1, "**********"},
        {"(a4)", "ab", "  ab"},
        {"(a2)", "xyz", "xy"},
        {"(a)", "xyz ", "xyz "},
        {"(a3)", "xyz", "xyz"},
    };
    for (const auto& c : cases) {
        const Format f(c.format);
        EXPECT_EQ(f({c.item}), std::string(c.expected) + "\n") << c.format << " " << c.expected;
    }
}

// The digits of the E form across magnitudes, digit counts, exact binary ties and
// values next to ties and to powers of ten.  Reference: the C library's printf, which
// rounds the exact binary value to nearest (ties to even) independently of this writer.
TEST(Format, ExponentDigitsMatchTheExactConversion) {
    std::vector<double> values = {0.125, 2.5, 0.5, 1234.5, 9.5, 99.5, 0.95, 1.0, 10.0, 1e15, 1e-15, 9.999999999999999,
                                  0.30000000000000004, 1e22, 1e23, 5e-324, 1.7976931348623157e308};
    std::mt19937_64 gen(20261215);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> decade(-40, 40);
    for (int i = 0; i < 3000; ++i) {
        const double v = mantissa(gen) * std::pow(10.0, decade(gen));
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0));
    }
    for (int d : {1, 2, 3, 5, 8, 12, 15, 17}) {
        const Format f("(e40." + std::to_string(d) + ")");
        for (double v : values) {
            const std::string got = f({v});
            char ref[64];
            std::snprintf(ref, sizeof ref, "%.*e", d - 1, v);  // d.ddde+xx
            std::string digits(ref, 1);
            if (d > 1) digits += std::string(ref + 2, static_cast<std::size_t>(d - 1));
            const int exp10 = std::atoi(std::strchr(ref, 'e') + 1) + 1;
            const std::size_t dot = got.find('.');
            ASSERT_NE(dot, std::string::npos) << got;
            EXPECT_EQ(got.substr(dot + 1, static_cast<std::size_t>(d)), digits) << v << " d=" << d;
            const std::string ex = got.substr(dot + 1 + static_cast<std::size_t>(d));
            const int shown = std::atoi(ex.c_str() + (ex[0] == 'E' ? 1 : 0));
            EXPECT_EQ(shown, exp10) << v << " d=" << d << " " << got;
        }
    }
}

// The E field laid out from the C library's printf digits (rounded from the exact
// binary value, ties to even): [-]0.ddddE+xx, "+xxx" beyond 99, the zero dropped when
// the field is one short, asterisks when shorter or beyond 999.  An independent
// reference for whole fields of any width and digit count.
std::string reference_e_field(double v, int w, int d) {
    char ref[64];
    std::snprintf(ref, sizeof ref, "%.*e", d - 1, std::fabs(v));
    std::string digits(ref, 1);
    if (d > 1) digits += std::string(ref + 2, static_cast<std::size_t>(d - 1));
    const int exp10 = v == 0.0 ? 0 : std::atoi(std::strchr(ref, 'e') + 1) + 1;
    const int ax = std::abs(exp10);
    char ex[16];
    if (ax <= 99)
        std::snprintf(ex, sizeof ex, "E%c%02d", exp10 < 0 ? '-' : '+', ax);
    else
        std::snprintf(ex, sizeof ex, "%c%03d", exp10 < 0 ? '-' : '+', ax);
    std::string body = std::string(std::signbit(v) ? "-" : "") + "0." + digits + ex;
    if (ax > 999) return std::string(static_cast<std::size_t>(w), '*');
    if (body.size() == static_cast<std::size_t>(w) + 1) body.erase(body.find('0'), 1);
    if (body.size() > static_cast<std::size_t>(w)) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - body.size(), ' ') + body;
}

// Whole E fields of 1..9 digits in every layout (no zero, no blank, up to 8 blanks and
// beyond) over values the fast route must hand on or get right: the extremes of the
// range and subnormals, powers of ten and their neighbours, exact ties and their
// neighbours, values rounding up to the next power, single-precision values, negative
// zero.  Written as one run each, with repeated values next to each other, the way
// result lines carry them.  Reference: reference_e_field (the C library's printf).
TEST(Format, ExponentFieldsMatchTheExactConversion) {
    const double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, -0.0, 0.0, 5e-324, 2.2250738585072014e-308, 2.2250738585072009e-308,
                                  1e-307, 1e-300, 1.7976931348623157e308, 1e300, 9.9999995e99, 9.9999995e-100,
                                  0.99999995, 9.9999999, 999999.95, 0.5, 1.5, 2.5, 0.125, 0.375};
    std::mt19937_64 gen(20261215);
    std::uniform_int_distribution<int> decade(-320, 307);  // finite products
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int k = -307; k <= 308; k += 7) {
        const double p = std::pow(10.0, k);
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, kInf), -p});
    }
    for (int i = 0; i < 1000; ++i) {
        const double v = mantissa(gen) * std::pow(10.0, decade(gen));
        const auto tie = static_cast<double>(gen() % 1000000000) + 0.5;  // exact binary tie at some digit count
        const double t = tie * std::pow(2.0, static_cast<int>(gen() % 40) - 20);
        const auto single = static_cast<double>(static_cast<float>(v));  // infinite beyond 3.4e38
        values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::isfinite(single) ? single : v, t,
                                     std::nextafter(t, 0.0), std::nextafter(t, kInf)});
        if (i % 4 == 0) values.insert(values.end(), {v, v, -0.0, 0.0});  // repeated values
    }
    for (int d = 1; d <= 9; ++d) {
        for (int w : {d + 5, d + 6, d + 7, d + 14, d + 15}) {
            const std::string item = "e" + std::to_string(w) + "." + std::to_string(d);
            std::string want;
            for (double v : values) want += reference_e_field(v, w, d) + "\n";
            EXPECT_EQ(Format("(" + item + ")")({FmtArg::reals(values)}), want) << item;
        }
    }
}

// Values next to a decimal tie at the field's last digit: the double nearest to a
// d+1 digit decimal ending in 5 (within half a unit of its last place of the tie, far
// inside the window in which the writer's short route hands a value to the exact
// conversion) and its two neighbours, over all digit counts of the short route and
// decades where the power of ten is exact and where it is not.  A short route that
// decided such a value from its own rounded product would get some of them wrong.
// Reference: reference_e_field (the C library's printf).
TEST(Format, ExponentFieldsNextToTiesMatchTheExactConversion) {
    std::mt19937_64 gen(20261216);
    for (int d = 1; d <= 9; ++d) {
        std::vector<double> values;
        std::uniform_int_distribution<long long> lead(1, 9);
        std::uniform_int_distribution<int> decade(-60, 60);
        for (int i = 0; i < 6000; ++i) {
            std::string digits = std::to_string(lead(gen));
            for (int k = 1; k < d; ++k) digits += static_cast<char>('0' + gen() % 10);
            const std::string text = digits + "5e" + std::to_string(decade(gen));
            const double v = std::strtod(text.c_str(), nullptr);  // nearest double
            values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
        }
        const int w = d + 7;
        const std::string item = "e" + std::to_string(w) + "." + std::to_string(d);
        std::string want;
        for (double v : values) want += reference_e_field(v, w, d) + "\n";
        const std::string got = Format("(" + item + ")")({FmtArg::reals(values)});
        if (got == want) continue;
        // The first value that differs, for the message.
        std::size_t line = 0;
        while (got.compare(line * (w + 1), w + 1, want, line * (w + 1), w + 1) == 0) ++line;
        ADD_FAILURE() << item << ": " << values[line] << " written as '" << got.substr(line * (w + 1), w)
                      << "', exact '" << want.substr(line * (w + 1), w) << "'";
    }
}

// Formats whose groups unroll into a short list, with blanks of nX before and after
// the point where reversion resumes, one value repeated under different descriptors,
// and formats too long to unroll, which keep their groups.  Expected: gfortran 12.2
// (the long record spelt out from its pattern).
TEST(Format, UnrolledAndLongFormatsMatchGfortran) {
    std::vector<int> n(1102);
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<int>((i + 1) % 10);
    const auto first = [&](std::size_t k) { return FmtArg::ints(std::span<const int>(n).first(k)); };
    EXPECT_EQ(Format("(2x,4(i3))")({first(6)}), "    1  2  3  4\n  5  6\n");
    EXPECT_EQ(Format("(1x,3i5,2x,3(1x,i2))")({first(9)}), "     1    2    3    4  5  6\n  7  8  9\n");
    EXPECT_EQ(Format("(1x,i2,3x)")({first(2)}), "  1\n  2\n");
    // one value under several descriptors in a row
    EXPECT_EQ(Format("(e12.5,e12.6,e13.6,e12.5,e12.5)")({1.5, 1.5, 1.5, 1.5, -0.0}),
              " 0.15000E+010.150000E+01 0.150000E+01 0.15000E+01-0.00000E+00\n");
    const std::array<double, 3> a{1.5, -2.5, 3.0e-120};
    EXPECT_EQ(Format("(1x,2000(1x,e12.5))")({FmtArg::reals(a)}), "   0.15000E+01 -0.25000E+01  0.30000-119\n");
    EXPECT_EQ(Format("(1x,1500(i1,1x,2(i1)))")({first(8)}), " 1 234 567 8\n");
    std::string record = " 1";
    for (std::size_t i = 1; i < 1101; ++i) record += " " + std::to_string(n[i]);
    EXPECT_EQ(Format("(i2,1100(1x,i1))")({FmtArg::ints(n)}), record + "\n 2\n");
}

TEST(Format, NonFiniteValuesMatchGfortran) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Format("(e12.5,f9.3,g11.4)")({nan, inf, -inf}), "         NaN Infinity  -Infinity\n");
    EXPECT_EQ(Format("(3e8.1)")({nan, inf, -inf}), "     NaNInfinity    -Inf\n");
    EXPECT_EQ(Format("(3e4.1)")({nan, inf, -inf}), " NaN Inf-Inf\n");
    EXPECT_EQ(Format("(3e3.1)")({nan, inf, -inf}), "NaNInf***\n");
}

struct RecordCase {
    const char* format;
    std::vector<FmtArg> items;
    const char* expected;
};

// Record structure: slashes, held-back X blanks, literals, repeat counts, nested
// groups, reversion to the last top-level group, and the stop at the first data
// descriptor without an item.
TEST(Format, RecordsMatchGfortran) {
    static const std::array<double, 25> a = [] {
        std::array<double, 25> v{};
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.5 * static_cast<double>(i + 1);
        return v;
    }();
    static const std::array<int, 8> n = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::span<const double> all(a);
    const RecordCase cases[] = {
        {"(1x)", {}, "\n"},
        {"(a,3x)", {"ab"}, "ab\n"},
        {"(1x,a)", {""}, " \n"},
        {"(6(1x,e12.6))", {}, "\n"},
        {"(6(1x,e12.6))", {FmtArg::reals({})}, "\n"},
        {"(/)", {}, "\n\n"},
        {"(1x,/,\"a\")", {}, "\na\n"},
        {"(/,1x,a,/,1x,50(\"-\"),/)", {"Title"},
         "\n Title\n --------------------------------------------------\n\n"},
        {"(/,/,\" Time step no. \",i5)", {}, "\n\n Time step no. \n"},
        {"(//,\" Time Step No. \",i5)", {7}, "\n\n Time Step No.     7\n"},
        {"(\" Proper end of model simulation.\",//)", {}, " Proper end of model simulation.\n\n\n"},
        {"(1x,60(\"-\"),/,/)", {},
         " ------------------------------------------------------------\n\n\n"},
        {"(1x,i5,20(1x,e16.5))", {3, FmtArg::reals(all)},
         "     3      0.15000E+01      0.30000E+01      0.45000E+01      0.60000E+01      0.75000E+01"
         "      0.90000E+01      0.10500E+02      0.12000E+02      0.13500E+02      0.15000E+02"
         "      0.16500E+02      0.18000E+02      0.19500E+02      0.21000E+02      0.22500E+02"
         "      0.24000E+02      0.25500E+02      0.27000E+02      0.28500E+02      0.30000E+02\n"
         "      0.31500E+02      0.33000E+02      0.34500E+02      0.36000E+02      0.37500E+02\n"},
        {"(1x,i5,20(1x,e16.5))", {4}, "     4\n"},
        {"(6(1x,e12.6))", {FmtArg::reals(all.first(13))},
         " 0.150000E+01 0.300000E+01 0.450000E+01 0.600000E+01 0.750000E+01 0.900000E+01\n"
         " 0.105000E+02 0.120000E+02 0.135000E+02 0.150000E+02 0.165000E+02 0.180000E+02\n"
         " 0.195000E+02\n"},
        {"(6(1x,e12.6))", {FmtArg::reals(all.first(12))},
         " 0.150000E+01 0.300000E+01 0.450000E+01 0.600000E+01 0.750000E+01 0.900000E+01\n"
         " 0.105000E+02 0.120000E+02 0.135000E+02 0.150000E+02 0.165000E+02 0.180000E+02\n"},
        {"(7(2x,f9.3))", {FmtArg::reals(all.first(9))},
         "      1.500      3.000      4.500      6.000      7.500      9.000     10.500\n"
         "     12.000     13.500\n"},
        {"(1x,50(1x,e15.9))", {FmtArg::singles(all.first(3)), 0.1f},
         "  0.150000000E+01 0.300000000E+01 0.450000000E+01 0.100000001E+00\n"},
        {"(\" TIME, \",2(a4,\", \"))", {"ab", "cd", "ef"}, " TIME,   ab,   cd, \n  ef, \n"},
        {"(\" x \",i3,\" y \",i3, \" z\")", {1}, " x   1 y \n"},
        {"(\" x \",i3,\" y \",i3, \" z\")", {1, 2}, " x   1 y   2 z\n"},
        {"(\" x \",i3,\" y \",i3, \" z\")", {1, 2, 3}, " x   1 y   2 z\n x   3 y \n"},
        {"(1x,2(i2,1x,2(i3)),\"e\")", {FmtArg::ints(n)}, "  1   2  3 4   5  6e\n 7   8\n"},
        {"(\"a\",2(i2),\"b\",3(i3,\"c\"),\"d\")", {FmtArg::ints(n)}, "a 1 2b  3c  4c  5cd\n  6c  7c  8cd\n"},
        {"(i2,2(1x,f4.1))", {1}, " 1\n"},
        {"(i2,2(1x,f4.1))", {1, 2.0}, " 1  2.0\n"},
        {"(i3,/)", {1, 2}, "  1\n\n  2\n\n"},
        {"(/,i3)", {1, 2}, "\n  1\n\n  2\n"},
        {"(i2,3x,/,i2)", {1, 2}, " 1\n 2\n"},
        {"(1x,3i5,\"[\",i4,\":\",i4,\"] to [\",i4,\":\",i4,\"]\")", {FmtArg::ints(std::span(n).first(7))},
         "     1    2    3[   4:   5] to [   6:   7]\n"},
        {"(\" values: \",2e10.4)", {1.5, -2.5}, " values: 0.1500E+01-.2500E+01\n"},
        {"(\" levers: \",2f10.4)", {1.5, -2.5}, " levers:     1.5000   -2.5000\n"},
        {"(a4,\"|\",a,\"|\",a2,\"|\")", {"ab", "xyz ", "xyz"}, "  ab|xyz |xy|\n"},
        {"(\" Datum:;\",a4,2(\"-\",a2),\";\",a2,\":\",a2,a)", {"2026", "12", "14", "15", "43", ";;"},
         " Datum:;2026-12-14;15:43;;\n"},
        {"(\"__C_MONO[\",2(i1,\",\"),i1,\"]\")", {1, 2, 3}, "__C_MONO[1,2,3]\n"},
        {"(1X,A20,5X,I2)", {"name", 5}, "                 name      5\n"},
        {"( 1 x , I 5 , 2 X, \"a b\" )", {42}, "    42  a b\n"},
        {"('it''s',1x,\"say \"\"hi\"\"\")", {}, "it's say \"hi\"\n"},
        {"(i4,2x,a)", {13, "abc.out   "}, "  13  abc.out   \n"},
    };
    for (const auto& c : cases) {
        const Format f(c.format);
        std::string out = "keep";  // render appends
        f.render(out, std::span<const FmtArg>(c.items));
        EXPECT_EQ(out, std::string("keep") + c.expected) << c.format;
    }
}

TEST(Format, WrongItemKindIsAProgrammingError) {
    EXPECT_THROW(Format("(i5)")({"text"}), std::logic_error);
    EXPECT_THROW(Format("(i5)")({1.5}), std::logic_error);
    EXPECT_THROW(Format("(e12.5)")({3}), std::logic_error);
    EXPECT_THROW(Format("(a)")({1.5}), std::logic_error);
    EXPECT_THROW(Format("(\"no data\")")({1}), std::logic_error);  // items but nothing to take them
}

TEST(Format, InvalidTextIsRejected) {
    for (const char* text : {"1x,i5", "(i5", "(i5))", "(q5)", "(e12)", "(e12.0)", "(i0)", "('abc)", "()", "(2\"x\")"}) {
        EXPECT_THROW(Format{text}, std::invalid_argument) << text;
    }
}

}  // namespace
}  // namespace torva
