// A group is one user's only where the whole user database can be read:
// a name service source that may hold users enumeration does not show
// makes every group a group like any other. (Groups of one and of several
// real users: tests/python/commerce/test_private_group_folders.py.)
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "engine/storage/opening/group_members.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/process_hooks/hook_replaced.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using test_hooks::HookReplaced;
using testing::TempDir;

TEST(GroupMembersTest, AGroupIsOneUsersOnlyWhereEverySourceOfUsersCanBeReadWhole) {
  TempDir dir;
  const std::string config = dir.path() + "/nsswitch.conf";
  // The group's members as the local files and systemd tell them.
  const auto with = [&](const std::string& text) {
    std::ofstream(config) << text;
    const HookReplaced reading(&name_service_config, &set_name_service_config, config.c_str());
    return sole_member_of_group(::getegid());
  };
  const std::optional<uid_t> whole = with("passwd: files systemd\ngroup: files [SUCCESS=merge] systemd\n");
  const struct {
    const char* what;
    std::string text;
  } uncertain[] = {
      {"a directory serves users", "passwd: files ldap\ngroup: files\n"},
      {"a directory serves groups", "passwd: files\ngroup: files winbind\n"},
      {"no line for groups", "passwd: files\n"},
      {"an action item then a directory", "passwd: files [ NOTFOUND=return ] nis\ngroup: files\n"},
      {"a directory gives logins their groups", "passwd: files\ngroup: files\ninitgroups: files ldap\n"},
      {"a directory gives logins their groups, first", "initgroups: winbind files\npasswd: files\ngroup: files\n"},
  };
  for (const auto& c : uncertain) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(with(c.text), std::nullopt);
  }
  // Logins' groups from the files alone tell what the group line does.
  EXPECT_EQ(with("passwd: files\ngroup: files\ninitgroups: files [NOTFOUND=return]\n"), whole);
  // Comments and action items are not sources.
  EXPECT_EQ(with("# passwd: ldap\npasswd: files # ldap\ngroup: files [NOTFOUND=return] systemd\n"), whole);
  // The hook keeps the pointer: the path must outlive the look-up.
  const std::string missing_config = dir.path() + "/none";
  {
    const HookReplaced reading(&name_service_config, &set_name_service_config, missing_config.c_str());
    EXPECT_EQ(sole_member_of_group(::getegid()), std::nullopt);
  }
  // Root's group in CI: root alone, read from the files.
  if (::geteuid() == 0 && ::getegid() == 0) {
    EXPECT_EQ(whole, std::optional<uid_t>(0));
  }
}

// The databases as fixture files, each case's own; the name service
// enumerates nothing more.
class FixtureDatabases {
 public:
  FixtureDatabases(const std::string& passwd, const std::string& group, const std::optional<std::string>& gshadow) {
    std::ofstream(config_) << "passwd: files\ngroup: files\n";
    std::ofstream(passwd_) << passwd;
    std::ofstream(group_) << group;
    if (gshadow) std::ofstream(gshadow_) << *gshadow;
    files_.passwd = passwd_.c_str();
    files_.group = group_.c_str();
    files_.gshadow = gshadow ? gshadow_.c_str() : nullptr;
    config_read_.emplace(&name_service_config, &set_name_service_config, config_.c_str());
    files_read_.emplace(&user_database_files, &set_user_database_files, &files_);
  }
  FixtureDatabases(const FixtureDatabases&) = delete;
  FixtureDatabases& operator=(const FixtureDatabases&) = delete;
  const std::string& passwd() const { return passwd_; }

 private:
  TempDir dir_;
  std::string config_ = dir_.file("nsswitch.conf");
  std::string passwd_ = dir_.file("passwd");
  std::string group_ = dir_.file("group");
  std::string gshadow_ = dir_.file("gshadow");
  UserDatabaseFiles files_;
  // Put back before the files they name go.
  std::optional<HookReplaced<const char*>> config_read_;
  std::optional<HookReplaced<const UserDatabaseFiles*>> files_read_;
};

constexpr const char* kUsers =
    "ann:x:5001:5001::/home/ann:/bin/sh\n"
    "bob:x:5002:5002::/home/bob:/bin/sh\n"
    "carl:x:5003:5100::/:/bin/sh\n";

// Every entry of the group database with the id counts (a second name for
// it made with `groupadd -o`), with /etc/gshadow's member and administrator
// lists of those names where it may be read, and every user whose primary
// group it is.
TEST(GroupMembersTest, EveryEntryWithTheGroupsIdAndItsShadowListsCount) {
  const std::optional<uid_t> none;
  const struct {
    const char* what;
    const char* users;
    const char* groups;
    std::optional<std::string> gshadow;
    gid_t gid;
    std::optional<uid_t> member;
  } cases[] = {
      {"a private group", kUsers, "ann:x:5001:\nbob:x:5002:\n", std::nullopt, 5001, 5001},
      {"a second entry of the id lists another user", kUsers, "ann:x:5001:\nbob:x:5002:\npals:x:5001:bob\n",
       std::nullopt, 5001, none},
      {"a second entry of the id lists its own user", kUsers, "ann:x:5001:\npals:x:5001:ann\n", std::nullopt, 5001,
       5001},
      {"the second entry first", kUsers, "pals:x:5001:carl\nann:x:5001:\n", std::nullopt, 5001, none},
      {"another user's primary group", kUsers, "team:x:5100:\n", std::nullopt, 5100, 5003},
      {"listed in the group and primary for another", kUsers, "team:x:5100:ann\n", std::nullopt, 5100, none},
      {"a member only in gshadow", kUsers, "shop:x:5300:ann\n", "shop:!::ann,bob\n", 5300, none},
      {"an administrator only in gshadow", kUsers, "shop:x:5300:ann\n", "shop:!:bob:ann\n", 5300, none},
      {"the shadow list of the second name", kUsers, "ann:x:5001:\npals:x:5001:\n", "ann:!::\npals:!::bob\n",
       5001, none},
      {"a shadow list of another name", kUsers, "ann:x:5001:\nbob:x:5002:\n", "bob:!::ann,carl\n", 5001, 5001},
      {"gshadow that cannot be read", kUsers, "shop:x:5300:ann\n", std::nullopt, 5300, 5001},
      {"a member with no user", kUsers, "ann:x:5001:\npals:x:5001:nobody-here\n", std::nullopt, 5001, none},
      {"two users of one name", "ann:x:5001:5001::/:/bin/sh\nann:x:5009:5009::/:/bin/sh\n",
       "shop:x:5300:ann\n", std::nullopt, 5300, none},
      {"no entry of the id", kUsers, "ann:x:5001:\n", std::nullopt, 5002, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FixtureDatabases databases(c.users, c.groups, c.gshadow);
    EXPECT_EQ(sole_member_of_group(c.gid), c.member);
  }
}

TEST(GroupMembersTest, ADatabaseThatCannotBeReadWholeTellsNoGroupsMember) {
  TempDir dir;
  const std::string config = dir.file("nsswitch.conf");
  std::ofstream(config) << "passwd: files\ngroup: files\n";
  const std::string passwd = dir.file("passwd");
  std::ofstream(passwd) << kUsers;
  const std::string group = dir.file("group");
  std::ofstream(group) << "ann:x:5001:\n";
  const std::string missing = dir.file("none");
  const HookReplaced reading(&name_service_config, &set_name_service_config, config.c_str());
  const struct {
    const char* what;
    UserDatabaseFiles files;
  } cases[] = {
      {"the passwd file", {missing.c_str(), group.c_str(), nullptr}},
      {"the group file", {passwd.c_str(), missing.c_str(), nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HookReplaced files(&user_database_files, &set_user_database_files, &c.files);
    EXPECT_EQ(sole_member_of_group(5001), std::nullopt);
  }
  // A gshadow that is not there hides no member.
  const UserDatabaseFiles without_shadow{passwd.c_str(), group.c_str(), missing.c_str()};
  const HookReplaced files(&user_database_files, &set_user_database_files, &without_shadow);
  EXPECT_EQ(sole_member_of_group(5001), std::optional<uid_t>(5001));
}

// An opening in a folder of a one-member group reads the user database
// once, however many checks it makes; the next opening reads it again.
TEST(GroupMembersTest, AnOpeningReadsTheUserDatabaseOnce) {
  const std::string self = std::to_string(static_cast<unsigned long long>(::geteuid()));
  const std::string group = std::to_string(static_cast<unsigned long long>(::getegid()));
  const FixtureDatabases databases("me:x:" + self + ":" + group + "::/:/bin/sh\n", "mine:x:" + group + ":\n",
                                   std::nullopt);
  TempDir dir;
  const std::string folder = dir.file("shop");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Closes watched too: the kernel merges an event into the same one just
  // before it, so two opens in a row would read as one.
  ASSERT_GE(::inotify_add_watch(watch, databases.passwd().c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
  const auto reads = [watch] {
    int opens = 0;
    alignas(struct inotify_event) char events[4096];
    for (;;) {
      const ssize_t got = ::read(watch, events, sizeof events);
      if (got <= 0) return opens;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
        if ((event->mask & IN_OPEN) != 0) ++opens;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
  };
  for (const char* opening : {"the first, which makes the shop", "the next"}) {
    SCOPED_TRACE(opening);
    auto pool = open_database(default_database_config(folder + "/shop.db"));
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    EXPECT_EQ(reads(), 1);
  }
  ::close(watch);
}

}  // namespace
}  // namespace kestrune::storage
