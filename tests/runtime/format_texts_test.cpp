// Every format text of the program compiles.  A broken one on a rare path (a failure
// block, a German message) would otherwise throw only when that path is first taken.
// The texts are collected from the sources: each `static const Format name(...)` with
// its string literals (plain or raw, adjacent ones joined as the compiler joins them).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "runtime/format.hpp"
#include "support/files.hpp"

namespace torva {
namespace {

struct FoundText {
    std::string where;
    std::string text;
};

void skip_blanks(const std::string& s, std::size_t& i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])) != 0) ++i;
}

// The string literals from i on, joined; false when no literal starts there.
bool literals(const std::string& s, std::size_t& i, std::string& out) {
    bool any = false;
    for (;;) {
        skip_blanks(s, i);
        if (s.compare(i, 2, "R\"") == 0) {
            const std::size_t open = s.find('(', i);
            const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = s.find(close, open);
            out += s.substr(open + 1, end - open - 1);
            i = end + close.size();
        } else if (i < s.size() && s[i] == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] == '\\') {
                    ++i;
                    out += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
                } else {
                    out += s[i];
                }
            }
            ++i;
        } else {
            return any;
        }
        any = true;
    }
}

std::vector<FoundText> program_format_texts() {
    std::vector<FoundText> found;
    const std::regex decl(R"(static\s+const\s+Format\s+(\w+)\s*\()");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TORVA_SOURCES)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp") continue;
        const std::string src = test_support::read_file(entry.path());
        for (auto it = std::sregex_iterator(src.begin(), src.end(), decl); it != std::sregex_iterator(); ++it) {
            std::size_t i = static_cast<std::size_t>(it->position() + it->length());
            FoundText f;
            f.where = entry.path().filename().string() + ": " + (*it)[1].str();
            EXPECT_TRUE(literals(src, i, f.text)) << f.where << " is not built from a literal";
            found.push_back(f);
        }
    }
    return found;
}

TEST(FormatTexts, EveryTextOfTheProgramCompiles) {
    const std::vector<FoundText> texts = program_format_texts();
    // The program writes well over a hundred records: far fewer means the scan broke.
    EXPECT_GT(texts.size(), 100u);
    for (const FoundText& f : texts) EXPECT_NO_THROW(Format{f.text}) << f.where << "\n" << f.text;
}

}  // namespace
}  // namespace torva
