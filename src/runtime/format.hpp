// Records written by Fortran edit descriptors.
//
// Every record of every output file is described by a format text such as
// "(1x,i5,1x,a20,27x,e12.5)" or "(50(1x,e15.9))".  A Format is compiled once from
// that text and then renders items into text exactly as gfortran does: iN, fW.D,
// eW.D, gW.D, aN, a, nX, '/', quoted literals, repeat counts on descriptors and
// groups, nested groups, format reversion, asterisks on overflow.
//
// Items are FmtArg values; a span of values stands for as many items.  A float item
// (or FmtArg::singles) is a single-precision value: it is written with the digits of
// the float, the way a REAL*4 variable prints.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torva {

class FmtArg {
public:
    enum class Kind : std::uint8_t { integer, real, single, text, integers, reals, singles };

    FmtArg(int v) : kind_(Kind::integer), i_(v) {}                     // NOLINT
    FmtArg(long v) : kind_(Kind::integer), i_(v) {}                    // NOLINT
    FmtArg(long long v) : kind_(Kind::integer), i_(v) {}               // NOLINT
    FmtArg(double v) : kind_(Kind::real), d_(v) {}                     // NOLINT
    FmtArg(float v) : kind_(Kind::single), d_(static_cast<double>(v)) {}  // NOLINT
    FmtArg(std::string_view s) : kind_(Kind::text), s_(s) {}           // NOLINT
    FmtArg(const char* s) : kind_(Kind::text), s_(s) {}                // NOLINT
    FmtArg(const std::string& s) : kind_(Kind::text), s_(s) {}         // NOLINT

    // A run of items.
    static FmtArg ints(std::span<const int> v) { return FmtArg(Kind::integers, v.data(), nullptr, v.size()); }
    static FmtArg reals(std::span<const double> v) { return FmtArg(Kind::reals, nullptr, v.data(), v.size()); }
    // Doubles converted to single precision as they are written.
    static FmtArg singles(std::span<const double> v) { return FmtArg(Kind::singles, nullptr, v.data(), v.size()); }

    Kind kind() const { return kind_; }
    long long as_int() const { return i_; }
    double as_real() const { return d_; }
    std::string_view as_text() const { return s_; }
    std::size_t count() const { return n_; }
    const int* int_data() const { return ip_; }
    const double* real_data() const { return dp_; }

private:
    FmtArg(Kind k, const int* ip, const double* dp, std::size_t n) : kind_(k), ip_(ip), dp_(dp), n_(n) {}
    Kind kind_;
    long long i_ = 0;
    double d_ = 0.0;
    std::string_view s_;
    const int* ip_ = nullptr;
    const double* dp_ = nullptr;
    std::size_t n_ = 0;
};

// A value to be written in single precision.
inline FmtArg sngl(double v) { return FmtArg(static_cast<float>(v)); }

struct FormatProgram;  // compiled descriptor list, defined in format.cpp

class Format {
public:
    // Compiles the format text (with its outer parentheses).  A text that is not a
    // valid format is a programming error: throws std::invalid_argument.
    explicit Format(std::string_view text);
    ~Format();
    Format(Format&&) noexcept;
    Format& operator=(Format&&) noexcept;
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;

    // Appends the rendered record(s) to `out`; every record (also the last) ends in '\n'.
    // Records are separated by '/' and by format reversion.
    void render(std::string& out, std::span<const FmtArg> items) const;
    void render(std::string& out, std::initializer_list<FmtArg> items) const {
        render(out, std::span<const FmtArg>(items.begin(), items.size()));
    }
    // Convenience for tests and rare writes: the rendered text.
    std::string operator()(std::initializer_list<FmtArg> items = {}) const {
        std::string s;
        render(s, items);
        return s;
    }

private:
    std::unique_ptr<FormatProgram> prog_;
};

}  // namespace torva
