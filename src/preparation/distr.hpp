// Travel-time probability densities per time cell: analytic (advection-dispersion
// step response, differenced over the cells), log-normal, normal, or as given by the
// input; and the pdf file that records them.
#pragma once

#include <string_view>

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

// Travel-time distribution parameters of one layer (its entries of the per-layer
// input arrays).
struct PdfParams {
    int pdftype = 0;         // 0 analytic, 1 log-normal, 2 normal, 3 external file, 4 main input file
    double pdfmean = 0.0;    // mean travel time [T] (types 1 and 2)
    double pdfvar = 0.0;     // variance of the travel time [T^2] (types 1 and 2)
    double lalpha = 0.0;     // dispersivity [L] (type 0)
    double rlength = 0.0;    // travel distance [L] (type 0)
    int lana = 0;            // 1: compute the type-0 density
};

// Relative concentration at distance x and time t of 1-D advection-dispersion with
// velocity v and dispersion alpha*v, for inflow cin switched on at t = 0 into a column
// at c0.  Writes the three lines to `unit` and throws StopRun when v x / D > 700.
double ogata1d(Units& units, double x, double t, double c0, double cin, double v, double alpha, int unit);

// Densities at t.
double lognormal(double mu, double sigma, double t);
double normal(double mu, double sigma, double t);

// Density of the column's nix time cells (widths deltau) into pdf_arr(1..nix), its
// protocol and the layer's pdf file.  Only va(1) is read.  ierr 1 when the analytic
// density's area is below 0.99 (the area block, no pdf file), a protocol dump fails, or nix exceeds mxdt or the extent of
// pdf_arr (refused before anything is written into it).
void distr1(Units& units, int nix, int mxdt, int imod, const PdfParams& p, View<double, 1> pdf_arr,
            View<const double, 1> deltau, View<const double, 1> va, std::string_view basnam, int iout, int& ierr);

// The pdf file "<basnam>.<imod, two digits>.pdf.txt": n, then per cell the travel time
// at its end and the density.  Nothing is tested: n must not exceed the extents of
// tcwidth and pdf_arr, which its callers (distr1, distr2) ensure.
void wrdistr(Units& units, int imod, int n, View<const double, 1> tcwidth, View<const double, 1> pdf_arr,
             std::string_view basnam);

// Travel-time tables of the layered mode, one column or entry per layer, owned by the
// main program.
struct LayerPdfTables {
    int mxdt = 0;                       // first extent of deltime and pdf_arr (1000)
    int mxlay = 0;                      // second extent of deltime and pdf_arr, extent of ntimecells (20)
    int nmod = 0;                       // number of layers
    View<const int, 1> ntimecells;      // (mxlay) time cells of each layer
    View<double, 2> deltime;            // (mxdt, mxlay) time-cell widths [T]
    View<double, 2> pdf_arr;            // (mxdt, mxlay) density per time cell [1/T]
    View<const int, 1> pdftype;         // (nmod) pdf type of each layer, as PdfParams::pdftype
    View<const double, 1> pdfmean;      // (nmod) mean travel time [T] (types 1 and 2)
    View<const double, 1> pdfvar;       // (nmod) variance of the travel time [T^2] (types 1 and 2)
    View<const int, 1> lana;            // (nmod) 1: compute the type-0 density
    View<const double, 1> lalpha;       // (nmod) dispersivity [L]
    View<const double, 1> rlength;      // (nmod) length of each layer [L]
    View<double, 1> totrlength;         // (nmod) travel length from the inflow to the end of each layer [L]
    double pdf_sum_min = 0.0;           // smallest accepted area of a layer's density [-]
};

// Steady flow through the chain of layers.
struct LayerChainFlow {
    int bc_case = 0;                    // 1 heads given; 2 flow rate and outlet head; 3 flow rate and inlet head
    double flow_area = 0.0;             // cross-section of the column [L^2]
    double head_in = 0.0;               // head at the inflow of the chain [L]: computed in case 2
    double head_out = 0.0;              // head at the outflow of the chain [L]: computed in case 3
    double flow_rate = 0.0;             // volumetric flow rate [L^3/T]: computed in case 1
    View<const double, 1> kf5;          // (nmod) conductivity of each layer [L/T]
    View<const double, 1> epor5;        // (nmod) effective porosity of each layer, without saturation [-]
    View<const double, 1> sat5;         // (nmod) saturation of each layer [-]; the pore velocity is
                                        //   q / (epor5 sat5), as the layer's hydraulics forms it
    View<double, 1> h1;                 // (nmod) head at the top of each layer [L]
    View<double, 1> h2;                 // (nmod) head at the bottom of each layer [L]
};

// Layered hydraulics and the density of every layer computed here (types 0, 1, 2),
// with protocol and pdf files.  imod serves as the layer counter.  An analytic layer
// starts from the window 10 sqrt(alpha/L) L/v (whole units) and is widened by 1.2, by
// at least one unit, with a retry block each time, up to five times; a window that
// still falls short of the mean travel time is widened further until it reaches past
// the mean by the first window's width.  ierr 1 when the density then
// still stays below pdf_sum_min (or a dump failed); a layer of another type whose
// density's area over its cells falls below pdf_sum_min gets the area block and ierr 1.
// Counts beyond the tables (nmod outside 1..mxlay, or more time cells than mxdt in a
// layer whose column is filled here) are refused before anything is written; the
// input pass already keeps them within the tables.
void distr2(Units& units, LayerPdfTables& tab, LayerChainFlow& flow, int& imod, std::string_view basnam, int iout,
            int& ierr);

}  // namespace torva
