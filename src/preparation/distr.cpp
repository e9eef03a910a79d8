#include "preparation/distr.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "input/utility.hpp"
#include "runtime/stop.hpp"

namespace torva {

namespace {
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kAreaMin = 0.9900000095367432;  // 0.99 in single precision
constexpr int kPdfUnit = 222;

void caption(Units& units, int iout) { wri_para(units, iout, "pdf generation", 14); }

// Step response at the cell ends, differenced into a density per cell.
void analytic_density(Units& units, int nix, const PdfParams& p, View<double, 1> pdf_arr,
                      View<const double, 1> deltau, double v, int iout) {
    double t_end = 0.0;
    for (int i = 1; i <= nix; ++i) {
        t_end = t_end + deltau(i);
        pdf_arr(i) = ogata1d(units, p.rlength, t_end, 0.0, 1.0, v, p.lalpha, iout);
    }
    // Backwards, so that every difference is taken from the undifferenced values.
    for (int i = nix; i >= 2; --i) pdf_arr(i) = (pdf_arr(i) - pdf_arr(i - 1)) / deltau(i);
    if (nix >= 1) pdf_arr(1) = pdf_arr(1) / deltau(1);
}

double area(int nix, View<const double, 1> pdf_arr, View<const double, 1> deltau) {
    double s = 0.0;
    for (int i = 1; i <= nix; ++i) s = s + pdf_arr(i) * deltau(i);
    return s;
}

// The area block: its caption, the area and the lines saying why it must be near 1;
// the stop line goes to the console.
void report_area(Units& units, const Format& area_line, std::initializer_list<const Format*> why, double s,
                 int iout) {
    static const Format caption("(/,\" Subroutine DISTRx - pdf generation:\")");
    static const Format stop("(\" TORVA will stop now.\")");
    units.write(iout, caption);
    units.write(iout, area_line, {s});
    for (const Format* f : why) units.write(iout, *f);
    units.write(kConsole, stop);
}

void report_small_area(Units& units, double s, int iout) {
    static const Format a2("(\" Total area below the pdf is only \",f6.3)");
    static const Format a3("(\" but should be equal to 1 to get an accurate\")");
    static const Format a4("(\" results. You should consider more model cells\")");
    static const Format a5("(\" or larger cell widths (delta tau).\")");
    report_area(units, a2, {&a3, &a4, &a5}, s, iout);
}

// An area above 1: the outlet would pass on more than entered the layer.
void report_large_area(Units& units, double s, int iout) {
    static const Format a2("(\" Total area below the pdf is \",e12.5)");
    static const Format a3("(\" but should be equal to 1: more mass would\")");
    static const Format a4("(\" leave the layer than entered it.\")");
    report_area(units, a2, {&a3, &a4}, s, iout);
}

// In the layered mode every density, not only the analytic one, carries the inflow of
// a layer to its outlet and on to the next layer by its area over the cells: what the
// area lacks is lost from the balance, what it has beyond 1 is made up.  (In modes 3
// and 4 the density only shapes the breakthrough curve; the balances do not use it.)  An area below `least` (or not a number) is refused with the
// area block, one above 2 - least (as far above 1 as least lies below it) with its
// counterpart.
bool area_reaches(Units& units, int n, View<const double, 1> pdf_arr, View<const double, 1> widths, double least,
                  int iout) {
    const double s = area(n, pdf_arr, widths);
    if (s >= least && s <= 2.0 - least) return true;
    if (s > 1.0)
        report_large_area(units, s, iout);
    else
        report_small_area(units, s, iout);
    return false;
}

// A count beyond the tables: refused before anything is written into them.  The
// input pass keeps the layered mode's counts within the tables; the cell count of a
// single column in modes 3 and 4 reaches distr1 untested.
void report_count_beyond_table(Units& units, const char* what, int count, int limit, int iout) {
    static const Format c1("(/,\" Subroutine DISTRx - pdf generation:\")");
    static const Format c2("(\" Number of \",a,\" \",i10,\" is not within 1 to \",i5,\".\")");
    static const Format stop("(\" TORVA will stop now.\")");
    units.write(iout, c1);
    units.write(iout, c2, {std::string_view(what), count, limit});
    units.write(kConsole, stop);
}

// An analytic layer whose water cannot move forward (a water-filled porosity or a flow
// of zero, or below zero) has no travel-time window: the density would be all NaN and
// the area test would fail with a misleading block.  Refused with the values.
bool forward_velocity(Units& units, int m, double flow_rate, double flow_area, double epor_sat, double v,
                      int iout) {
    static const Format c1("(/,\" Subroutine DISTRx - pdf generation:\")");
    static const Format c2("(\" Model/Layer No. \",i2,\": no positive pore velocity.\")");
    static const Format c3("(\" flow_rate = \",e12.5,\"  flow_area = \",e12.5,\"  epor*sat = \",e12.5)");
    static const Format stop("(\" TORVA will stop now.\")");
    if (v > 0.0 && std::isfinite(v)) return true;
    units.write(iout, c1);
    units.write(iout, c2, {m});
    units.write(iout, c3, {flow_rate, flow_area, epor_sat});
    units.write(kConsole, stop);
    return false;
}

// Report of an analytic density: the title line, distance and dispersivity.
void report_analytic_head(Units& units, const Format& title, double rlength, double lalpha, int iout) {
    static const Format r2("(\" done with the following parameters:\",/)");
    static const Format r3("(\" distance =     \",e12.5)");
    static const Format r4("(\" dispersivity = \",e12.5)");
    units.write(iout, title);
    units.write(iout, r2);
    units.write(iout, r3, {rlength});
    units.write(iout, r4, {lalpha});
}

// Type 0: false with ierr 1 when the area is too small (no pdf file then); otherwise
// true with the dump's flag, which does not keep the pdf file from being written.
bool distr_analytic(Units& units, int nix, const PdfParams& p, View<double, 1> pdf_arr,
                    View<const double, 1> deltau, double v, int iout, int& ierr) {
    static const Format r1("(\" analytical calculation was \")");
    static const Format r5("(\" pdf sum =      \",e12.5)");
    if (p.lana == 1) analytic_density(units, nix, p, pdf_arr, deltau, v, iout);
    const double s = area(nix, pdf_arr, deltau);
    if (!(s >= kAreaMin)) {  // an area that is not a number fails as well
        report_small_area(units, s, iout);
        ierr = 1;
        return false;
    }
    caption(units, iout);
    report_analytic_head(units, r1, p.rlength, p.lalpha, iout);
    units.write(iout, r5, {s});
    wr_d1d(units, iout, "pdf values", 10, pdf_arr, nix, ierr);
    return true;
}

// Types 1 and 2, evaluated at the cell midpoints.
template <class Density>
void midpoint_density(int nix, View<double, 1> pdf_arr, View<const double, 1> deltau, Density density) {
    double t_mid = 0.0;
    for (int i = 1; i <= nix; ++i) {
        t_mid = i == 1 ? deltau(1) / 2.0 : t_mid + deltau(i - 1) / 2.0 + deltau(i) / 2.0;
        pdf_arr(i) = density(t_mid);
    }
}

// Report of types 1 and 2: the title line and the given mean and variance.
void report_moments_head(Units& units, const PdfParams& p, const Format& title, int iout, bool with_caption) {
    static const Format r2("(\" done with the following parameters:\",/)");
    static const Format r3("(\" mean =     \",e12.5)");
    static const Format r4("(\" variance = \",e12.5)");
    if (with_caption) caption(units, iout);
    units.write(iout, title);
    units.write(iout, r2);
    units.write(iout, r3, {p.pdfmean});
    units.write(iout, r4, {p.pdfvar});
}

// Report of types 1 and 2: the area and the density values.
void report_moments_tail(Units& units, int nix, View<const double, 1> pdf_arr, double s, int iout, int& ierr) {
    static const Format r7("(\" pdf sum =             \",e12.5)");
    units.write(iout, r7, {s});
    wr_d1d(units, iout, "pdf values", 10, pdf_arr, nix, ierr);
}

void distr_lognormal(Units& units, int nix, const PdfParams& p, View<double, 1> pdf_arr,
                     View<const double, 1> deltau, int iout, bool with_caption, int& ierr) {
    static const Format w1("(/,/,\" Subroutine DISTR:\",/)");
    static const Format w2("(\" !! WARNING !! : log-scaled mean negative.\")");
    static const Format r1("(\" generation of log-normal distribution was \")");
    static const Format r5("(\" log-scaled mean =     \",e12.5)");
    static const Format r6("(\" log-scaled variance = \",e12.5)");
    const double sigma = std::sqrt(std::log(p.pdfvar / p.pdfmean / p.pdfmean + 1.0));
    const double mu = std::log(p.pdfmean) - 0.5 * sigma * sigma;
    if (mu < 0.0) {
        units.write(kConsole, w1);
        units.write(kConsole, w2);
    }
    midpoint_density(nix, pdf_arr, deltau, [&](double t) { return lognormal(mu, sigma, t); });
    const double s = area(nix, pdf_arr, deltau);
    report_moments_head(units, p, r1, iout, with_caption);
    units.write(iout, r5, {mu});
    units.write(iout, r6, {sigma * sigma});
    report_moments_tail(units, nix, pdf_arr, s, iout, ierr);
}

void distr_normal(Units& units, int nix, const PdfParams& p, View<double, 1> pdf_arr,
                  View<const double, 1> deltau, int iout, bool with_caption, int& ierr) {
    static const Format r1("(\" generation of normal distribution was \")");
    const double mu = p.pdfmean;
    const double sigma = std::sqrt(p.pdfvar);
    midpoint_density(nix, pdf_arr, deltau, [&](double t) { return normal(mu, sigma, t); });
    const double s = area(nix, pdf_arr, deltau);
    report_moments_head(units, p, r1, iout, with_caption);
    report_moments_tail(units, nix, pdf_arr, s, iout, ierr);
}

// Layered hydraulics: cumulated lengths, series conductivity, the missing boundary
// value and the heads at the ends of every layer.
void chain_hydraulics(LayerPdfTables& tab, LayerChainFlow& flow) {
    const int nmod = tab.nmod;
    tab.totrlength(1) = tab.rlength(1);
    for (int m = 2; m <= nmod; ++m) tab.totrlength(m) = tab.totrlength(m - 1) + tab.rlength(m);
    const double len = tab.totrlength(nmod);
    double s = 0.0;
    for (int m = 1; m <= nmod; ++m) s = s + tab.rlength(m) / flow.kf5(m);
    const double kmean = 1.0 / (s / len);
    switch (flow.bc_case) {
        case 1: flow.flow_rate = flow.flow_area * kmean * (flow.head_in - flow.head_out) / len; break;
        case 2: flow.head_in = flow.flow_rate * len / flow.flow_area / kmean + flow.head_out; break;
        case 3: flow.head_out = flow.head_in - flow.flow_rate * len / flow.flow_area / kmean; break;
        default: break;
    }
    flow.h1(1) = flow.head_in;
    flow.h2(nmod) = flow.head_out;
    for (int m = 1; m <= nmod; ++m) {
        flow.h2(m) = flow.h1(m) - tab.rlength(m) * flow.flow_rate / flow.flow_area / flow.kf5(m);
        if (m < nmod) flow.h1(m + 1) = flow.h2(m);
    }
}

void equal_cells(View<double, 1> widths, int n, double window) {
    for (int i = 1; i <= n; ++i) widths(i) = window / n;
}

// First window of an analytic layer: 10 sqrt(alpha/L) L/v, about seven standard
// deviations of the travel time, cut to a whole number.
double first_window(double length, double alpha, double v) {
    return std::trunc(10.0 / std::sqrt(length / alpha) * length / v);
}

// Where widening stops helping: the window reaches past the mean travel time L/v by
// the first window's width, so the area then lacks nothing that a wider window would
// add.  Only a long layer (L/alpha above about 100) starts short of the mean.
double widest_window(double length, double alpha, double v) {
    return length / v + 10.0 / std::sqrt(length / alpha) * length / v;
}

// Widening by 1.2 (single precision) to a whole number, by at least one unit so that
// a small window grows as well.
double wider_window(double w) {
    const double wider = std::trunc(w * 1.2000000476837158);  // whole part, without an int overflow
    return wider > w ? wider : w + 1.0;
}

// Analytic layer m: window, density and its area, widened while too small.  false
// (ierr 1) when it stays too small.
bool layer_analytic(Units& units, LayerPdfTables& tab, int m, double v, int iout, double& window, double& sum,
                    int& ierr) {
    static const Format y1("(\" Parameter for analyt. calculation\")");
    static const Format y2("(\" are not appropriately set.\",/)");
    static const Format y3("(\" pdf sum =      \",e12.5)");
    static const Format y4("(\"Sum is too low.\")");
    static const Format y5("(\"Next try ...\")");
    static const Format f1("(\" Analyt. calculation of pdf data\")");
    static const Format f2("(\" failed. No sufficiently accurate\",/)");
    static const Format f3("(\" could be generated.\",/)");
    static const Format f6("(\"The program will stop now.\")");
    const int n = tab.ntimecells(m);
    View<double, 1> widths = tab.deltime.slice(m);
    View<double, 1> dens = tab.pdf_arr.slice(m);
    PdfParams p;
    p.rlength = tab.rlength(m);
    p.lalpha = tab.lalpha(m);
    window = first_window(p.rlength, p.lalpha, v);
    const double widest = widest_window(p.rlength, p.lalpha, v);
    for (int tries = 0;; ++tries) {
        equal_cells(widths, n, window);
        if (tab.lana(m) == 1) analytic_density(units, n, p, dens, widths, v, iout);
        sum = area(n, dens, widths);
        if (sum >= tab.pdf_sum_min) return true;
        // After the five widenings with their retry blocks, a window short of the
        // mean travel time goes on growing (a bounded number of times: by 1.2 each)
        // until it reaches past the mean; beyond that the sum cannot grow further.
        if (tries >= 5 && (window >= widest || !(window < 2.0e9))) {
            units.write(iout, f1);
            units.write(iout, f2);
            units.write(iout, f3);
            units.write(iout, y3, {sum});
            units.write(iout, y4);
            units.write(iout, f6);
            ierr = 1;
            return false;
        }
        units.write(iout, y1);
        units.write(iout, y2);
        units.write(iout, y3, {sum});
        units.write(iout, y4);
        units.write(iout, y5);
        window = wider_window(window);
    }
}

void report_layer_analytic(Units& units, const LayerPdfTables& tab, int m, double window, double sum, int iout,
                           int& ierr) {
    static const Format r1("(\" Analytical calculation was \")");
    static const Format r5("(\" max. travel time = \",e12.5)");
    static const Format r6("(\" # of time cells = \",i5)");
    static const Format r7("(\" cell width = \",e12.5)");
    static const Format r8("(\" pdf sum =      \",e12.5)");
    report_analytic_head(units, r1, tab.rlength(m), tab.lalpha(m), iout);
    units.write(iout, r5, {window});
    units.write(iout, r6, {tab.ntimecells(m)});
    units.write(iout, r7, {tab.deltime(1, m)});
    units.write(iout, r8, {sum});
    wr_d1d(units, iout, "pdf values", 10, tab.pdf_arr.slice(m), tab.ntimecells(m), ierr);
}

// Analytic layer m of the chain: false (ierr 1) when distr2 ends here.  ierr comes in
// with the failures of the earlier layers' dumps, which are returned at the end: the
// layer's pdf file is still written, and a later successful dump does not clear them.
bool chain_analytic_layer(Units& units, LayerPdfTables& tab, int m, const LayerChainFlow& flow, double epor_sat,
                          double v, int iout, int& ierr) {
    if (!forward_velocity(units, m, flow.flow_rate, flow.flow_area, epor_sat, v, iout)) {
        ierr = 1;
        return false;
    }
    if (ierr == 1 && tab.lana(m) == 1) {
        // After a failed dump the chain ends at the next analytic layer, once its first
        // window is laid out and the step response at the end of its first cell
        // evaluated (which stops a layer too long for it).
        equal_cells(tab.deltime.slice(m), tab.ntimecells(m), first_window(tab.rlength(m), tab.lalpha(m), v));
        tab.pdf_arr(1, m) = ogata1d(units, tab.rlength(m), tab.deltime(1, m), 0.0, 1.0, v, tab.lalpha(m), iout);
        return false;
    }
    double window = 0.0;
    double sum = 0.0;
    if (!layer_analytic(units, tab, m, v, iout, window, sum, ierr)) return false;
    int dump_err = 0;
    report_layer_analytic(units, tab, m, window, sum, iout, dump_err);
    if (dump_err == 1) ierr = 1;
    return true;
}

// Log-normal and normal layers get their density on equal cells from 0 to the mean
// plus ten standard deviations, reported as for a single column.
void layer_given_moments(Units& units, LayerPdfTables& tab, int m, int iout, int& ierr) {
    const int n = tab.ntimecells(m);
    PdfParams p;
    p.pdftype = tab.pdftype(m);
    p.pdfmean = tab.pdfmean(m);
    p.pdfvar = tab.pdfvar(m);
    equal_cells(tab.deltime.slice(m), n, p.pdfmean + 10.0 * std::sqrt(p.pdfvar));
    if (p.pdftype == 1) {
        distr_lognormal(units, n, p, tab.pdf_arr.slice(m), tab.deltime.slice(m), iout, false, ierr);
    } else {
        distr_normal(units, n, p, tab.pdf_arr.slice(m), tab.deltime.slice(m), iout, false, ierr);
    }
}
}  // namespace

void distr2(Units& units, LayerPdfTables& tab, LayerChainFlow& flow, int& imod, std::string_view basnam, int iout,
            int& ierr) {
    static const Format first_layer("(\" -> Model/Layer No. \",i1,/)");
    static const Format next_layer("(/,/,\" -> Model/Layer No. \",i1,/)");
    ierr = 0;
    caption(units, iout);
    const long layers = std::min({static_cast<long>(tab.mxlay), tab.ntimecells.ubound(1), tab.deltime.ubound(2),
                                  tab.pdf_arr.ubound(2)});
    const long rows = std::min({static_cast<long>(tab.mxdt), tab.deltime.ubound(1), tab.pdf_arr.ubound(1)});
    if (tab.nmod < 1 || tab.nmod > layers) {
        report_count_beyond_table(units, "layers", tab.nmod, static_cast<int>(layers), iout);
        ierr = 1;
        return;
    }
    chain_hydraulics(tab, flow);
    for (imod = 1; imod <= tab.nmod; ++imod) {
        const int m = imod;
        units.write(iout, m == 1 ? first_layer : next_layer, {m});
        // The water moves through the water-filled effective pore space, as in the
        // layer's own hydraulics.
        const double epor_sat = flow.epor5(m) * flow.sat5(m);
        const double v = flow.flow_rate / flow.flow_area / epor_sat;
        const int type = tab.pdftype(m);
        if ((type == 0 || type == 1 || type == 2) && tab.ntimecells(m) > rows) {
            report_count_beyond_table(units, "time cells", tab.ntimecells(m), static_cast<int>(rows), iout);
            ierr = 1;
            return;
        }
        if (type == 0) {
            if (!chain_analytic_layer(units, tab, m, flow, epor_sat, v, iout, ierr)) return;
        } else if (type == 1 || type == 2) {
            int dump_err = 0;
            layer_given_moments(units, tab, m, iout, dump_err);
            if (dump_err == 1 || !area_reaches(units, tab.ntimecells(m), tab.pdf_arr.slice(m), tab.deltime.slice(m),
                                               tab.pdf_sum_min, iout)) {
                ierr = 1;
                return;
            }
        } else {
            // The input's widths and values stay as they are.
            const int n = static_cast<int>(std::min<long>(tab.ntimecells(m), rows));
            if (!area_reaches(units, n, tab.pdf_arr.slice(m), tab.deltime.slice(m), tab.pdf_sum_min, iout)) {
                ierr = 1;
                return;
            }
            continue;
        }
        wrdistr(units, m, tab.ntimecells(m), tab.deltime.slice(m), tab.pdf_arr.slice(m), basnam);
    }
}

double ogata1d(Units& units, double x, double t, double c0, double cin, double v, double alpha, int unit) {
    static const Format s1("(/,/,\" Sorry. Argument of function exp exceeds\")");
    static const Format s2("(\" limit in function ogata1d.\")");
    static const Format s3("(\" TORVA will stop now.\")");
    const double d = alpha * v;
    const double peclet = v * x / d;
    if (peclet > 700.0) {
        units.write(unit, s1);
        units.write(unit, s2);
        units.write(unit, s3);
        throw StopRun("ogata1d: exponent overflow");
    }
    const double s = std::sqrt(4.0 * d * t);
    return c0 + 0.5 * (cin - c0) * (std::erfc((x - v * t) / s) + std::exp(peclet) * std::erfc((x + v * t) / s));
}

double lognormal(double mu, double sigma, double t) {
    const double l = std::log(t) - mu;
    return std::exp(-(l * l) * 0.5 / sigma / sigma) / kSqrt2Pi / sigma / t;
}

double normal(double mu, double sigma, double t) {
    const double d = t - mu;
    return std::exp(-(d * d) * 0.5 / sigma / sigma) / kSqrt2Pi / sigma;
}

void distr1(Units& units, int nix, int mxdt, int imod, const PdfParams& p, View<double, 1> pdf_arr,
            View<const double, 1> deltau, View<const double, 1> va, std::string_view basnam, int iout, int& ierr) {
    ierr = 0;
    caption(units, iout);
    const int rows = static_cast<int>(std::min<long>(mxdt, pdf_arr.ubound(1)));
    if (nix > rows) {
        report_count_beyond_table(units, "time cells", nix, rows, iout);
        ierr = 1;
        return;
    }
    switch (p.pdftype) {
        case 0:
            if (!distr_analytic(units, nix, p, pdf_arr, deltau, va(1), iout, ierr)) return;
            break;
        case 1:
            distr_lognormal(units, nix, p, pdf_arr, deltau, iout, true, ierr);
            if (ierr == 1) return;  // the protocol dump failed
            break;
        case 2:
            distr_normal(units, nix, p, pdf_arr, deltau, iout, true, ierr);
            if (ierr == 1) return;
            break;
        default: break;
    }
    wrdistr(units, imod, nix, deltau, pdf_arr, basnam);
}

void wrdistr(Units& units, int imod, int n, View<const double, 1> tcwidth, View<const double, 1> pdf_arr,
             std::string_view basnam) {
    static const Format f_count("(i10)");
    static const Format f_row("(f12.1,3x,e12.5)");
    const int k = lenbasnam(basnam);
    // The layer number in two digits (i2.2); a number that does not fit shows "**".
    std::string layer = "**";
    if (imod >= 0 && imod <= 99) {
        layer[0] = static_cast<char>('0' + imod / 10);
        layer[1] = static_cast<char>('0' + imod % 10);
    }
    const std::string name = std::string(basnam.substr(0, static_cast<std::size_t>(k))) + "." + layer + ".pdf.txt";
    units.open(kPdfUnit, name, OpenMode::replace);
    units.write(kPdfUnit, f_count, {n});
    double t_end = 0.0;
    for (int i = 1; i <= n; ++i) {
        t_end = t_end + tcwidth(i);
        units.write(kPdfUnit, f_row, {t_end, pdf_arr(i)});
    }
    units.close(kPdfUnit);
}

}  // namespace torva
