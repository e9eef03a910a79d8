// Keyword search in the main input file and the catalogue files.
//
// A keyword line begins in column 1 with the keyword; only the first ilen characters
// of the line (taken as 80 characters, cut or padded with blanks) are compared, as
// stored: no change of case, no trimming.  The search looks forward from the current
// line; the first matching line wins.
//   find        the line must be there: after a hit the file stands after it; after a
//               miss at its end, with a console message in the language `lang`
//               (1 English, 2 German, anything else silent).
//   findopt     the line may be missing: after a hit the file stands after it; after a
//               miss the file is rewound.
//   findoptrew  tests whether such a line follows; the file is rewound either way.
// ierr is 0 after a hit, 1 after a miss.  A unit that cannot be read (not open for
// input) counts as a miss.
#pragma once

#include <string_view>

#include "runtime/units.hpp"

namespace torva {

void find(Units& units, int iunit, std::string_view text, int ilen, int lang, int& ierr);
void findopt(Units& units, int iunit, std::string_view text, int ilen, int& ierr);
void findoptrew(Units& units, int iunit, std::string_view text, int ilen, int& ierr);

}  // namespace torva
