// The built program run in the current folder with no console input, as the end-to-end
// and example tests run it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/scratch.hpp"

namespace torva::test_support {

// The exit status (-1 when the shell could not run it) and, in `console`, what the
// program wrote to the console.  Both are captured outside the run folder, so that the
// folder holds the program's inputs and outputs alone, and a file of the user's there
// (a saved console.txt) is neither overwritten nor taken for output.
inline int run_exe(std::string& console) {
    // Test names may hold '/' (parameterised tests): the process id and a count name
    // the files instead.
    static int runs = 0;
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++runs) + ".txt";
    const std::filesystem::path out = std::filesystem::temp_directory_path() / ("torva_console_" + tag);
    const std::filesystem::path rc = std::filesystem::temp_directory_path() / ("torva_status_" + tag);
    const std::string cmd = std::string("\"") + TORVA_EXE + "\" < /dev/null > \"" + out.string() + "\" 2>&1; echo $? > \"" +
                            rc.string() + "\"";
    int status = -1;
    if (std::system(cmd.c_str()) != 0) return -1;
    std::istringstream(read_file(rc)) >> status;
    console = read_file(out);
    std::filesystem::remove(out);
    std::filesystem::remove(rc);
    return status;
}

}  // namespace torva::test_support
