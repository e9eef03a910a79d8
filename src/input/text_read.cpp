/*
 * Parses one line of in-memory text into a group of typed variables, in free-form list-directed
 * style. read_text_values walks the text token by token while a Cursor steps through the
 * ListTarget group one element at a time. Each token is converted by parse_int or parse_real, or
 * copied as blank-padded text, through store. A repeat r*v fills r consecutive elements, and the
 * read returns ok as soon as the last element is filled, leaving any rest of the text unread.
 * Running out of text, a slash or a null value first gives end, and a malformed token gives error.
 */
#include "input/text_read.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace torva {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

// Accumulates in long long and stops once the magnitude exceeds INT_MAX + 1, so long digit strings
// cannot overflow. That one extra lets "-2147483648" through, while "2147483648" passes the loop
// and fails the final range test. An empty token or a lone sign is rejected.
bool parse_int(std::string_view tok, int& out) {
    std::size_t p = 0;
    const bool neg = !tok.empty() && tok[0] == '-';
    if (!tok.empty() && (tok[0] == '+' || tok[0] == '-')) p = 1;
    if (p == tok.size()) return false;
    long long v = 0;
    for (; p < tok.size(); ++p) {
        if (!is_digit(tok[p])) return false;
        v = v * 10 + (tok[p] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// Sign, digits with an optional point (digits on at least one side), then an optional
// exponent: E or D with optional sign, or a bare sign, followed by digits.
bool parse_real(std::string_view tok, double& out) {
    // s is a normalized copy handed to strtod: a D or bare-sign exponent becomes 'e', so "1.5D3"
    // gives "1.5e3" and "1.5-3" gives "1.5e-3". Because a mantissa digit is required, texts such
    // as inf, nan or hex forms never reach strtod.
    std::string s;
    std::size_t p = 0;
    if (p < tok.size() && (tok[p] == '+' || tok[p] == '-')) s.push_back(tok[p++]);
    std::size_t digits = 0;
    while (p < tok.size() && is_digit(tok[p])) s.push_back(tok[p++]), ++digits;
    if (p < tok.size() && tok[p] == '.') {
        s.push_back(tok[p++]);
        while (p < tok.size() && is_digit(tok[p])) s.push_back(tok[p++]), ++digits;
    }
    if (digits == 0) return false;
    if (p < tok.size()) {
        const char e = tok[p];
        if (e == 'e' || e == 'E' || e == 'd' || e == 'D')
            ++p;
        else if (e != '+' && e != '-')
            return false;
        s.push_back('e');
        if (p < tok.size() && (tok[p] == '+' || tok[p] == '-')) s.push_back(tok[p++]);
        std::size_t edigits = 0;
        while (p < tok.size() && is_digit(tok[p])) s.push_back(tok[p++]), ++edigits;
        // The exponent needs at least one digit and must end the token, so "1.5E" and "1.5E3x"
        // both fail.
        if (edigits == 0 || p != tok.size()) return false;
    }
    // errno is cleared first so that an ERANGE seen below can only come from this strtod call.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return false;
    if (errno == ERANGE && (v > 1.0 || v < -1.0)) return false;  // beyond the double range
    out = errno == ERANGE ? 0.0 : v;                             // below it: zero
    return true;
}

// Fixed-length text: the value is cut to text_len characters and then padded with blanks up to it.
// For example, "ab" into a length-4 target becomes "ab  ", and nothing of the old contents
// remains.
void assign_text(const ListTarget& t, std::string_view v) {
    std::string& s = t.text();
    s.assign(v.substr(0, std::min(v.size(), t.text_len())));
    s.resize(t.text_len(), ' ');
}

// Integer and real kinds convert into element i. A text target takes the token as a whole and
// never fails here.
bool store(const ListTarget& t, std::size_t i, std::string_view tok) {
    switch (t.kind()) {
        case ListTarget::Kind::integer:
        case ListTarget::Kind::integers: return parse_int(tok, t.int_at(i));
        case ListTarget::Kind::real:
        case ListTarget::Kind::reals: return parse_real(tok, t.real_at(i));
        case ListTarget::Kind::text: assign_text(t, tok); return true;
    }
    return false;
}

// The variables of the group one after the other.
struct Cursor {
    // targets must stay declared before t, since t's initializer reads targets.begin().
    std::initializer_list<ListTarget> targets;
    const ListTarget* t = targets.begin();
    std::size_t i = 0;
    // settle skips targets whose count is 0 as well as targets already filled. It must run once
    // before the first value, which read_text_values does.
    void settle() {
        while (t != targets.end() && i >= t->count()) ++t, i = 0;
    }
    bool done() const { return t == targets.end(); }
    void next() {
        ++i;
        settle();
    }
};

}  // namespace

ReadStatus read_text_values(std::string_view text, std::initializer_list<ListTarget> targets) {
    Cursor cur{targets};
    cur.settle();
    std::size_t pos = 0;
    // Starting true makes a comma before the first value count as a null value, the same as two
    // commas in a row.
    bool after_comma = true;
    std::string val;
    while (!cur.done()) {
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        if (pos >= text.size()) return ReadStatus::end;
        const char c = text[pos];
        if (c == ',') {
            if (after_comma) return ReadStatus::end;  // a null value: the field is not given
            after_comma = true;
            ++pos;
            continue;
        }
        if (c == '/') return ReadStatus::end;
        after_comma = false;
        // A repeat count r* in front of the value.
        std::size_t rep = 1;
        std::size_t q = pos;
        while (q < text.size() && is_digit(text[q])) ++q;
        // Only an unsigned digit run directly followed by '*' is a repeat. "-3*2" is read as one
        // bare token.
        if (q > pos && q < text.size() && text[q] == '*') {
            int r = 0;
            // The count must be at least 1, so "0*" or a count beyond the int range is an error.
            if (!parse_int(text.substr(pos, q - pos), r) || r <= 0) return ReadStatus::error;
            rep = static_cast<std::size_t>(r);
            pos = q + 1;
            if (pos >= text.size() || ends_value(text[pos])) return ReadStatus::end;  // r* stands for nulls
        }
        // Inside quotes a doubled mark stands for one mark, so 'it''s' gives it's. Blanks, commas
        // and slashes inside the quotes are kept.
        if (text[pos] == '\'' || text[pos] == '"') {
            const char mark = text[pos++];
            val.clear();
            for (;;) {
                if (pos >= text.size()) return ReadStatus::end;  // the text goes on beyond the line
                const char ch = text[pos++];
                if (ch != mark) {
                    val.push_back(ch);
                } else if (pos < text.size() && text[pos] == mark) {
                    val.push_back(mark);
                    ++pos;
                } else {
                    break;
                }
            }
            // The closing quote must be followed by a separator or by the end of the text.
            if (pos < text.size() && !ends_value(text[pos])) return ReadStatus::error;
            // Repeats stop once the group is full, so with three elements left, 5*'a' fills three
            // and drops the rest.
            for (; rep > 0 && !cur.done(); --rep, cur.next()) {
                if (cur.t->kind() != ListTarget::Kind::text) return ReadStatus::error;
                assign_text(*cur.t, val);
            }
        } else {
            const std::size_t b = pos;
            while (pos < text.size() && !ends_value(text[pos])) ++pos;
            const std::string_view tok = text.substr(b, pos - b);
            for (; rep > 0 && !cur.done(); --rep, cur.next())
                if (!store(*cur.t, cur.i, tok)) return ReadStatus::error;
        }
    }
    return ReadStatus::ok;
}

}  // namespace torva
