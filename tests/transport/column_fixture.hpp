// A column for transport runs without the rest of the program: the run's and the
// layer's state allocated as the main program does, cells, retarded velocities and
// steps set directly, and the initial parcels built the way the layer preparation
// builds them (one parcel of one partition per cell, parcel 1 at the outlet).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "run/allocate.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva::transport_test {

struct ColumnShape {
    std::vector<double> delx;               // cell lengths
    std::vector<std::vector<double>> vret;  // [component][cell] retarded velocities
    int ns = 0;                             // surfactant components (numbered first)
    int nit = 10;
    double dt = 1.0;  // length of every step
    int mxv = 100, mxip = 8, mxpic = 8;
    double tol = 1e-9;
    double flow_area = 1.0;
    int mxp = 1;  // isotherm parameters
};

struct Column {
    RunSetup rs;
    Counts counts;
    RunState st;
    LayerState ls;

    explicit Column(const ColumnShape& s) {
        const int nix = static_cast<int>(s.delx.size());
        const int ncomp = static_cast<int>(s.vret.size());
        Dimensions& d = rs.dim;
        d.nix = nix;
        d.nit = s.nit;
        d.nj = d.nk = 1;
        d.fs = s.ns > 0 ? 1 : 0;
        d.ns = s.ns > 0 ? s.ns : 1;
        d.fc = ncomp - s.ns > 0 ? 1 : 0;
        d.nc = ncomp - s.ns > 0 ? ncomp - s.ns : 1;
        rs.geo.nmod = 1;
        RunParams& p = rs.par;
        p.mxv = s.mxv;
        p.mxip = s.mxip;
        p.mxpic = s.mxpic;
        p.mxitsub = p.mxterm = p.nrad = 1;
        p.mxp = s.mxp;
        p.tol = s.tol;
        rs.un.iout = 13;
        rs.un.ipdi = 18;
        counts.ncomp = counts.ncomp_btc = ncomp;
        counts.ncol = 1;
        allocate_run_arrays(st, rs, counts);
        allocate_layer_arrays(ls, rs, counts, 1, nix);
        st.col.flow_area = s.flow_area;
        double x = 0.0;
        for (int ix = 1; ix <= nix; ++ix) {
            st.col.delx(ix) = s.delx[static_cast<std::size_t>(ix - 1)];
            ls.cells.x(ix) = x;
            x += st.col.delx(ix);
        }
        for (int it = 1; it <= s.nit; ++it) st.tim.step(it) = s.dt;
        for (int ic = 1; ic <= ncomp; ++ic) set_vret(ic, s.vret[static_cast<std::size_t>(ic - 1)]);
    }

    int nix() const { return ls.nix; }
    double xout() const { return ls.cells.x(ls.nix) + st.col.delx(ls.nix); }

    // Retarded velocities of a component and the passage times that go with them.
    void set_vret(int ic, const std::vector<double>& v) {
        for (int ix = 1; ix <= nix(); ++ix) {
            ls.ret.vret(ix, ic) = v[static_cast<std::size_t>(ix - 1)];
            ls.ret.passt(ix, ic) = st.col.delx(ix) / ls.ret.vret(ix, ic);
        }
    }

    // One parcel per cell and component carrying `height[ic-1][ix-1]`.
    void initial_parcels(const std::vector<std::vector<double>>& height) {
        const int nix = ls.nix;
        for (int ic = 1; ic <= counts.ncomp; ++ic) {
            st.parc.nv(ic) = nix;
            for (int ix = 1; ix <= nix; ++ix) {
                const int iv = nix - ix + 1;
                st.parc.nip(iv, ic) = 1;
                st.parc.posx(iv, 1, ic) = ls.cells.x(ix) + st.col.delx(ix);
                st.parc.iposx(iv, 1, ic) = ix + 1;
                st.parc.posx(iv, 2, ic) = ls.cells.x(ix);
                st.parc.iposx(iv, 2, ic) = ix;
                st.parc.xv(iv, 1, ic) = st.col.delx(ix);
                st.parc.yv(iv, 1, ic) = height[static_cast<std::size_t>(ic - 1)][static_cast<std::size_t>(ix - 1)];
            }
        }
    }
    void initial_parcels(double height) {
        initial_parcels(std::vector<std::vector<double>>(static_cast<std::size_t>(counts.ncomp),
                                                         std::vector<double>(static_cast<std::size_t>(nix()), height)));
    }

    // The parcels of a component, one line per parcel: (cell:position) of each boundary
    // and [width:height] of each partition; for failure messages.
    std::string dump(int ic) const {
        std::ostringstream o;
        for (int iv = 1; iv <= st.parc.nv(ic); ++iv) {
            o << iv << ":";
            for (int ip = 1; ip <= st.parc.nip(iv, ic) + 1; ++ip) {
                o << " (" << st.parc.iposx(iv, ip, ic) << ":" << st.parc.posx(iv, ip, ic) << ")";
                if (ip <= st.parc.nip(iv, ic)) o << " [" << st.parc.xv(iv, ip, ic) << ":" << st.parc.yv(iv, ip, ic) << "]";
            }
            o << "\n";
        }
        return o.str();
    }

    // Mass of a component in its parcels, width times height times the cross-section.
    double mass(int ic) const {
        double m = 0.0;
        for (int iv = 1; iv <= st.parc.nv(ic); ++iv)
            for (int ip = 1; ip <= st.parc.nip(iv, ic); ++ip)
                m += st.parc.xv(iv, ip, ic) * st.parc.yv(iv, ip, ic) * st.col.flow_area;
        return m;
    }
};

}  // namespace torva::transport_test
