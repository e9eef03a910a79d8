// Fast routes and the general routes they stand for.
//
// The hot paths of a time step have a second, faster route beside the general one.
// Each pair must give the same bits; a test runs both routes on inputs where they
// would part if either changed, and requires equal results.  Changing either route of
// a pair means running its guard tests (tests/<folder>/..., named below).
//
// 1. Reactive step of a cell: kept route vs full step (src/reaction/react.cpp).
//    react() takes the kept route (kept_cell) for a cell of a bound stage
//    (bind_reaction_stage, called by reactive_stage in layer_driver.cpp) whose
//    contaminants are all equilibrium-only, whose totals and dissolved concentrations
//    are the ones last kept and whose entering water is the water they hold (unless the
//    factor is the same at every concentration: then the outflow rule has nothing to
//    decide); within the full step, contaminant() skips
//    group B on an unchanged total.  Off: unbound calls, output class 5 (any step),
//    surfactants, grain diffusion, degradation.
//    Guard: ReactKeptEquilibrium.KeptRouteMatchesFullRouteBitForBit (bound vs unbound
//    calls), ReactKeptEquilibrium.FollowsTheTotal, .DegradesNothing.
//
// 2. Parcel summation: range vs per cell (src/transport/parc2cell.cpp).
//    reactive_stage in layer_driver.cpp sums all cells at once (parc2cell_range)
//    where the stage table holds the program's own summation and reactive step, and
//    fills the record of front cells from those totals before the cell loop
//    (fill_front_waters); with output class 3 in the step range or the parcel
//    listing on, parc2cell sums each cell again within the loop with its records
//    (traced_totals).  A stage table of other routines: parc2cell per cell, and
//    react() fills the record's entries each cell reads itself.
//    Guard: TransportTest.RangeSummationMatchesPerCellOnUnequalCells,
//    TransportTest.PlainTracedAndRangeSummationAgreeBitForBit.
//
// 3. Post-step cell loop: lean vs traced (src/output/postpare.cpp).
//    cell_loop takes lean_cell_loop (and samples every breakthrough position at the
//    end) in modes 1 to 5 without surfactant and without output class 6 in the step
//    range, where the arrays have the layer's shapes; else the traced loop, which
//    samples each cell's positions after that cell.
//    Guard: Postpare.UntracedLoopMatchesTracedLoopOnPartitionedCells,
//    Postpare.UntracedLoopMatchesTracedLoop.
//
// 4. Freundlich closure node block: AVX2 vs x86-64 baseline (src/grain/closures.cpp).
//    s1_dsf takes the AVX2 block where the build has it and the processor runs it
//    (node_block_avx2), else the baseline; NodeBlockRoute::baseline forces the latter.
//    Guard: GrainClosures.NodeBlockRoutesAgreeBitForBit (both routes on every x86-64
//    machine; it also requires the AVX2 route where the processor has AVX2).
//
// 5. E fields of the record writer: short route vs exact conversion
//    (src/runtime/format.cpp).  put_expo and put_expo_general take short_digits for up
//    to 9 digits except within 1e-3 of a rounding tie, near the ends of the range and
//    next to powers of ten, where std::to_chars decides.
//    Guard: Format.ExponentFieldsNextToTiesMatchTheExactConversion,
//    Format.ExponentFieldsMatchTheExactConversion,
//    Format.ExponentDigitsMatchTheExactConversion (against the C library's printf).
//
// The protocol trace switches routes 1 to 3 to their general side: output class 5 the
// kept reactive route (for the whole run, not only the step range), class 3 in its
// step range (or the parcel listing) the range summation, class 6 in its step range
// the lean post-step loop.  Debugging with the trace therefore looks at the general
// routes; the guard tests above hold the fast ones to them.  Routes 4 and 5 do not
// depend on the trace.
#pragma once
