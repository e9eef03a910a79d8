// The built program run in the current folder with no console input, as the end-to-end
// and example tests run it.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/scratch.hpp"

namespace torva::test_support {

// The exit status (-1 when the shell could not run it) and, in `console`, what the
// program wrote to the console.
inline int run_exe(std::string& console) {
    const std::string cmd = std::string("\"") + TORVA_EXE + "\" < /dev/null > console.txt 2>&1; echo $? > status.txt";
    int status = -1;
    if (std::system(cmd.c_str()) != 0) return -1;
    std::istringstream(TempDir::read("status.txt")) >> status;
    console = TempDir::read("console.txt");
    return status;
}

}  // namespace torva::test_support
