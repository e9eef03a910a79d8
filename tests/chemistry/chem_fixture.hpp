// A small cell for the chemistry tests: one set of run arrays for nj lithocomponents
// and ns surfactants, isotherms set per test, and a protocol file read back as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>

#include "chemistry/reaclib.hpp"
#include "support/files.hpp"
#include "support/scratch.hpp"

namespace torva::chemtest {

struct Cell {
    int nj;
    int ns;
    int fs;
    int mxp;
    double b_dens = 1.6;
    double por = 0.4;
    double epor = 0.4;

    Real1 f_lith;
    Int1 isorp_s;
    Real2 psorp_s;
    Int1 isorp_ct, imono_ct, imic_ct;
    Real2 psorp_ct, pmono_ct, pmic_ct;
    Real1 f_eq;
    Real2 s_sorb;
    Real1 s_mic;
    Real1 nip_lith, p_dens;

    Cell(int nj_, int ns_, int fs_, int mxp_ = 6)
        : nj(nj_), ns(ns_), fs(fs_), mxp(mxp_), f_lith(nj_), isorp_s(nj_), psorp_s(mxp_, nj_), isorp_ct(nj_),
          imono_ct(ns_), imic_ct(ns_), psorp_ct(mxp_, nj_), pmono_ct(mxp_, ns_), pmic_ct(mxp_, ns_), f_eq(nj_),
          s_sorb(nj_, ns_), s_mic(ns_), nip_lith(nj_), p_dens(nj_) {
        for (int l = 1; l <= nj; ++l) {
            f_lith(l) = 1.0 / nj;
            f_eq(l) = 1.0;
            isorp_s(l) = 1;
            isorp_ct(l) = 1;
            p_dens(l) = 2650.0;
        }
        for (int s = 1; s <= ns; ++s) {
            imono_ct(s) = 1;
            imic_ct(s) = 1;
        }
    }

    static void set(Real2& p, int col, std::initializer_list<double> k) {
        int i = 1;
        for (double v : k) p(i++, col) = v;
    }

    ChemDims dims() const { return ChemDims{nj, ns, fs, mxp}; }
    CellSoil soil() const { return CellSoil{f_lith.view(), b_dens, por, epor}; }
    SurfSorption surf() const { return SurfSorption{isorp_s.view(), psorp_s.view()}; }
    ContSorption cont() const {
        return ContSorption{isorp_ct.view(), imono_ct.view(), imic_ct.view(), psorp_ct.view(),
                            pmono_ct.view(),  pmic_ct.view(),  f_eq.view()};
    }
    SurfPhases phases() const { return SurfPhases{s_sorb.view(), s_mic.view()}; }
    LithPores pores() const { return LithPores{nip_lith.view(), p_dens.view()}; }
};

inline PrMode pr(int code, int first = 0, int last = 0) {
    PrMode p;
    p(1) = code;
    p(2) = first;
    p(3) = last;
    return p;
}

// Console captured in a string, the protocol on unit 13 in a temporary file.
struct Io {
    static constexpr int iout = 13;
    std::ostringstream con;
    std::istringstream in;
    Units units{con, in};
    std::string path;

    Io() {
        // Several Io may live in one test: the object's address tells them apart.
        std::string suffix = std::to_string(reinterpret_cast<std::uintptr_t>(this));
        suffix.append(".txt");
        path = test_support::scratch_path("chem_protocol_at", suffix).string();
        units.open(iout, path, OpenMode::replace);
    }
    ~Io() { std::remove(path.c_str()); }
    ChemProtocol protocol(const PrMode& p = PrMode{}, int it = 0) { return ChemProtocol{units, iout, p, it}; }
    std::string protocol_text() {
        units.flush_all();
        return test_support::read_file(path);
    }
};

}  // namespace torva::chemtest
