// Test fixture of the preparation routines: a scratch directory as the working
// directory, a protocol file on unit 13 and a captured console.
#pragma once

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/scratch.hpp"

#include <filesystem>
#include <sstream>
#include <string>

#include "runtime/units.hpp"

namespace torva::prep_support {

class PrepTest : public ::testing::Test {
protected:
    static constexpr int kIout = 13;
    std::ostringstream con;
    std::istringstream con_in;
    Units units{con, con_in};
    std::filesystem::path dir;
    std::filesystem::path old_cwd;

    void SetUp() override {
        old_cwd = std::filesystem::current_path();
        dir = torva::test_support::fresh_scratch_dir("prep");
        std::filesystem::current_path(dir);
        ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
    }
    void TearDown() override {
        units.close_all();
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }
    static std::string slurp(const std::filesystem::path& p) { return torva::test_support::read_file(p); }
    // The protocol written so far (closes the unit).
    std::string protocol() {
        units.close(kIout);
        return slurp(dir / "protocol.txt");
    }
};

}  // namespace torva::prep_support
