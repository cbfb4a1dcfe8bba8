// Two stages of the opening's chain (opening_checks.hpp) that look at the
// "-wal" and "-shm" beside the shop's name: companions whose main file went
// away, and a link put in the main file's place beside a "-wal" that is not
// its target's. Either way the writes the companions hold would be lost to
// an opening that went on.
#pragma once

#include <optional>
#include <string>

namespace kestrune::storage {

// The text of an opening that must not make a new database at `path`: the
// main file is missing but its "-wal" or "-shm" is there (a live shop's
// main file moved away alone, or removed), and a new file would drop what
// they hold. The text gives both ways on: the main file put back, or, when
// it is lost, the companions removed before a backup or a new database
// takes its place. None when the main file is there or neither companion
// is. `shown` is the path the text names.
std::optional<std::string> missing_main_file_text(const std::string& path, const std::string& shown);
// The text of an opening through `path` that must not go on: it is a link
// beside a "-wal" that is not the "-wal" of the file it leads to (a live
// shop's main file moved away and a link left in its place: its writes are
// in the "-wal" beside the link, and SQLite would use the target's).
std::optional<std::string> link_beside_wal_text(const std::string& path, const std::string& shown);

}  // namespace kestrune::storage
