/*
 * Explains a failed file creation by looking at the disk afterwards. The name is made absolute and
 * normalised, then its parent folder and the path itself are tested in turn, and the first case
 * that matches picks the cause. create_failure_lines writes a heading that names the file and its
 * folder, followed by the lines for that cause in English or German.
 */
#include "runtime/create_failure.hpp"

#include <filesystem>

#include "runtime/text.hpp"

namespace torva {

namespace fs = std::filesystem;

namespace {

fs::path absolute_path(std::string_view name) {
    std::error_code ec;
    const fs::path p(std::string(without_trailing_blanks(name)));
    const fs::path a = fs::absolute(p, ec);
    // When fs::absolute reports an error the path as given is kept, so a path is always returned;
    // lexically_normal then drops dot segments without consulting the disk.
    return (ec ? p : a).lexically_normal();
}

}  // namespace

CreateTrouble create_trouble(std::string_view name) {
    std::error_code ec;
    const fs::path p = absolute_path(name);
    // The tests run in this order, and an error counts as false: an absent or unreadable parent
    // gives folder_missing, and the folder itself is blamed only when no other case matches.
    if (!fs::is_directory(p.parent_path(), ec)) return CreateTrouble::folder_missing;
    if (fs::is_directory(p, ec)) return CreateTrouble::folder_in_the_way;
    if (fs::exists(p, ec)) return CreateTrouble::file_protected;
    return CreateTrouble::folder_protected;
}

std::string folder_of(std::string_view name) { return absolute_path(name).parent_path().string(); }

void create_failure_lines(Units& units, int unit, int lang, std::string_view name) {
    static const Format created_en(R"(("    ",a," cannot be created in the folder ",a,":"))");
    static const Format created_de(R"(("    ",a," kann im Ordner ",a," nicht angelegt werden:"))");
    static const Format written_en(R"(("    ",a," cannot be written anew in the folder ",a,":"))");
    static const Format written_de(R"(("    ",a," kann im Ordner ",a," nicht neu geschrieben werden:"))");
    // Any language other than 1 or 2 writes nothing, not even the heading.
    if (lang != 1 && lang != 2) return;
    const bool en = lang == 1;
    const CreateTrouble why = create_trouble(name);
    const std::string file = absolute_path(name).filename().string();
    const std::string folder = folder_of(name);
    // An existing file gets the wording about writing it anew; every other cause gets the wording
    // about creating it.
    const bool exists = why == CreateTrouble::file_protected;
    units.write(unit, exists ? (en ? written_en : written_de) : (en ? created_en : created_de), {file, folder});
    switch (why) {
        case CreateTrouble::folder_missing:
            units.write_lines(unit, lang, {"    no folder of that name exists."}, {"    einen Ordner dieses Namens gibt es nicht."});
            break;
        case CreateTrouble::folder_in_the_way:
            units.write_lines(unit, lang, {"    a folder of that name stands in its place."},
                              {"    dort steht ein Ordner dieses Namens."});
            break;
        case CreateTrouble::file_protected:
            units.write_lines(unit, lang, {"    the file there is write-protected."},
                              {"    die Datei dort ist schreibgeschuetzt."});
            break;
        case CreateTrouble::folder_protected:
            units.write_lines(unit, lang,
                              {"    the program may not write into that folder (read-only).",
                               "    Run it in a folder it may write into; the input file is not at fault."},
                              {"    das Programm darf in diesen Ordner nicht schreiben (schreibgeschuetzt).",
                               "    Starten Sie es in einem Ordner mit Schreibrecht; die Eingabedatei ist",
                               "    nicht die Ursache."});
            break;
    }
}

}  // namespace torva
