// The folder rule's walk of a path: the folder that holds the file, or the
// one it would be made in, and the folders on the way, through links (one
// in the last part too), "..", and a relative path from the working folder.
// (The openings refused with their texts are tested from Python,
// tests/python/commerce/test_shop_folder_rule.py.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/storage/folder_rule.hpp"
#include "engine/storage/group_members.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;
using By = UntrustedFolder::By;

void make_folder(const std::string& path, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(FolderRuleTest, TheWalkFindsTheFolderThatLetsOthersChangeWhatThePathLeadsTo) {
  TempDir dir;
  const std::string base = dir.path();
  make_folder(base + "/open", 01777);      // the temporary folder's mode
  make_folder(base + "/open/mine", 0700);  // a folder of this user's in it
  make_folder(base + "/wide", 0777);       // no sticky bit
  make_folder(base + "/wide/mine", 0700);
  make_folder(base + "/private", 0700);
  ASSERT_EQ(::symlink((base + "/open").c_str(), (base + "/private/to-open").c_str()), 0);
  ASSERT_EQ(::symlink((base + "/open/shop.db").c_str(), (base + "/private/shop.db").c_str()), 0);
  ASSERT_EQ(::symlink("../open/mine", (base + "/private/up").c_str()), 0);
  const struct {
    const char* what;
    std::string path;
    MissingFolders missing;
    std::optional<By> by;
    std::string folder;
    bool holds_file;
    bool to_be_made_in;
  } cases[] = {
      {"in a sticky folder everyone may write", base + "/open/shop.db", MissingFolders::kOpeningFails,
       By::kEveryone, base + "/open", true, false},
      {"in a folder of one's own in it", base + "/open/mine/shop.db", MissingFolders::kOpeningFails, std::nullopt,
       "", true, false},
      {"below a folder anyone may rename entries of", base + "/wide/mine/shop.db", MissingFolders::kOpeningFails,
       By::kEveryone, base + "/wide", false, false},
      {"through a link to a folder everyone may write", base + "/private/to-open/shop.db",
       MissingFolders::kOpeningFails, By::kEveryone, base + "/open", true, false},
      {"a link in the last part into such a folder", base + "/private/shop.db", MissingFolders::kOpeningFails,
       By::kEveryone, base + "/open", true, false},
      {"a relative link and '..' back to one's own folder", base + "/private/up/../mine/./shop.db",
       MissingFolders::kOpeningFails, std::nullopt, "", true, false},
      {"folders yet to be made, in a folder everyone may write", base + "/open/a/b/outbox.json",
       MissingFolders::kMadeByCaller, By::kEveryone, base + "/open", true, true},
      {"the same where the opening fails by itself", base + "/open/a/b/outbox.json",
       MissingFolders::kOpeningFails, std::nullopt, "", true, false},
      {"folders yet to be made in one's own", base + "/private/a/outbox.json", MissingFolders::kMadeByCaller,
       std::nullopt, "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<UntrustedFolder> all = untrusted_folders(c.path, {}, c.missing);
    ASSERT_EQ(all.size(), c.by.has_value() ? 1u : 0u) << (all.empty() ? "" : all[0].folder);
    if (all.empty()) continue;
    const UntrustedFolder* found = &all[0];
    EXPECT_EQ(found->by, *c.by);
    EXPECT_EQ(found->folder, c.folder);
    EXPECT_EQ(found->holds_file, c.holds_file);
    EXPECT_EQ(found->to_be_made_in, c.to_be_made_in);
  }
  // A relative path is walked from the working folder, whose own way counts.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir((base + "/wide/mine").c_str()), 0);
  const std::vector<UntrustedFolder> relative = untrusted_folders("shop.db", {}, MissingFolders::kOpeningFails);
  ASSERT_EQ(::chdir(cwd), 0);
  ASSERT_EQ(relative.size(), 1u);
  EXPECT_EQ(relative[0].folder, base + "/wide");
  EXPECT_EQ(relative[0].entry, "mine");
}

// One walk names every folder that breaks the rule, in the order of the
// way, each once, and the link that led to a folder.
TEST(FolderRuleTest, TheWalkNamesEveryFolderThatBreaksTheRuleAndTheLinkThatLedThere) {
  TempDir dir;
  const std::string base = dir.path();
  make_folder(base + "/wide", 0777);
  make_folder(base + "/wide/open", 0777);
  make_folder(base + "/wide/open/tmp", 01777);
  make_folder(base + "/mine", 0700);
  ASSERT_EQ(::symlink((base + "/wide/open/tmp").c_str(), (base + "/mine/shops").c_str()), 0);
  const std::vector<UntrustedFolder> found =
      untrusted_folders(base + "/mine/shops/../tmp/./shop.db", {}, MissingFolders::kOpeningFails);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].folder, base + "/wide");
  EXPECT_EQ(found[0].entry, "open");
  EXPECT_EQ(found[0].untrusted_bits, "o");
  EXPECT_EQ(found[1].folder, base + "/wide/open");
  EXPECT_FALSE(found[1].holds_file);
  EXPECT_EQ(found[2].folder, base + "/wide/open/tmp");
  EXPECT_TRUE(found[2].holds_file);
  EXPECT_EQ(found[2].via_link, base + "/mine/shops");
  EXPECT_EQ(found[2].via_link_owner, ::geteuid());
  const std::string fix = untrusted_folders_fix(found, "the shop", "its owner");
  EXPECT_EQ(fix, "make " + base + "/wide writable by its owner alone (chmod o-w " + base +
                     "/wide), or give it the sticky bit (chmod +t " + base + "/wide); make " + base +
                     "/wide/open writable by its owner alone (chmod o-w " + base +
                     "/wide/open), or give it the sticky bit (chmod +t " + base +
                     "/wide/open); keep the shop in a folder of its own in " + base + "/wide/open/tmp (mkdir -m 700)");
}

// A group's folder holds a file only that group's members may write
// anyway: the file's group, and the file group-writable.
TEST(FolderRuleTest, AGroupsFolderHoldsOnlyAFileItsGroupMayWrite) {
  TempDir dir;
  const std::string folder = dir.path() + "/shared";
  make_folder(folder, 01770);
  const gid_t group = ::getegid();
  const std::string path = folder + "/shop.db";
  const auto by = [&](const FileWriters& writers) -> std::optional<By> {
    const std::vector<UntrustedFolder> found = untrusted_folders(path, writers, MissingFolders::kOpeningFails);
    if (found.empty()) return std::nullopt;
    EXPECT_EQ(found.size(), 1u);
    return found[0].by;
  };
  // A group of this user's alone writes as this user (root's, in CI); one
  // with other members, or one that cannot be told, as the group it is
  // (tests/python/commerce/test_private_group_folders.py makes such users).
  const std::optional<uid_t> alone = sole_member_of_group(group);
  const bool own_group = alone && (*alone == ::geteuid() || *alone == 0);
  EXPECT_EQ(by({}), own_group ? std::nullopt : std::optional(By::kGroup));
  EXPECT_EQ(by({std::nullopt, group + 1}), own_group ? std::nullopt : std::optional(By::kGroup));
  EXPECT_EQ(by({std::nullopt, group}), std::nullopt);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(by({std::nullopt, group}), By::kEveryone);
}

}  // namespace
}  // namespace kestrune::storage
