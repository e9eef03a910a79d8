// torvasim: reactive transport of contaminants and surfactants through a soil column.
#include "run/torva.hpp"

int main() { return torva::run_program(); }
