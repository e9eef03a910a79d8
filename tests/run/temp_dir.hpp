// A fresh working directory for one test: created and entered on construction, left
// and removed on destruction.  The program opens its files relative to it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "support/files.hpp"

namespace torva::testing {

class TempDir {
public:
    TempDir() : old_(std::filesystem::current_path()) {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("torva_test_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }

    static void write(const std::string& name, std::string_view text) {
        std::ofstream out(name, std::ios::binary);
        out << text;
    }
    static std::string read(const std::string& name) { return test_support::read_file(name); }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }
    // Copies a file of the test data folder into the working directory.
    static void copy_data(const std::string& rel, const std::string& as) {
        std::filesystem::copy_file(std::filesystem::path(TORVA_TEST_DATA) / rel, as,
                                   std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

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

}  // namespace torva::testing
