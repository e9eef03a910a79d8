// Character variables of fixed length, as the input and the file names use them: a
// value is cut to the length or filled up with blanks.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace torva {

// Stores v into s as a variable of length n (reusing the storage of s).
inline void assign_fixed(std::string& s, std::string_view v, std::size_t n) {
    s.assign(v.substr(0, std::min(v.size(), n)));
    s.resize(n, ' ');
}

inline std::string fixed(std::string_view v, std::size_t n) {
    std::string r;
    assign_fixed(r, v, n);
    return r;
}

// The length of v without its trailing blanks: the used part of a character variable.
inline std::size_t used_length(std::string_view v) {
    std::size_t n = v.size();
    while (n > 0 && v[n - 1] == ' ') --n;
    return n;
}

inline std::string_view without_trailing_blanks(std::string_view v) { return v.substr(0, used_length(v)); }

}  // namespace torva
