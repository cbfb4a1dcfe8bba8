// A group is one user's only where the whole user database can be read:
// a name service source that may hold users enumeration does not show
// makes every group a group like any other. (Groups of one and of several
// real users: tests/python/commerce/test_private_group_folders.py.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/storage/group_members.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

TEST(GroupMembersTest, AGroupIsOneUsersOnlyWhereEverySourceOfUsersCanBeReadWhole) {
  TempDir dir;
  const std::string config = dir.path() + "/nsswitch.conf";
  // The group's members as the local files and systemd tell them.
  const auto with = [&](const std::string& text) {
    std::ofstream(config) << text;
    set_name_service_config(config.c_str());
    const std::optional<uid_t> member = sole_member_of_group(::getegid());
    set_name_service_config(nullptr);
    return member;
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
  };
  for (const auto& c : uncertain) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(with(c.text), std::nullopt);
  }
  // Comments and action items are not sources.
  EXPECT_EQ(with("# passwd: ldap\npasswd: files # ldap\ngroup: files [NOTFOUND=return] systemd\n"), whole);
  // The hook keeps the pointer: the path must outlive the look-up.
  const std::string missing_config = dir.path() + "/none";
  set_name_service_config(missing_config.c_str());
  EXPECT_EQ(sole_member_of_group(::getegid()), std::nullopt);
  set_name_service_config(nullptr);
  // Root's group in CI: root alone, read from the files.
  if (::geteuid() == 0 && ::getegid() == 0) {
    EXPECT_EQ(whole, std::optional<uid_t>(0));
  }
}

}  // namespace
}  // namespace kestrune::storage
