// Test fixture of the preparation routines: a scratch directory as the working
// directory, a protocol file on unit 13 and a captured console.
#pragma once

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/scratch.hpp"
#include "support/scratch_test.hpp"

#include <filesystem>
#include <sstream>
#include <string>

#include "runtime/units.hpp"

namespace torva::prep_support {

class PrepTest : public torva::test_support::ScratchTest {
protected:
    static constexpr int kIout = 13;

    PrepTest() : ScratchTest("prep", true) {}
    void SetUp() override {
        ScratchTest::SetUp();
        ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
    }
    static std::string slurp(const std::filesystem::path& p) { return torva::test_support::read_file(p); }
    // The protocol written so far (closes the unit).
    std::string protocol() {
        units.close(kIout);
        return slurp(dir / "protocol.txt");
    }
};

}  // namespace torva::prep_support
