// Pieces shared by the readers: the unit-factor record and console message blocks.
#pragma once

#include <initializer_list>
#include <string_view>

#include "runtime/listread.hpp"
#include "runtime/units.hpp"

namespace torva::readers_detail {

// The unit-factor rule of every reader: a factor of exactly 0 keeps the value as read,
// any other multiplies it.
inline double unit_scaled(double v, double fac) { return fac != 0.0 ? v * fac : v; }

struct UnitFactor {
    int iu = 0;
    double fac = 0.0;
    bool constant() const { return iu < 1; }
    double scaled(double v) const { return unit_scaled(v, fac); }
};

inline ReadStatus read_unit_factor(Units& units, int iunit, UnitFactor& uf) {
    return read_list(units, iunit, {uf.iu, uf.fac});
}

// Values named by a record may only come from a unit open for input: never from the
// protocol or another output file, never from a unit with no file.
inline bool data_unit_ok(const Units& units, int iu) { return units.is_input(iu); }

// A message block: every line as one console record ("" is an empty line).
inline void write_lines(Units& units, std::initializer_list<std::string_view> lines) {
    units.write_lines(kConsole, lines);
}

}  // namespace torva::readers_detail
