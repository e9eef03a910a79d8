// Sections of the layer preparation from the initial parcels on: parcels, inflow
// masses, retardation of every component in every cell, the retardation protocol,
// the series exponents and the interpolation data of breakthrough positions and
// profile times.  prepare() calls them in its fixed order and gates them by the
// simulation mode; each writes its own protocol and refusals.
#pragma once

#include "preparation/prepare.hpp"
#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

// One parcel of one partition per cell and component, tiling the column, each
// registered in the cell-parcel relation.  Refuses (protocol block, ierr 1, parcel
// arrays untouched) mxip below 2, a layer with more cells than mxv and an mxpic
// below 1.
void prep_parcels(PrepareArgs& a, int& ierr);

// Mode 0: every component an unretarded tracer (retard 1, vret = va, passt = maxt)
// and the inflow masses as in the other modes.
void prep_tracer(PrepareArgs& a);

// Sorption capacity of every surfactant on every lithocomponent at its cmc and the
// inflow mass of every component and step.
void prep_inflow(PrepareArgs& a);

// Per cell: root-search flags, surfactant and contaminant equilibria and retardation
// factors, passage times and retarded velocities.  ierr 1 when a cell equilibrium or
// retardation factor fails (the callee's block is in the protocol).
void prep_cell_retardation(PrepareArgs& a, int& ierr);

// Cells that hold none of a component take its retardation factor from upstream.
void prep_inheritance(PrepareArgs& a);

// Header and step-0 block of the retardation protocol (unit iret).
void prep_retardation_protocol(PrepareArgs& a);

// Exponents of the series solution of the intra-particle diffusion.
void prep_series_exponents(PrepareArgs& a);

// Bracketing cells and levers of every breakthrough position, bracketing steps and
// levers of every profile time, with their protocol.  A position outside the column
// (or not a number) is refused: protocol block, ierr 1.
void prep_interpolation(PrepareArgs& a, int& ierr);

// One step block of the retardation protocol: the step number, then per component its
// number and the factors of all cells, six to a line.  Used for step 0 here and for
// every time step by the layer driver.
void wri_retard_step(Units& units, int iret, int it, View<const double, 2> retard, int ncomp, int nix);

}  // namespace torva
