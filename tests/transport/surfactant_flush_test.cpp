// A loaded column flushed with surfactant water, against physics that does not come from
// the program: the jump conditions at the surfactant front with the characteristics on
// either side, and the coupled second-order fine grid from a loaded start
// (flush_reference.hpp).  Program runs on the column example's column (flush_column.hpp)
// at 20/40/80/160 cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/scratch.hpp"
#include "transport/flush_column.hpp"
#include "transport/flush_reference.hpp"

namespace torva::physics {
namespace {

constexpr int kCells[] = {20, 40, 80, 160};

// ---------------------------------------------------------------------------------------
// The spike detector: a local maximum above 1.5 times the values two steps before and
// after it.  Rows: two of mode4's spikes at d36570d (the spike and the values two steps
// either side as the issue gives them) and one on a falling tail (flagged); a steep but
// smooth front, a broad peak and zeros (not flagged).
TEST(SurfactantFlush, SpikeDetectorFlagsOnlyOneStepMaxima) {
    struct Row {
        const char* what;
        std::vector<double> c;
        std::vector<std::size_t> spikes;
    };
    const std::vector<Row> rows = {
        {"phenanthrene at 69,120 s", {0.0003, 0.000412, 0.0009, 0.00378, 0.0011, 0.00123, 0.0013}, {3}},
        {"naphthalene at 83,520 s", {0.0019, 0.00194, 0.0025, 0.0042, 0.0021, 0.00189, 0.0018}, {3}},
        {"a front rising to a plateau", {0.0, 0.0, 0.01, 0.5, 1.0, 1.0, 1.0, 1.0}, {}},
        {"a peak over five steps", {0.3, 0.4, 0.5, 0.6, 0.55, 0.45, 0.4}, {}},
        {"a spike on a falling tail", {0.5, 0.4, 0.3, 0.9, 0.2, 0.15, 0.1}, {3}},
        {"zeros", {0.0, 0.0, 0.0, 0.0, 0.0}, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(one_step_spikes(r.c), r.spikes) << r.what;
}

void replace_once(std::string& text, const std::string& what, const std::string& with) {
    const std::size_t p = text.find(what);
    ASSERT_NE(p, std::string::npos) << what;
    text.replace(p, what.size(), with);
}

// examples/mode4 copied into the current folder; with nix other than its 30, its
// column of 43,200 s in nix cells, equal steps of one cell's travel time (1440 s * 30 /
// nix) over the same 86,400 s, the SDS series sampled at their ends, and room for more
// parcel partitions.
void mode4_example(int nix) {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(fs::path(TORVA_EXAMPLES) / "mode4"))
        if (e.is_regular_file()) fs::copy_file(e.path(), e.path().filename(), fs::copy_options::overwrite_existing);
    if (nix == 30) return;
    const double dt = 1440.0 * 30.0 / nix;
    const int nit = 2 * nix;
    std::string text = test_support::TempDir::read("torva.inp");
    std::ostringstream cells, steps, series;
    cells.precision(17);
    steps.precision(17);
    series.precision(17);
    cells << "0  " << 43200.0 / nix;
    steps << "1\n" << dt;
    replace_once(text, "30              nix", std::to_string(nix) + "  nix");
    replace_once(text, "60              nit", std::to_string(nit) + "  nit");
    replace_once(text, "100             mxip", "1000  mxip");
    replace_once(text, "0  1440.0       cells of travel time (s)", cells.str());
    replace_once(text, "-2              tmode: step blocks\n1   30  1440.0\n31  60  1440.0", steps.str());
    test_support::TempDir::write("torva.inp", text);
    for (int k = 1; k <= nit; ++k)
        series << k * dt << "  " << std::min(5.0, std::ceil(k * dt / 1440.0 - 1e-9) * 5.0 / 12.0) << "\n";
    test_support::TempDir::write("surfactant_inflow.dat", series.str());
}

// Runs the program in the prepared folder and reads the outlet columns (naphthalene,
// phenanthrene) of mode4's step file.
std::vector<std::vector<double>> run_mode4_outlets() {
    std::string console;
    EXPECT_EQ(test_support::run_exe(console), 0) << console;
    std::vector<std::vector<double>> c(2);
    std::istringstream in(test_support::TempDir::read("lognormal.00.btc.sdo"));
    for (double t, a, b, s; in >> t >> a >> b >> s;) {
        c[0].push_back(a);
        c[1].push_back(b);
    }
    return c;
}

// The outlet columns of mode4 on nix cells.
std::vector<std::vector<double>> mode4_outlets(int nix) {
    mode4_example(nix);
    std::vector<std::vector<double>> c = run_mode4_outlets();
    EXPECT_EQ(c[0].size(), static_cast<std::size_t>(2 * nix));
    return c;
}

// mode4's chemistry on the fine grid: its column of 30 travel-time cells of 1440 s as a
// column of 43,200 s water passage (porosity 0.38, bulk density 0.62 * 2600), silty sand
// with every site in equilibrium (the example's 20 % hold only with diffusion into the
// grains, which it leaves off; taken here, the column held a fifth of the example's load:
// phenanthrene 0.0090 at 82,080 s, a fifth of the example's level), SDS (cmc 2.3) sorbing
// by Langmuir (1e-6, 2e3) and entering as the example's series (5/12 kg/m3 more each 1440
// s step up to 5), naphthalene (Freundlich 3.991e-3, 0.9; admicelles 0.05, micelles 80;
// 1e-5 kg/kg at the start) or phenanthrene (4.228e-2, 0.85; 0.4, 900; 5e-5). Its outlet
// formed as mode4 forms it: at the end of every step the sum over the 30 cells of the
// log-normal density (mean 21,600 s, variance 3.24e7 s2) at the cell's centre times its
// width times the cell's mean mobile concentration.  Over `steps` steps of 1440 s, the SDS
// inflow 0 after `sds_steps` of them.
std::vector<double> mode4_fine_outlet(int n, bool phenanthrene, int steps = 60, int sds_steps = 60) {
    FlushColumn g;
    g.n = n;
    g.v = 1.0 / 43200.0;
    g.rt = 0.62 * 2600.0 / 0.38;
    g.s_in = g.s_peak = 5.0;
    g.monomers = {3, 1.0e-6, 2.0e3};
    const double k = phenanthrene ? 4.228e-2 : 3.991e-3, m = phenanthrene ? 0.85 : 0.9;
    g.sorb.curve = {2, k, m};
    g.mono = phenanthrene ? 0.4 : 0.05;
    g.mic = phenanthrene ? 900.0 : 80.0;
    g.c_start = std::pow((phenanthrene ? 5.0e-5 : 1.0e-5) / k, 1.0 / m);
    const double sigma = std::sqrt(std::log(3.24e7 / 21600.0 / 21600.0 + 1.0)), mu = std::log(21600.0) - 0.5 * sigma * sigma;
    std::vector<double> weight(30);
    for (std::size_t i = 0; i < weight.size(); ++i) {
        const double t = (static_cast<double>(i) + 0.5) * 1440.0, z = (std::log(t) - mu) / sigma;
        weight[i] = std::exp(-0.5 * z * z) / (std::sqrt(2.0 * std::numbers::pi) * sigma * t) * 1440.0;
    }
    std::vector<double> out;
    const auto sample = [&](double t, const FlushCells& cells) {
        if (t < 1440.0 * static_cast<double>(out.size() + 1) - 1e-6) return;
        double sum = 0.0;
        for (std::size_t i = 0; i < weight.size(); ++i) {
            const std::size_t first = cells.n * i / 30, last = cells.n * (i + 1) / 30;
            double cell = 0.0;
            for (std::size_t j = first; j < last; ++j) cell += cells.cm[j];
            sum += weight[i] * cell / static_cast<double>(last - first);
        }
        out.push_back(sum);
    };
    const auto series = [&](double t) {
        const double step = std::ceil(t / 1440.0);
        return step > sds_steps ? 0.0 : std::min(5.0, step * 5.0 / 12.0);
    };
    solve_flush(g, 1440.0 * steps, series, sample);
    return out;
}

// On 600 and 1200 cells (under the sanitizers 600) the fine grid's mode4 outlet has no
// one-step spike, either contaminant (on 300 cells neither): the SDS front gathers the
// phenanthrene in a thin layer whose passage from one travel-time cell into the next
// raises the outlet in steps (0.0040 to 0.0086 at 64,800 s, 0.0049 to 0.0229 at
// 72,000 s, 0.0159 to 0.0418 at 82,080 s on 1200 cells; the example 0.0424 there), each
// followed by a fall over several steps, never by the next step.
TEST(SurfactantFlush, Mode4ChemistryFineGridHasNoSpike) {
#ifdef TORVA_SANITIZE
    const std::vector<int> grids = {600};
#else
    const std::vector<int> grids = {600, 1200};
#endif
    for (int n : grids)
        for (bool phenanthrene : {false, true}) {
            const std::vector<double> c = mode4_fine_outlet(n, phenanthrene);
            EXPECT_EQ(c.size(), 60u);
            EXPECT_TRUE(one_step_spikes(c).empty()) << n << " cells, " << (phenanthrene ? "phenanthrene" : "naphthalene");
        }
}

// examples/mode4: the sorbed naphthalene and phenanthrene flushed by SDS rising to 5 kg/m3
// above its cmc of 2.3, out through a log-normal travel-time distribution; the example
// and its column in 60 and 120 cells.  A one-step spike there is no physics: the fine
// grid of mode4's chemistry (SurfactantFlush.Mode4ChemistryFineGridHasNoSpike) has none
// at any refinement.  At d36570d the example has five (naphthalene at 83,520 s;
// phenanthrene at 61,920, 69,120, 76,320 and 83,520 s, up to 32 times the value two
// steps after), 60 cells 2 and 4, 120 cells 8 and 17 (naphthalene, phenanthrene); at
// 4ed7ae6 none on any.  The phenanthrene rides with the front as a layer, which a cell
// read as bound in its water ahead while the front parted it and let out behind the
// front after it had left.
TEST(SurfactantFlush, Mode4OutletHasNoOneStepSpike) {
    for (int nix : {30, 60, 120}) {
        test_support::TempDir dir;
        const std::vector<std::vector<double>> c = mode4_outlets(nix);
        EXPECT_TRUE(one_step_spikes(c[0]).empty()) << nix << " cells, naphthalene";
        EXPECT_TRUE(one_step_spikes(c[1]).empty()) << nix << " cells, phenanthrene";
    }
}

// The values more than 1.5 times above or below both neighbours (step indices).
std::vector<std::size_t> sawtooth_teeth(const std::vector<double>& c) {
    std::vector<std::size_t> teeth;
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
        const bool above = c[k] > 1.5 * c[k - 1] && c[k] > 1.5 * c[k + 1];
        const bool below = 1.5 * c[k] < c[k - 1] && 1.5 * c[k] < c[k + 1];
        if (above || below) teeth.push_back(k);
    }
    return teeth;
}

// examples/mode4 run four steps longer (64, the SDS inflow 0 from step 49): its outlet
// columns (naphthalene, phenanthrene).
std::vector<std::vector<double>> mode4_outlets_to_64() {
    test_support::TempDir dir;
    mode4_example(30);
    std::string text = test_support::TempDir::read("torva.inp");
    replace_once(text, "60              nit", "64  nit");
    replace_once(text, "31  60  1440.0", "31  64  1440.0");
    test_support::TempDir::write("torva.inp", text);
    std::string series = test_support::TempDir::read("surfactant_inflow.dat");
    for (int k = 61; k <= 64; ++k) series += std::to_string(k * 1440) + ".0  0.0\n";
    test_support::TempDir::write("surfactant_inflow.dat", series);
    return run_mode4_outlets();
}

// examples/mode4 run four steps longer (64, the SDS inflow 0 from step 49): the SDS front
// reaches cell 11 in step 60 at its cmc plateau, the water behind it at exactly the
// cmc's total, whose group A leaves micelles of 1.8e-15 from rounding in every other
// step.  Bound at full strength into those (900 c), phenanthrene stood at 0.63 kg/m3 in
// the micelles of a cell without any and the outlet went 0.0426, 0.00047, 0.0432,
// 0.00040 in steps 60-63 (naphthalene 0.00748, 0.00156, 0.00755, 0.00132).  A water at
// its cmc holds no micelles: 0.00166, 0.00156, 0.00145, 0.00132, 0.00119 (phenanthrene
// 0.000505 ... 0.000372) in steps 60-64, the steps before within 3e-5 of themselves.
TEST(SurfactantFlush, Mode4RunFourStepsLongerHasNoSawtooth) {
    const std::vector<std::vector<double>> c = mode4_outlets_to_64();
    ASSERT_EQ(c[0].size(), 64u);
    EXPECT_TRUE(sawtooth_teeth(c[0]).empty()) << "naphthalene";
    EXPECT_TRUE(sawtooth_teeth(c[1]).empty()) << "phenanthrene";
    EXPECT_LT(c[1][59], 1.5e-3) << "phenanthrene at step 60";
}

// The fall of mode4's phenanthrene outlet from 0.0423 in step 59 to 0.000505 in step 60
// (the example run to 64 steps, its SDS inflow 0 from step 49) is physics: the fine grid
// of mode4's chemistry with the example's own series falls in the same step, steps 58-62
// 0.0422, 0.0192, 0.00129, 0.00038, 0.00037 on 600 cells; 0.0359, 0.0185, 0.00203,
// 0.00038, 0.00038 on 1200; 0.0248, 0.0177, 0.00039, 0.00038, 0.00038 on 2400 (the layer
// the SDS front gathers leaves the last travel-time cells; how high it stands before is
// not settled by the grid: steps 57-58 0.041/0.042, 0.042/0.036, 0.035/0.025).  The
// example from step 60 on 0.000505, 0.000472, 0.000439, 0.000404, 0.000372 (60 cells
// 0.00066 ..., 120 cells 0.00076 ...).  Checked: the fine grid on 2400 cells falls by more
// than ten times from step 59 to 60, and the example's steps 60-64 lie within 35 % of it.
// Under the sanitizers, where 2400 cells are slow, the 600 cells' grid and the example
// each fall more than ten times in that step.
TEST(SurfactantFlush, Mode4RearFallIsTheFineGrids) {
#ifdef TORVA_SANITIZE
    const int cells = 600;
#else
    const int cells = 2400;
#endif
    const std::vector<double> fine = mode4_fine_outlet(cells, true, 64, 48);
    ASSERT_EQ(fine.size(), 64u);
    EXPECT_LT(fine[59], 0.1 * fine[58]);
    const std::vector<double> c = mode4_outlets_to_64()[1];
    ASSERT_EQ(c.size(), 64u);
    if (cells < 2400) {
        EXPECT_LT(c[59], 0.1 * c[58]);
        return;
    }
    for (std::size_t k = 59; k < 64; ++k) EXPECT_NEAR(c[k], fine[k], 0.35 * fine[k]) << "phenanthrene, step " << k + 1;
}

// ---------------------------------------------------------------------------------------
// Below the cmc.  The column loaded with 1e-5 kg/kg naphthalene on a concave table
// (9e-4 m3/kg up to 0.01 kg/m3, 3.5e-4 beyond: the initial water 0.012857), flushed with
// SDS 1 kg/m3, below its cmc of 2.3: no micelles; the SDS sorbs by Langmuir (affinity
// 1 m3/kg, capacity 9.334e-4 kg/kg: its front a shock of chord 4.667e-4 m3/kg) and its
// sorbed layer binds 0.05 c of naphthalene per kg of soil.  Retardation factors 5.429
// (lower slope), 2.722 (upper), 3.297 (SDS front), 251.5 (behind it).  By the jump
// conditions (BelowCmcFlush) the water at 0.1 m holds 0.012857 up to 37,418 s, the kink's
// 0.0100 up to the SDS front at 45,315 s, then 8.59e-5.
const Sorption kSdsSorption{3, 1.0, 9.334e-4};

BelowCmcFlush below_cmc_case() { return below_cmc_flush(kFlushRt, 0.01, 9.0e-4, 3.5e-4, 1.0e-5, kSdsSorption, 1.0, 0.05); }

FlushColumn below_cmc_fine(int n, double c0) {
    FlushColumn g;
    g.n = n;
    g.v = kFlushV / kFlushLength;
    g.rt = kFlushRt;
    g.s_in = 1.0;
    g.monomers = kSdsSorption;
    g.sorb.brk = 0.01;
    g.sorb.s1 = 9.0e-4;
    g.sorb.s2 = 3.5e-4;
    g.mono = 0.05;
    g.mic = 80.0;
    g.c_start = c0;
    g.probes = {0.5};
    return g;
}

FlushCase below_cmc_column(int nix) {
    FlushCase c;
    c.nix = nix;
    c.t_end = 60000.0;
    c.sorption = "5\n2\n0  0.01\n11  0.0\n9.0e-4  3.5e-4";
    c.surf = "3\n1.0  9.334e-4  0.0";
    return c;
}

// The mean at 0.1 m over the plateau and behind the front (to 60,000 s), each from
// `margin` after the wave before it to `margin` before the next.
struct BelowCmcStates {
    double plateau, behind;
};
BelowCmcStates below_cmc_states(const BelowCmcFlush& f, double margin, const std::function<double(double, double)>& mean) {
    const double t_upper = f.r_upper * 0.1 / kFlushV, t_front = f.r_surf * 0.1 / kFlushV;
    return {mean(t_upper + margin, t_front - margin), mean(t_front + margin, 60000.0)};
}

// The closed form's states and times, and the fine grid at 0.1 m on 500 and 1000 cells:
// nothing above the initial water (its largest mean over 600 s 0.0128571 on both); the
// plateau 0.0100001 and 0.0100000; behind the front 8.5934e-5 and 8.5923e-5 (2000 cells
// 8.5900e-5) against the jump's 8.5916e-5.
TEST(SurfactantFlush, BelowCmcJumpConditionsAndFineGridAgree) {
    const BelowCmcFlush f = below_cmc_case();
    EXPECT_NEAR(f.c0, 0.0128571, 1e-7);
    EXPECT_LT(f.r_upper, f.r_surf);  // the structure the closed form assumes
    EXPECT_LT(f.r_surf, f.r_lower);
    EXPECT_NEAR(f.behind, 8.5916e-5, 0.0001e-5);
    EXPECT_NEAR(f.r_upper * 0.1 / kFlushV, 37418.0, 2.0);
    EXPECT_NEAR(f.r_surf * 0.1 / kFlushV, 45315.0, 2.0);
    for (int n : {500, 1000}) {
        const FlushRecord r = solve_flush(below_cmc_fine(n, f.c0), 60000.0, [](double) { return 1.0; });
        const OutletRecord& mid = r.probes[0];
        double top = 0.0;
        for (double t = 600.0; t <= 60000.0; t += 600.0) top = std::max(top, mid.mean(t - 600.0, t));
        const BelowCmcStates s = below_cmc_states(f, 2000.0, [&](double a, double b) { return mid.mean(a, b); });
        SCOPED_TRACE(n);
        EXPECT_LE(top, f.c0 * (1.0 + 1e-9));
        EXPECT_NEAR(s.plateau, f.brk, 1e-4 * f.brk);
        EXPECT_NEAR(s.behind, f.behind, 1e-3 * f.behind);
    }
}

// The program's breakthrough at 0.1 m (the mean over a step of the water there).
std::function<double(double, double)> step_mean(const std::vector<double>& c, double dt) {
    return [&c, dt](double a, double b) {
        double sum = 0.0;
        int count = 0;
        for (std::size_t k = 0; k < c.size(); ++k) {
            const double t = (static_cast<double>(k) + 0.5) * dt;
            if (t >= a && t <= b) {
                sum += c[k];
                ++count;
            }
        }
        return count > 0 ? sum / count : NAN;
    };
}

// The program at 0.1 m meets the jump conditions' state behind the SDS front at
// 20/40/80/160 cells, from the retarded passage of the two cells around 0.1 m plus a
// step after the front: within 1 % of 8.59e-5.  (Ahead of the front the contact from
// the initial water down to the kink's plateau is smeared over several retarded cell
// passages, 5000 s on 160 cells: no plateau to compare.)  Measured at d36570d:
// 8.529/8.586/8.515/8.550e-5; at 4ed7ae6 8.711/9.596/9.973/7.986e-5 (up to 16 % off).
// No one-step spike at 0.1 m (at either commit).
TEST(SurfactantFlush, BelowCmcBreakthroughHoldsTheJumpState) {
    const BelowCmcFlush f = below_cmc_case();
    for (int nix : kCells) {
        const FlushCase c = below_cmc_column(nix);
        const FlushRun r = run_flush(c);
        ASSERT_TRUE(r.ok);
        const double margin = 2.0 * f.r_surf * kFlushLength / nix / kFlushV + c.dt();
        const BelowCmcStates s = below_cmc_states(f, margin, step_mean(r.mid, c.dt()));
        EXPECT_NEAR(s.behind, f.behind, 0.01 * f.behind) << nix << " cells";
        EXPECT_LT(r.balance, 1e-9) << nix << " cells";
        EXPECT_TRUE(one_step_spikes(r.mid).empty()) << nix << " cells";
    }
}

// Nothing above the initial water at 0.1 m, to 0.1 % (the step files hold single
// precision) at 20/40/80/160 cells.  Measured at d36570d: the largest value
// 1.0284/1.0143/1.0073/1.0039 times the initial water, just ahead of the contact from
// it down to the kink's plateau (on 160 cells at 34,600 s, 10,700 s before the SDS front
// arrives); at 4ed7ae6 the initial water exactly.  With the first cell's water met
// recorded: 1.0186/1.0086/1.0041/1.0020 (the second cell's water ahead, loaded by what
// the front swept up in the first, still passes on 0.0148 on 20 cells).  Since the face
// of a cell passes on the water met until the step down to the kink's plateau reaches
// it: the initial water exactly on every grid.
TEST(SurfactantFlush, BelowCmcBreakthroughStaysBelowTheInitialWater) {
    const BelowCmcFlush f = below_cmc_case();
    for (int nix : kCells) {
        const FlushRun r = run_flush(below_cmc_column(nix));
        ASSERT_TRUE(r.ok);
        const double top = *std::max_element(r.mid.begin(), r.mid.end());
        EXPECT_LE(top, 1.001 * f.c0) << nix << " cells";
    }
}

// The same flush on silty sand with the grain model, 30 % of the sites in equilibrium
// with the cell water: the SDS only lowers the water (it binds the naphthalene in its
// sorbed layer and washes the rest out), so nothing may leave above the water the column
// started with (its first step's value, 0.012154, before anything the flush changed
// reaches 0.1 m).  Allowed: 1 % on 20, 40 and 80 cells.  With the front cell read as two
// waters beside grains that exchange with one, at 0.1 m 0.01840/0.01272/0.01221/0.01216
// on 10/20/40/80 cells (+51/+4.6/+0.4/+0.01 %); one water: the initial water on each.
TEST(SurfactantFlush, BelowCmcWithTheGrainModelStaysBelowTheInitialWater) {
#ifdef TORVA_SANITIZE
    const std::vector<int> grids = {20, 40};  // the grain model on 80 cells is slow there
#else
    const std::vector<int> grids = {20, 40, 80};
#endif
    for (int nix : grids) {
        FlushCase c = below_cmc_column(nix);
        c.silty = true;
        c.f_eq = 0.3;
        const FlushRun r = run_flush(c);
        ASSERT_TRUE(r.ok);
        const double start = r.mid.front();
        EXPECT_NEAR(start, 0.012154, 1e-6) << nix << " cells";
        EXPECT_LE(*std::max_element(r.mid.begin(), r.mid.end()), 1.01 * start) << nix << " cells, 0.1 m";
        EXPECT_LE(*std::max_element(r.out.begin(), r.out.end()), 1.01 * start) << nix << " cells, outlet";
        EXPECT_LT(r.balance, 1e-9) << nix << " cells";
    }
}

// ---------------------------------------------------------------------------------------
// Above the cmc.  The column loaded with 1e-5 kg/kg of a Langmuir contaminant (affinity
// 50 m3/kg, capacity 2e-5 kg/kg: the initial water 0.02) flushed with SDS 10 kg/m3
// (cmc 2.3, sorbing as above): micelles bind 50 c, the sorbed SDS 0.005 c per kg of
// soil.  By the jump conditions and the fan behind the front (AboveCmcFlush): the SDS
// front at 1.320 water passages, the mobile water behind it 0.17495, the fan's head and
// tail at 1.553 and 1.579 passages (at the outlet 36,283, 42,694 and 43,410 s): nothing
// above the initial water before the front, nothing after the tail.
const Sorption kLoadedLangmuir{3, 50.0, 2.0e-5};

AboveCmcFlush above_cmc_case() {
    return above_cmc_flush(kFlushRt, kLoadedLangmuir, 0.02, kSdsSorption, 2.3, 10.0, 0.005, 50.0);
}

FlushColumn above_cmc_fine(int n) {
    FlushColumn g;
    g.n = n;
    g.v = kFlushV / kFlushLength;
    g.rt = kFlushRt;
    g.s_in = 10.0;
    g.monomers = kSdsSorption;
    g.sorb.curve = kLoadedLangmuir;
    g.mono = 0.005;
    g.mic = 50.0;
    g.c_start = 0.02;
    return g;
}

FlushCase above_cmc_column(int nix) {
    FlushCase c;
    c.nix = nix;
    c.t_end = 60000.0;
    c.s_in = 10.0;
    c.sorption = "3\n50.0  2.0e-5  0.0";
    c.surf = "3\n1.0  9.334e-4  0.0";
    c.mono = "1\n0.005  0.0  0.0";
    c.mic = "1\n50.0  0.0  0.0";
    return c;
}

double outlet_time(double r) { return r * kFlushLength / kFlushV; }

// The time a program on nix cells may show a wave early or late: the retarded passage
// of a cell plus a step.
double cell_allowance(double r, int nix) { return r * kFlushLength / nix / kFlushV + 12000.0 / nix; }

// Figures of an outlet series of steps dt (values m(t0, t1)) against the closed form.
struct FlushFigures {
    double peak = 0.0;   // largest step value
    double rise = NAN;   // first step end with more than 1.1 c0
    double late = 0.0;   // share of the mass leaving after the fan's tail plus `allowance`
};

FlushFigures flush_figures(const std::function<double(double, double)>& m, double dt, double t_end,
                           const AboveCmcFlush& f, double allowance) {
    FlushFigures g;
    const double tail = outlet_time(f.r_tail) + allowance;
    double total = 0.0, after = 0.0;
    for (double t0 = 0.0; t0 + 0.5 * dt < t_end; t0 += dt) {
        const double c = m(t0, t0 + dt);
        g.peak = std::max(g.peak, c);
        if (std::isnan(g.rise) && c > 1.1 * f.c0) g.rise = t0 + dt;
        total += c * dt;
        if (t0 >= tail) after += c * dt;
    }
    g.late = after / total;
    return g;
}

// The closed form, and the fine grid's outlet on 500 and 1000 cells: the mean between
// the front and the fan's head (1000 s from either) 0.17450 and 0.17490 (within 0.3 % of
// 0.17495); its largest mean over the 75 s steps of 160 program cells 0.1802 and 0.1778
// (0.1754 on 2000 cells: a bump of the smeared front, shrinking with the cells); no
// such step above 1.1 c0 before the front less the 160 cells' allowance; after the
// tail plus that allowance 0.63 % and 0.21 % of the mass leave (the fan's tail smeared,
// three times less per halving of the cells); no one-step spike.
TEST(SurfactantFlush, AboveCmcJumpConditionsAndFineGridAgree) {
    const AboveCmcFlush f = above_cmc_case();
    EXPECT_NEAR(f.peak, 0.17495, 0.00001);
    EXPECT_NEAR(outlet_time(f.r_surf), 36283.0, 10.0);
    EXPECT_NEAR(outlet_time(f.r_head), 42694.0, 10.0);
    EXPECT_NEAR(outlet_time(f.r_tail), 43410.0, 10.0);
    double late_coarse = INFINITY;
    for (int n : {500, 1000}) {
        const FlushRecord r = solve_flush(above_cmc_fine(n), 60000.0, [](double) { return 10.0; });
        const auto mean = [&](double a, double b) { return r.contaminant.mean(a, b); };
        const FlushFigures g = flush_figures(mean, 75.0, 60000.0, f, cell_allowance(f.r_tail, 160));
        SCOPED_TRACE(n);
        EXPECT_NEAR(mean(outlet_time(f.r_surf) + 1000.0, outlet_time(f.r_head) - 1000.0), f.peak, 0.003 * f.peak);
        EXPECT_NEAR(mean(0.0, outlet_time(f.r_surf) - 1000.0), f.c0, 1e-9);
        std::vector<double> steps;
        for (double t = 0.0; t < 60000.0 - 1.0; t += 75.0) steps.push_back(mean(t, t + 75.0));
        EXPECT_TRUE(one_step_spikes(steps).empty());
        EXPECT_LT(g.peak, 1.03 * f.peak);
        EXPECT_GT(g.rise, outlet_time(f.r_surf) - cell_allowance(f.r_surf, 160));
        EXPECT_LT(g.late, 0.01);
        EXPECT_LT(2.0 * g.late, late_coarse);
        late_coarse = g.late;
    }
}

// The program's outlet at 20/40/80/160 cells: the mass leaving after the fan's tail
// (plus a cell's retarded passage and a step) below 0.5 % and falling with the cells,
// and the time-integrated difference from the fine grid (1000 cells) over the mass
// falling at least 1.25 times per halving of the cells.  Measured at d36570d: late
// 0.49/0.20/0.12/0.047 %, difference 0.524/0.369/0.235/0.167; at 4ed7ae6 late
// 0.44/0.18/0.10/0.041 %, difference 0.376/0.291/0.253/0.233 (1.29, 1.15, 1.08 times
// smaller per halving: it would fail).  No one-step spike at the outlet or at 0.1 m, as
// on the fine grid; at 4ed7ae6 one at the outlet on every grid, where the front arrives.
TEST(SurfactantFlush, AboveCmcOutletConvergesToTheFineGrid) {
    const AboveCmcFlush f = above_cmc_case();
    const FlushRecord ref = solve_flush(above_cmc_fine(1000), 60000.0, [](double) { return 10.0; });
    double late_coarse = INFINITY, l1_coarse = INFINITY;
    for (int nix : kCells) {
        const FlushCase c = above_cmc_column(nix);
        const FlushRun r = run_flush(c);
        ASSERT_TRUE(r.ok);
        const FlushFigures g = flush_figures(step_mean(r.out, c.dt()), c.dt(), c.t_end, f, cell_allowance(f.r_tail, nix));
        double l1 = 0.0, mass = 0.0;
        for (std::size_t k = 0; k < r.out.size(); ++k) {
            const double t0 = static_cast<double>(k) * c.dt();
            l1 += std::fabs(r.out[k] - ref.contaminant.mean(t0, t0 + c.dt())) * c.dt();
            mass += r.out[k] * c.dt();
        }
        l1 /= mass;
        SCOPED_TRACE(nix);
        EXPECT_LT(g.late, 0.005);
        EXPECT_LT(g.late, late_coarse);
        EXPECT_LT(l1 * 1.25, l1_coarse);
        EXPECT_LT(r.balance, 1e-9);
        EXPECT_TRUE(one_step_spikes(r.out).empty());
        EXPECT_TRUE(one_step_spikes(r.mid).empty());
        late_coarse = g.late;
        l1_coarse = l1;
    }
}

// The program's outlet keeps the jump conditions' states at 20/40/80/160 cells: its
// largest step value within 2 % of the water behind the front, 0.17495 (the plateau
// lasts 6,400 s, longer than a cell's retarded passage plus a step on every grid), and
// nothing above 1.1 times the initial water until a cell's retarded passage plus a step
// before the front.  Measured at d36570d: peaks 0.1986/0.1540/0.1583/0.1614, the first
// step above 1.1 c0 ending at 29,400/31,500/33,150/34,350 s (allowed from
// 33,875/35,085/35,686/35,988 s); at 4ed7ae6: peaks 0.2532/0.3160/0.4090/0.4285, rising
// at 32,400/33,300/33,750/34,200 s.  Since the face of a parted cell passes on the water
// the front met: peaks 0.1656/0.1745/0.1750/0.1750, rising at 36,600/36,300/36,300/
// 36,300 s; at 56b6444 peaks 0.1648/0.1745/0.1750/0.1750.  The 20 cells lost the
// plateau into the wake: a cell behind the front passed on its mean, in which the water
// that entered while the front crossed it (R_s/R_b = 0.843 of it) was mixed with the jump
// water the front left at its bottom, so each cell kept 0.843 of the deficit of the cell
// above, which starts at the clean inflow (as the front left them, cells 7/10/15/20 held
// 0.0479/0.0662/0.0847/0.0903 against the jump water's 0.0958).  Since a cell passes on
// that jump water first once the front has left it: peaks 0.17495 on every grid, rising
// at 36,600/36,300/36,300/36,300 s.
TEST(SurfactantFlush, AboveCmcOutletKeepsTheJumpStates) {
    const AboveCmcFlush f = above_cmc_case();
    for (int nix : kCells) {
        const FlushCase c = above_cmc_column(nix);
        const FlushRun r = run_flush(c);
        ASSERT_TRUE(r.ok);
        const FlushFigures g = flush_figures(step_mean(r.out, c.dt()), c.dt(), c.t_end, f, cell_allowance(f.r_tail, nix));
        SCOPED_TRACE(nix);
        EXPECT_NEAR(g.peak, f.peak, 0.02 * f.peak);
        EXPECT_GE(g.rise, outlet_time(f.r_surf) - cell_allowance(f.r_surf, nix));
    }
}

}  // namespace
}  // namespace torva::physics
