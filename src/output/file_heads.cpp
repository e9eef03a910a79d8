/*
 * Builds what the breakthrough and profile headers share: component names from the run state,
 * trimmed labels, runs of semicolons, joined label lists and a fixed-width date stamp.
 */
#include "output/file_heads.hpp"

#include <cstdio>


namespace torva {

std::vector<std::string> names_in_row_order(const RunSetup& rs, const RunState& st) {
    std::vector<std::string> names;
    // Each count is a product with its flag (fc, fs), so a zero flag leaves that whole group out.
    const int nct = rs.dim.fc * rs.dim.nc;
    const int nst = rs.dim.fs * rs.dim.ns;
    for (int c = 1; c <= nct; ++c) names.push_back(st.comp.cont_nam(c));
    for (int s = 1; s <= nst; ++s) names.push_back(st.comp.surf_nam(s));
    return names;
}

std::string trimmed(const std::string& name) {
    const std::size_t end = name.find_last_not_of(' ');
    // An all-blank name gives an empty label.
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

std::string semicolons(int k) { return k > 0 ? std::string(static_cast<std::size_t>(k), ';') : std::string(); }

std::string joined(const std::vector<std::string>& labels, const std::string& sep, const std::string& last) {
    std::string s;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        s += labels[i];
        s += i + 1 < labels.size() ? sep : last;
    }
    return s;
}

DateStamp date_stamp(const DateTime& now) {
    char d[16];
    char t[16];
    // The modulo keeps each field to its width; e.g. year 12345 is written as 2345.
    std::snprintf(d, sizeof d, "%04d%02d%02d", now.year % 10000, now.month % 100, now.day % 100);
    std::snprintf(t, sizeof t, "%02d%02d", now.hour % 100, now.minute % 100);
    return {d, t};
}

}  // namespace torva
