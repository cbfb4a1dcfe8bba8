// Device, inode and birth time of a path, a folder entry or a descriptor.
#include "engine/storage/opening/file_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

namespace {

std::optional<FileIdentity> identity_by_statx(int dir_fd, const char* name, int flags,
                                              bool* is_link = nullptr) {
  struct statx sx;
  const unsigned mask = STATX_INO | STATX_BTIME | (is_link ? STATX_TYPE : 0);
  if (::statx(dir_fd, name, flags, mask, &sx) != 0) return std::nullopt;
  if (is_link) *is_link = S_ISLNK(sx.stx_mode);
  FileIdentity identity;
  identity.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  identity.inode = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME) {
    identity.has_birth = true;
    identity.birth_seconds = sx.stx_btime.tv_sec;
    identity.birth_nanoseconds = sx.stx_btime.tv_nsec;
  }
  return identity;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
  if (device != other.device || inode != other.inode) return false;
  if (!has_birth || !other.has_birth) return true;
  return birth_seconds == other.birth_seconds && birth_nanoseconds == other.birth_nanoseconds;
}

// A name in a held shop folder is looked up through the folder's descriptor
// (guarded_open.hpp), a link at a shop file's name not followed: the shop's
// files are the held folder's whatever the path leads to meanwhile.
std::optional<FileIdentity> file_identity_at(const std::string& path) {
  const HeldName at = held_name(path);
  return identity_by_statx(at.dir(), at.name(), at.shop_file() ? AT_SYMLINK_NOFOLLOW : 0);
}

std::optional<FileIdentity> file_identity_of_entry(int dir_fd, const std::string& name) {
  if (dir_fd == AT_FDCWD) {
    const HeldName at = held_name(name);
    return identity_by_statx(at.dir(), at.name(), AT_SYMLINK_NOFOLLOW);
  }
  return identity_by_statx(dir_fd, name.c_str(), AT_SYMLINK_NOFOLLOW);
}

std::optional<PathEntry> path_entry_at(const std::string& path) {
  PathEntry entry;
  const HeldName at = held_name(path);
  auto identity = identity_by_statx(at.dir(), at.name(), AT_SYMLINK_NOFOLLOW, &entry.is_link);
  if (!identity) return std::nullopt;
  entry.identity = *identity;
  return entry;
}

std::optional<PathEntry> path_entry_from_root(const std::string& path) {
  PathEntry entry;
  auto identity = identity_by_statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, &entry.is_link);
  if (!identity) return std::nullopt;
  entry.identity = *identity;
  return entry;
}

std::optional<FileIdentity> file_identity_of(int fd) { return identity_by_statx(fd, "", AT_EMPTY_PATH); }

}  // namespace kestrune::storage
