// Why an output file could not be created: told from what stands on the disk after the
// open failed, so that the message names the real cause (a read-only working folder,
// say) and not the input file.
#pragma once

#include <string>
#include <string_view>

#include "runtime/units.hpp"

namespace torva {

enum class CreateTrouble {
    folder_missing,     // no folder of the file's folder name
    folder_in_the_way,  // a folder stands where the file should be
    file_protected,     // the file exists and may not be written anew
    folder_protected,   // none of these: the folder takes no new file (read-only)
};

CreateTrouble create_trouble(std::string_view name);

// The folder a file name lies in, as an absolute path.
std::string folder_of(std::string_view name);

// The lines that say why the file `name` could not be created, with the file and its
// folder, on `unit` in the language lang (1 English, 2 German; nothing for others).
void create_failure_lines(Units& units, int unit, int lang, std::string_view name);

}  // namespace torva
