// A POSIX access list read from its attribute (access_list.hpp).
#include "engine/storage/opening/access_list.hpp"

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace kestrune::storage {

namespace {

// The attribute's format, as the kernel writes it (little-endian).
constexpr std::uint32_t kVersion = 2;
constexpr std::uint16_t kUserObj = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr std::uint16_t kGroup = 0x08;
constexpr std::uint16_t kMask = 0x10;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kEntryBytes = 8;
// Entries read at most: the kernel's own bound on one list is far below.
constexpr std::size_t kMaxEntries = 8192;
// The attribute that holds the list, and the largest value of one the
// kernel keeps (XATTR_SIZE_MAX): a read into that many bytes never fails
// for want of room.
constexpr const char* kAttribute = "system.posix_acl_access";
constexpr std::size_t kLargestAttributeBytes = XATTR_SIZE_MAX;

std::uint32_t read_le(const unsigned char* at, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i > 0; --i) value = (value << 8) | at[i - 1];
  return value;
}

}  // namespace

std::optional<AccessList> parse_access_list(const unsigned char* bytes, std::size_t size) {
  if (size < kHeaderBytes || (size - kHeaderBytes) % kEntryBytes != 0 ||
      (size - kHeaderBytes) / kEntryBytes > kMaxEntries || read_le(bytes, 4) != kVersion)
    return std::nullopt;
  AccessList list;
  bool masked = false;
  for (std::size_t at = kHeaderBytes; at < size; at += kEntryBytes) {
    const auto tag = static_cast<std::uint16_t>(read_le(bytes + at, 2));
    const unsigned perm = read_le(bytes + at + 2, 2) & 7u;
    const std::uint32_t id = read_le(bytes + at + 4, 4);
    if (tag == kUser || tag == kGroup) {
      list.named.push_back({tag == kGroup, id, perm});
    } else if (tag == kGroupObj) {
      list.group_obj = perm;
    } else if (tag == kMask) {
      list.mask = perm;
      masked = true;
    } else if (tag != kUserObj && tag != 0x20) {
      return std::nullopt;
    }
  }
  // The mask limits the named entries and the owning group; a list with
  // no mask has no named entries either, so nothing is limited.
  if (!masked) list.mask = 7;
  for (AccessList::Named& named : list.named) named.perm &= list.mask;
  list.group_obj &= list.mask;
  return list;
}

std::optional<AccessList> access_list_of(int fd) {
  // One read of the attribute, through the process's own descriptor table:
  // that reaches the file behind any descriptor, a path descriptor (which
  // has no attributes of its own to read: fgetxattr fails with EBADF) as
  // well as one opened for reading, so no descriptor is asked twice. The
  // buffer holds the largest attribute the kernel keeps (XATTR_SIZE_MAX),
  // so a long list is never asked for its size first.
  static thread_local std::unique_ptr<unsigned char[]> bytes;
  if (!bytes) bytes.reset(new unsigned char[kLargestAttributeBytes]);
  const std::string through = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = ::getxattr(through.c_str(), kAttribute, bytes.get(), kLargestAttributeBytes);
  if (size < 0) return std::nullopt;
  return parse_access_list(bytes.get(), static_cast<std::size_t>(size));
}

std::optional<AccessList> access_list_at(int dir, const std::string& name, const struct stat& seen) {
  const int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<AccessList> list;
  if (::fstat(fd, &st) == 0 && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino) list = access_list_of(fd);
  (void)::close(fd);
  return list;
}

}  // namespace kestrune::storage
