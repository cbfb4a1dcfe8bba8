// The texts of a shop file that is no longer the one the opening looked
// at: its name now leads to another file or none while the shop is open,
// or was changed while the opening checked it. The pool's calls, the
// commit check and the opening's checks give them.
#pragma once

#include <string>

namespace kestrune::storage {

// The text of a write refused, or of a call that finds no connection,
// because the path no longer names the pool's file: "the database file
// <path> is no longer the file this Commerce opened (moved, replaced or
// removed): put that file back under its name to go on, or release this
// Commerce and open a new one".
std::string database_file_gone_text(const std::string& path);
// The text of a first opening refused because the file SQLite opened under
// the path is not the one the checks looked at (another user renamed or
// replaced it in the folder meanwhile): "the database file <path> is not
// opened: its name was changed while it opened ...".
std::string name_changed_while_opening_text(const std::string& path);

}  // namespace kestrune::storage
