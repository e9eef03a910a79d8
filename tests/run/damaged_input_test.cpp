// Damaged input sets: whatever a hand-edited main input file holds, the program ends
// either normally (status 0) or with its premature-end block and "err.msg" (status 1),
// never by a crash, an endless loop or a stray exception.  The damage is seeded, so a
// failure can be replayed; each input set of examples/ gets lines dropped, doubled or
// swapped, numbers replaced by odd values, and the file cut short, in the main file or
// in one of its catalogues and further input files.  Each run is whole, so a damaged
// number can also make a run long: a run that goes on beyond a time limit ends the test
// binary with a message naming it, and so fails like a hang would.  A run that ends
// normally must have written no value that is not a number, and its overall balances
// must close (errors below 1e-6 %): a damaged value the computation cannot use is
// refused, not run into meaningless numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/run_outputs.hpp"
#include "support/scratch.hpp"
#include "run/torva.hpp"
#include "runtime/units.hpp"

namespace torva {
namespace {

using test_support::TempDir;

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) s += lines[i] + "\n";
    return s;
}

// Replaces the first number-looking token of a line at or after `start`.
void replace_number(std::vector<std::string>& lines, std::size_t start, const std::string& by) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string& l = lines[(start + k) % lines.size()];
        const std::size_t b = l.find_first_of("0123456789");
        if (b == std::string::npos || (!l.empty() && l[0] == '_')) continue;
        std::size_t e = b;
        while (e < l.size() && l[e] != ' ' && l[e] != ',' && l[e] != '\t') ++e;
        l.replace(b, e - b, by);
        return;
    }
}

std::string damage(const std::string& text, std::mt19937& rng) {
    std::vector<std::string> lines = split_lines(text);
    if (lines.empty()) return text;
    static const std::vector<std::string> odd = {"0",     "-1",   "-999999", "2147483647", "99999999999",
                                                 "1e308", "-0.0", "1.5e-300", "abc",       "3*",
                                                 "/",     ",",    "''",       "1d999"};
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const int edits = 1 + static_cast<int>(pick(3));
    for (int e = 0; e < edits && !lines.empty(); ++e) {
        const std::size_t i = pick(lines.size());
        switch (pick(5)) {
            case 0: lines.erase(lines.begin() + static_cast<long>(i)); break;
            case 1: lines.insert(lines.begin() + static_cast<long>(i), lines[i]); break;
            case 2: std::swap(lines[i], lines[pick(lines.size())]); break;
            case 3: replace_number(lines, i, odd[pick(odd.size())]); break;
            default: return join_lines(lines, i);  // the file ends early
        }
    }
    return join_lines(lines, lines.size());
}

// Ends the process when the run it guards outlives `limit`: a run that does not end
// would otherwise hold the whole suite until the CI's own timeout, without a name.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : what_(std::move(what)), thread_([this, limit] {
              std::unique_lock<std::mutex> lock(m_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "\nDamagedInput: run longer than %lld s: %s\n",
                               static_cast<long long>(limit.count()), what_.c_str());
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// The examples run in well under a second each, also under the sanitizers; a damaged
// copy that takes a minute is a fault of its own (or a loop that does not end).
constexpr std::chrono::seconds kRunLimit{60};

// Trials per input set.  The sanitizers make each run slower and look at it more
// closely, so fewer of them still find what a damaged file can do to memory.
#ifdef TORVA_SANITIZE
constexpr int kTrials = 15;
#else
constexpr int kTrials = 40;
#endif

TEST(DamagedInput, EveryRunEndsWithStatusZeroOrTheFailureBlock) {
    const std::filesystem::path examples(TORVA_EXAMPLES);
    // TORVA_DAMAGE_SEED replays or widens the search with another seed.
    const char* seed_text = std::getenv("TORVA_DAMAGE_SEED");
    std::mt19937 rng(seed_text != nullptr ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10)) : 20261214u);
    // TORVA_DAMAGE_FOLDERS (blank-separated) picks other example folders, for instance
    // the grain model's, whose runs take too long for every build.
    std::vector<std::string> folders = {"mode0", "column", "mode2", "mode3", "mode4", "mode5"};
    if (const char* chosen = std::getenv("TORVA_DAMAGE_FOLDERS"); chosen != nullptr) {
        std::istringstream in(chosen);
        folders.clear();
        for (std::string f; in >> f;) folders.push_back(f);
    }
    for (const std::string& folder : folders) {
        const std::filesystem::path src = examples / folder;
        const std::string main_text = TempDir::read((src / "torva.inp").string());
        ASSERT_FALSE(main_text.empty()) << folder;
        // Catalogues and further input files; output of an earlier run in the folder
        // is no input.
        std::vector<std::filesystem::path> others;
        for (const auto& entry : std::filesystem::directory_iterator(src)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name != "torva.inp" && entry.path().extension() != ".md" &&
                !test_support::is_run_output(src, name))
                others.push_back(entry.path());
        }
        std::sort(others.begin(), others.end());
        for (int trial = 0; trial < kTrials; ++trial) {
            TempDir dir;
            for (const auto& other : others) std::filesystem::copy_file(other, other.filename());
            // Two trials in three damage the main file, the third one of the others.
            std::string damaged = main_text;
            std::string target = "torva.inp";
            if (trial % 3 == 2 && !others.empty()) {
                const auto& other = others[static_cast<std::size_t>(trial / 3) % others.size()];
                target = other.filename().string();
                damaged = TempDir::read(other.string());
            }
            damaged = damage(damaged, rng);
            if (target != "torva.inp") TempDir::write("torva.inp", main_text);
            TempDir::write(target, damaged);
            const std::set<std::string> inputs = test_support::files_here();
            std::ostringstream con;
            std::istringstream typed;
            Units units(con, typed);
            int status = -1;
            Watchdog guard(kRunLimit, folder + " trial " + std::to_string(trial) + " " + target);
            EXPECT_NO_THROW(status = run_program(units)) << folder << " trial " << trial << " " << target << "\n" << damaged;
            EXPECT_TRUE(status == 0 || status == 1) << folder << " trial " << trial;
            if (status == 1) {
                EXPECT_EQ(TempDir::read("err.msg"), "1\n")
                    << folder << " trial " << trial << " " << target << "\n" << con.str() << "\n" << damaged;
            }
            if (status == 0) {
                // A run that ends normally has meaningful numbers: none that is not a
                // number, and balances that close.
                EXPECT_EQ(test_support::nonfinite_value(inputs), "") << folder << " trial " << trial << " " << target
                                                                      << "\n" << damaged;
                int lines = 0;
                for (const std::string& f : test_support::balance_faults(1.0e-6, lines))
                    ADD_FAILURE() << folder << " trial " << trial << " " << target << " " << f << "\n" << damaged;
            }
        }
    }
}

}  // namespace
}  // namespace torva
