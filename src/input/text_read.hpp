// Free-form read of one line of text held in memory: the entry lines of the catalogue
// files, which are read whole as text first and then taken apart.
//
// The value forms are those of the file reads (blanks or commas between values, quoted
// or bare texts, r*v repeats, E or D exponents).  The group must be complete within
// the text, and every variable must receive a value: a text that ends first, a slash,
// or a null value before the last variable is the end of the data, because a value
// that an entry leaves out would otherwise keep whatever it held before.
#pragma once

#include <initializer_list>
#include <string_view>

#include "runtime/listread.hpp"

namespace torva {

ReadStatus read_text_values(std::string_view text, std::initializer_list<ListTarget> targets);

}  // namespace torva
