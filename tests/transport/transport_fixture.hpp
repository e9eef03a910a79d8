// Test fixture of the transport step: a scratch folder with the protocol on unit 13.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "runtime/units.hpp"
#include "support/files.hpp"
#include "support/scratch.hpp"
#include "transport/column_fixture.hpp"

namespace torva::transport_test {

class TransportTest : public ::testing::Test {
protected:
    static constexpr int kIout = 13;
    std::ostringstream con;
    std::istringstream con_in;
    Units units{con, con_in};
    std::filesystem::path dir;

    void SetUp() override {
        dir = test_support::fresh_scratch_dir("transport");
        ASSERT_TRUE(units.open(kIout, (dir / "protocol.txt").string(), OpenMode::replace));
    }
    void TearDown() override {
        units.close_all();
        std::filesystem::remove_all(dir);
    }
    // The protocol written so far (closes the unit).
    std::string protocol() {
        units.close(kIout);
        return test_support::read_file(dir / "protocol.txt");
    }
};

}  // namespace torva::transport_test
