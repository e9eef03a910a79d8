/*
 * Checks each time step against the shortest cell passage time, stops at the first step that is
 * too long and writes its report to the protocol and, in the chosen language, to the console.
 * Where every step passes, it writes a summary with the largest step and the limit to the
 * protocol. The report helper has no state of its own; only `timecheck` calls it.
 */
#include "preparation/timecheck.hpp"

#include "input/utility.hpp"

namespace torva {

namespace {
// The shortest passage time starts from this value; a layer whose cells all stay at
// or above it has no flow that the check could measure.
constexpr double kNoPassage = static_cast<double>(1.0E30f);

// Writes the protocol block first, always; the console block follows only for a known language.
void report_too_long(Units& units, int it, double step_len, double tmin, int iout, int lang) {
    static const Format p1("(/,\" Subroutine TIMECHECK - time step control:\")");
    static const Format p2("(\" -> time step no. \",i5,\" exceeds minimum of\")");
    static const Format p3("(\"    cell passage times of a inert tracer,\")");
    static const Format p4("(\"    that is: t = \",e14.5)");
    static const Format p5("(\" You chose:  t = \",e14.5)");
    static const Format p6("(\" value of delta-t = \",e14.5)");
    static const Format p7("(/,\" The time step width needs to be adjusted\")");
    static const Format p8("(\" accordingly.\")");
    units.write(iout, p1);
    units.write(iout, p2, {it});
    units.write(iout, p3);
    units.write(iout, p4, {tmin});
    units.write(iout, p5, {step_len});
    // The amount by which the step exceeds the limit: a step of 12 against a tmin of 10 prints
    // 2.0.
    units.write(iout, p6, {step_len - tmin});
    units.write(iout, p7);
    units.write(iout, p8);

    static const Format e1("(/,\" Time step control (Subroutine TIMECHECK):\")");
    static const Format e2("(\" -> width of time step no. \",i5,\" exceeds\")");
    static const Format e3("(\"    minimum cell passage time of an inert\",\" tracer.\")");
    static const Format e4("(\"      max. allowed time step width = \",e14.5)");
    static const Format e5("(\"      used time step width         = \",e14.5)");
    static const Format e6("(\" Reduce time step width and try again.\")");
    static const Format g1("(/,\" Zeitschrittweitenkontrolle\",\" (Routine TIMECHECK):\")");
    static const Format g2("(\" -> Weite des Zeitschritts Nr. \",i5,\" ist\",\" groesser als\")");
    static const Format g3("(\"    die Verweilzeit eines inerten Tracers\",\" in der kleinsten Zelle.\")");
    static const Format g4("(\"      groesstmoegliche Zeitschrittweite = \",e14.5)");
    static const Format g5("(\"      gewaehlte Zeitschrittweite        = \",e14.5)");
    static const Format g6("(\" Verringern Sie die Zeitschrittweite und \",\"starten Sie die Berechnung neu.\")");
    // The console block in English (1) or German (2): six lines, the values in the same places.
    static const Format* const block[2][6] = {{&e1, &e2, &e3, &e4, &e5, &e6}, {&g1, &g2, &g3, &g4, &g5, &g6}};
    // An unknown language leaves the report in the protocol only, and the caller still gets ierr
    // 1.
    if (lang != 1 && lang != 2) return;
    const Format* const* f = block[lang - 1];
    units.write(kConsole, *f[0]);
    units.write(kConsole, *f[1], {it});
    units.write(kConsole, *f[2]);
    units.write(kConsole, *f[3], {tmin});
    units.write(kConsole, *f[4], {step_len});
    units.write(kConsole, *f[5]);
}
}  // namespace

void timecheck(Units& units, int nit, View<const double, 1> step, double tmin, double tol, int iout,
               int lang, int& ierr) {
    static const Format s1("(/,/,\" control of time step lengths:\",/)");
    static const Format s2("(\" maximum time step length = \",f14.5)");
    static const Format s3("(\" allowed time step length = \",f14.5)");
    ierr = 0;
    // Starts at zero, so with no steps, or none above zero, the summary prints 0 as the largest
    // step.
    double largest = 0.0;
    for (int it = 1; it <= nit; ++it) {
        // A step fails only where it is longer than tmin and comp_dbl returns 0 for it against
        // tmin with tol. A NaN tmin makes the first test false, so every step passes.
        if (step(it) > tmin && comp_dbl(step(it), tmin, tol) == 0) {
            report_too_long(units, it, step(it), tmin, iout, lang);
            ierr = 1;
            return;
        }
        // Taken after the test, so it only holds steps that passed.
        if (step(it) > largest) largest = step(it);
    }
    units.write(iout, s1);
    units.write(iout, s2, {largest});
    // False for a NaN tmin as well, which therefore also takes the no-limit branch.
    if (tmin < kNoPassage) {
        units.write(iout, s3, {tmin});
    } else {
        // Water that stands (a column without flow) gives no cell a passage time, and
        // no step can carry a tracer past a cell.
        static const Format none("(\" allowed time step length = \",a14,a)");
        units.write(iout, none, {"no limit", " (no flow)"});
    }
}

}  // namespace torva
