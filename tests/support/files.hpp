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

// The base name of the output files that the main input file `main_text` names (the
// first word after "__MASTER_FILENAME"); "" when it names none.
inline std::string base_name_of(const std::string& main_text) {
    std::istringstream in(main_text);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("__MASTER_FILENAME")) continue;
        std::string word;
        if (!(in >> word)) return {};
        if (word.size() >= 2 && (word.front() == '\'' || word.front() == '"')) word = word.substr(1, word.size() - 2);
        return word;
    }
    return {};
}

// Whether the file `name` in the run folder `folder` was written by a run there rather
// than being one of its inputs: the status file, or a file named by the base name of the
// folder's main input file.  The examples are meant to be run in place, so their
// folders may hold the output of such a run.
inline bool is_run_output(const std::filesystem::path& folder, const std::string& name) {
    if (name == "err.msg") return true;
    const std::string base = base_name_of(read_file(folder / "torva.inp"));
    return !base.empty() && name.starts_with(base + ".");
}

// Copies the input files of the run folder `from` into the current folder: every
// regular file but the output of an earlier run there, and with `readme` false also
// without the folder's README.
inline void copy_run_inputs(const std::filesystem::path& from, bool readme = true) {
    for (const auto& e : std::filesystem::directory_iterator(from)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || is_run_output(from, name)) continue;
        if (!readme && e.path().extension() == ".md") continue;
        std::filesystem::copy_file(e.path(), name, std::filesystem::copy_options::overwrite_existing);
    }
}

// A character field: `s` filled with blanks to n characters.
inline std::string pad(std::string s, std::size_t n) {
    s.resize(std::max(n, s.size()), ' ');
    return s;
}

}  // namespace torva::test_support
