// Isotherm values and slopes of the six types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chem_fixture.hpp"

namespace torva {
namespace {

struct Iso {
    std::vector<double> k;
    View<const double, 1> view() const { return View<const double, 1>(k.data(), {Dim(static_cast<long>(k.size()))}); }
    int mxp() const { return static_cast<int>(k.size()); }
};

double q(Units& u, int type, const Iso& p, double c, double r) {
    int ierr = 7;
    const double v = iso_val(u, type, p.view(), c, r, p.mxp(), ierr);
    EXPECT_EQ(ierr, 0);
    return v;
}
double dq(Units& u, int type, const Iso& p, double c, double r) {
    int ierr = 7;
    const double v = isod_val(u, type, p.view(), c, r, p.mxp(), ierr);
    EXPECT_EQ(ierr, 0);
    return v;
}

// Reference: central differences of the values, (q(c+h) - q(c-h)) / 2h, at points off
// the kinks of the table.  Types 1..5 take r = c (no partner), type 6 a fixed partner.
TEST(IsothermAnalytic, SlopeMatchesCentralDifferenceOfValue) {
    struct Case {
        int type;
        Iso p;
        double c;
        double r;  // < 0: r = c
    };
    const Iso table{{3.0, 1.0, 2.0, 3.0, 1.5, 0.5}};  // breakpoints 1, 2; slopes 3, 1.5, 0.5
    const Case cases[] = {
        {1, {{2.5}}, 0.7, -1},
        {2, {{1.3, 0.6}}, 0.8, -1},
        {3, {{4.0, 0.5}}, 0.3, -1},
        {4, {{20.0, 0.1, 5.0}}, 1.2, -1},
        {5, table, 0.5, -1},
        {5, table, 1.5, -1},
        {5, table, 2.5, -1},
        {6, {{0.8}}, 0.4, 2.0},
    };
    std::ostringstream con;
    Units u(con);
    for (const Case& cs : cases) {
        const double h = 1e-6;
        auto r = [&](double c) { return cs.r < 0 ? c : cs.r; };
        const double fd = (q(u, cs.type, cs.p, cs.c + h, r(cs.c + h)) - q(u, cs.type, cs.p, cs.c - h, r(cs.c - h))) /
                          (2 * h);
        const double slope = dq(u, cs.type, cs.p, cs.c, r(cs.c));
        EXPECT_NEAR(slope, fd, 1e-7 * std::fabs(fd) + 1e-9) << "type " << cs.type << " at c " << cs.c;
    }
}

// Reference: the closed forms of the isotherms and their special values,
// evaluated by hand.
TEST(IsothermAnalytic, ValuesAndSpecialPoints) {
    std::ostringstream con;
    Units u(con);
    const Iso lin{{2.5}}, fr{{1.3, 0.6}}, lang{{4.0, 0.5}}, bet{{20.0, 0.1, 5.0}}, bet0{{20.0, 0.1, 0.0}},
        part{{0.8}};
    const Iso table{{3.0, 1.0, 2.0, 3.0, 1.5, 0.5}};
    struct Case {
        const char* what;
        double got;
        double want;
    };
    const Case cases[] = {
        {"linear", q(u, 1, lin, 0.7, 0.7), 1.75},
        {"Freundlich c=0", q(u, 2, fr, 0.0, 0.0), 0.0},
        {"Freundlich c<0", q(u, 2, fr, -1.0, -1.0), 0.0},
        {"Freundlich slope c=0", dq(u, 2, fr, 0.0, 0.0), 0.0},
        {"Langmuir", q(u, 3, lang, 0.3, 0.3), 4.0 * 0.5 * 0.3 / 2.2},
        {"BET at c=K3", q(u, 4, bet, 5.0, 5.0), 0.0},
        {"BET K3=0", q(u, 4, bet0, 1.0, 1.0), 0.0},
        {"BET slope at c=K3 (chosen 0, like the value)", dq(u, 4, bet, 5.0, 5.0), 0.0},
        {"table c=0", q(u, 5, table, 0.0, 0.0), 0.0},
        {"table first segment", q(u, 5, table, 0.5, 0.5), 1.5},
        {"table at breakpoint 1", q(u, 5, table, 1.0, 1.0), 3.0},
        {"table slope at breakpoint 1", dq(u, 5, table, 1.0, 1.0), 2.25},
        {"table at breakpoint 2", q(u, 5, table, 2.0, 2.0), 4.5},
        {"table slope at breakpoint 2", dq(u, 5, table, 2.0, 2.0), 1.0},
        {"table beyond last breakpoint", q(u, 5, table, 4.0, 4.0), 5.5},
        {"table slope beyond", dq(u, 5, table, 4.0, 4.0), 0.5},
        {"table below 0", q(u, 5, table, -1.0, -1.0), -3.0},
        {"table slope r<0", dq(u, 5, table, -1.0, -1.0), 3.0},
        {"single-segment table: slope from 0", q(u, 5, Iso{{1.0, 2.5}}, 3.0, 3.0), 7.5},
        {"single-segment table slope", dq(u, 5, Iso{{1.0, 2.5}}, 3.0, 3.0), 2.5},
        {"partner", q(u, 6, part, 0.4, 2.0), 0.64},
        {"partner r=0", q(u, 6, part, 0.4, 0.0), 0.0},
        {"partner slope r=0", dq(u, 6, part, 0.4, 0.0), 0.0},
        {"linear slope r=0", dq(u, 1, lin, 0.0, 0.0), 0.0},
        {"linear slope r<0", dq(u, 1, lin, 0.5, -1.0), 0.0},
        {"Langmuir slope r<0", dq(u, 3, lang, 0.5, -1.0), 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-14) << c.what;
    EXPECT_EQ(con.str(), "");
}

// A term gathered once (iso_term) gives iso_val's value bit for bit: the probes of a
// front cell's waters and the grain model's outer water sum such terms in place of
// iso_val.  The partners and concentrations are chosen so that another order of the
// products ((K1 r) c against K1 (r c)) changes the last bit.
TEST(IsothermTerm, GivesIsoValsBits) {
    std::ostringstream con;
    Units u(con);
    const Iso lin{{0.1}}, fr{{1.3, 0.6}}, lang{{4.0, 0.5}}, bet{{20.0, 0.1, 5.0}}, part{{0.1}};
    const Iso table{{3.0, 1.0, 2.0, 3.0, 1.5, 0.5}};
    struct Case {
        int type;
        const Iso* p;
        double partner;  // NaN: the concentration itself
    };
    const double self = std::nan("");
    const Case cases[] = {{1, &lin, self}, {2, &fr, self}, {3, &lang, self}, {4, &bet, self},
                          {5, &table, self}, {6, &part, 0.3}, {6, &part, 1.7}, {6, &part, self}};
    for (const Case& k : cases)
        for (double c : {0.7, 0.33, 3.1, 0.0, -0.5}) {
            const IsoTerm t = iso_term(k.type, k.p->view(), 1.0, k.partner);
            const double want = iso_val(u, k.type, k.p->view(), c, std::isnan(k.partner) ? c : k.partner, k.p->mxp());
            const double got = t.value(u, c, k.p->mxp());
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "type " << k.type << ", c " << c << ": " << got << " against " << want;
        }
    EXPECT_EQ(con.str(), "");
}

}  // namespace
}  // namespace torva
