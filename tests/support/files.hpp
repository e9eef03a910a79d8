// File helpers for tests: a whole file as text, and the line a unit hands out next.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/units.hpp"

namespace torva::test_support {

// Every byte of the file; "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The line the next read of `unit` would take: shows where a search or read left the
// file.  "<end>" at the end of the file.
inline std::string next_line(Units& units, int unit) {
    std::string s;
    return units.read_line(unit, s) == ReadStatus::ok ? s : "<end>";
}

}  // namespace torva::test_support
