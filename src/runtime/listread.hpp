// Free-form (list-directed) reads of value groups.
//
// Every value of the main input file, the catalogue files and the further input files
// is taken by a read of a group of variables:
//   int nix; double len; std::string name;
//   ReadStatus st = read_list(units, iunit, {nix, len, Chars{name, 50}});
// The read begins at the start of the next line, takes values separated by blanks,
// commas or line ends (over as many lines as needed), skips the rest of its last line,
// accepts E/D exponents, quoted or bare texts, r*v repeats, null values (the variable
// keeps its value) and '/' (the group ends, the rest keep their values).
// ReadStatus::end when the file ends before the group is complete; ReadStatus::error
// when a value does not have a valid form for its variable.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "runtime/units.hpp"

namespace torva {

// A character variable of fixed length: the value read is cut or padded with blanks.
struct Chars {
    std::string& s;
    std::size_t len;
};

class ListTarget {
public:
    enum class Kind { integer, real, text, integers, reals };
    ListTarget(int& v) : kind_(Kind::integer), ip_(&v), n_(1) {}      // NOLINT
    ListTarget(double& v) : kind_(Kind::real), dp_(&v), n_(1) {}      // NOLINT
    ListTarget(Chars c) : kind_(Kind::text), sp_(&c.s), n_(1), len_(c.len) {}  // NOLINT
    ListTarget(std::span<int> v) : kind_(Kind::integers), ip_(v.data()), n_(v.size()) {}     // NOLINT
    ListTarget(std::span<double> v) : kind_(Kind::reals), dp_(v.data()), n_(v.size()) {}    // NOLINT

    Kind kind() const { return kind_; }
    std::size_t count() const { return n_; }  // number of variables it stands for
    int& int_at(std::size_t i) const { return ip_[i]; }
    double& real_at(std::size_t i) const { return dp_[i]; }
    std::string& text() const { return *sp_; }
    std::size_t text_len() const { return len_; }

private:
    Kind kind_;
    int* ip_ = nullptr;
    double* dp_ = nullptr;
    std::string* sp_ = nullptr;
    std::size_t n_ = 0;
    std::size_t len_ = 0;
};

ReadStatus read_list(Units& units, int unit, std::initializer_list<ListTarget> targets);
ReadStatus read_list(Units& units, int unit, std::span<const ListTarget> targets);

// One group from a text held in memory (an entry line of a catalogue, read whole as
// text first), by the same rules.  The group must be complete within the text and
// every variable must receive a value: a text that ends first, a slash or a null value
// is the end of the data, since a field an entry leaves out would otherwise keep
// whatever its variable held before.
ReadStatus read_text_values(std::string_view text, std::initializer_list<ListTarget> targets);

// Reads the next line whole as a text of `len` characters (cut or padded with blanks),
// as the (aN) edit descriptor does.  end at the end of the file.
ReadStatus read_text_line(Units& units, int unit, std::string& text, std::size_t len);

}  // namespace torva
