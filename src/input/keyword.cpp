#include "input/keyword.hpp"

#include <string>

namespace torva {

namespace {

constexpr int kLineLen = 80;

// Character k of a text taken as fixed length: blanks beyond its end.
char at(std::string_view s, int k) { return static_cast<std::size_t>(k) < s.size() ? s[static_cast<std::size_t>(k)] : ' '; }

// Number of characters compared: within the 80 columns of a line.
int compared(int ilen) { return ilen < 0 ? 0 : (ilen > kLineLen ? kLineLen : ilen); }

// Reads on until a line begins with the first n characters of text.  true on a hit;
// false at the end of the file or when the unit cannot be read.
bool search(Units& units, int iunit, std::string_view text, int n) {
    std::string line;
    while (units.read_line(iunit, line) == ReadStatus::ok) {
        int k = 0;
        while (k < n && at(line, k) == at(text, k)) ++k;
        if (k == n) return true;
    }
    return false;
}

}  // namespace

void find(Units& units, int iunit, std::string_view text, int ilen, int lang, int& ierr) {
    static const Format msg_en(
        "(/,' Subroutine FIND:',/,' -> Reaching end of file while',/,'    searching for keyword: ',a)");
    static const Format msg_de(
        "(/,' Routine FIND:',/,' -> Dateiende erreicht waehrend der Suche nach',/,"
        "'    folgendem Schluesselwort: ',a)");
    ierr = 0;
    const int n = compared(ilen);
    if (search(units, iunit, text, n)) return;
    ierr = 1;
    if (lang != 1 && lang != 2) return;
    std::string key(static_cast<std::size_t>(n), ' ');
    for (int k = 0; k < n; ++k) key[static_cast<std::size_t>(k)] = at(text, k);
    units.write(kConsole, lang == 1 ? msg_en : msg_de, {key});
}

void findopt(Units& units, int iunit, std::string_view text, int ilen, int& ierr) {
    ierr = 0;
    if (search(units, iunit, text, compared(ilen))) return;
    ierr = 1;
    units.rewind(iunit);
}

void findoptrew(Units& units, int iunit, std::string_view text, int ilen, int& ierr) {
    ierr = search(units, iunit, text, compared(ilen)) ? 0 : 1;
    units.rewind(iunit);
}

}  // namespace torva
