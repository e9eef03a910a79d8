// File and text helpers for tests: a whole file as text, the line a unit hands out
// next, one edit of an input text, a blank-filled character field.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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

// `text` with the one occurrence of `from` replaced by `to` (empty when `from` is
// missing or not unique, so that a wrong test edit shows at once).
inline std::string with(std::string text, std::string_view from, std::string_view to) {
    const auto pos = text.find(from);
    if (pos == std::string::npos || text.find(from, pos + 1) != std::string::npos) return {};
    return text.replace(pos, from.size(), to);
}

// A character field: `s` filled with blanks to n characters.
inline std::string pad(std::string s, std::size_t n) {
    s.resize(std::max(n, s.size()), ' ');
    return s;
}

}  // namespace torva::test_support
