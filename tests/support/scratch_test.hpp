// The base of the fixtures whose tests write files: a captured console, a scratch folder
// of the test's own (optionally the working directory while the test runs), every unit
// closed and the folder removed at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "runtime/units.hpp"
#include "support/scratch.hpp"

namespace torva::test_support {

class ScratchTest : public ::testing::Test {
protected:
    // prefix: the folder's name stem; enter: work in the folder.
    ScratchTest(std::string_view prefix, bool enter) : prefix_(prefix), enter_(enter) {}

    std::ostringstream con;
    std::istringstream con_in;
    Units units{con, con_in};
    std::filesystem::path dir;
    std::filesystem::path old_cwd;

    void SetUp() override {
        if (enter_) old_cwd = std::filesystem::current_path();
        dir = fresh_scratch_dir(prefix_);
        if (enter_) std::filesystem::current_path(dir);
    }
    void TearDown() override {
        units.close_all();
        if (enter_) std::filesystem::current_path(old_cwd);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

private:
    std::string prefix_;
    bool enter_;
};

}  // namespace torva::test_support
