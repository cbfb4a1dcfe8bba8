// Who is of a group, where that can be told for certain.
//
// Ubuntu, Debian and Fedora give each new user a private group of its own
// and a umask of 002, so the folders a desktop login makes are writable by
// that group. Such a group lets nobody in but its user: it is no wider
// than the user itself, and a rule about who may write a folder counts it
// as that user. That holds only while no other user has the group as its
// primary group and its member list names nobody else, which is known
// only where the whole user database can be read: one served by a
// directory (LDAP, sssd with users of its own) may list users that
// enumerating it never shows, and then the group is not known to be one
// user's.
#pragma once

#include <sys/types.h>

#include <optional>

namespace kestrune::storage {

// The one user (by uid) who is of the group `gid`: its primary group or
// named in its member list, and no other user is. None where the group
// has no member, has several, names a member with no passwd entry, or
// where the user or group database cannot be read whole (a source in
// /etc/nsswitch.conf other than the local files and systemd's own users).
std::optional<uid_t> sole_member_of_group(gid_t gid);

// Tests only: the name service's configuration read instead of
// /etc/nsswitch.conf (null: that file again). The path must outlive its use.
void set_name_service_config(const char* path);

}  // namespace kestrune::storage
