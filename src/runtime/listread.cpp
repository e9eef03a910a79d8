#include "runtime/listread.hpp"

namespace torva {

ReadStatus read_list(Units& units, int unit, std::initializer_list<ListTarget> targets) {
    return read_list(units, unit, std::span<const ListTarget>(targets.begin(), targets.size()));
}
ReadStatus read_list(Units&, int, std::span<const ListTarget>) { return ReadStatus::error; }
ReadStatus read_text_line(Units&, int, std::string&, std::size_t) { return ReadStatus::error; }

}  // namespace torva
