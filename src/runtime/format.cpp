#include "runtime/format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace torva {

// ---------------------------------------------------------------------------
// Compiled form: a flat list of operations.  A repeat count on a single edit
// descriptor is expanded at compile time (it is not a parenthesised group, so it
// must not become a reversion point); a parenthesised group keeps its count.
// ---------------------------------------------------------------------------
namespace {

enum class Op : std::uint8_t {
    integer,      // iW
    fixed,        // fW.D
    expo,         // eW.D
    general,      // gW.D
    alpha,        // aW, or a (w < 0)
    space,        // nX
    slash,        // /
    literal,      // quoted text
    group_begin,  // n( ; a = repeat count, b = index of the matching group_end
    group_end,    // )  ; a = index of the matching group_begin
};

struct Node {
    Op op;
    int w = 0;
    int d = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

constexpr int kMaxDepth = 16;
constexpr int kMaxWidth = 255;
constexpr int kMaxDigits = 100;
constexpr int kMaxRepeat = 10000;

bool is_data(Op op) {
    return op == Op::integer || op == Op::fixed || op == Op::expo || op == Op::general || op == Op::alpha;
}

}  // namespace

struct FormatProgram {
    std::vector<Node> ops;
    std::string pool;          // literal texts
    std::size_t revert = 0;    // where reversion resumes
    bool data_after_revert = false;
};

namespace {

class Parser {
public:
    Parser(std::string_view text, FormatProgram& prog) : t_(text), p_(prog) {}

    void parse() {
        skip_blanks();
        expect('(');
        list(0);
        expect(')');
        skip_blanks();
        if (i_ != t_.size()) fail("text after the closing parenthesis");
        choose_reversion_point();
    }

private:
    [[noreturn]] void fail(const char* why) const {
        throw std::invalid_argument("format \"" + std::string(t_) + "\": " + why);
    }
    void skip_blanks() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t')) ++i_;
    }
    char peek() {
        skip_blanks();
        return i_ < t_.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(t_[i_]))) : '\0';
    }
    void expect(char c) {
        if (peek() != c) fail("unexpected character");
        ++i_;
    }
    bool digit_next() {
        const char c = peek();
        return c >= '0' && c <= '9';
    }
    // Unsigned number; blanks between its digits are ignored as in a format text.
    int number() {
        if (!digit_next()) fail("number expected");
        long v = 0;
        while (digit_next()) {
            v = v * 10 + (t_[i_++] - '0');
            if (v > kMaxRepeat) fail("number too large");
        }
        return static_cast<int>(v);
    }

    void emit(const Node& n, int repeat) {
        for (int k = 0; k < repeat; ++k) p_.ops.push_back(n);
    }

    void list(int depth) {
        if (depth >= kMaxDepth) fail("groups nested too deeply");
        bool any = false;
        for (;;) {
            const char c = peek();
            if (c == ')') {
                if (!any) fail("empty group");
                return;
            }
            if (c == ',') {
                ++i_;
                continue;
            }
            if (c == '\0') fail("missing closing parenthesis");
            item(depth);
            any = true;
        }
    }

    void item(int depth) {
        if (peek() == '"' || peek() == '\'') {
            literal();
            return;
        }
        int repeat = 1;
        if (digit_next()) {
            repeat = number();
            if (repeat == 0) fail("repeat count 0");
        }
        const char c = peek();
        if (c == '(') {
            ++i_;
            const std::size_t begin = p_.ops.size();
            p_.ops.push_back(Node{Op::group_begin, 0, 0, static_cast<std::uint32_t>(repeat), 0});
            list(depth + 1);
            expect(')');
            p_.ops[begin].b = static_cast<std::uint32_t>(p_.ops.size());
            p_.ops.push_back(Node{Op::group_end, 0, 0, static_cast<std::uint32_t>(begin), 0});
            return;
        }
        ++i_;
        switch (c) {
            case 'x':  // nX: the number is the blank count
                emit(Node{Op::space, repeat, 0, 0, 0}, 1);
                return;
            case '/':
                emit(Node{Op::slash}, repeat);
                return;
            case 'i':
                emit(Node{Op::integer, width(), 0, 0, 0}, repeat);
                return;
            case 'f':
            case 'e':
            case 'g': {
                const int w = width();
                expect('.');
                const int d = number();
                if (d > kMaxDigits) fail("too many digits");
                if (c != 'f' && d == 0) fail("no digits in an exponent form");
                emit(Node{c == 'f' ? Op::fixed : c == 'e' ? Op::expo : Op::general, w, d, 0, 0}, repeat);
                return;
            }
            case 'a':
                emit(Node{Op::alpha, digit_next() ? width() : -1, 0, 0, 0}, repeat);
                return;
            default:
                fail("unknown edit descriptor");
        }
    }

    int width() {
        const int w = number();
        if (w == 0 || w > kMaxWidth) fail("field width out of range");
        return w;
    }

    void literal() {
        const char q = t_[i_++];
        const std::size_t start = p_.pool.size();
        for (;;) {
            if (i_ >= t_.size()) fail("unterminated literal");
            const char c = t_[i_++];
            if (c == q) {
                if (i_ < t_.size() && t_[i_] == q) {
                    p_.pool.push_back(q);
                    ++i_;
                    continue;
                }
                break;
            }
            p_.pool.push_back(c);
        }
        p_.ops.push_back(Node{Op::literal, 0, 0, static_cast<std::uint32_t>(start),
                              static_cast<std::uint32_t>(p_.pool.size() - start)});
    }

    // Reversion resumes at the last top-level group (with its repeat count), or at
    // the start of the format when it has none.
    void choose_reversion_point() {
        std::size_t k = 0;
        while (k < p_.ops.size()) {
            if (p_.ops[k].op == Op::group_begin) {
                p_.revert = k;
                k = p_.ops[k].b + 1;
            } else {
                ++k;
            }
        }
        p_.data_after_revert = std::any_of(p_.ops.begin() + static_cast<std::ptrdiff_t>(p_.revert), p_.ops.end(),
                                           [](const Node& n) { return is_data(n.op); });
    }

    std::string_view t_;
    std::size_t i_ = 0;
    FormatProgram& p_;
};

// ---------------------------------------------------------------------------
// Field rendering.  Digits come from std::to_chars, which rounds correctly (ties
// of exact binary values to even), as the run-time library of the reference
// compiler does.
// ---------------------------------------------------------------------------

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

void right(std::string& out, int w, const char* s, std::size_t n) {
    out.append(static_cast<std::size_t>(w) - n, ' ');
    out.append(s, n);
}

void put_integer(std::string& out, int w, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const auto n = static_cast<std::size_t>(r.ptr - buf);
    if (n > static_cast<std::size_t>(w)) return stars(out, w);
    right(out, w, buf, n);
}

// NaN and infinities: as many letters as the field allows.
void put_nonfinite(std::string& out, int w, double v) {
    if (std::isnan(v)) return w < 3 ? stars(out, w) : right(out, w, "NaN", 3);
    if (v > 0) return w < 3 ? stars(out, w) : w < 8 ? right(out, w, "Inf", 3) : right(out, w, "Infinity", 8);
    return w < 4 ? stars(out, w) : w < 9 ? right(out, w, "-Inf", 4) : right(out, w, "-Infinity", 9);
}

// fW.D: the leading 0 of a value below 1 is dropped when the field is one short
// (not in f.0, where it is the only digit); a negative value keeps its sign even
// when it rounds to zero.  false when the field is filled with asterisks.
bool put_fixed(std::string& out, int w, int d, double v) {
    if (!std::isfinite(v)) {
        put_nonfinite(out, w, v);
        return true;
    }
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    std::array<char, 320 + kMaxDigits> buf;  // the largest double has 309 digits
    char* s = buf.data() + 1;  // room for the sign
    const auto r = std::to_chars(s, buf.data() + buf.size() - 1, a, std::chars_format::fixed, d);
    char* end = r.ptr;
    if (d == 0) *end++ = '.';
    if (d > 0 && s[0] == '0' && s[1] == '.') {
        const std::size_t with_zero = static_cast<std::size_t>(end - s) + (neg ? 1 : 0);
        if (with_zero > static_cast<std::size_t>(w)) ++s;  // try without the zero
    }
    if (neg) *--s = '-';
    const auto n = static_cast<std::size_t>(end - s);
    if (n > static_cast<std::size_t>(w)) {
        stars(out, w);
        return false;
    }
    right(out, w, s, n);
    return true;
}

// The d (1..15) significant digits of a > 0, rounded to nearest, and the exponent of
// a = 0.ddd * 10**exp10, by one scaling with an exact power of ten in extended
// precision; false, for the exact conversion to decide, where that scaling cannot be
// sure of the rounding: without 64-bit extended precision, far from 1, or within
// 1e-3 of a tie (the scaled value is below 2**50, so its error is below 1e-4).
bool quick_digits(double a, int d, char* dig, int& exp10) {
    if constexpr (std::numeric_limits<long double>::digits < 64) return false;
    constexpr int kMaxScale = 27;  // 10**27 = 5**27 * 2**27 with 5**27 < 2**64: exact
    static const auto tens = [] {
        std::array<long double, kMaxScale + 1> p{};
        p[0] = 1.0L;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10.0L;
        return p;
    }();
    if (d < 1 || d > 15) return false;
    int e = static_cast<int>(std::floor(std::log10(a)));  // a in [10**e, 10**(e+1)), maybe off by one
    long double m = 0.0L;
    for (int tries = 0; tries < 2; ++tries) {
        const int k = d - 1 - e;
        if (k < -kMaxScale || k > kMaxScale) return false;
        const long double p = tens[static_cast<std::size_t>(std::abs(k))];
        m = k >= 0 ? static_cast<long double>(a) * p : static_cast<long double>(a) / p;
        if (m < tens[static_cast<std::size_t>(d - 1)])
            --e;
        else if (m >= tens[static_cast<std::size_t>(d)])
            ++e;
        else
            break;
        if (tries == 1) return false;
    }
    const long double whole = std::floor(m);
    const long double frac = m - whole;
    if (std::fabs(frac - 0.5L) < 1.0e-3L) return false;
    auto n = static_cast<unsigned long long>(whole) + (frac > 0.5L ? 1 : 0);
    if (static_cast<long double>(n) == tens[static_cast<std::size_t>(d)]) {  // 9.99.. rounded up
        n /= 10;
        ++e;
    }
    for (int i = d - 1; i >= 0; --i) {
        dig[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    exp10 = e + 1;
    return true;
}

// eW.D: [-]0.ddddE+xx; three exponent digits without the letter beyond 99.
void put_expo(std::string& out, int w, int d, double v) {
    if (!std::isfinite(v)) return put_nonfinite(out, w, v);
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    std::array<char, kMaxDigits + 16> digits;  // d.ddd...e+xx
    int exp10 = 0;
    char* dig = digits.data();
    if (a == 0.0) {
        std::fill_n(dig, d, '0');
    } else if (!quick_digits(a, d, dig, exp10)) {
        const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), a, std::chars_format::scientific,
                                     d - 1);
        // Turn "d.ddde+xx" into the digit string and 0.ddd scaling.
        const char* e = std::find(digits.data(), r.ptr, 'e');
        int x = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, x);
        exp10 = x + 1;
        if (d > 1) std::memmove(digits.data() + 1, digits.data() + 2, static_cast<std::size_t>(d - 1));
    }
    const int ax = std::abs(exp10);
    if (ax > 999) return stars(out, w);
    const int need = (neg ? 1 : 0) + 2 + d + 4;
    const bool zero = need <= w;
    if (!zero && need - 1 != w) return stars(out, w);
    const int blanks = w - need + (zero ? 0 : 1);
    if (blanks > 0) out.append(static_cast<std::size_t>(blanks), ' ');
    // The rest of the field (at most d + 8 characters) is laid out here and appended
    // in one piece.
    std::array<char, kMaxDigits + 16> field;
    char* f = field.data();
    if (neg) *f++ = '-';
    if (zero) *f++ = '0';
    *f++ = '.';
    f = std::copy_n(dig, d, f);
    if (ax <= 99) *f++ = 'E';
    *f++ = exp10 < 0 ? '-' : '+';
    if (ax > 99) *f++ = static_cast<char>('0' + ax / 100);
    *f++ = static_cast<char>('0' + ax / 10 % 10);
    *f++ = static_cast<char>('0' + ax % 10);
    out.append(field.data(), static_cast<std::size_t>(f - field.data()));
}

// 10**k computed the way the run-time library does (repeated products).
template <class T>
T power_of_ten(int k) {
    T r = 1;
    for (int i = 0; i < std::abs(k); ++i) r *= 10;
    return k >= 0 ? r : T(1) / r;
}

// gW.D: F form in W-4 columns plus 4 blanks when the value lies in [0.1, 10**D)
// after rounding, else E form.  The range tests are made in the precision of the
// item, with the same boundary arithmetic as the reference library; values just
// below a power of ten therefore take the F form with one digit less.
template <class T>
void put_general(std::string& out, int w, int d, double v) {
    if (!std::isfinite(v)) return put_nonfinite(out, w, v);
    const T m = static_cast<T>(std::fabs(v));
    const T r = T(0.5);
    const T exp_d = power_of_ten<T>(d);
    const T r_sc = T(1) - r / exp_d;
    volatile T temp = static_cast<T>(0.1 * static_cast<double>(r_sc));  // a double constant times r_sc
    if (m > 0 && (m < temp || r >= exp_d - m)) return put_expo(out, w, d, v);

    int mid = 0, low = 0, high = d + 1, lbound = 0, ubound = d + 1;
    while (low <= high) {
        mid = (low + high) / 2;
        temp = power_of_ten<T>(mid - 1) * r_sc;
        if (m < temp) {
            ubound = mid;
            if (ubound == lbound + 1) break;
            high = mid - 1;
        } else if (m > temp) {
            lbound = mid;
            if (ubound == lbound + 1) {
                ++mid;
                break;
            }
            low = mid + 1;
        } else {
            ++mid;
            break;
        }
    }
    // A value that does not fit the F form fills the whole field with asterisks.
    const int npad = std::min(4, w - 1);
    const std::size_t start = out.size();
    if (!put_fixed(out, w - npad, m == 0 ? d - 1 : d - mid + 1, v)) {
        out.resize(start);
        return stars(out, w);
    }
    out.append(static_cast<std::size_t>(npad), ' ');
}

void put_alpha(std::string& out, int w, std::string_view s) {
    if (w < 0) {
        out.append(s);
    } else if (s.size() >= static_cast<std::size_t>(w)) {
        out.append(s.substr(0, static_cast<std::size_t>(w)));
    } else {
        right(out, w, s.data(), s.size());
    }
}

// Walks the items; a run stands for as many items as it holds.
class Cursor {
public:
    explicit Cursor(std::span<const FmtArg> items) : items_(items) {}

    bool more() {
        while (i_ < items_.size() && is_run(items_[i_].kind()) && j_ >= items_[i_].count()) {
            ++i_;
            j_ = 0;
        }
        return i_ < items_.size();
    }

    const FmtArg& current() const { return items_[i_]; }

    long long next_int() {
        const FmtArg& a = items_[i_];
        if (a.kind() == FmtArg::Kind::integer) return ++i_, a.as_int();
        if (a.kind() == FmtArg::Kind::integers) return a.int_data()[j_++];
        throw std::logic_error("format: an integer edit descriptor needs an integer item");
    }

    // Value and whether it is single precision.
    double next_real(bool& single) {
        const FmtArg& a = items_[i_];
        switch (a.kind()) {
            case FmtArg::Kind::real:
            case FmtArg::Kind::single:
                single = a.kind() == FmtArg::Kind::single;
                ++i_;
                return a.as_real();
            case FmtArg::Kind::reals:
                single = false;
                return a.real_data()[j_++];
            case FmtArg::Kind::singles:
                single = true;
                return static_cast<double>(static_cast<float>(a.real_data()[j_++]));
            default:
                throw std::logic_error("format: a real edit descriptor needs a real item");
        }
    }

    std::string_view next_text() {
        const FmtArg& a = items_[i_];
        if (a.kind() != FmtArg::Kind::text) throw std::logic_error("format: the a edit descriptor needs a text item");
        ++i_;
        return a.as_text();
    }

private:
    static bool is_run(FmtArg::Kind k) {
        return k == FmtArg::Kind::integers || k == FmtArg::Kind::reals || k == FmtArg::Kind::singles;
    }
    std::span<const FmtArg> items_;
    std::size_t i_ = 0;
    std::size_t j_ = 0;
};

void put_item(std::string& out, const Node& n, Cursor& items) {
    switch (n.op) {
        case Op::integer:
            return put_integer(out, n.w, items.next_int());
        case Op::alpha:
            return put_alpha(out, n.w, items.next_text());
        default:
            break;
    }
    bool single = false;
    const double v = items.next_real(single);
    switch (n.op) {
        case Op::fixed:
            put_fixed(out, n.w, n.d, v);
            return;
        case Op::expo:
            return put_expo(out, n.w, n.d, v);
        default:
            return single ? put_general<float>(out, n.w, n.d, v) : put_general<double>(out, n.w, n.d, v);
    }
}

}  // namespace

Format::Format(std::string_view text) : prog_(std::make_unique<FormatProgram>()) { Parser(text, *prog_).parse(); }
Format::~Format() = default;
Format::Format(Format&&) noexcept = default;
Format& Format::operator=(Format&&) noexcept = default;

// Blanks of nX are held back and written only when something follows them in the
// same record, so a record never ends in blanks from X.
void Format::render(std::string& out, std::span<const FmtArg> items) const {
    const FormatProgram& p = *prog_;
    Cursor cur(items);
    struct Level {
        std::size_t begin;
        std::uint32_t left;
    };
    std::array<Level, kMaxDepth> stack{};
    int depth = 0;
    std::size_t pending = 0;
    std::size_t pc = 0;
    for (;;) {
        if (pc == p.ops.size()) {
            out.push_back('\n');
            if (!cur.more()) return;
            if (!p.data_after_revert) throw std::logic_error("format: more items than edit descriptors");
            pending = 0;
            depth = 0;
            pc = p.revert;
            continue;
        }
        const Node& n = p.ops[pc];
        switch (n.op) {
            case Op::group_begin:
                stack[static_cast<std::size_t>(depth++)] = Level{pc, n.a};
                break;
            case Op::group_end: {
                Level& top = stack[static_cast<std::size_t>(depth - 1)];
                if (--top.left > 0) {
                    pc = top.begin;
                } else {
                    --depth;
                }
                break;
            }
            case Op::space:
                pending += static_cast<std::size_t>(n.w);
                break;
            case Op::slash:
                pending = 0;
                out.push_back('\n');
                break;
            case Op::literal:
                if (pending != 0) out.append(pending, ' ');
                pending = 0;
                out.append(p.pool, n.a, n.b);
                break;
            default:  // a data edit descriptor
                if (!cur.more()) {
                    out.push_back('\n');
                    return;
                }
                if (pending != 0) out.append(pending, ' ');
                pending = 0;
                put_item(out, n, cur);
                break;
        }
        ++pc;
    }
}

}  // namespace torva
