#include "runtime/format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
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
    std::uint32_t a = 0;  // data descriptors: blanks of nX folded in before the field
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
        flatten();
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

    // Groups are unrolled, and the blanks of an nX right before a data descriptor are
    // folded into it, where the program stays small: the same records in fewer steps.
    // Blanks are not folded across the reversion point, where they are held back anew.
    void flatten() {
        constexpr std::size_t kMaxFlat = 1024;
        std::vector<Node> flat;
        if (!unroll(0, p_.revert, flat, kMaxFlat)) return;
        const std::size_t revert = flat.size();
        if (!unroll(p_.revert, p_.ops.size(), flat, kMaxFlat)) return;
        std::vector<Node> out;
        std::size_t out_revert = 0;
        for (std::size_t k = 0; k < flat.size(); ++k) {
            if (k == revert) out_revert = out.size();
            const Node& n = flat[k];
            if (n.op == Op::space && k + 1 < flat.size() && k + 1 != revert && is_data(flat[k + 1].op)) {
                out.push_back(flat[k + 1]);
                out.back().a += static_cast<std::uint32_t>(n.w);
                ++k;
                continue;
            }
            out.push_back(n);
        }
        p_.ops = std::move(out);
        p_.revert = out_revert;
    }

    // Appends ops [from, to) with their groups repeated; false beyond `limit` nodes.
    bool unroll(std::size_t from, std::size_t to, std::vector<Node>& out, std::size_t limit) const {
        for (std::size_t k = from; k < to; ++k) {
            const Node& n = p_.ops[k];
            if (n.op == Op::group_begin) {
                for (std::uint32_t r = 0; r < n.a; ++r)
                    if (!unroll(k + 1, n.b, out, limit)) return false;
                k = n.b;
                continue;
            }
            out.push_back(n);
            if (out.size() > limit) return false;
        }
        return true;
    }

    std::string_view t_;
    std::size_t i_ = 0;
    FormatProgram& p_;
};

// ---------------------------------------------------------------------------
// Field rendering.  Digits come from std::to_chars, which rounds correctly (ties
// of exact binary values to even), as the run-time library of the reference
// compiler does; the E form takes a shorter route wherever it is sure of the same
// digits.  Every data field is laid out in exactly its width, at a place that has
// room for it.
// ---------------------------------------------------------------------------

constexpr std::array<char, 32> kBlanks = [] {
    std::array<char, 32> b{};
    b.fill(' ');
    return b;
}();

// The records of one render call are laid out in a small buffer that goes to the
// output string in pieces, so that a field costs no growth of the string of its own.
// A field writer may write up to kSlack characters past the end of its field (they
// are overwritten by what follows or never handed out).
class Sink {
public:
    static constexpr std::size_t kSize = 2048;  // more than the widest field and its slack
    static constexpr std::size_t kSlack = 32;
    explicit Sink(std::string& out) : out_(out) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Room for n <= kSize - kSlack characters and the slack; the caller lays them out
    // and hands back their end.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n + kSlack) drain();
        return at_;
    }
    void commit(char* end) { at_ = end; }
    void put(char c) {
        char* p = room(1);
        *p = c;
        at_ = p + 1;
    }
    void text(const char* s, std::size_t n) {
        if (n > kSize / 2) {
            drain();
            out_.append(s, n);
            return;
        }
        commit(std::copy_n(s, n, room(n)));
    }
    void blanks(std::size_t n) {
        if (n <= kSlack) {
            char* p = room(n);
            std::memcpy(p, kBlanks.data(), kSlack);
            return commit(p + n);
        }
        if (n > kSize / 2) {
            drain();
            out_.append(n, ' ');
            return;
        }
        commit(std::fill_n(room(n), n, ' '));
    }
    void drain() {
        out_.append(buf_.data(), static_cast<std::size_t>(at_ - buf_.data()));
        at_ = buf_.data();
    }

private:
    std::string& out_;
    std::array<char, kSize> buf_;
    char* at_ = buf_.data();
    char* const end_ = buf_.data() + kSize;
};

char* stars(char* p, int w) { return std::fill_n(p, w, '*'); }

// s (n <= w characters) right-aligned in a field of w.
char* right(char* p, int w, const char* s, std::size_t n) {
    p = std::fill_n(p, static_cast<std::size_t>(w) - n, ' ');
    return std::copy_n(s, n, p);
}

char* put_integer(char* p, int w, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const auto n = static_cast<std::size_t>(r.ptr - buf);
    if (n > static_cast<std::size_t>(w)) return stars(p, w);
    return right(p, w, buf, n);
}

// NaN and infinities: as many letters as the field allows.
char* put_nonfinite(char* p, int w, double v) {
    if (std::isnan(v)) return w < 3 ? stars(p, w) : right(p, w, "NaN", 3);
    if (v > 0) return w < 3 ? stars(p, w) : w < 8 ? right(p, w, "Inf", 3) : right(p, w, "Infinity", 8);
    return w < 4 ? stars(p, w) : w < 9 ? right(p, w, "-Inf", 4) : right(p, w, "-Infinity", 9);
}

// fW.D: the leading 0 of a value below 1 is dropped when the field is one short
// (not in f.0, where it is the only digit); a negative value keeps its sign even
// when it rounds to zero.  nullptr, with nothing written, when the value does not
// fit the field.
char* try_fixed(char* p, int w, int d, double v) {
    if (!std::isfinite(v)) return put_nonfinite(p, w, v);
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
    if (n > static_cast<std::size_t>(w)) return nullptr;
    return right(p, w, s, n);
}

char* put_fixed(char* p, int w, int d, double v) {
    char* end = try_fixed(p, w, d, v);
    return end != nullptr ? end : stars(p, w);
}

constexpr std::array<std::uint64_t, 16> kPow10 = [] {
    std::array<std::uint64_t, 16> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// "00" to "99".
constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> p{};
    for (std::size_t i = 0; i < 100; ++i) {
        p[2 * i] = static_cast<char>('0' + i / 10);
        p[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return p;
}();

// The d decimal digits of n < 10**d, with leading zeros.
template <class Uint>
char* put_digits(char* p, Uint n, int d) {
    char* q = p + d;
    while (q - p >= 2) {
        q -= 2;
        const Uint t = n / 100;
        std::memcpy(q, &kPairs[static_cast<std::size_t>(2 * (n - 100 * t))], 2);
        n = t;
    }
    if (q != p) *p = static_cast<char>('0' + n);
    return p + d;
}

// The 8 decimal digits of n < 10**8 as characters in one word, the first in its
// lowest byte: two halves of four digits, each split into pairs and the pairs into
// digits side by side.
std::uint64_t eight_digits(std::uint32_t n) {
    const std::uint64_t halves = (n / 10000) | (std::uint64_t{n % 10000} << 32);
    const std::uint64_t high_pairs = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;  // /100 within 0..9999
    const std::uint64_t pairs = ((halves - 100 * high_pairs) << 16) + high_pairs;
    std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;  // /10 within 0..99
    tens += (pairs - 10 * tens) << 8;
    return tens + 0x3030303030303030ULL;
}

// The d (1..9) digits of n < 10**d with leading zeros; may write up to 8 characters
// past them.
char* put_short_digits(char* p, std::uint32_t n, int d) {
    if constexpr (std::endian::native != std::endian::little) return put_digits(p, n, d);
    if (d == 9) {
        *p++ = static_cast<char>('0' + n / 100000000);
        n %= 100000000;
        d = 8;
    }
    const std::uint64_t chars = eight_digits(n) >> (8 * (8 - d));
    std::memcpy(p, &chars, 8);
    return p + d;
}

// The exponent part: "E+xx" up to 99, "+xxx" beyond.
char* put_exponent(char* p, int exp10) {
    const int ax = std::abs(exp10);
    if (ax <= 99) *p++ = 'E';
    *p++ = exp10 < 0 ? '-' : '+';
    if (ax > 99) *p++ = static_cast<char>('0' + ax / 100);
    std::memcpy(p, &kPairs[static_cast<std::size_t>(2 * (ax % 100))], 2);
    return p + 2;
}

// "E-99" to "E+99", the exponent parts of exp10 = -99..99 at exp10 + 99.
constexpr auto kExponents = [] {
    std::array<std::array<char, 4>, 199> t{};
    for (int x = -99; x <= 99; ++x) {
        const int ax = x < 0 ? -x : x;
        t[static_cast<std::size_t>(x + 99)] = {'E', x < 0 ? '-' : '+', static_cast<char>('0' + ax / 10),
                                               static_cast<char>('0' + ax % 10)};
    }
    return t;
}();

// The doubles nearest to 10**k for |k| <= kTens, all normal (the pointer is to 10**0).
constexpr int kTens = 307;
const double* nearest_tens() {
    static const auto t = [] {
        std::array<double, 2 * kTens + 1> p{};
        for (int k = -kTens; k <= kTens; ++k) {
            char s[8] = {'1', 'e'};
            const auto r = std::to_chars(s + 2, s + sizeof s, k);
            std::from_chars(s, r.ptr, p[static_cast<std::size_t>(k + kTens)]);  // correctly rounded
        }
        return p;
    }();
    return t.data() + kTens;
}

constexpr std::array<double, 10> kBound{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};  // exact

// The d (1..9) significant digits of a > 0 (its bits: `bits`) as the integer n, rounded
// to nearest, and the exponent of a = 0.ddd * 10**exp10, from one product with the
// double nearest to a power of ten (`tens` is nearest_tens()).  That product is within
// 2**-52 of a * 10**k relatively, below 1e-6 absolutely for 9 digits: its rounding is
// sure except within 1e-3 of a tie, where (as for a subnormal a, one within a few
// decades of the ends of the range, or one next to a power of ten) the exact
// conversion decides (false).
inline bool short_digits(double a, std::uint64_t bits, int d, const double* tens, std::uint32_t& n, int& exp10) {
    const int e2 = static_cast<int>(bits >> 52) - 1023;  // a in [2**e2, 2**(e2+1))
    int e = (e2 * 78913) >> 18;  // floor(e2 * log10(2)): 10**e <= a < 10**(e+2)
    if (e2 == -1023 || e < -kTens || e >= kTens) return false;
    if (a >= tens[e + 1]) ++e;  // 10**e <= a < 10**(e+1) but at the edges
    const int k = d - 1 - e;
    if (k < -kTens || k > kTens) return false;
    const double m = a * tens[k];
    if (!(m >= kBound[static_cast<std::size_t>(d - 1)] && m < kBound[static_cast<std::size_t>(d)])) return false;
    n = static_cast<std::uint32_t>(m);
    const double frac = m - static_cast<double>(n);
    if (std::fabs(frac - 0.5) < 1.0e-3) return false;
    if (frac > 0.5) ++n;
    if (n == kPow10[static_cast<std::size_t>(d)]) {  // 9.99.. rounded up
        n /= 10;
        ++e;
    }
    exp10 = e + 1;
    return true;
}

// eW.D: [-]0.ddddE+xx; three exponent digits without the letter beyond 99.  The
// leading zero goes when the field is one short; asterisks when it is shorter.
char* put_expo_general(char* p, int w, int d, double v) {
    if (!std::isfinite(v)) return put_nonfinite(p, w, v);
    const bool neg = std::signbit(v);
    const int need = (neg ? 1 : 0) + 2 + d + 4;
    const bool zero = need <= w;
    if (!zero && need - 1 != w) return stars(p, w);
    const double a = std::fabs(v);
    std::uint32_t n = 0;
    int exp10 = 0;
    std::array<char, kMaxDigits + 16> buf;  // d.ddde+xx
    const bool whole =
        a == 0.0 || (d <= 9 && short_digits(a, std::bit_cast<std::uint64_t>(a), d, nearest_tens(), n, exp10));
    if (!whole) {
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific, d - 1);
        const char* e = std::find(buf.data(), r.ptr, 'e');
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp10);
        ++exp10;
        buf[1] = buf[0];  // the digits from buf[1] on
    }
    if (std::abs(exp10) > 999) return stars(p, w);
    p = std::fill_n(p, w - need + (zero ? 0 : 1), ' ');
    if (neg) *p++ = '-';
    if (zero) *p++ = '0';
    *p++ = '.';
    p = whole ? put_digits(p, n, d) : std::copy_n(buf.data() + 1, d, p);
    return put_exponent(p, exp10);
}

// eW.D as put_expo_general for the common case, by a short route: up to 9 digits, an
// exponent within +-99, a finite value, at most 8 blanks.  The end of the field, or
// nullptr (nothing written) for any other case.  Writes up to 8 characters past the
// field.  `tens` is nearest_tens().
char* short_expo(char* p, int w, int d, double v, const double* tens) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const int neg = static_cast<int>(bits >> 63);
    const int lead = w - (neg + 6 + d);  // blanks before "0."; -1: no room for the zero
    if (lead < -1 || lead > 8 || d > 9) return nullptr;
    const std::uint64_t abits = bits & ~(std::uint64_t{1} << 63);
    std::uint32_t n = 0;
    int exp10 = 0;
    if (abits != 0 && !short_digits(std::bit_cast<double>(abits), abits, d, tens, n, exp10)) return nullptr;
    if (exp10 < -99 || exp10 > 99) return nullptr;
    std::memcpy(p, "        ", 8);
    p += lead > 0 ? lead : 0;
    *p = '-';
    p += neg;
    *p = '0';
    p += lead >= 0 ? 1 : 0;
    *p++ = '.';
    p = put_short_digits(p, n, d);
    return std::copy_n(kExponents[static_cast<std::size_t>(exp10 + 99)].data(), 4, p);
}

char* put_expo(char* p, int w, int d, double v, const double* tens) {
    char* end = short_expo(p, w, d, v, tens);
    return end != nullptr ? end : put_expo_general(p, w, d, v);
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
char* put_general(char* p, int w, int d, double v) {
    if (!std::isfinite(v)) return put_nonfinite(p, w, v);
    const T m = static_cast<T>(std::fabs(v));
    const T r = T(0.5);
    const T exp_d = power_of_ten<T>(d);
    const T r_sc = T(1) - r / exp_d;
    volatile T temp = static_cast<T>(0.1 * static_cast<double>(r_sc));  // a double constant times r_sc
    if (m > 0 && (m < temp || r >= exp_d - m)) return put_expo_general(p, w, d, v);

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
    char* end = try_fixed(p, w - npad, m == 0 ? d - 1 : d - mid + 1, v);
    return end != nullptr ? std::fill_n(end, npad, ' ') : stars(p, w);
}

char* put_alpha(char* p, int w, std::string_view s) {
    if (s.size() >= static_cast<std::size_t>(w)) return std::copy_n(s.data(), w, p);
    return right(p, w, s.data(), s.size());
}

// Walks the items; a run stands for as many items as it holds.  It always stands on
// an item with something left, or at the end.
class Cursor {
public:
    explicit Cursor(std::span<const FmtArg> items) : at_(items.data()), end_(items.data() + items.size()) { settle(); }

    bool more() const { return at_ != end_; }

    long long next_int() {
        const FmtArg& a = *at_;
        if (a.kind() == FmtArg::Kind::integer) return step(), a.as_int();
        if (a.kind() == FmtArg::Kind::integers) return step_in_run(a.int_data()[j_]);
        throw std::logic_error("format: an integer edit descriptor needs an integer item");
    }

    // Value and whether it is single precision.
    double next_real(bool& single) {
        const FmtArg& a = *at_;
        single = a.kind() == FmtArg::Kind::singles;
        if (single) return step_in_run(static_cast<double>(static_cast<float>(a.real_data()[j_])));
        if (a.kind() == FmtArg::Kind::reals) return step_in_run(a.real_data()[j_]);
        return next_scalar_real(single);
    }

private:
    double next_scalar_real(bool& single) {
        const FmtArg& a = *at_;
        switch (a.kind()) {
            case FmtArg::Kind::real:
            case FmtArg::Kind::single:
                single = a.kind() == FmtArg::Kind::single;
                step();
                return a.as_real();
            default:
                throw std::logic_error("format: a real edit descriptor needs a real item");
        }
    }

public:
    std::string_view next_text() {
        const FmtArg& a = *at_;
        if (a.kind() != FmtArg::Kind::text) throw std::logic_error("format: the a edit descriptor needs a text item");
        step();
        return a.as_text();
    }

private:
    static bool is_run(FmtArg::Kind k) {
        return k == FmtArg::Kind::integers || k == FmtArg::Kind::reals || k == FmtArg::Kind::singles;
    }
    // Past empty runs.
    void settle() {
        while (at_ != end_ && is_run(at_->kind()) && j_ >= at_->count()) {
            ++at_;
            j_ = 0;
        }
    }
    void step() {
        ++at_;
        j_ = 0;
        settle();
    }
    template <class T>
    T step_in_run(T v) {
        if (++j_ >= at_->count()) step();
        return v;
    }
    const FmtArg* at_;
    const FmtArg* end_;
    std::size_t j_ = 0;
};

// The last E field of a render call up to 32 characters wide.  Results repeat values
// (zeros, a constant inflow, a column behind a front), and a repeated value is copied.
struct LastField {
    std::uint64_t bits = 0;
    int w = -1;
    int d = 0;
    std::array<char, 32> text;
};

// eW.D, from `last` where it holds the same value and descriptor.  Writes up to 32
// characters past the start of the field.
char* put_expo_again(char* p, const Node& n, double v, const double* tens, LastField& last) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    if (n.w > static_cast<int>(last.text.size())) return put_expo(p, n.w, n.d, v, tens);
    if (bits == last.bits && n.w == last.w && n.d == last.d) {
        std::memcpy(p, last.text.data(), last.text.size());
        return p + n.w;
    }
    char* end = put_expo(p, n.w, n.d, v, tens);
    std::memcpy(last.text.data(), p, last.text.size());
    last.bits = bits;
    last.w = n.w;
    last.d = n.d;
    return end;
}

// The field of n, after `blanks` blanks.
void put_item(Sink& out, const Node& n, std::size_t blanks, Cursor& items, const double* tens, LastField& last) {
    if (n.op == Op::alpha && n.w < 0) {
        const std::string_view s = items.next_text();
        out.blanks(blanks);
        return out.text(s.data(), s.size());
    }
    if (blanks > Sink::kSlack) {
        out.blanks(blanks);
        blanks = 0;
    }
    char* p = out.room(blanks + static_cast<std::size_t>(n.w));
    std::memcpy(p, kBlanks.data(), Sink::kSlack);
    p += blanks;
    bool single = false;
    switch (n.op) {
        case Op::expo: {
            const double v = items.next_real(single);
            return out.commit(put_expo_again(p, n, v, tens, last));
        }
        case Op::fixed: {
            const double v = items.next_real(single);
            return out.commit(put_fixed(p, n.w, n.d, v));
        }
        case Op::general: {
            const double v = items.next_real(single);
            return out.commit(single ? put_general<float>(p, n.w, n.d, v) : put_general<double>(p, n.w, n.d, v));
        }
        case Op::integer:
            return out.commit(put_integer(p, n.w, items.next_int()));
        default:
            return out.commit(put_alpha(p, n.w, items.next_text()));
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
    Sink sink(out);
    Cursor cur(items);
    struct Level {
        std::size_t begin;
        std::uint32_t left;
    };
    std::array<Level, kMaxDepth> stack;  // entries are written before they are read
    int depth = 0;
    std::size_t pending = 0;
    std::size_t pc = 0;
    const std::size_t size = p.ops.size();
    const double* tens = nearest_tens();
    LastField last;
    for (;;) {
        if (pc == size) {
            sink.put('\n');
            if (!cur.more()) return sink.drain();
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
                sink.put('\n');
                break;
            case Op::literal:
                if (pending != 0) sink.blanks(pending);
                pending = 0;
                sink.text(p.pool.data() + n.a, n.b);
                break;
            default:  // a data edit descriptor
                pending += n.a;
                if (!cur.more()) {
                    sink.put('\n');
                    return sink.drain();
                }
                put_item(sink, n, pending, cur, tens, last);
                pending = 0;
                break;
        }
        ++pc;
    }
}

}  // namespace torva
