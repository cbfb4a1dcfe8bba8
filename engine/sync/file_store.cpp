#include "engine/sync/file_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/core/crypto/sha.hpp"

namespace kestrune::sync {

namespace {

SyncError storage(std::string_view what, std::string_view step, int err) {
  return SyncError::storage(std::string(step) + std::string(what) + " failed: " + os_error_text(err));
}

bool write_all(int fd, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

SyncStatus_ replace_file(const std::string& path, std::string_view content, std::string_view what) {
  // The system calls would stop at the NUL and write a different file.
  if (path.find('\0') != std::string::npos)
    return Err(SyncError::storage("write " + std::string(what) + " failed: " + std::string(kNulInPath)));
  std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
      return Err(SyncError::storage("create " + std::string(what) + " directory failed: " +
                                    os_error_text(ec.value())));
  }
  std::uint8_t random[8];
  if (!crypto::random_bytes(random).ok()) return Err(storage(what, "write ", EIO));
  std::string temp = path + "." + crypto::to_hex(random) + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Err(storage(what, "write ", errno));
  if (!write_all(fd, content) || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return Err(storage(what, "write ", err));
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Err(storage(what, "write ", err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Err(storage(what, "replace ", err));
  }
  std::string dir_text = dir.empty() ? std::string(".") : dir.string();
  int dfd = ::open(dir_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Unit{};
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

SyncResult<ReadOutcome> read_file(const std::string& path, std::string& out, std::string_view what) {
  if (path.find('\0') != std::string::npos)
    return Err(SyncError::storage("read " + std::string(what) + " failed: " + std::string(kNulInPath)));
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return ReadOutcome::Missing;
  auto fail = [&](int err) {
    return SyncError::storage("read " + std::string(what) + " failed: " + os_error_text(err));
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err(fail(errno));
  out.clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Err(fail(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Text that is not UTF-8 fails like the platform's read_to_string does.
  if (!is_valid_utf8(out))
    return Err(SyncError::storage("read " + std::string(what) + " failed: stream did not contain valid UTF-8"));
  return ReadOutcome::Read;
}

}  // namespace kestrune::sync
