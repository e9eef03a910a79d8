// Shared fixture of the reader tests: a main input file on unit 11, further input files
// on other units (written from the test's text into a scratch folder), an optional
// protocol file on unit 13 opened for output, and the captured console.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "runtime/units.hpp"
#include "support/files.hpp"
#include "support/scratch.hpp"
#include "support/scratch_test.hpp"

namespace torva::readtest {

constexpr int kMain = 11;
constexpr int kFurther = 40;
constexpr int kProtocol = 13;
constexpr int kNoFile = 41;  // a unit on which nothing is open

// The console text of a message block: every line ends in a newline.
inline std::string lines(std::initializer_list<std::string_view> ls) {
    std::string s;
    for (std::string_view l : ls) {
        s += l;
        s += '\n';
    }
    return s;
}

class ReaderFixture : public test_support::ScratchTest {
protected:
    ReaderFixture() : ScratchTest("readers", false) {}

    // A fresh start for the next case of a table.
    void reset() {
        units.close_all();
        con.str("");
    }
    std::string file(std::string_view name, std::string_view text) {
        const std::string path = (dir / std::string(name)).string();
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }
    void open_input(int unit, std::string_view text) {
        const std::string path = file("unit" + std::to_string(unit) + ".txt", text);
        ASSERT_TRUE(units.open(unit, path, OpenMode::old));
    }
    void open_main(std::string_view text) { open_input(kMain, text); }
    void open_data_file(int unit, std::string_view name) {
        const std::string path = std::string(TORVA_TEST_DATA) + "/readers/" + std::string(name);
        ASSERT_TRUE(units.open(unit, path, OpenMode::old)) << path;
    }
    void open_protocol() { ASSERT_TRUE(units.open(kProtocol, (dir / "protocol.txt").string(), OpenMode::replace)); }
    // A case of a table: the main file, the further file on unit 40 (nullptr: none) and
    // the protocol, on a fresh start.
    void start_case(std::string_view main, const char* further) {
        reset();
        open_main(main);
        if (further != nullptr) open_input(kFurther, further);
        open_protocol();
    }
    // Everything written into the protocol (closes it).
    std::string protocol_text() {
        units.close(kProtocol);
        return test_support::read_file(dir / "protocol.txt");
    }
    // The line a unit hands out next: shows where a reader left it.
    std::string next_line(int unit) { return test_support::next_line(units, unit); }
    std::string console() const { return con.str(); }
};

}  // namespace torva::readtest
