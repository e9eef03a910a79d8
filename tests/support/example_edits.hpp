// A bundled example's inputs copied into the test's folder, its main input file edited
// line by line: the variations of the examples that users make.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/scratch.hpp"

namespace torva::test_support {

struct Replace {
    std::string from, to;
};

// The example's inputs in the test's folder, with each `from` of its main input file
// replaced by its `to` (a `from` the file lacks fails the test).
inline void prepare(const char* example, const std::vector<Replace>& edits) {
    copy_run_inputs(std::filesystem::path(TORVA_EXAMPLES) / example, false);
    std::string text = TempDir::read("torva.inp");
    for (const Replace& e : edits) {
        const std::size_t at = text.find(e.from);
        ASSERT_NE(at, std::string::npos) << example << ": " << e.from;
        text.replace(at, e.from.size(), e.to);
    }
    TempDir::write("torva.inp", text);
}

}  // namespace torva::test_support
