// Device and inode of a path or a descriptor.
#include "engine/storage/file_identity.hpp"

#include <sys/stat.h>

namespace kestrune::storage {

std::optional<FileIdentity> file_identity_at(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> file_identity_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace kestrune::storage
