// Each access list is read with one call: the attribute asked for once per
// file or folder, whatever descriptor the reader holds (a path descriptor,
// which fgetxattr refuses with EBADF, or one opened for reading) and
// however long the list, and an opening's walk reads each folder's once.
//
// The calls are counted where the engine makes them: this binary defines
// getxattr, fgetxattr and lgetxattr itself (the engine is linked in
// statically, so its calls reach these first), and each passes the call on
// to the C library's. They count only on a thread that set a recorder, and
// only while it lives.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/opening/access_list.hpp"
#include "engine/storage/opening/way_in.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace {

// The file each counted call read (device, inode), in the order made.
struct AttributeReads {
  std::vector<std::pair<dev_t, ino_t>> files;
};
thread_local AttributeReads* t_reads = nullptr;

void note(int looked_up, const struct stat& st) {
  if (t_reads != nullptr) t_reads->files.emplace_back(looked_up == 0 ? st.st_dev : 0, looked_up == 0 ? st.st_ino : 0);
}

template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t getxattr(const char* path, const char* name, void* value, size_t size) noexcept {
  using Real = ssize_t (*)(const char*, const char*, void*, size_t);
  static const Real real = next_definition<Real>("getxattr");
  const int saved = errno;
  struct stat st;
  note(::stat(path, &st), st);
  errno = saved;
  return real(path, name, value, size);
}

extern "C" ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size) noexcept {
  using Real = ssize_t (*)(const char*, const char*, void*, size_t);
  static const Real real = next_definition<Real>("lgetxattr");
  const int saved = errno;
  struct stat st;
  note(::lstat(path, &st), st);
  errno = saved;
  return real(path, name, value, size);
}

extern "C" ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) noexcept {
  using Real = ssize_t (*)(int, const char*, void*, size_t);
  static const Real real = next_definition<Real>("fgetxattr");
  const int saved = errno;
  struct stat st;
  note(::fstat(fd, &st), st);
  errno = saved;
  return real(fd, name, value, size);
}

namespace kestrune::storage {
namespace {

using testing::TempDir;

constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
constexpr const char* kAttribute = "system.posix_acl_access";

// This thread's attribute reads while it lives.
class Recorder {
 public:
  Recorder() { t_reads = &reads_; }
  ~Recorder() { t_reads = nullptr; }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  const std::vector<std::pair<dev_t, ino_t>>& files() const { return reads_.files; }

 private:
  AttributeReads reads_;
};

// An access list in the attribute's format naming `users` (each given
// `perm`), with the mode's entries and a mask of `mask`.
std::string list_naming(const std::vector<std::uint32_t>& users, unsigned perm, unsigned mask) {
  std::string out;
  const auto put = [&out](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  };
  const auto entry = [&put](std::uint16_t tag, std::uint16_t bits, std::uint32_t id) {
    put(tag, 2);
    put(bits, 2);
    put(id, 4);
  };
  put(2, 4);
  entry(0x01, 7, kUndefined);
  for (std::uint32_t uid : users) entry(0x02, static_cast<std::uint16_t>(perm), uid);
  entry(0x04, 0, kUndefined);
  entry(0x10, static_cast<std::uint16_t>(mask), kUndefined);
  entry(0x20, 0, kUndefined);
  return out;
}

// Gives `path` the list; false where its file system keeps none.
bool give_list(const std::string& path, const std::string& list) {
  return ::setxattr(path.c_str(), kAttribute, list.data(), list.size(), 0) == 0;
}

std::pair<dev_t, ino_t> identity(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

TEST(AccessListReadsTest, EachListIsAskedForOnceWhateverTheDescriptorAndItsLength) {
  TempDir dir;
  const std::string listed = dir.file("listed");
  const std::string long_listed = dir.file("long-listed");
  const std::string plain = dir.file("plain");
  for (const std::string& folder : {listed, long_listed, plain}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  std::vector<std::uint32_t> many;
  for (std::uint32_t uid = 20000; uid < 20300; ++uid) many.push_back(uid);  // past any first guess of room
  if (!give_list(listed, list_naming({1001}, 7, 7)) || !give_list(long_listed, list_naming(many, 5, 5)))
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no access lists (setxattr: errno " << errno
                 << ")";

  const struct {
    const char* what;
    std::string folder;
    int flags;
    std::size_t named;  // the entries the list read must name; none where it has no list
  } cases[] = {
      {"a path descriptor of a listed folder", listed, O_PATH, 1},
      {"a descriptor opened for reading", listed, O_RDONLY, 1},
      {"a list of 300 users, by a path descriptor", long_listed, O_PATH, 300},
      {"a list of 300 users, by a descriptor opened for reading", long_listed, O_RDONLY, 300},
      {"a folder with no list", plain, O_PATH, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat seen;
    ASSERT_EQ(::stat(c.folder.c_str(), &seen), 0);
    const int fd = ::open(c.folder.c_str(), c.flags | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::optional<AccessList> by_descriptor;
    std::optional<AccessList> by_name;
    std::size_t calls_by_descriptor = 0;
    {
      Recorder reads;
      by_descriptor = access_list_of(fd);
      calls_by_descriptor = reads.files().size();
    }
    Recorder reads;
    by_name = access_list_at(AT_FDCWD, c.folder, seen);
    (void)::close(fd);
    EXPECT_EQ(calls_by_descriptor, 1u);
    ASSERT_EQ(reads.files().size(), 1u);
    EXPECT_EQ(reads.files()[0], identity(c.folder)) << "the call read another file than the folder";
    for (const std::optional<AccessList>* list : {&by_descriptor, &by_name}) {
      if (c.named == 0) {
        // No attribute, or one of the mode's entries alone.
        EXPECT_TRUE(!list->has_value() || (*list)->named.empty());
        continue;
      }
      ASSERT_TRUE(list->has_value());
      EXPECT_EQ((*list)->named.size(), c.named);
      EXPECT_EQ((*list)->named.front().id, c.named == 1 ? 1001u : 20000u);
    }
  }
}

TEST(AccessListReadsTest, AnOpeningsWalkReadsTheListOfEachFolderOnItsWayOnce) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the listed user reaches the way
  // Each folder of the way has a list that names another user, so the
  // rule reads it: the folders above let that user search them, the shop's
  // own folder lets it write there too.
  const std::string above = dir.file("above");
  const std::string below = above + "/below";
  const std::string shop_folder = below + "/shop";
  for (const std::string& folder : {above, below, shop_folder}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  if (!give_list(above, list_naming({1001}, 5, 5)) || !give_list(below, list_naming({1001}, 5, 5)) ||
      !give_list(shop_folder, list_naming({1001}, 7, 7)))
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no access lists";
  const std::string shop = shop_folder + "/shop.db";

  Recorder reads;
  const WayIn seen = walk_the_way_in(shop, shop, 1, nullptr);
  const std::vector<std::pair<dev_t, ino_t>> files = reads.files();
  ASSERT_TRUE(seen.refusal.has_value()) << "the list of " << shop_folder << " lets user 1001 write there";
  const std::set<std::pair<dev_t, ino_t>> distinct(files.begin(), files.end());
  EXPECT_EQ(files.size(), distinct.size()) << "a file's list was asked for more than once: " << files.size()
                                           << " calls for " << distinct.size() << " files";
  EXPECT_TRUE(distinct.count(identity(shop_folder))) << "the shop's folder's list was never read";
}

}  // namespace
}  // namespace kestrune::storage
