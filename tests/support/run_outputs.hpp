// Checks of the files a whole run left in the current folder: the balance errors of
// the overall balance files and values that are not numbers.
#pragma once

#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace torva::test_support {

// The names of the regular files in the current folder.
inline std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.is_regular_file()) names.insert(e.path().filename().string());
    return names;
}

// Calls `row(file, line, values)` for every cumulated line of every ".ba1" file in the
// current folder: step, 20-character name, then 4 (surfactant) or 5 (contaminant)
// values, the balance error (in %) last.
template <class Row>
void for_each_balance_row(Row&& row) {
    for (const std::string& name : files_here()) {
        if (std::filesystem::path(name).extension() != ".ba1") continue;
        std::istringstream in(TempDir::read(name));
        for (std::string line; std::getline(in, line);) {
            if (line.size() < 28 || line[0] != ' ' || line[7] == ' ') continue;
            std::istringstream values(line.substr(27));
            std::vector<double> v;
            // A three-digit exponent is written without its letter ("0.17767-100").
            for (std::string t; values >> t;) {
                const std::size_t sign = t.find_first_of("+-", 1);
                if (sign != std::string::npos && t.find_first_of("Ee") == std::string::npos) t.insert(sign, "E");
                v.push_back(std::strtod(t.c_str(), nullptr));
            }
            if (v.size() == 4 || v.size() == 5) row(name, line, v);
        }
    }
}

// The lines of the ".ba1" files whose balance error (the last value of a cumulated
// line, in %) reaches `max_percent`; `lines` counts the cumulated lines seen.
// Concentrations below eps_low are set to 0 by the reactive step, which is much of the
// mass of a component that has only begun to arrive: there a larger share of a tiny
// mass is missing.  So a line also passes when the missing mass itself is below 1e-15.
inline std::vector<std::string> balance_faults(double max_percent, int& lines) {
    std::vector<std::string> faults;
    lines = 0;
    for_each_balance_row([&](const std::string& name, const std::string& line, const std::vector<double>& v) {
        ++lines;
        const double missing = std::fabs(v.back()) * 0.01 * (v[0] + v[v.size() - 2]);
        if (!(std::fabs(v.back()) < max_percent || missing < 1.0e-15)) faults.push_back(name + ": " + line);
    });
    return faults;
}

// The first value that is not a number ("NaN", "Infinity", "inf", ...) in the files of
// the current folder other than `inputs`, as "file: token"; empty when there is none.
inline std::string nonfinite_value(const std::set<std::string>& inputs) {
    static const std::set<std::string> bad = {"NaN",  "-NaN",  "nan",  "-nan",     "Infinity", "-Infinity",
                                              "+Infinity", "Inf", "-Inf", "inf", "-inf", "+Inf"};
    for (const std::string& name : files_here()) {
        if (inputs.contains(name)) continue;
        std::string text = TempDir::read(name);
        for (char& c : text)
            if (c == ',' || c == ';' || c == '\t' || c == '=') c = ' ';
        std::istringstream in(text);
        for (std::string token; in >> token;)
            if (bad.contains(token)) return name + ": " + token;
    }
    return "";
}

}  // namespace torva::test_support
