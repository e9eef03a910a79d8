// torvasim: reactive transport of contaminants and surfactants through a soil column.
#include "run/torva.hpp"

int main(int argc, char**) { return torva::run_program(argc > 1 ? argc - 1 : 0); }
