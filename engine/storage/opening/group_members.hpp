// Who is of a group, where that can be told for certain.
//
// Ubuntu, Debian and Fedora give each new user a private group of its own
// and a umask of 002, so the folders a desktop login makes are writable by
// that group. Such a group lets nobody in but its user: it is no wider
// than the user itself, and a rule about who may write a folder counts it
// as that user. That holds only while no other user has the group's id as
// its primary group and no entry of the group database with that id (a
// second name made with `groupadd -o` has one too) names anybody else in
// its member list, nor in the member or administrator list it has in
// /etc/gshadow where this user may read that file. It is known only where
// the whole user and group databases can be read: one served by a
// directory (LDAP, sssd with users of its own) may list users that
// enumerating it never shows, and then the group is not known to be one
// user's. A member list kept only in /etc/gshadow cannot be seen by a
// login that may not read that file (as the login daemon's own check of
// group-writable files does not see it).
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>

namespace kestrune::storage {

// The look-ups of one opening: the user and group databases are read whole
// at most once, by the first look-up that needs them, and kept only as long
// as the object, so a user added to a group is seen by the next opening.
// Safe to use from several threads.
class GroupMembers {
 public:
  GroupMembers();
  ~GroupMembers();
  GroupMembers(const GroupMembers&) = delete;
  GroupMembers& operator=(const GroupMembers&) = delete;

  // The one user (by uid) who is of the group `gid`: its primary group, or
  // named in a member list of an entry with that id (in /etc/group, the
  // name service, or /etc/gshadow where it can be read), and no other user
  // is. None where the group has no entry, has no member or several, names
  // a member with no passwd entry, or where the user or group database
  // cannot be read whole (a source in /etc/nsswitch.conf other than the
  // local files and systemd's own users, or a file that fails to read).
  std::optional<uid_t> sole_member(gid_t gid);

 private:
  struct Databases;
  std::mutex mu_;
  std::unique_ptr<Databases> read_;  // after the first look-up
};

// The same, for one look-up: the databases read afresh.
std::optional<uid_t> sole_member_of_group(gid_t gid);

// Tests only: the name service's configuration read instead of
// /etc/nsswitch.conf (null: that file again). The path must outlive its use.
void set_name_service_config(const char* path);
// The configuration read now, never null (a test puts back what it found).
const char* name_service_config();

// Tests only: files read instead of /etc/passwd, /etc/group and
// /etc/gshadow, standing for the whole databases (the name service's
// enumeration is not asked); a null `gshadow` is a file that cannot be read.
// Null: the system's databases again. The files must outlive their use.
struct UserDatabaseFiles {
  const char* passwd = nullptr;
  const char* group = nullptr;
  const char* gshadow = nullptr;
};
void set_user_database_files(const UserDatabaseFiles* files);
// The files read now, null for the system's (a test puts back what it found).
const UserDatabaseFiles* user_database_files();

}  // namespace kestrune::storage
