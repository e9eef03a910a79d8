// Free-form reads of value groups.
//
// The reader works on one line at a time, taken from the unit table: a group starts
// on a fresh line, and whatever is left on its last line once the group is complete
// is simply dropped with that line.  Only a quoted text may run on over a line end.
//
// Choices beyond the plain rules, taken from what gfortran's list-directed read does
// and where it is unsafe, from what an input file of a simulation should never do:
// - tabs count as blanks; a line end counts as a blank, so "1," followed by ",2" on
//   the next line holds a null value, while "1," followed by "2" does not;
// - a real may carry its exponent without a letter ("1.5+3", ".5-1");
// - a repeat count larger than the rest of the group fills the rest;
// - a quoted text goes on over line ends, which add nothing to it;
// - read errors (gfortran accepts them): "Inf", "NaN", a real beyond the double range,
//   a semicolon as separator, a Q exponent; an integer beyond the int range is a read
//   error as in gfortran; a real below the double range reads as zero, as in gfortran;
// - a quoted text that is still open at the end of the file is the end of the data;
// - a slash always ends the group, also at the start of a line right before a value
//   and on a last line without line end (gfortran 12 passes over the first and
//   reports the end of the data for the second);
// - a repeat r*v serves variables of different kinds (gfortran: read error).
#include "runtime/listread.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <system_error>

#include "runtime/text.hpp"

namespace torva {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

bool parse_int(std::string_view tok, int& out) {
    std::size_t p = 0;
    bool neg = false;
    if (p < tok.size() && (tok[p] == '+' || tok[p] == '-')) neg = tok[p++] == '-';
    if (p == tok.size()) return false;
    long long v = 0;
    const long long limit = neg ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; p < tok.size(); ++p) {
        if (!is_digit(tok[p])) return false;
        v = v * 10 + (tok[p] - '0');
        if (v > limit) return false;
    }
    out = static_cast<int>(neg ? -v : v);
    return true;
}

// A real value taken apart: sign, digits before and after the point, exponent.
struct RealForm {
    bool neg = false;
    std::string_view intpart, fracpart, expdigits;
    bool expneg = false;
};

bool split_real(std::string_view tok, RealForm& f) {
    std::size_t p = 0;
    if (p < tok.size() && (tok[p] == '+' || tok[p] == '-')) f.neg = tok[p++] == '-';
    std::size_t s = p;
    while (p < tok.size() && is_digit(tok[p])) ++p;
    f.intpart = tok.substr(s, p - s);
    if (p < tok.size() && tok[p] == '.') {
        s = ++p;
        while (p < tok.size() && is_digit(tok[p])) ++p;
        f.fracpart = tok.substr(s, p - s);
    }
    if (f.intpart.empty() && f.fracpart.empty()) return false;
    if (p == tok.size()) return true;
    const char e = tok[p];
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D') ++p;
    else if (e != '+' && e != '-') return false;
    if (p < tok.size() && (tok[p] == '+' || tok[p] == '-')) f.expneg = tok[p++] == '-';
    s = p;
    while (p < tok.size() && is_digit(tok[p])) ++p;
    f.expdigits = tok.substr(s, p - s);
    return !f.expdigits.empty() && p == tok.size();
}

// Rough decimal magnitude of the value: large when it overflows, negative when it
// underflows (the two are hundreds of decades apart, so a rough figure will do).
long long magnitude(const RealForm& f) {
    long long e = 0;
    for (char c : f.expdigits) {
        e = e * 10 + (c - '0');
        if (e > 1000000) break;
    }
    if (f.expneg) e = -e;
    std::size_t i = 0;
    while (i < f.intpart.size() && f.intpart[i] == '0') ++i;
    if (i < f.intpart.size()) return e + static_cast<long long>(f.intpart.size() - i);
    std::size_t z = 0;
    while (z < f.fracpart.size() && f.fracpart[z] == '0') ++z;
    return e - static_cast<long long>(z);
}

bool parse_real(std::string_view tok, double& out) {
    RealForm f;
    if (!split_real(tok, f)) return false;
    // from_chars wants "digits.digitsE-digits" without a leading plus sign.
    char small[128];
    std::string big;
    const std::size_t need = f.intpart.size() + f.fracpart.size() + f.expdigits.size() + 4;
    char* buf = small;
    if (need > sizeof small) {
        big.resize(need);
        buf = big.data();
    }
    char* q = buf;
    if (f.neg) *q++ = '-';
    for (char c : f.intpart) *q++ = c;
    if (f.intpart.empty()) *q++ = '0';
    if (!f.fracpart.empty()) {
        *q++ = '.';
        for (char c : f.fracpart) *q++ = c;
    }
    if (!f.expdigits.empty()) {
        *q++ = 'e';
        if (f.expneg) *q++ = '-';
        for (char c : f.expdigits) *q++ = c;
    }
    double v = 0.0;
    const auto r = std::from_chars(buf, q, v);
    if (r.ptr != q) return false;
    if (r.ec == std::errc::result_out_of_range) {
        if (magnitude(f) > 0) return false;  // beyond the largest double
        v = f.neg ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

// The variables of the group, element by element.
class Slots {
public:
    explicit Slots(std::span<const ListTarget> t) : t_(t) { settle(); }
    bool done() const { return k_ == t_.size(); }
    const ListTarget& target() const { return t_[k_]; }
    std::size_t index() const { return i_; }
    void next() {
        ++i_;
        settle();
    }
    void skip(std::size_t n) {
        for (; n > 0 && !done(); --n) next();
    }

private:
    void settle() {
        while (k_ < t_.size() && i_ >= t_[k_].count()) {
            ++k_;
            i_ = 0;
        }
    }
    std::span<const ListTarget> t_;
    std::size_t k_ = 0;
    std::size_t i_ = 0;
};

// Stores an unquoted value into the current variable; false when its form does not fit.
bool store_bare(const Slots& s, std::string_view tok) {
    const ListTarget& t = s.target();
    switch (t.kind()) {
        case ListTarget::Kind::integer:
        case ListTarget::Kind::integers:
            return parse_int(tok, t.int_at(s.index()));
        case ListTarget::Kind::real:
        case ListTarget::Kind::reals:
            return parse_real(tok, t.real_at(s.index()));
        case ListTarget::Kind::text:
            assign_fixed(t.text(), tok, t.text_len());
            return true;
    }
    return false;
}

// Reads one group from the lines of a unit, or from one text held in memory.  With
// `complete`, every variable must receive a value: a null value, a slash or the end of
// the text before the last variable is the end of the data.
class GroupReader {
public:
    GroupReader(Units& units, int unit) : units_(&units), unit_(unit) {}
    explicit GroupReader(std::string_view text) : text_(text), complete_(true) {}
    ReadStatus run(std::span<const ListTarget> targets);

private:
    ReadStatus next_line() {
        pos_ = 0;
        if (units_ != nullptr) return units_->read_line(unit_, line_);
        if (text_taken_) return ReadStatus::end;
        text_taken_ = true;
        line_.assign(text_);
        return ReadStatus::ok;
    }
    bool at_eol() const { return pos_ >= line_.size(); }
    ReadStatus repeat_count(std::size_t& rep, bool& is_null);
    ReadStatus quoted(std::string& val);

    Units* units_ = nullptr;
    int unit_ = 0;
    std::string_view text_;
    bool text_taken_ = false;
    bool complete_ = false;
    std::string line_;
    std::size_t pos_ = 0;
};

// Takes "r*" in front of a value.  rep stays 1 when there is none.
ReadStatus GroupReader::repeat_count(std::size_t& rep, bool& is_null) {
    rep = 1;
    is_null = false;
    std::size_t p = pos_;
    while (p < line_.size() && is_digit(line_[p])) ++p;
    if (p == pos_ || p >= line_.size() || line_[p] != '*') return ReadStatus::ok;
    int r = 0;
    if (!parse_int(std::string_view(line_).substr(pos_, p - pos_), r) || r <= 0) return ReadStatus::error;
    rep = static_cast<std::size_t>(r);
    pos_ = p + 1;
    is_null = at_eol() || ends_value(line_[pos_]);
    return ReadStatus::ok;
}

// A text in apostrophes or quotation marks, starting at pos_; may go on over line ends.
ReadStatus GroupReader::quoted(std::string& val) {
    const char mark = line_[pos_++];
    val.clear();
    for (;;) {
        if (at_eol()) {
            const ReadStatus st = next_line();
            if (st != ReadStatus::ok) return st;
            continue;
        }
        const char c = line_[pos_++];
        if (c != mark) {
            val.push_back(c);
        } else if (!at_eol() && line_[pos_] == mark) {
            val.push_back(mark);
            ++pos_;
        } else {
            break;
        }
    }
    // The closing mark must end the value.
    return at_eol() || ends_value(line_[pos_]) ? ReadStatus::ok : ReadStatus::error;
}

ReadStatus GroupReader::run(std::span<const ListTarget> targets) {
    ReadStatus st = next_line();
    if (st != ReadStatus::ok) return st;
    Slots slots(targets);
    // A comma before the first value stands for a null value only on the group's
    // first line; after a line end it is a separator like any other (as in gfortran).
    bool after_comma = true;  // a comma now stands after nothing: a null value
    bool at_start = true;     // nothing but blanks and line ends taken yet
    std::string val;
    while (!slots.done()) {
        while (!at_eol() && is_blank(line_[pos_])) ++pos_;
        if (at_eol()) {
            st = next_line();
            if (st != ReadStatus::ok) return st;
            if (at_start) after_comma = false;
            continue;
        }
        at_start = false;
        const char c = line_[pos_];
        if (c == ',') {
            if (after_comma) {
                if (complete_) return ReadStatus::end;
                slots.next();
            }
            after_comma = true;
            ++pos_;
            continue;
        }
        if (c == '/') return complete_ ? ReadStatus::end : ReadStatus::ok;
        after_comma = false;

        std::size_t rep = 1;
        bool is_null = false;
        st = repeat_count(rep, is_null);
        if (st != ReadStatus::ok) return st;
        if (is_null) {
            if (complete_) return ReadStatus::end;
            slots.skip(rep);
            continue;
        }
        if (line_[pos_] == '\'' || line_[pos_] == '"') {
            st = quoted(val);
            if (st != ReadStatus::ok) return st;
            for (; rep > 0 && !slots.done(); --rep, slots.next()) {
                const ListTarget& t = slots.target();
                if (t.kind() != ListTarget::Kind::text) return ReadStatus::error;
                assign_fixed(t.text(), val, t.text_len());
            }
        } else {
            const std::size_t b = pos_;
            while (!at_eol() && !ends_value(line_[pos_])) ++pos_;
            const std::string_view tok = std::string_view(line_).substr(b, pos_ - b);
            for (; rep > 0 && !slots.done(); --rep, slots.next())
                if (!store_bare(slots, tok)) return ReadStatus::error;
        }
    }
    return ReadStatus::ok;
}

}  // namespace

ReadStatus read_list(Units& units, int unit, std::initializer_list<ListTarget> targets) {
    return read_list(units, unit, std::span<const ListTarget>(targets.begin(), targets.size()));
}

ReadStatus read_list(Units& units, int unit, std::span<const ListTarget> targets) {
    GroupReader reader(units, unit);
    return reader.run(targets);
}

ReadStatus read_text_values(std::string_view text, std::initializer_list<ListTarget> targets) {
    GroupReader reader(text);
    return reader.run(std::span<const ListTarget>(targets.begin(), targets.size()));
}

ReadStatus read_text_line(Units& units, int unit, std::string& text, std::size_t len) {
    const ReadStatus st = units.read_line(unit, text);
    if (st != ReadStatus::ok) return st;
    text.resize(len, ' ');
    return ReadStatus::ok;
}

}  // namespace torva
