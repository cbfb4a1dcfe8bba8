// The folder rule's walk of a path: the folder that holds the file, or the
// one it would be made in, and the folders on the way, through links (one
// in the last part too), "..", and a relative path from the working folder.
// (The openings refused with their texts are tested from Python,
// tests/python/commerce/test_shop_folder_rule.py.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/folder_rule.hpp"
#include "engine/storage/opening/group_members.hpp"
#include "tests/engine/process_hooks/hook_replaced.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using test_hooks::HookReplaced;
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
  const std::string fix = untrusted_folders_fix(found, "the shop", "this user", "this user and root");
  EXPECT_EQ(fix, "make " + base + "/wide writable by its owner alone (chmod o-w " + base +
                     "/wide), or give it the sticky bit (chmod +t " + base + "/wide); make " + base +
                     "/wide/open writable by its owner alone (chmod o-w " + base +
                     "/wide/open), or give it the sticky bit (chmod +t " + base +
                     "/wide/open); keep the shop in a folder of its own in " + base + "/wide/open/tmp (mkdir -m 700)");
}

// The writers the rule trusts are the users who may reach the file and
// write it: a member of the file's group whom a folder on the file's way
// closes out is none of them, so a folder on the way in which the group
// may rename entries, and that such a member may reach, is refused; a
// folder nobody of a group may reach is renamed by nobody of it.
TEST(FolderRuleTest, TheFilesGroupWritesOnlyWhereItsMembersMayReachTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to groups of no user";
  TempDir dir;
  const std::string base = dir.path();
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  // Groups with no entry: who is of them cannot be told, so only the modes
  // say who may reach what. The file's group, and another.
  constexpr gid_t kShop = 59998;
  constexpr gid_t kOther = 59997;
  const auto folder = [&](const std::string& name, mode_t mode, gid_t gid) {
    make_folder(base + "/" + name, mode);
    ASSERT_EQ(::chown((base + "/" + name).c_str(), 0, gid), 0);
  };
  folder("team", 0770, kShop);
  folder("team/bikes", 01770, kShop);
  folder("home", 0700, 0);
  folder("home/bak", 01770, kShop);
  ASSERT_EQ(::symlink((base + "/home/bak").c_str(), (base + "/team/backup").c_str()), 0);
  folder("sticky", 01770, kShop);
  ASSERT_EQ(::symlink((base + "/home/bak").c_str(), (base + "/sticky/backup").c_str()), 0);
  folder("team/priv", 0700, kShop);
  folder("team/search", 0710, kShop);
  folder("team/others", 0705, kShop);
  folder("home/team", 0770, kShop);
  folder("home/team/bikes", 01770, kShop);
  folder("home/theirs", 0770, kOther);
  folder("theirs", 0770, kOther);
  const FileWriters writers{0, kShop};
  const struct {
    const char* what;
    std::string path;
    std::optional<By> by;
    std::string folder;
    std::string closed_out_by;
  } cases[] = {
      {"the team's own folder, which every member reaches", "team/bikes/shop.db", std::nullopt, "", ""},
      {"a link in the team folder to a folder no member may reach", "team/backup/shop.db", By::kGroup, "team",
       "home"},
      {"the same link in a sticky team folder", "sticky/backup/shop.db", std::nullopt, "", ""},
      {"a folder of the group that it may not search, in the team folder", "team/priv/shop.db", By::kGroup, "team",
       "team/priv"},
      {"one it may search but not read", "team/search/shop.db", std::nullopt, "", ""},
      {"one the others may search, and not the group", "team/others/shop.db", By::kGroup, "team", "team/others"},
      {"a team folder behind one no member may reach", "home/team/bikes/shop.db", std::nullopt, "", ""},
      {"another group's folder, behind one its members may not reach", "home/theirs/shop.db", std::nullopt, "",
       ""},
      {"another group's folder its members reach", "theirs/shop.db", By::kGroup, "theirs", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<UntrustedFolder> found =
        untrusted_folders(base + "/" + c.path, writers, MissingFolders::kOpeningFails);
    ASSERT_EQ(found.size(), c.by ? 1u : 0u) << (found.empty() ? "" : found[0].folder);
    if (found.empty()) continue;
    EXPECT_EQ(found[0].by, *c.by);
    EXPECT_EQ(found[0].folder, base + "/" + c.folder);
    EXPECT_EQ(found[0].closed_out_by, c.closed_out_by.empty() ? "" : base + "/" + c.closed_out_by);
  }
  // The team folder's clause names who may rename there and the folder that
  // closes them out; its fix, the ways out.
  const std::vector<UntrustedFolder> found =
      untrusted_folders(base + "/team/backup/shop.db", writers, MissingFolders::kOpeningFails);
  ASSERT_EQ(found.size(), 1u);
  const std::string shown = base + "/team/backup/shop.db";
  EXPECT_EQ(untrusted_folder_clause(found[0], shown),
            "the folder " + base + "/team on its way (owned by " + user_text(0) + ", " + group_text(kShop) +
                ", mode 0770) lets the members of " + group_text(kShop) + " rename " + base + "/team/backup, though " +
                base + "/home (owned by " + user_text(0) + ", " + group_text(0) + ", mode 0700), on the way to the " +
                "file " + shown + " leads to, closes some of them out, so they may not write it");
  EXPECT_EQ(untrusted_folders_fix(found, "the shop", "this user", "this user and root"),
            "make " + base + "/team writable by its owner alone (chmod g-w " + base + "/team), or give it the " +
                "sticky bit (chmod +t " + base + "/team), or keep the shop where every member of " +
                group_text(kShop) + " may reach it");
}

// No folder of the way may be another user's than this user's, root's or
// the file owner's: a folder's owner renames every name in it whatever the
// sticky bit, by a descriptor it holds where no path lets it reach the
// folder. So a stranger's folder is refused even behind a folder of root's
// that the stranger may not pass, and the file owner's is not.
TEST(FolderRuleTest, NoFolderOfTheWayIsAnotherUsersThanThisUsersRootsOrTheFileOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to users of no entry";
  TempDir dir;
  const std::string base = dir.path();
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  constexpr uid_t kStranger = 59990;
  constexpr uid_t kFileOwner = 59991;
  const auto folder = [&](const std::string& name, mode_t mode, uid_t uid) {
    make_folder(base + "/" + name, mode);
    ASSERT_EQ(::chown((base + "/" + name).c_str(), uid, 0), 0);
  };
  folder("closed", 0700, 0);
  folder("closed/theirs", 0755, kStranger);
  folder("closed/theirs/mine", 0700, 0);
  folder("closed/owners", 0755, kFileOwner);
  const FileWriters of_root{0, std::nullopt};
  const FileWriters of_file_owner{kFileOwner, std::nullopt};
  const struct {
    const char* what;
    std::string path;
    FileWriters writers;
    MissingFolders missing;
    bool refused;
    bool holds_file;
    bool to_be_made_in;
  } cases[] = {
      {"a stranger's folder holding the file, behind root's 0700", "closed/theirs/shop.db", of_root,
       MissingFolders::kOpeningFails, true, true, false},
      {"a stranger's folder above the file's", "closed/theirs/mine/shop.db", of_root, MissingFolders::kOpeningFails,
       true, false, false},
      {"the file owner's folder", "closed/owners/shop.db", of_file_owner, MissingFolders::kOpeningFails, false,
       true, false},
      {"the same for a file of root's", "closed/owners/shop.db", of_root, MissingFolders::kOpeningFails, true, true,
       false},
      {"folders to be made in a stranger's, for this user's files", "closed/theirs/a/outbox.json", {},
       MissingFolders::kMadeByCaller, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<UntrustedFolder> found =
        untrusted_folders(base + "/" + c.path, c.writers, c.missing);
    ASSERT_EQ(found.size(), c.refused ? 1u : 0u) << (found.empty() ? "" : found[0].folder);
    if (found.empty()) continue;
    EXPECT_EQ(found[0].by, By::kOwnerRenames);
    EXPECT_EQ(found[0].holds_file, c.holds_file);
    EXPECT_EQ(found[0].to_be_made_in, c.to_be_made_in);
    EXPECT_EQ(found[0].give_to, c.writers.owner.value_or(::geteuid()));
  }
  // The texts name the folder, its owner and whom to give it to.
  const std::string theirs = base + "/closed/theirs";
  const std::string described = " (owned by uid 59990, " + group_text(0) + ", mode 0755)";
  const std::string holding = theirs + "/shop.db";
  const std::vector<UntrustedFolder> held = untrusted_folders(holding, of_root, MissingFolders::kOpeningFails);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(untrusted_folder_clause(held[0], holding),
            "its folder " + theirs + described + " belongs to a user who is neither this process's user, root nor " +
                "the owner of " + holding + ", and a folder's owner may rename every name in it, whatever its " +
                "sticky bit");
  EXPECT_EQ(untrusted_folders_fix(held, "the shop", "this user", "this user and root"),
            "have root give " + theirs + " to " + user_text(0) + " (chown " + user_name(0) + " " + theirs +
                "), or keep the shop in a folder that " + user_text(0) + " makes");
  const std::string below = theirs + "/mine/shop.db";
  const std::vector<UntrustedFolder> way = untrusted_folders(below, of_root, MissingFolders::kOpeningFails);
  ASSERT_EQ(way.size(), 1u);
  EXPECT_EQ(untrusted_folder_clause(way[0], below),
            "the folder " + theirs + " on its way" + described + " belongs to a user who is neither this " +
                "process's user, root nor the owner of " + below + ", and a folder's owner may rename " + theirs +
                "/mine, whatever its sticky bit");
  EXPECT_EQ(untrusted_folders_fix(way, "the shop", "this user", "this user and root"),
            "have root give " + theirs + " to " + user_text(0) + " (chown " + user_name(0) + " " + theirs +
                "), or keep the shop on a path whose folders are " + user_text(0) + "'s or root's");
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

// The shop's own folder writable by the shop's group needs the sticky bit,
// unless the group lets nobody in but the shop's owner: without it every
// member may rename the shop, and a swap at a release sets writes aside.
TEST(FolderRuleTest, AGroupsFolderThatHoldsTheShopNeedsTheStickyBit) {
  TempDir dir;
  // On a way the group's members may search: a folder they may not reach
  // is renamed by none of them.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir.path() + "/shared";
  make_folder(folder, 0700);
  const std::string path = folder + "/shop.db";
  std::ofstream(path) << "";
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  const uid_t self = ::geteuid();
  const gid_t group = ::getegid();
  const std::string uid = std::to_string(static_cast<unsigned long long>(self));
  const std::string other = std::to_string(static_cast<unsigned long long>(self + 1));
  const std::string gid = std::to_string(static_cast<unsigned long long>(group));
  // Who is of the folder's group, as fixture files say it.
  const std::string config = dir.file("nsswitch.conf");
  std::ofstream(config) << "passwd: files\ngroup: files\n";
  const std::string passwd = dir.file("passwd");
  const std::string groups = dir.file("group");
  std::ofstream(groups) << "shop:x:" << gid << ":\n";
  const UserDatabaseFiles files{passwd.c_str(), groups.c_str(), nullptr};
  const HookReplaced config_read(&name_service_config, &set_name_service_config, config.c_str());
  const HookReplaced files_read(&user_database_files, &set_user_database_files, &files);
  const std::string owner_only = "me:x:" + uid + ":" + gid + "::/:/bin/sh\n";
  const std::string with_other = owner_only + "other:x:" + other + ":" + gid + "::/:/bin/sh\n";
  const std::string other_only = "other:x:" + other + ":" + gid + "::/:/bin/sh\n";
  const struct {
    const char* what;
    mode_t mode;
    const std::string& users;
    bool refused;
  } cases[] = {
      {"a group of two", 0770, with_other, true},
      {"the same with the set-group-ID bit", 02770, with_other, true},
      {"a group whose one member is not the owner", 0770, other_only, true},
      {"the sticky bit", 01770, with_other, false},
      {"the sticky and set-group-ID bits", 03770, with_other, false},
      {"a group of the owner alone", 0770, owner_only, false},
      {"a folder only the owner may write", 0750, with_other, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(passwd) << c.users;
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    const std::string described = " (owned by " + user_text(self) + ", " + group_text(group) + ", mode " +
                                  file_mode_text(c.mode) + ")";
    const std::optional<std::string> text = shop_folder_text(path, path);
    if (!c.refused) {
      EXPECT_EQ(text, std::nullopt);
      continue;
    }
    EXPECT_EQ(text, "the database file " + path + " is not opened: its folder " + folder + described +
                        " has no sticky bit, so the members of " + group_text(group) + " may rename and remove " +
                        path + ", and a member who swaps a file of its own in for " + path +
                        " has every later opening of the shop read and write that file instead: give " + folder + " the sticky bit (chmod +t " + folder + ")");
  }
}

// The shop's own folder that every user may write, of the shop's group:
// its fix takes the others' write off, and where the group is not the
// owner alone that leaves a folder the rule refuses without the sticky
// bit, so the fix gives the bit too; one fix is the whole way out.
TEST(FolderRuleTest, TheFixForAFolderEveryoneMayWriteLeavesNoGroupFolderWithoutTheStickyBit) {
  TempDir dir;
  // On a way the group's members may search: a folder they may not reach
  // is renamed by none of them.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir.path() + "/shared";
  make_folder(folder, 0700);
  const std::string path = folder + "/shop.db";
  std::ofstream(path) << "";
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  const uid_t self = ::geteuid();
  const gid_t group = ::getegid();
  const std::string uid = std::to_string(static_cast<unsigned long long>(self));
  const std::string other = std::to_string(static_cast<unsigned long long>(self + 1));
  const std::string gid = std::to_string(static_cast<unsigned long long>(group));
  const std::string config = dir.file("nsswitch.conf");
  std::ofstream(config) << "passwd: files\ngroup: files\n";
  const std::string passwd = dir.file("passwd");
  const std::string groups = dir.file("group");
  std::ofstream(groups) << "shop:x:" << gid << ":\n";
  const UserDatabaseFiles files{passwd.c_str(), groups.c_str(), nullptr};
  const HookReplaced config_read(&name_service_config, &set_name_service_config, config.c_str());
  const HookReplaced files_read(&user_database_files, &set_user_database_files, &files);
  const std::string owner_only = "me:x:" + uid + ":" + gid + "::/:/bin/sh\n";
  const std::string with_other = owner_only + "other:x:" + other + ":" + gid + "::/:/bin/sh\n";
  const std::string o_w = "make " + folder + " writable by nobody else (chmod o-w " + folder + ")";
  const std::string t = " and give it the sticky bit (chmod +t " + folder + ")";
  const struct {
    const char* what;
    mode_t mode;
    const std::string& users;
    std::string fix;
  } cases[] = {
      {"a group of two", 0777, with_other, o_w + t},
      {"the same with the set-group-ID bit", 02777, with_other, o_w + t},
      {"a group of the owner alone", 0777, owner_only, o_w},
      {"the sticky bit", 01777, with_other, "keep the shop in a folder of its own in " + folder + " (mkdir -m 700)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(passwd) << c.users;
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    const std::string described = " (owned by " + user_text(self) + ", " + group_text(group) + ", mode " +
                                  file_mode_text(c.mode) + ")";
    EXPECT_EQ(shop_folder_text(path, path),
              "the database file " + path + " is not opened: its folder " + folder + described +
                  " may be written by every user, and a file that a user who may not write " + path +
                  " puts there could change what the shop holds: " + c.fix);
    // The fix as it says, then nothing left to refuse.
    if (c.fix == o_w + t) {
      ASSERT_EQ(::chmod(folder.c_str(), (c.mode & ~S_IWOTH) | S_ISVTX), 0);
      EXPECT_EQ(shop_folder_text(path, path), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace kestrune::storage
