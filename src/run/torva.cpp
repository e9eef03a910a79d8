#include "run/torva.hpp"

namespace torva {

int run_program() { return 0; }

}  // namespace torva
