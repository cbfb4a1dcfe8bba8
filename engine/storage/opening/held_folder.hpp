// A shop's folder as the opening's walk reached it, held open: what every
// later step on the shop's files goes through (guarded_open.hpp) and what
// the checks read the way from (callers_path.hpp).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrune::storage {

// A folder the walk looked an entry up in and then left behind: a link
// whose text is absolute sent it back to "/", or ".." took it up. It is on
// no way to the held folder, but whoever may rename entries in it chose
// where the walk went on (a link moved there, a folder put in place of one),
// so the folder rule judges it with the others.
struct PassedFolder {
  std::string path;  // absolute, no link in it
  struct stat st {};
  std::string entry;  // the last entry the walk looked up in it
  struct stat entry_st {};
  // "/" and each folder down to this one, itself included, as fstat saw them.
  std::vector<std::pair<std::string, struct stat>> way;
  std::string via;  // the link last followed before the walk entered it ("" where none was)
  uid_t via_owner = 0;
};

struct HeldFolder {
  int fd = -1;
  bool readable = false;  // opened for reading (a folder sync needs it), else a path descriptor
  std::string path;       // absolute, no link in it
  // The name SQLite is given for this folder (guarded_open.cpp's
  // sqlite_names_root).
  std::string sqlite_path;
  // "/" and each folder on the way down to this one, as fstat saw them.
  std::vector<std::pair<std::string, struct stat>> way;
  // For each of them, the link the caller's path was last resolved through
  // before the walk entered it, and that link's owner ("" where none was):
  // what the checks' texts name a folder reached through.
  std::vector<std::pair<std::string, uid_t>> reached_through;
  // The folders the walk passed and left, in the order it met them.
  std::vector<PassedFolder> passed;
  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() {
    if (fd >= 0) (void)::close(fd);
  }
};

}  // namespace kestrune::storage
