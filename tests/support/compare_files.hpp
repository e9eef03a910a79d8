// Comparison of a written text file with a stored expected one, as a regression suite
// does it: both are cut into lines and the lines into tokens at blanks, commas,
// semicolons and equals signs; a token that reads as a number in both files is
// compared within a relative tolerance (with an absolute floor for values that are
// round-off around zero) and must end in the same column, every other token and
// separator exactly (but for blank runs, whose length the sign of the number after
// them may change), so a moved column or a changed text shows.  Lines that begin with one of the `skip`
// prefixes (a date and clock in a header) are compared only by being there.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace torva::test_support {

struct Tolerance {
    double rel = 1.0e-6;
    double abs = 1.0e-12;
};

// A line as alternating separator runs and tokens, so that both are compared.
inline std::vector<std::string> tokens_of(std::string_view line) {
    std::vector<std::string> out;
    auto is_sep = [](char c) { return c == ' ' || c == ',' || c == ';' || c == '=' || c == '\t' || c == '\r'; };
    std::size_t i = 0;
    while (i < line.size()) {
        const bool sep = is_sep(line[i]);
        std::size_t j = i;
        while (j < line.size() && is_sep(line[j]) == sep) ++j;
        out.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The token as a number when all of it reads as one (Fortran's D exponent too).
inline bool as_number(std::string t, double& v) {
    std::replace(t.begin(), t.end(), 'D', 'E');
    std::replace(t.begin(), t.end(), 'd', 'e');
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (b != e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// "" when the texts agree, else where and how they first differ.
inline std::string compare_texts(const std::string& expected, const std::string& actual, Tolerance tol = {},
                                 const std::vector<std::string>& skip = {}) {
    const std::vector<std::string> el = lines_of(expected), al = lines_of(actual);
    if (el.size() != al.size())
        return "line count " + std::to_string(al.size()) + ", expected " + std::to_string(el.size());
    for (std::size_t n = 0; n < el.size(); ++n) {
        const std::string where = "line " + std::to_string(n + 1) + ": ";
        if (std::any_of(skip.begin(), skip.end(), [&](const std::string& p) { return el[n].starts_with(p); })) {
            if (!al[n].starts_with(el[n].substr(0, el[n].find_first_of(";:") + 1))) return where + "\"" + al[n] + "\"";
            continue;
        }
        const std::vector<std::string> et = tokens_of(el[n]), at = tokens_of(al[n]);
        if (et.size() != at.size()) return where + "\"" + al[n] + "\", expected \"" + el[n] + "\"";
        auto blanks = [](const std::string& t) { return t.find_first_not_of(' ') == std::string::npos; };
        std::size_t ecol = 0, acol = 0;  // where the tokens end in their lines
        for (std::size_t k = 0; k < et.size(); ++k) {
            ecol += et[k].size();
            acol += at[k].size();
            double e = 0.0, a = 0.0;
            if (as_number(et[k], e) && as_number(at[k], a)) {
                if (std::fabs(a - e) > tol.rel * std::max(std::fabs(a), std::fabs(e)) + tol.abs)
                    return where + at[k] + " where " + et[k] + " was expected, in \"" + al[n] + "\"";
                if (ecol != acol) return where + "\"" + at[k] + "\" ends in column " + std::to_string(acol) +
                                         ", expected " + std::to_string(ecol) + ", in \"" + al[n] + "\"";
            } else if (blanks(et[k]) && blanks(at[k]) && k + 1 < et.size()) {
                // A blank run before a right-aligned number is shorter by the number's
                // sign: the column where the number ends is what must agree.
            } else if (et[k] != at[k]) {
                return where + "\"" + at[k] + "\" where \"" + et[k] + "\" was expected, in \"" + al[n] + "\"";
            }
        }
    }
    return "";
}

}  // namespace torva::test_support
