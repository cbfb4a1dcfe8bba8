// The caller's path resolved part by part by descriptor: links of this
// user's (and root's) followed the way the kernel follows them (relative
// from the link's folder, absolute from "/", chains, ".." after a link),
// the path that comes out has no link in it, the folder held is the one
// the path names with the way down to it and the link each folder was
// reached through; and what stops the walk says why.
#include "engine/storage/opening/callers_path.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/opening/held_folder.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

std::string real_path_of(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  std::string out = resolved != nullptr ? resolved : path;
  std::free(resolved);
  return out;
}

TEST(CallersPathTest, LinksOfThisUserAreFollowedAsTheKernelFollowsThem) {
  TempDir dir;
  const std::string base = real_path_of(dir.path());
  const std::string real = base + "/real";
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((base + "/a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((base + "/a/b").c_str(), 0700), 0);
  std::ofstream(real + "/shop.db") << "x";
  ASSERT_EQ(::symlink("../../real", (base + "/a/b/up").c_str()), 0);
  ASSERT_EQ(::symlink(real.c_str(), (base + "/abs").c_str()), 0);
  ASSERT_EQ(::symlink("shop.db", (real + "/alias.db").c_str()), 0);
  ASSERT_EQ(::symlink("c2", (base + "/c1").c_str()), 0);
  ASSERT_EQ(::symlink("real", (base + "/c2").c_str()), 0);
  ASSERT_EQ(::symlink("a/b/..", (base + "/to_a").c_str()), 0);
  const struct {
    const char* what;
    std::string given;
    std::string resolved;
    std::string through;  // the link the shop's folder was reached through
    std::optional<std::string> last_part_link;
  } cases[] = {
      {"no link", real + "/shop.db", real + "/shop.db", "", std::nullopt},
      {"a relative link with .. in it", base + "/a/b/up/shop.db", real + "/shop.db", base + "/a/b/up",
       std::nullopt},
      {"an absolute link", base + "/abs/shop.db", real + "/shop.db", base + "/abs", std::nullopt},
      {"a link at the file's name", real + "/alias.db", real + "/shop.db", "", real + "/alias.db"},
      {"a chain of links", base + "/c1/shop.db", real + "/shop.db", base + "/c2", std::nullopt},
      {".. in the path itself", base + "/a/b/../../real/shop.db", real + "/shop.db", "", std::nullopt},
      {"a link that ends in ..", base + "/to_a/x.db", base + "/a/x.db", base + "/to_a", std::nullopt},
      {"a name yet to be made", base + "/abs/new.db", real + "/new.db", base + "/abs", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CallersPathWalk walk = walk_callers_path(c.given);
    EXPECT_EQ(walk.error, 0);
    EXPECT_EQ(walk.path, c.resolved);
    ASSERT_NE(walk.folder, nullptr);
    const std::string folder = c.resolved.substr(0, c.resolved.rfind('/'));
    EXPECT_EQ(walk.folder->path, folder);
    ASSERT_FALSE(walk.folder->way.empty());
    EXPECT_EQ(walk.folder->way.front().first, "/");
    EXPECT_EQ(walk.folder->way.back().first, folder);
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(walk.folder->way.back().second.st_ino, st.st_ino);
    ASSERT_EQ(walk.folder->reached_through.size(), walk.folder->way.size());
    EXPECT_EQ(walk.folder->reached_through.back().first, c.through);
    EXPECT_EQ(walk.last_part_link, c.last_part_link);
    EXPECT_EQ(walk.last_seen.has_value(), c.resolved != real + "/new.db" && c.resolved != base + "/a/x.db");
    EXPECT_FALSE(walk.names_folder);
  }
  // A link to a folder at the file's name names a folder.
  ASSERT_EQ(::symlink("real", (base + "/folder.db").c_str()), 0);
  EXPECT_TRUE(walk_callers_path(base + "/folder.db").names_folder);
}

// The folders the walk looked an entry up in and then left (an absolute
// link back to "/", ".." up) are held as passed, in the order the walk met
// them, with the entry looked up there and the way down to each: whoever
// may rename entries there steered the way, though the path that comes
// out does not go through them.
TEST(CallersPathTest, TheFoldersTheWalkLeftAreHeldAsPassedWithTheEntryItLookedUpThere) {
  TempDir dir;
  const std::string base = real_path_of(dir.path());
  const std::string real = base + "/real";
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((base + "/team").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((base + "/team/sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(real.c_str(), (base + "/team/abs").c_str()), 0);
  ASSERT_EQ(::symlink("../../real", (base + "/team/sub/up").c_str()), 0);
  ASSERT_EQ(::symlink("real", (base + "/rel").c_str()), 0);
  const struct {
    const char* what;
    std::string given;
    // Each passed folder and the entry looked up there.
    std::vector<std::pair<std::string, std::string>> passed;
  } cases[] = {
      {"no link", real + "/shop.db", {}},
      {"a relative link in a folder the way stays in", base + "/rel/shop.db", {}},
      // And the folders above the test's own, below "/", as well.
      {"an absolute link: every folder below \"/\" is left", base + "/team/abs/shop.db",
       {{base, "team"}, {base + "/team", "abs"}}},
      {"a relative link with .. in it", base + "/team/sub/up/shop.db",
       {{base + "/team/sub", "up"}, {base + "/team", "sub"}}},
      {".. in the path itself, no entry looked up in the folder left", base + "/team/../real/shop.db", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CallersPathWalk walk = walk_callers_path(c.given);
    ASSERT_EQ(walk.error, 0);
    ASSERT_NE(walk.folder, nullptr);
    EXPECT_EQ(walk.path, real + "/shop.db");
    std::vector<std::pair<std::string, std::string>> passed;
    std::size_t above = 0;
    for (const PassedFolder& folder : walk.folder->passed) {
      ASSERT_FALSE(folder.way.empty());
      EXPECT_EQ(folder.way.front().first, "/");
      EXPECT_EQ(folder.way.back().first, folder.path);
      struct stat st;
      ASSERT_EQ(::stat(folder.path.c_str(), &st), 0);
      EXPECT_EQ(folder.st.st_ino, st.st_ino);
      struct stat entry;
      ASSERT_EQ(::lstat((folder.path + "/" + folder.entry).c_str(), &entry), 0);
      EXPECT_EQ(folder.entry_st.st_ino, entry.st_ino);
      if (folder.path.compare(0, base.size(), base) == 0)
        passed.emplace_back(folder.path, folder.entry);
      else
        ++above;
    }
    EXPECT_EQ(passed, c.passed);
    // Each folder between "/" and the test's own, where the walk went back to "/".
    const std::size_t between = static_cast<std::size_t>(std::count(base.begin(), base.end(), '/')) - 1;
    EXPECT_EQ(above, c.passed.size() == 2 && c.passed[0].second == "team" ? between : 0u);
  }
}

TEST(CallersPathTest, AWayThatCannotBeWalkedSaysWhy) {
  TempDir dir;
  const std::string base = real_path_of(dir.path());
  std::ofstream(base + "/file") << "x";
  ASSERT_EQ(::symlink("l2", (base + "/l1").c_str()), 0);
  ASSERT_EQ(::symlink("l1", (base + "/l2").c_str()), 0);
  ASSERT_EQ(::symlink("self", (base + "/self").c_str()), 0);
  const struct {
    const char* what;
    std::string given;
    int error;
    std::string path;  // where it stopped, with the parts not walked
  } cases[] = {
      {"a missing folder", base + "/none/shop.db", ENOENT, base + "/none/shop.db"},
      {"a file where a folder goes", base + "/file/shop.db", ENOTDIR, base + "/file/shop.db"},
      {"a loop of links", base + "/l1/shop.db", ELOOP, ""},
      {"a link to itself at the file's name", base + "/self", ELOOP, ""},
      {"a relative path", "shop.db", EINVAL, "shop.db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CallersPathWalk walk = walk_callers_path(c.given);
    EXPECT_EQ(walk.error, c.error);
    EXPECT_EQ(walk.folder, nullptr);
    if (!c.path.empty()) EXPECT_EQ(walk.path, c.path);
  }
}

TEST(CallersPathTest, AnotherUsersLinkIsNotFollowedAndRootsIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  TempDir dir;
  const std::string base = real_path_of(dir.path());
  const std::string real = base + "/real";
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
  const std::string link = base + "/theirs";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  // Any uid but root's: this test runs as root.
  constexpr uid_t kStranger = 59999;
  ASSERT_EQ(::lchown(link.c_str(), kStranger, kStranger), 0);
  const CallersPathWalk refused = walk_callers_path(link + "/shop.db");
  EXPECT_EQ(refused.error, EPERM);
  EXPECT_EQ(refused.folder, nullptr);
  ASSERT_TRUE(refused.foreign.has_value());
  EXPECT_EQ(refused.foreign->at, link);
  EXPECT_EQ(refused.foreign->target, real);
  EXPECT_EQ(refused.foreign->owner, kStranger);
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  const CallersPathWalk followed = walk_callers_path(link + "/shop.db");
  EXPECT_EQ(followed.error, 0);
  EXPECT_EQ(followed.path, real + "/shop.db");
}

}  // namespace
}  // namespace kestrune::storage
