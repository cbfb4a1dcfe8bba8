#include "engine/sync/file_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <filesystem>
#include <system_error>

#include "engine/core/crypto/sha.hpp"
#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::sync {

namespace {

// The failure of a step on the sync file at `path`, naming it.
SyncError storage_at(std::string_view what, std::string_view step, const std::string& path, int err) {
  return SyncError::storage(std::string(step) + std::string(what) + " failed: sync file " + path + ": " +
                            os_error_text(err));
}

// The way out of a sync file that is not the running user's own regular
// file (a link, a FIFO, another user's file).
constexpr std::string_view kNotOwnWayOut =
    ": only the running user's own regular files are read or written there, and no link is followed; put the "
    "file itself in its place";

SyncError storage(std::string_view what, std::string_view step, int err) {
  return SyncError::storage(std::string(step) + std::string(what) + " failed: " + os_error_text(err));
}

// The most buffers one writev takes on Linux (UIO_MAXIOV).
constexpr std::size_t kMaxIovecs = 1024;

// Writes the pieces in order, in as few system calls as kMaxIovecs allows.
bool write_all(int fd, const std::vector<std::string_view>& pieces) {
  std::vector<struct iovec> iov;
  iov.reserve(std::min<std::size_t>(pieces.size(), kMaxIovecs));
  std::size_t next = 0;
  std::size_t skip = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    iov.clear();
    for (std::size_t i = next; i < pieces.size() && iov.size() < kMaxIovecs; ++i) {
      std::string_view p = i == next ? pieces[i].substr(skip) : pieces[i];
      if (!p.empty()) iov.push_back({const_cast<char*>(p.data()), p.size()});
    }
    if (iov.empty()) break;
    ssize_t n = ::writev(fd, iov.data(), static_cast<int>(iov.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(n);
    while (next < pieces.size() && left >= pieces[next].size() - skip) {
      left -= pieces[next].size() - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  return true;
}

bool pwrite_all(int fd, std::string_view content, std::uint64_t offset) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::pwrite(fd, p, left, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    offset += static_cast<std::uint64_t>(n);
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size)};
}

// The refusal of a sync file that someone else could have planted or may
// change behind the engine's back.
std::optional<SyncError> refuse_unsafe(const struct stat& st, const std::string& path, std::string_view step,
                                       std::string_view what) {
  std::string head = std::string(step) + std::string(what) + " failed: sync file " + path;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return SyncError::storage(head + " is not a regular file owned by the current user" + std::string(kNotOwnWayOut));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return SyncError::storage(head + " is writable by group or others: whoever may write it may change what it " +
                              "holds; check it, then make it private (chmod 600 " + path + ")");
  return std::nullopt;
}

std::atomic<FileStepGate> g_file_step_gate{nullptr};

FileStep next_file_step(std::string_view what) {
  FileStepGate gate = g_file_step_gate.load(std::memory_order_acquire);
  return gate ? gate(what) : FileStep::Proceed;
}

// A temporary file of a save is "<name>.<16 hex digits>.tmp".
constexpr std::size_t kTemporaryRandomBytes = 8;
constexpr std::string_view kTemporarySuffix = ".tmp";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether `entry` has the form of a temporary file of a save of `name`.
bool is_temporary_of(std::string_view entry, std::string_view name) {
  const std::size_t hex = 2 * kTemporaryRandomBytes;
  if (entry.size() != name.size() + 1 + hex + kTemporarySuffix.size()) return false;
  if (entry.substr(0, name.size()) != name || entry[name.size()] != '.') return false;
  if (entry.substr(entry.size() - kTemporarySuffix.size()) != kTemporarySuffix) return false;
  std::string_view digits = entry.substr(name.size() + 1, hex);
  return std::all_of(digits.begin(), digits.end(), is_hex_digit);
}

SyncError link_refusal(const std::string& path, std::string_view step, std::string_view what) {
  return SyncError::storage(std::string(step) + std::string(what) + " failed: sync file " + path +
                            " is not a regular file owned by the current user" + std::string(kNotOwnWayOut));
}

}  // namespace

void set_file_step_gate(FileStepGate gate) { g_file_step_gate.store(gate, std::memory_order_release); }

FileStepGate file_step_gate() { return g_file_step_gate.load(std::memory_order_acquire); }

SyncResult<int> open_sync_folder(const std::filesystem::path& dir, std::string_view what, std::string_view step) {
  // The folder the runtime's checks walked, held while it lives
  // (runtime.cpp): whatever the path leads to meanwhile.
  if (const int held = storage::held_folder_copy(dir.string()); held >= 0) return held;
  if (!dir.empty()) {
    std::error_code ec;
    // The folder the engine makes for its files is the user's alone, like
    // the files themselves; folders above it are made as any program would.
    if (!std::filesystem::is_directory(dir, ec)) {
      ec.clear();
      if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
      if (!ec && ::mkdir(dir.c_str(), 0700) != 0) {
        const int err = errno;
        // Another process may have made it meanwhile; a file in its place is
        // an error.
        if (err != EEXIST || !std::filesystem::is_directory(dir, ec)) ec.assign(err, std::generic_category());
      }
    }
    if (ec)
      return Err(SyncError::storage("create " + std::string(what) + " directory failed: " +
                                    os_error_text(ec.value()) + "; the sync folder " + dir.string() +
                                    " cannot be made there: give the runtime a folder this user may make"));
  }
  std::string dir_text = dir.empty() ? std::string(".") : dir.string();
  int fd = ::open(dir_text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    struct stat st;
    if (::lstat(dir_text.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return Err(SyncError::storage(std::string(step) + std::string(what) + " failed: sync folder " + dir_text +
                                    " is a symbolic link, which is not followed; configure the folder itself"));
    return Err(storage(what, step, err));
  }
  return fd;
}

std::optional<SyncError> refuse_unsafe_file(const struct stat& st, const std::string& path, std::string_view step,
                                            std::string_view what) {
  return refuse_unsafe(st, path, step, what);
}

SyncStatus_ replace_file(const std::string& path, std::string_view content, std::string_view what,
                         FileStamp* written) {
  return replace_file(path, std::vector<std::string_view>{content}, what, written);
}

SyncStatus_ replace_file(const std::string& path, const std::vector<std::string_view>& pieces,
                         std::string_view what, FileStamp* written) {
  // The system calls would stop at the NUL and write a different file.
  if (path.find('\0') != std::string::npos)
    return Err(SyncError::storage("write " + std::string(what) + " failed: " + std::string(kNulInPath)));
  std::filesystem::path target(path);
  // The temporary file, the rename and the flush of the folder all go
  // through this one handle, so a link planted in place of the folder is
  // never followed and the three steps meet the same folder.
  KR_ASSIGN(int folder, open_sync_folder(target.parent_path(), what, "write "));
  Fd dfd(folder);
  std::string name = target.filename().string();
  std::uint8_t random[kTemporaryRandomBytes];
  if (!crypto::random_bytes(random).ok()) return Err(storage(what, "write ", EIO));
  std::string temp = name + "." + crypto::to_hex(random) + std::string(kTemporarySuffix);
  int fd = ::openat(dfd.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Err(storage(what, "write ", errno));
  struct stat st {};
  if (!write_all(fd, pieces) || ::fsync(fd) != 0 || ::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    ::unlinkat(dfd.get(), temp.c_str(), 0);
    return Err(storage(what, "write ", err));
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlinkat(dfd.get(), temp.c_str(), 0);
    return Err(storage(what, "write ", err));
  }
  if (next_file_step(what) != FileStep::Proceed) {
    ::unlinkat(dfd.get(), temp.c_str(), 0);
    return Err(storage(what, "write ", EIO));
  }
  if (::renameat(dfd.get(), temp.c_str(), dfd.get(), name.c_str()) != 0) {
    int err = errno;
    ::unlinkat(dfd.get(), temp.c_str(), 0);
    return Err(storage(what, "replace ", err));
  }
  ::fsync(dfd.get());
  if (written) *written = stamp_of(st);
  return Unit{};
}

std::size_t remove_stale_temporaries(const std::string& path) {
  if (path.find('\0') != std::string::npos) return 0;
  const std::filesystem::path target(path);
  const std::string name = target.filename().string();
  const std::string dir = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
  const int held = storage::held_folder_copy(dir);
  const int folder = held >= 0 ? held : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return 0;
  Fd dfd(folder);
  // The listing reads through a descriptor of its own; the checks and the
  // removals go through the folder's.
  const int listed = ::dup(folder);
  if (listed < 0) return 0;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return 0;
  }
  std::vector<std::string> stale;
  while (const struct dirent* entry = ::readdir(entries))
    if (is_temporary_of(entry->d_name, name)) stale.emplace_back(entry->d_name);
  ::closedir(entries);
  std::size_t removed = 0;
  for (const std::string& entry : stale) {
    struct stat st {};
    // Only this user's own files: anything else at such a name was not made
    // by a save of this engine.
    if (::fstatat(dfd.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    // A file with a lock file beside it is some engine's sync file that
    // happens to have a temporary's name, not a leftover.
    const std::string lock = entry + ".lock";
    struct stat lock_st {};
    if (::fstatat(dfd.get(), lock.c_str(), &lock_st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) continue;
    if (::unlinkat(dfd.get(), entry.c_str(), 0) == 0) ++removed;
  }
  return removed;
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

namespace {

// Reads what is left of an open descriptor into `out`; false with errno set
// on failure.
bool read_rest(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

SyncError not_utf8_error(std::string_view what) {
  // Text that is not UTF-8 fails like the platform's read_to_string does.
  return SyncError::storage("read " + std::string(what) + " failed: stream did not contain valid UTF-8");
}

SyncError unreadable_sync_file(SyncError error, const std::string& path) {
  error.message += " (sync file " + path + "). " + std::string(kRestoreSyncFilesTogether);
  return error;
}

SyncResult<ReadOutcome> read_sync_file(const std::string& path, std::string& out, std::string_view what,
                                       FileStamp* stamp) {
  if (path.find('\0') != std::string::npos)
    return Err(SyncError::storage("read " + std::string(what) + " failed: " + std::string(kNulInPath)));
  // Non-blocking, so that a FIFO planted at the path is refused instead of
  // waiting for a writer.
  const storage::HeldName at = storage::held_name(path, true);
  Fd fd(::openat(at.dir(), at.name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    int err = errno;
    if (err == ELOOP) return Err(link_refusal(path, "read ", what));
    struct stat st;
    if (::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ReadOutcome::Missing;
    return Err(storage_at(what, "read ", path, err));
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Err(storage_at(what, "read ", path, errno));
  if (auto refused = refuse_unsafe(st, path, "read ", what)) return Err(std::move(*refused));
  if (!read_rest(fd.get(), out)) return Err(storage_at(what, "read ", path, errno));
  if (stamp) {
    *stamp = stamp_of(st);
    stamp->size = out.size();
  }
  return ReadOutcome::Read;
}

InPlaceFile& InPlaceFile::operator=(InPlaceFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

InPlaceFile::~InPlaceFile() {
  if (fd_ >= 0) ::close(fd_);
}

SyncStatus_ InPlaceFile::write_at(std::uint64_t offset, std::string_view bytes, bool ends_file, bool flush,
                                  std::string_view what, FileStamp& stamp) {
  std::uint64_t end = offset + bytes.size();
  if (FileStep step = next_file_step(what); step != FileStep::Proceed) {
    if (step == FileStep::Tear) {
      (void)pwrite_all(fd_, bytes.substr(0, bytes.size() / 2), offset);
      stamp.size = std::max(stamp.size, offset + bytes.size() / 2);
    }
    return Err(storage(what, "write ", EIO));
  }
  if (!pwrite_all(fd_, bytes, offset)) return Err(storage(what, "write ", errno));
  if (ends_file && end < stamp.size && ::ftruncate(fd_, static_cast<off_t>(end)) != 0)
    return Err(storage(what, "write ", errno));
  if (flush && ::fdatasync(fd_) != 0) return Err(storage(what, "write ", errno));
  stamp.size = ends_file ? end : std::max(stamp.size, end);
  return Unit{};
}

SyncResult<InPlaceFile> open_in_place(const std::string& path, std::string_view what, const FileStamp& expected) {
  if (path.find('\0') != std::string::npos)
    return Err(SyncError::storage("write " + std::string(what) + " failed: " + std::string(kNulInPath)));
  const storage::HeldName at = storage::held_name(path, true);
  Fd fd(::openat(at.dir(), at.name(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) return Err(link_refusal(path, "write ", what));
    return InPlaceFile{};
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return InPlaceFile{};
  if (auto refused = refuse_unsafe(st, path, "write ", what)) return Err(std::move(*refused));
  if (!(stamp_of(st) == expected)) return InPlaceFile{};
  return InPlaceFile{fd.release()};
}

}  // namespace kestrune::sync
