// Scratch locations for tests.  Test runs of several builds may overlap on one machine,
// so every path holds the process id besides the test's own name.  Every test that
// needs a file or a folder of its own takes it from here.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/files.hpp"

namespace torva::test_support {

inline std::filesystem::path scratch_path(std::string_view prefix, std::string_view suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "torva_" + std::string(prefix) + "_" + std::to_string(::getpid());
    if (info != nullptr) name += std::string("_") + info->test_suite_name() + "_" + info->name();
    return std::filesystem::temp_directory_path() / (name + std::string(suffix));
}

// The scratch folder of the running test, emptied (or made) for a fresh start.
inline std::filesystem::path fresh_scratch_dir(std::string_view prefix) {
    const std::filesystem::path dir = scratch_path(prefix);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A fresh working directory for one test: made (emptied) and entered on construction,
// left and removed on destruction.  The program opens its files relative to it.  A
// test may nest them: the object's address tells them apart.
class TempDir {
public:
    TempDir() : old_(std::filesystem::current_path()) {
        std::string prefix = "run_";
        prefix.append(std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        dir_ = fresh_scratch_dir(prefix);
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
    static std::string read(const std::string& name) { return read_file(name); }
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

}  // namespace torva::test_support
