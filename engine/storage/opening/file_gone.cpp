// The texts of a shop file no longer the one the opening looked at.
#include "engine/storage/opening/file_gone.hpp"

namespace kestrune::storage {

// Only builds the text: `path` goes in as given and nothing is looked up, so the caller must
// already have found the mismatch.
std::string database_file_gone_text(const std::string& path) {
  return "the database file " + path +
         " is no longer the file this Commerce opened (moved, replaced or removed): put that file back "
         "under its name to go on, or release this Commerce and open a new one";
}

// Of the modes named, 1770 is the sticky bit (1000) over 770, and 3770 adds setgid (2000), by
// which new files take the folder's group.
std::string name_changed_while_opening_text(const std::string& path) {
  return "the database file " + path +
         " is not opened: its name was changed while it opened (the file found under it is not the one its "
         "checks looked at), so a user who may rename files in its folder may be leading the opening elsewhere: "
         "give the folder the sticky bit (chmod +t, as 1770 or 3770) so that only a file's owner may rename it, "
         "then open it again";
}

}  // namespace kestrune::storage
