// Cost of a whole run per cell and step: the program run in-process on a column of 100
// cells and 2000 steps in mode 1 (one contaminant with linear sorption, R = 2, a step
// input), from the reading of its input to its last file.  Once with the result file's
// concentration fields switched off (output-control code 0) and once with all of them
// on (every step, every field); the difference is what the fields cost.  And the grain
// column, a run whose cost is the numerical grain model's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "run/torva.hpp"
#include "runtime/units.hpp"
#include "support/files.hpp"

namespace {

using namespace torva;
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::with;

// A fresh folder for the run's files, entered for the benchmark and removed after it.
class RunFolder {
public:
    explicit RunFolder(const std::string& name)
        : old_(fs::current_path()), dir_(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    ~RunFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

private:
    fs::path old_, dir_;
};

const std::string data = std::string(TORVA_TEST_DATA) + "/endtoend/mode1/";

constexpr int kCells = 100;
constexpr int kSteps = 2000;

// The mode-1 regression case (0.1 m cells, 3500 s of passage, steps of 1500 s) with
// 100 cells and 2000 steps.
std::string bench_input(bool fields) {
    std::string text = read_file(data + "torva.inp");
    text = with(text, "__DIMENSIONS\n4\n25\n", "__DIMENSIONS\n100\n2000\n");
    text = with(text, "__OUTPUT_CONTROL\n1\n1 25\n1 0 1 0 0 0\n0 0 0\n",
                fields ? "__OUTPUT_CONTROL\n1\n1 2000\n1 1 1 1 1 1\n1 1 1\n" : "__OUTPUT_CONTROL\n0\n");
    text = with(text, "__SIMULATION_PARAMETER\n200 ", "__SIMULATION_PARAMETER\n2000 ");
    text = with(text, "__TIMES_OF_PROFILES\n21000.0", "__TIMES_OF_PROFILES\n1500000.0");
    return text;
}

// Runs the program in the current folder once per iteration; the time per cell-step,
// printed with its SI prefix (n for ns).
void run_here(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream con;
        std::istringstream typed;
        Units units(con, typed);
        if (run_program(units) != 0) state.SkipWithError("the run failed");
    }
    state.counters["per_cell_step"] = benchmark::Counter(
        static_cast<double>(kCells) * kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void run(benchmark::State& state, bool fields) {
    RunFolder dir(fields ? "torva_bench_fields" : "torva_bench");
    const std::string input = bench_input(fields);
    if (input.empty()) {
        state.SkipWithError("the benchmark's input edit did not apply");
        return;
    }
    std::ofstream("torva.inp", std::ios::binary) << input;
    fs::copy_file(data + "cont.cat", "cont.cat");
    fs::copy_file(data + "lith.cat", "lith.cat");
    run_here(state);
}

// The grain column (bench/grain_column): 100 cells of 1 cm, 2000 steps of 1000 s, linear
// sorption with f_eq 0.75, one grain class of radius 4.067e-3 m in the numerical grain
// model with 40 nodes; the grain model is nearly all of its cost.
void BM_WholeRun_GrainColumn(benchmark::State& state) {
    const std::string src = std::string(TORVA_BENCH_DATA) + "/grain_column/";
    RunFolder dir("torva_bench_grain");
    for (const char* f : {"torva.inp", "contaminants.cat", "lithocomponents.cat"}) fs::copy_file(src + f, f);
    run_here(state);
}
BENCHMARK(BM_WholeRun_GrainColumn)->Unit(benchmark::kMillisecond);

// A bench folder run whole: its files copied into a fresh folder.
void run_folder(benchmark::State& state, const char* name, std::initializer_list<const char*> files) {
    const std::string src = std::string(TORVA_BENCH_DATA) + "/" + name + "/";
    RunFolder dir((std::string("torva_bench_") + name).c_str());
    for (const char* f : files) fs::copy_file(src + f, f);
    run_here(state);
}

// examples/mode4 with its grain model on (bench/mode4_grain): a Freundlich naphthalene
// and phenanthrene flushed by SDS, 80 % of the sites in the grains; the outer-water
// ratio of the grain model's water balance is most of its cost.
void BM_WholeRun_Mode4Grain(benchmark::State& state) {
    run_folder(state, "mode4_grain",
               {"torva.inp", "contaminants.cat", "lithocomponents.cat", "surfactants.cat", "surfactant_inflow.dat"});
}
BENCHMARK(BM_WholeRun_Mode4Grain)->Unit(benchmark::kMillisecond);

// The Freundlich pulse in surfactant water on 160 cells (bench/freundlich_surfactant_pulse):
// the split of the cells the surfactant front parts.
void BM_WholeRun_FreundlichSurfactantPulse(benchmark::State& state) {
    run_folder(state, "freundlich_surfactant_pulse", {"torva.inp", "cont.cat", "surf.cat", "lith.cat"});
}
BENCHMARK(BM_WholeRun_FreundlichSurfactantPulse)->Unit(benchmark::kMillisecond);

void BM_WholeRun_100x2000_FieldsOff(benchmark::State& state) { run(state, false); }
void BM_WholeRun_100x2000_AllFields(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_WholeRun_100x2000_FieldsOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun_100x2000_AllFields)->Unit(benchmark::kMillisecond);

}  // namespace
