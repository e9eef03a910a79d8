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
#include "support/scratch_test.hpp"
#include "transport/column_fixture.hpp"

namespace torva::transport_test {

class TransportTest : public test_support::ScratchTest {
protected:
    static constexpr int kIout = 13;

    TransportTest() : ScratchTest("transport", false) {}
    void SetUp() override {
        ScratchTest::SetUp();
        ASSERT_TRUE(units.open(kIout, (dir / "protocol.txt").string(), OpenMode::replace));
    }
    // The protocol written so far (closes the unit).
    std::string protocol() {
        units.close(kIout);
        return test_support::read_file(dir / "protocol.txt");
    }
};

}  // namespace torva::transport_test
