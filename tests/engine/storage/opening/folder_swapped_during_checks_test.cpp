// A folder on the way swapped with another user's link to another shop's
// folder as an opening resolves the path, and swapped back before its
// checks: the walk met the link, so the refusal names it, whatever the way
// shows by the time the checks run, and nothing of the other shop's is
// touched. The same swap with a link of the opening's own user is followed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/opening/callers_path.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/process_hooks/hook_replaced.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using test_hooks::HookReplaced;
using testing::TempDir;

const Migration kItems[] = {{"001_items", "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"}};

// The folder the swap happens in, and how many swaps the hook still makes.
std::string g_team;
int g_swaps_left = 0;

void exchange() {
  ASSERT_EQ(::renameat2(AT_FDCWD, (g_team + "/bikes").c_str(), AT_FDCWD, (g_team + "/.l").c_str(),
                        RENAME_EXCHANGE),
            0);
}

void swap_at(OpeningStep) {
  if (g_swaps_left > 0) {
    --g_swaps_left;
    exchange();
  }
}

// A group id no group entry and no user has: nobody writes as its member.
gid_t unused_gid() {
  for (gid_t gid = 59000; gid < 60000; ++gid) {
    if (::getgrgid(gid) != nullptr) continue;
    bool primary = false;
    ::setpwent();
    while (const struct passwd* user = ::getpwent())
      if (user->pw_gid == gid) primary = true;
    ::endpwent();
    if (!primary) return gid;
  }
  return 0;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FolderSwappedDuringChecksTest, AnotherUsersLinkMetByTheWalkIsRefusedWhateverTheChecksSeeAfter) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the shop's folders a group of no member";
  const gid_t group = unused_gid();
  ASSERT_NE(group, 0u);
  // A uid of nobody's: the link's owner, neither this user nor root.
  const uid_t stranger = static_cast<uid_t>(group);
  TempDir base;
  // The other shop, the owner's own: a folder nobody else may enter.
  const std::string own = base.file("private");
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((own + "/bikes").c_str(), 0700), 0);
  const std::string secret = own + "/bikes/shop.db";
  ASSERT_TRUE(open_database(DatabaseConfig{secret, 1}, PoolSettings{}, kItems).ok());
  // The group's: a team folder of the group (0770) and the shop's own sticky
  // folder below it, the shop the group's.
  const std::string top = base.file("top");
  g_team = top + "/team";
  const std::string path = g_team + "/bikes/shop.db";
  const std::pair<std::string, mode_t> folders[] = {{top, 0770}, {g_team, 0770}, {g_team + "/bikes", 01770}};
  for (const auto& [folder, mode] : folders) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Made before the group may write the folders, then given to the group.
  {
    auto made = open_database(DatabaseConfig{path, 1}, PoolSettings{}, kItems);
    ASSERT_TRUE(made.ok()) << made.error().message();
  }
  ASSERT_EQ(::chown(path.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  for (const auto& [folder, mode] : folders) {
    ASSERT_EQ(::chown(folder.c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
  }
  ASSERT_TRUE(open_database(DatabaseConfig{path, 1}, PoolSettings{}, kItems).ok());
  const std::string link = g_team + "/.l";
  ASSERT_EQ(::symlink((own + "/bikes").c_str(), link.c_str()), 0);
  const std::vector<std::string> own_before = names_in(own + "/bikes");

  for (const uid_t maker : {stranger, uid_t{0}}) {
    SCOPED_TRACE(maker == 0 ? "root's link" : "another user's link");
    ASSERT_EQ(::lchown(link.c_str(), maker, maker), 0);
    // In place as the path is walked, back before the checks.
    exchange();
    g_swaps_left = 1;
    auto opened = [&] {
      const HookReplaced step(&opening_step, &set_opening_step, &swap_at);
      return open_database(DatabaseConfig{path, 1}, PoolSettings{}, kItems);
    }();
    const bool swapped = g_swaps_left == 0;
    if (!swapped) exchange();  // back for good
    ASSERT_TRUE(swapped);
    if (maker == 0) {
      // This user's own way: the shop the link led to.
      ASSERT_TRUE(opened.ok()) << opened.error().message();
      continue;
    }
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message(),
              "Database error: " + foreign_link_text(path, ForeignLink{g_team + "/bikes", own + "/bikes", stranger}));
    EXPECT_EQ(names_in(own + "/bikes"), own_before);
  }
  // Not swapped, the group's shop opens.
  auto again = open_database(DatabaseConfig{path, 1}, PoolSettings{}, kItems);
  EXPECT_TRUE(again.ok()) << again.error().message();
}

// A refusal found before the folder rule walks the way (the caller's link
// leads to a folder) keeps its own cause: the way, walked for it, reaches
// the folder the link was resolved in.
TEST(FolderSwappedDuringChecksTest, ACallersLinkToAFolderIsRefusedAsAFolder) {
  TempDir base;
  const std::string folder = base.file("shops");
  const std::string link = base.file("shop.db");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  auto opened = open_database(DatabaseConfig{link, 1}, PoolSettings{}, kItems);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message(), "Database error: the database file " + link +
                                          " is not opened: it is a folder: name a file in it (" + link + "/shop.db)");
}

}  // namespace
}  // namespace kestrune::storage
