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

// Densities at t; i (the cell) is not used; ierr is set to 0.
void lognormal(int i, double mu, double sigma, double t, double& f, int& ierr);
void normal(int i, double mu, double sigma, double t, double& f, int& ierr);

// Density of the column's nix time cells (widths deltau) into pdf_arr(1..nix), its
// protocol and the layer's pdf file.  Only va(1) is read.  ierr 1 when the analytic
// density's area is below 0.99 or a protocol dump fails.
void distr1(Units& units, int nix, int mxdt, int imod, const PdfParams& p, View<double, 1> pdf_arr,
            View<const double, 1> deltau, View<const double, 1> va, std::string_view basnam, int iout, int sim_mode,
            int& ierr);

// The pdf file "<basnam>.<imod, two digits>.pdf.txt": n, then per cell the travel time
// at its end and the density.  extent is the declared extent of tcwidth.
void wrdistr(Units& units, int mxdt, int imod, int n, View<const double, 1> tcwidth, int extent,
             View<const double, 1> pdf_arr, std::string_view basnam);

}  // namespace torva
