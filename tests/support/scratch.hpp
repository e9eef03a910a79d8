// Scratch locations for tests.  Test runs of several builds may overlap on one machine,
// so every path holds the process id besides the test's own name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace torva::test_support
