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
    const std::optional<UntrustedFolder> found = untrusted_folder(c.path, {}, c.missing);
    ASSERT_EQ(found.has_value(), c.by.has_value()) << (found ? found->folder : "");
    if (!found) continue;
    EXPECT_EQ(found->by, *c.by);
    EXPECT_EQ(found->folder, c.folder);
    EXPECT_EQ(found->holds_file, c.holds_file);
    EXPECT_EQ(found->to_be_made_in, c.to_be_made_in);
  }
  // A relative path is walked from the working folder, whose own way counts.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir((base + "/wide/mine").c_str()), 0);
  const std::optional<UntrustedFolder> relative = untrusted_folder("shop.db", {}, MissingFolders::kOpeningFails);
  ASSERT_EQ(::chdir(cwd), 0);
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->folder, base + "/wide");
  EXPECT_EQ(relative->entry, "mine");
}

// A group's folder holds a file only that group's members may write
// anyway: the file's group, and the file group-writable.
TEST(FolderRuleTest, AGroupsFolderHoldsOnlyAFileItsGroupMayWrite) {
  TempDir dir;
  const std::string folder = dir.path() + "/shared";
  make_folder(folder, 0770);
  const gid_t group = ::getegid();
  const std::string path = folder + "/shop.db";
  EXPECT_EQ(untrusted_folder(path, {}, MissingFolders::kOpeningFails)->by, By::kGroup);
  EXPECT_EQ(untrusted_folder(path, {std::nullopt, group + 1}, MissingFolders::kOpeningFails)->by, By::kGroup);
  EXPECT_FALSE(untrusted_folder(path, {std::nullopt, group}, MissingFolders::kOpeningFails).has_value());
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(untrusted_folder(path, {std::nullopt, group}, MissingFolders::kOpeningFails)->by, By::kEveryone);
}

}  // namespace
}  // namespace kestrune::storage
