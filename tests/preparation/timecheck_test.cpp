// Time-step check: the summary, the failure blocks in both languages and the
// absolute tolerance.  Expected texts from the program's formats.
#include "preparation/timecheck.hpp"

#include <vector>

#include "preparation/prep_fixture.hpp"

namespace torva {
namespace {

class Timecheck : public prep_support::PrepTest {
protected:
    int run(const std::vector<double>& steps, double tmin, double tol, int lang) {
        Real1 step(static_cast<long>(steps.size()));
        for (std::size_t i = 0; i < steps.size(); ++i) step(static_cast<long>(i + 1)) = steps[i];
        int ierr = 9;
        timecheck(units, static_cast<int>(steps.size()), step, tmin, tol, kIout, lang, ierr);
        return ierr;
    }
};

const char* const kProtocol3 =
    "\n Subroutine TIMECHECK - time step control:\n"
    " -> time step no.     3 exceeds minimum of\n"
    "    cell passage times of a inert tracer,\n"
    "    that is: t =    0.10000E+02\n"
    " You chose:  t =    0.12000E+02\n"
    " value of delta-t =    0.20000E+01\n"
    "\n The time step width needs to be adjusted\n"
    " accordingly.\n";

// Steps 5, 5, 12 against tmin 10, tol 1 (by hand): step 3 fails; a later
// offending step is not reported.
TEST_F(Timecheck, TooLongStepInBothLanguages) {
    struct Case {
        int lang;
        const char* console;
    };
    const Case cases[] = {
        {1,
         "\n Time step control (Subroutine TIMECHECK):\n"
         " -> width of time step no.     3 exceeds\n"
         "    minimum cell passage time of an inert tracer.\n"
         "      max. allowed time step width =    0.10000E+02\n"
         "      used time step width         =    0.12000E+02\n"
         " Reduce time step width and try again.\n"},
        {2,
         "\n Zeitschrittweitenkontrolle (Routine TIMECHECK):\n"
         " -> Weite des Zeitschritts Nr.     3 ist groesser als\n"
         "    die Verweilzeit eines inerten Tracers in der kleinsten Zelle.\n"
         "      groesstmoegliche Zeitschrittweite =    0.10000E+02\n"
         "      gewaehlte Zeitschrittweite        =    0.12000E+02\n"
         " Verringern Sie die Zeitschrittweite und starten Sie die Berechnung neu.\n"},
        {3, ""},
    };
    for (const Case& c : cases) {
        con.str("");
        ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
        EXPECT_EQ(run({5.0, 5.0, 12.0, 30.0}, 10.0, 1.0, c.lang), 1);
        EXPECT_EQ(con.str(), c.console) << "lang " << c.lang;
        EXPECT_EQ(protocol(), kProtocol3);
    }
}

// Steps equal to tmin or longer by at most tol pass and count for the maximum; the
// tolerance is absolute.  No steps: maximum 0.  Too wide for f14.5: asterisks.
TEST_F(Timecheck, SummaryWhenAllStepsPass) {
    EXPECT_EQ(run({3.0, 10.0, 11.0, 2.0}, 10.0, 1.0, 1), 0);
    EXPECT_EQ(run({}, 10.0, 1.0, 1), 0);
    EXPECT_EQ(run({5e9}, 1e10, 0.0, 1), 0);
    EXPECT_EQ(con.str(), "");
    EXPECT_EQ(protocol(),
              "\n\n control of time step lengths:\n\n"
              " maximum time step length =       11.00000\n"
              " allowed time step length =       10.00000\n"
              "\n\n control of time step lengths:\n\n"
              " maximum time step length =        0.00000\n"
              " allowed time step length =       10.00000\n"
              "\n\n control of time step lengths:\n\n"
              " maximum time step length = **************\n"
              " allowed time step length = **************\n");
    // A column without flow: no cell has a passage time below the start value 1e30
    // (single precision) that the caller leaves, so the step has no limit.
    ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
    EXPECT_EQ(run({3000.0, 3000.0}, static_cast<double>(1.0E30f), 1.0, 1), 0);
    EXPECT_EQ(protocol(),
              "\n\n control of time step lengths:\n\n"
              " maximum time step length =     3000.00000\n"
              " allowed time step length =       no limit (no flow)\n");
    // 1e-3 over tmin with tol 1e-4 fails although it is small relative to the step.
    ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
    EXPECT_EQ(run({1000.001}, 1000.0, 1e-4, 1), 1);
}

}  // namespace
}  // namespace torva
