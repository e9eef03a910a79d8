// The reactive step over every combination of three input settings that users make:
// a strength-3 covering array over the simulation mode, the grain path, its share of
// sites in equilibrium, the surfactant, the micelles' binding, the degradation law's
// order and half-life, the sorption isotherm and the column's start.  Every triple of
// values of any three of these dimensions stands in at least one row.  Each row is a
// small run built from the travel-time examples (mode3, mode4, mode5) with the row's
// chemistry, run by the built program in a folder of its own: a separate process, so
// that the sanitizer build's cell-mass check, which aborts, ends one row only.
//
// Each row must end normally (status 0, no "err.msg") or be refused before the run by
// one of the checks of the accepted input ranges (" Subroutine CHECK_RUN_PARAMS:",
// " Subroutine CHECK_GRAIN_PARAMS:"); its files must hold no NaN or Infinity and no
// negative mass or concentration; every cumulated balance line (in + start = out +
// degraded + held) must close within 1e-10 %.  These are the program's invariants, not
// figures of a reference solution.
//
// TORVA_COVER_ROWS (a comma-separated list of row ids) runs those rows alone;
// TORVA_COVER_KEEP (a folder) keeps the input and output files of every failing row
// there, one sub-folder per row, to rerun it by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"
#include "support/program.hpp"
#include "support/run_outputs.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// ---------------------------------------------------------------------------------
// The dimensions.  The grain path and its equilibrium share are two dimensions (3 x 3)
// rather than one of 7 values: the array then needs about 7 x 5 x 4 = 140 rows (the
// isotherm, the order and a four-valued dimension) rather than 7 x 7 x 5 = 245, and
// every share still meets every value of every other dimension on each path.  The
// share is read only with a grain path, the micelles only with a surfactant, the
// half-life only with a law: those rows repeat a run, which costs little.  Decay is
// likewise order x half-life.
enum Dim { kMode, kPath, kShare, kSurf, kMicelles, kOrder, kHalfLife, kIsotherm, kStart, kDims };
constexpr std::array<int, kDims> kLevels = {3, 3, 3, 4, 4, 5, 4, 7, 3};
using Settings = std::array<int, kDims>;

const char* const kModeName[] = {"mode3", "mode4", "mode5"};
const char* const kPathName[] = {"no grain diffusion", "the series", "the grain model"};
const char* const kShareText[] = {"0.0", "0.3", "0.9"};
const char* const kSurfName[] = {"none", "below the cmc", "above the cmc", "flush of a column holding it"};
const char* const kMicelleName[] = {"none", "linear", "Freundlich", "proportional"};
const char* const kOrderText[] = {"", "0.0", "0.5", "1.0", "2.0"};
const char* const kHalfLifeText[] = {"1.0e-3", "1.0", "1.0e4", "1.0e12"};
const char* const kIsothermName[] = {"linear",   "Freundlich 0.5", "Freundlich 0.8", "Freundlich 1.2",
                                     "Langmuir", "BET",            "piecewise"};
const char* const kStartName[] = {"clean", "loaded", "sorbed-only"};

std::string describe(int id, const Settings& s) {
    std::ostringstream o;
    o << "row " << id << ": " << kModeName[s[kMode]] << ", " << kPathName[s[kPath]];
    if (s[kPath] != 0) o << " at f_eq " << kShareText[s[kShare]];
    o << ", surfactant " << kSurfName[s[kSurf]];
    if (s[kSurf] != 0) o << ", micelles " << kMicelleName[s[kMicelles]];
    if (s[kOrder] == 0)
        o << ", no decay";
    else
        o << ", decay order " << kOrderText[s[kOrder]] << " half-life " << kHalfLifeText[s[kHalfLife]] << " s";
    o << ", isotherm " << kIsothermName[s[kIsotherm]] << ", start " << kStartName[s[kStart]];
    return o.str();
}

// ---------------------------------------------------------------------------------
// The covering array, by the greedy one-row-at-a-time construction: each new row
// starts from the first triple not yet covered and fills the other dimensions one by
// one (in a shuffled order) with the value that covers most new triples together with
// the dimensions already set; of several such candidates the row covering most new
// triples is kept.  A fixed linear congruential generator makes it the same array on
// every platform, so a row id names the same run everywhere.
class CoveringArray {
public:
    CoveringArray() {
        for (int a = 0; a < kDims; ++a)
            for (int b = a + 1; b < kDims; ++b)
                for (int c = b + 1; c < kDims; ++c) {
                    combos_.push_back({a, b, c});
                    offsets_.push_back(total_);
                    total_ += kLevels[a] * kLevels[b] * kLevels[c];
                }
        covered_.assign(total_, 0);
        left_ = total_;
        while (left_ > 0) add_row();
    }
    const std::vector<Settings>& rows() const { return rows_; }

    // Whether every triple of values of any three dimensions stands in some row.
    static bool covers_every_triple(const std::vector<Settings>& rows) {
        for (int a = 0; a < kDims; ++a)
            for (int b = a + 1; b < kDims; ++b)
                for (int c = b + 1; c < kDims; ++c) {
                    std::set<int> seen;
                    for (const Settings& r : rows) seen.insert((r[a] * kLevels[b] + r[b]) * kLevels[c] + r[c]);
                    if (static_cast<int>(seen.size()) != kLevels[a] * kLevels[b] * kLevels[c]) return false;
                }
        return true;
    }

private:
    int index(int t, const Settings& r) const {
        const auto& [a, b, c] = combos_[t];
        return offsets_[t] + (r[a] * kLevels[b] + r[b]) * kLevels[c] + r[c];
    }
    int random(int n) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(n));
    }
    // New triples the row covers among the dimensions marked in `set`.
    int gain(const Settings& r, const std::array<bool, kDims>& set) const {
        int n = 0;
        for (int t = 0; t < static_cast<int>(combos_.size()); ++t) {
            const auto& [a, b, c] = combos_[t];
            if (set[a] && set[b] && set[c] && covered_[index(t, r)] == 0) ++n;
        }
        return n;
    }
    void add_row() {
        // The first triple not covered: its combination and values.
        int t = 0;
        while (t + 1 < static_cast<int>(combos_.size()) && offsets_[t + 1] <= first_open()) ++t;
        const auto& [a, b, c] = combos_[t];
        int v = first_open() - offsets_[t];
        Settings seed{};
        seed[c] = v % kLevels[c];
        v /= kLevels[c];
        seed[b] = v % kLevels[b];
        seed[a] = v / kLevels[b];
        Settings best{};
        int best_gain = -1;
        for (int candidate = 0; candidate < 40; ++candidate) {
            Settings r = seed;
            std::array<bool, kDims> set{};
            set[a] = set[b] = set[c] = true;
            std::array<int, kDims> order;
            for (int d = 0; d < kDims; ++d) order[d] = d;
            for (int d = kDims - 1; d > 0; --d) std::swap(order[d], order[random(d + 1)]);
            for (int d : order) {
                if (set[d]) continue;
                set[d] = true;
                const int start = random(kLevels[d]);
                int pick = start, most = -1;
                for (int k = 0; k < kLevels[d]; ++k) {
                    const int value = (start + k) % kLevels[d];
                    r[d] = value;
                    const int g = gain(r, set);
                    if (g > most) most = g, pick = value;
                }
                r[d] = pick;
            }
            std::array<bool, kDims> all;
            all.fill(true);
            const int g = gain(r, all);
            if (g > best_gain) best_gain = g, best = r;
        }
        for (int u = 0; u < static_cast<int>(combos_.size()); ++u) {
            int& cov = covered_[index(u, best)];
            if (cov == 0) cov = 1, --left_;
        }
        rows_.push_back(best);
    }
    int first_open() const {
        int i = 0;
        while (covered_[i] != 0) ++i;
        return i;
    }

    std::vector<std::array<int, 3>> combos_;
    std::vector<int> offsets_;
    std::vector<int> covered_;
    int total_ = 0;
    int left_ = 0;
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
    std::vector<Settings> rows_;
};

const std::vector<Settings>& table() {
    static const std::vector<Settings> rows = CoveringArray().rows();
    return rows;
}

// ---------------------------------------------------------------------------------
// A row's input: the example's header (mode, dimensions, settings, geometry, time,
// travel-time distribution) made small, and a chemistry part of the row's own.

struct Replace {
    std::string from, to;
};

// `text` with each `from` replaced by its `to`; false where one is missing.
bool edit(std::string& text, const std::vector<Replace>& edits, std::string& missing) {
    for (const Replace& e : edits) {
        const std::size_t at = text.find(e.from);
        if (at == std::string::npos) {
            missing = e.from;
            return false;
        }
        text.replace(at, e.from.size(), e.to);
    }
    return true;
}

// A count-and-pairs travel-time file with `group` neighbouring cells joined: the last
// end time, the mean density.
std::string coarsened_pdf(const fs::path& file, int group) {
    std::istringstream in(test_support::read_file(file));
    int n = 0;
    in >> n;
    std::ostringstream out;
    out << n / group << "\n";
    out.precision(7);
    for (int i = 0; i < n / group; ++i) {
        double end = 0.0, sum = 0.0;
        for (int k = 0; k < group; ++k) {
            double d = 0.0;
            in >> end >> d;
            sum += d;
        }
        out << end << "  " << sum / group << "\n";
    }
    return out.str();
}

struct Example {
    const char* folder;
    std::vector<Replace> header;            // edits before __CALCULATION_DATA
    std::vector<const char*> contaminants;  // their lines under __CONTAMINANTS
    const char* litho;                      // the line under __LITHOCOMPONENTS
    const char* radius;                     // of the one grain class
    const char* tail;                       // after the isotherms
};

// mode3: 8 cells of 5400 s (the example's 24 cells of 1800 s joined by three), 12
// steps of 5400 s; mode4: 8 of its cells of 1440 s, 12 steps; mode5: its four
// layers and 96 steps as they are (fewer cells would cut a layer's density off: its
// area must stay within pdf_sum_min of 1).
Example example(int mode) {
    switch (mode) {
    case 0:
        return {"mode3",
                {{"24              nix", "8               nix"},
                 {"48              nit", "12              nit"},
                 {"0  1800.0       cells", "0  5400.0       cells"},
                 {"1800.0          s, one", "5400.0          s, one"}},
                {"1  1  'naphthalene'"},
                "1  'quartz sand'",
                "2.5e-4",
                ""};
    case 1:
        return {"mode4",
                {{"30              nix", "8               nix"},
                 {"60              nit", "12              nit"},
                 {"1   30  1440.0\n31  60  1440.0", "1   6   1440.0\n7   12  1440.0"}},
                {"1  1  'naphthalene'", "2  2  'phenanthrene'"},
                "2  'silty sand'",
                "2.0e-4",
                ""};
    default:
#ifdef TORVA_SANITIZE
        // There the grain model's rows of mode5 take most of the table's time: its
        // first 24 steps (the faults the table finds there show in them too).
        return {"mode5",
                {{"96              nit", "24              nit"}},
                {"1  2  'phenanthrene'"},
                "1  'quartz sand'",
                "2.5e-4",
                "\n__OUTPUT_DEFINITIONS\n__TIMES_OF_PROFILES\n7200.0\n"};
#else
        return {"mode5",
                {},
                {"1  2  'phenanthrene'"},
                "1  'quartz sand'",
                "2.5e-4",
                "\n__OUTPUT_DEFINITIONS\n__TIMES_OF_PROFILES\n43200.0\n"};
#endif
    }
}

// The mineral-surface isotherm of every contaminant.  Contents of 1e-5 kg/kg lie
// below the Langmuir capacity (5e-5 kg/kg), the inflow of 0.02 kg/m3 below the BET
// saturation concentration (0.05 kg/m3); the piecewise table is concave, its break at
// 0.005 kg/m3.
std::string isotherm(int ic, int kind) {
    const std::string head = "1  " + std::to_string(ic) + "  ";
    switch (kind) {
    case 0: return head + "1\n5.0e-3  0.0  0.0\n";
    case 1: return head + "2\n4.0e-3  0.5  0.0\n";
    case 2: return head + "2\n4.0e-3  0.8  0.0\n";
    case 3: return head + "2\n4.0e-3  1.2  0.0\n";
    case 4: return head + "3\n50.0  5.0e-5  0.0\n";
    case 5: return head + "4\n2.0  1.0e-5  0.05\n";
    default: return head + "5\n2\n0  0.005\n11  0.0\n5.0e-3  2.0e-3\n";
    }
}

std::string micelles(int ic, int kind) {
    const std::string head = "1  " + std::to_string(ic) + "  ";
    switch (kind) {
    case 0: return head + "1\n0.0  0.0  0.0\n";
    case 1: return head + "1\n80.0  0.0  0.0\n";
    case 2: return head + "2\n80.0  0.8  0.0\n";
    default: return head + "6\n20.0  0.0  0.0\n";
    }
}

// The chemistry: the grain path (the series with diff_mode 1: linear sorption inside
// the grains by the catalogue's Kd, as the series needs; the grain model with
// diff_mode 2: the row's isotherm inside the grains too), the surfactant SDS (cmc 2.3 kg/m3: 1 kg/m3 below it,
// 5 kg/m3 above it; the flush starts the column at 5 kg/m3 with clean water flowing
// in), the start (1e-5 kg/kg, negative for a sorbed-only start) and the inflow: a clean
// column takes 0.02 kg/m3 of every contaminant, a loaded one is flushed by clean water.
std::string chemistry(const Settings& s, const Example& ex) {
    const int nc = static_cast<int>(ex.contaminants.size());
    const bool surf = s[kSurf] != 0;
    std::ostringstream o;
    const int path = s[kPath];
    o << "__CALCULATION_DATA\n"
      << (path == 0 ? "0\n1\n" : path == 1 ? "1\n1\n" : "2\n2\n") << "2\n\n"
      << "__LITHOCOMPONENTS\n" << ex.litho << "\n\n"
      << "__GRAIN_SIZE_CLASSES\n" << ex.radius << "\n0  1.0\n0  1.0\n\n";
    if (surf) o << "__SURFACTANTS\n1  1  'SDS'\n\n";
    o << "__CONTAMINANTS\n";
    for (const char* c : ex.contaminants) o << c << "\n";
    o << "\n";
    if (path != 0) o << "__EQUILIBRIUM_FRACTIONS\n0  " << kShareText[s[kShare]] << "\n\n";
    const bool flush = s[kSurf] == 3;
    const char* content = s[kStart] == 0 ? "0.0" : s[kStart] == 1 ? "1.0e-5" : "-1.0e-5";
    if (flush || s[kStart] != 0) {
        o << "__INITIAL_CONCENTRATIONS\n";
        if (surf) o << "__SURFACTANTS\n__SOLUTE_CONCENTRATION\n0  " << (flush ? "5.0" : "0.0") << "\n";
        o << "__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n";
        for (int ic = 0; ic < nc; ++ic) o << "0  " << content << "\n";
        o << "\n";
    }
    o << "__INFLOW_CONCENTRATIONS\n";
    if (surf) o << "__SURFACTANTS\n0\n" << (s[kSurf] == 1 ? "1.0" : s[kSurf] == 2 ? "5.0" : "0.0") << "\n";
    o << "__CONTAMINANTS\n";
    for (int ic = 0; ic < nc; ++ic) o << "0\n" << (s[kStart] == 0 ? "0.02" : "0.0") << "\n";
    o << "\n__BIO_REDUCTION\n";
    for (int ic = 0; ic < nc; ++ic) {
        if (s[kOrder] == 0)
            o << "0  0  0.0  1.0  0.0\n";
        else
            o << "0  1  " << kHalfLifeText[s[kHalfLife]] << "  " << kOrderText[s[kOrder]] << "  0.01\n";
    }
    o << "\n__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MINERALSURFACES\n";
    for (int ic = 1; ic <= nc; ++ic) o << isotherm(ic, s[kIsotherm]);
    if (surf) {
        o << "__SORPTION_ONTO_MONOMERELAYERS\n";
        for (int ic = 1; ic <= nc; ++ic) o << "1  " << ic << "  1\n0.05  0.0  0.0\n";
        o << "__SOLUTION_WITHIN_MICELLES\n";
        for (int ic = 1; ic <= nc; ++ic) o << micelles(ic, s[kMicelles]);
        o << "__MONOMERELAYER_FORMATION\n1  1  1\n2.0e-4  0.0  0.0\n";
    }
    o << ex.tail;
    return o.str();
}

// Writes the row's inputs into the current folder; "" or what went wrong.
std::string write_inputs(const Settings& s) {
    const Example ex = example(s[kMode]);
    const fs::path from = fs::path(TORVA_EXAMPLES) / ex.folder;
    for (const char* f : {"contaminants.cat", "lithocomponents.cat"}) fs::copy_file(from / f, f);
    // mode3 has no surfactant catalogue: the others' serves.
    fs::copy_file(fs::path(TORVA_EXAMPLES) / "mode4" / "surfactants.cat", "surfactants.cat");
    std::string text = test_support::read_file(from / "torva.inp");
    std::vector<Replace> edits = ex.header;
    edits.push_back({"1.0e-8          xacc", "1.0e-13         xacc"});
    if (s[kMode] == 0) TempDir::write("pdf_input.txt", coarsened_pdf(from / "pdf_input.txt", 3));
    if (s[kMode] == 1) fs::copy_file(from / "surfactant_inflow.dat", "surfactant_inflow.dat");
    if (s[kMode] == 2) {
        fs::copy_file(from / "layer3.pdf.txt", "layer3.pdf.txt");
        fs::copy_file(from / "kf.dat", "kf.dat");
    }
    // The example made small, its roots found to 1e-13 (at its 1e-8 the grains' start
    // content is booked to 1e-7 %, see the accuracy settings in docs/ranges.md).
    std::string missing;
    if (!edit(text, edits, missing)) return "the example lacks \"" + missing + "\"";
    // The dimensions: the row's counts of contaminants and surfactants.
    const std::size_t dims = text.find("__DIMENSIONS\n");
    if (dims == std::string::npos || text.find("__CALCULATION_DATA") == std::string::npos)
        return "the example lacks its sections";
    const int nc = static_cast<int>(ex.contaminants.size());
    const int ns = s[kSurf] != 0 ? 1 : 0;
    std::size_t at = text.find('\n', dims) + 1;
    for (int k = 0; k < 8; ++k) {
        const std::size_t end = text.find('\n', at);
        if (k == 4 || k == 5) {
            const std::string value = std::to_string(k == 4 ? nc : ns);
            text.replace(at, end - at, value);
            at += value.size() + 1;
        } else {
            at = end + 1;
        }
    }
    // The catalogues: the surfactants' only with a surfactant.
    const std::string files = ns != 0 ? "contaminants.cat\nlithocomponents.cat\nsurfactants.cat\n"
                                      : "contaminants.cat\nlithocomponents.cat\n";
    const std::size_t base = text.find("__DATA_BASE_FILES\n");
    const std::size_t next = text.find("\n\n", base);
    text.replace(base, next + 1 - base, "__DATA_BASE_FILES\n" + files);
    text = text.substr(0, text.find("__CALCULATION_DATA")) + chemistry(s, ex);
    TempDir::write("torva.inp", text);
    return "";
}

// ---------------------------------------------------------------------------------
// The checks of a finished run.

// The first negative figure in the output files (protocol and travel-time density
// aside), as "file: line"; the balance error, the last figure of a cumulated line of a
// ".ba1" file, has a sign.
std::string negative_value(const std::set<std::string>& inputs) {
    for (const std::string& name : test_support::files_here()) {
        const fs::path p(name);
        if (inputs.contains(name) || p.extension() == ".out" || name.ends_with(".pdf.txt") || name == "err.msg")
            continue;
        const bool balance = p.extension() == ".ba1";
        std::istringstream in(TempDir::read(name));
        for (std::string line; std::getline(in, line);) {
            std::string text = line;
            for (char& c : text)
                if (c == ',' || c == ';' || c == '\t' || c == '=') c = ' ';
            std::istringstream tokens(text);
            std::vector<double> values;
            double v = 0.0;
            for (std::string token; tokens >> token;)
                if (test_support::record_number(token, v)) values.push_back(v);
            // A cumulated balance line: step, name, then 4 or 5 figures.
            if (balance && line.size() >= 28 && line[7] != ' ' && (values.size() == 5 || values.size() == 6))
                values.pop_back();
            for (double x : values)
                if (x < 0.0) return name + ": " + line;
        }
    }
    return "";
}

// The largest balance error (in %) of the cumulated ".ba1" lines, with its line.
double worst_balance(std::string& where, int& lines) {
    double worst = 0.0;
    lines = 0;
    test_support::for_each_balance_row(
        [&](const std::string& file, const std::string& line, const std::vector<double>& v) {
            ++lines;
            const double e = std::isnan(v.back()) ? INFINITY : std::fabs(v.back());
            if (e > worst) worst = e, where = file + ":" + line;
        });
    return worst;
}

// The block of the program's last message: its heading (" Subroutine ..." or
// " Routine ...") and the lines after it up to a blank one, from the protocol (the
// ".out" file) where it holds one, else from the console; joined by " | ".  Or the
// line of the cell-mass check.
std::string stop_block(const std::string& console) {
    // The sanitizer build's cell-mass check aborts with one line on the error stream.
    const std::size_t abort_line = console.find("cell mass not kept");
    if (abort_line != std::string::npos) return console.substr(abort_line, console.find('\n', abort_line) - abort_line);
    std::string text = console;
    for (const std::string& name : test_support::files_here())
        if (fs::path(name).extension() == ".out") {
            const std::string out = TempDir::read(name);
            if (out.find("\n Subroutine ") != std::string::npos || out.find("\n Routine ") != std::string::npos)
                text = out;
        }
    std::size_t from = std::string::npos;
    for (const char* head : {"\n Subroutine ", "\n Routine "}) {
        const std::size_t p = text.rfind(head);
        if (p != std::string::npos && (from == std::string::npos || p > from)) from = p;
    }
    if (from == std::string::npos) return "";
    // The heading, then the lines up to the first blank one after some text.
    std::istringstream in(text.substr(from + 1));
    std::string out, line;
    std::getline(in, line);
    out = line;
    for (int n = 0; std::getline(in, line) && n < 6; ++n) {
        if (line.find_first_not_of(' ') == std::string::npos) {
            if (n == 0) continue;
            break;
        }
        out += " |" + line;
    }
    return out;
}

// What is wrong with the row's run; "" for none.  `refused` tells a refusal before
// the run.
std::string run_row(const Settings& s, bool& refused, const fs::path& keep, int id) {
    TempDir dir;
    refused = false;
    const std::string wrong = write_inputs(s);
    if (!wrong.empty()) return wrong;
    const std::set<std::string> inputs = test_support::files_here();
    std::string console;
    const int status = test_support::run_exe(console);
    std::ostringstream faults;
    if (status == 1 && (console.find(" Subroutine CHECK_RUN_PARAMS:") != std::string::npos ||
                        console.find(" Subroutine CHECK_GRAIN_PARAMS:") != std::string::npos)) {
        refused = true;
    } else if (status != 0 || TempDir::exists("err.msg")) {
        faults << "status " << status << " [" << stop_block(console) << "]; ";
    }
    const std::string nonfinite = test_support::nonfinite_value(inputs);
    if (!nonfinite.empty()) faults << "non-finite " << nonfinite << "; ";
    const std::string negative = negative_value(inputs);
    if (!negative.empty()) faults << "negative in " << negative << "; ";
    if (!refused) {
        std::string where;
        int lines = 0;
        const double worst = worst_balance(where, lines);
        if (lines == 0 && status == 0) faults << "no balance line; ";
        if (!(worst < 1e-10)) faults << "balance " << worst << " % at " << where << "; ";
    }
    const std::string f = faults.str();
    if (!f.empty() && !keep.empty()) {
        const fs::path to = keep / ("row" + std::to_string(id));
        fs::create_directories(to);
        for (const auto& e : fs::directory_iterator("."))
            fs::copy(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
        TempDir::write((to / "console.txt").string(), console);
    }
    return f;
}

// ---------------------------------------------------------------------------------
// Rows that fail on known faults, each with its cause.  A listed row that passes fails
// the test too, so that the list shrinks as the faults are mended.
const std::map<int, const char*>& known_faults() {
    static const std::map<int, const char*> rows = {};
    return rows;
}

std::set<int> chosen_rows() {
    std::set<int> ids;
    if (const char* env = std::getenv("TORVA_COVER_ROWS")) {
        std::istringstream in(env);
        for (std::string item; std::getline(in, item, ',');)
            if (!item.empty()) ids.insert(std::stoi(item));
    }
    return ids;
}

TEST(CoveringTable, EveryTripleOfSettingsIsCovered) {
    const std::vector<Settings>& rows = table();
    EXPECT_TRUE(CoveringArray::covers_every_triple(rows));
    // The lower bound is 7 x 5 x 4 = 140; the greedy array stays near it.
    EXPECT_LE(rows.size(), 220u);
    std::printf("covering array: %zu rows\n", rows.size());
}

class CoveringRows : public ::testing::TestWithParam<int> {};
constexpr int kShards = 8;

TEST_P(CoveringRows, EndCleanlyWithTheirMass) {
    const std::vector<Settings>& rows = table();
    const std::set<int> only = chosen_rows();
    const char* keep_env = std::getenv("TORVA_COVER_KEEP");
    const fs::path keep = keep_env != nullptr ? fs::path(keep_env) : fs::path();
    for (int id = GetParam(); id < static_cast<int>(rows.size()); id += kShards) {
        if (!only.empty() && !only.contains(id)) continue;
        bool refused = false;
        const std::string fault = run_row(rows[id], refused, keep, id);
        const auto known = known_faults().find(id);
        const std::string what = describe(id, rows[id]);
        if (refused) std::printf("refused before the run: %s\n", what.c_str());
        if (known == known_faults().end()) {
            if (!fault.empty()) ADD_FAILURE() << what << "\n    " << fault;
        }
        else if (fault.empty())
            ADD_FAILURE() << what << " passes now: take it off the list of known faults (" << known->second << ")";
        else
            std::printf("known fault (%s): %s: %s\n", known->second, what.c_str(), fault.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CoveringRows, ::testing::Range(0, kShards));

}  // namespace
}  // namespace torva
