// A file's or folder's POSIX access list, as the kernel keeps it in the
// "system.posix_acl_access" attribute: who besides the owner, the owning
// group and the others the kernel lets read, write or search it.
//
// A folder's mode shows only the list's mask in its group bits: a 0700
// folder given "user:ann:rwx" reads 0770 with the owner's own group, and
// ann may make and rename entries there. So whoever judges who may write a
// folder reads its list as well. Read from the attribute's own format (no
// library): a version, then entries of (tag, permissions, id).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::storage {

struct AccessList {
  struct Named {
    bool group = false;  // a named group, else a named user
    std::uint32_t id = 0;
    unsigned perm = 0;  // as the kernel applies it: the entry's bits, masked
  };
  std::vector<Named> named;
  unsigned group_obj = 0;  // the owning group's bits, masked
  unsigned mask = 7;
};

// The access list of the file or folder `name` in the folder `dir` (a
// descriptor, or AT_FDCWD), opened without following a link in its last
// part and held to be the one `seen` describes; none where it has no list
// beyond its mode (no attribute, a file system without them), or where the
// entry is no longer that one. A list the rule cannot read is no list: the
// mode is what the kernel applies then.
std::optional<AccessList> access_list_at(int dir, const std::string& name, const struct stat& seen);

// The same through a descriptor the caller holds (a path descriptor too),
// read with one call: the attribute is asked for once, through
// /proc/self/fd, whatever kind the descriptor is and however long the list.
std::optional<AccessList> access_list_of(int fd);

// The list parsed from the attribute's bytes; none where they are not a
// list of the kernel's version 2 format.
std::optional<AccessList> parse_access_list(const unsigned char* bytes, std::size_t size);

}  // namespace kestrune::storage
