// Two members of a shop's group (real users, made for the test where it
// runs as root) opening the shop together, and one killed at each step of
// the making of a companion, under a umask that would narrow it (0277): the
// "-wal" and "-shm" have the shop's group and mode whenever another opening
// can see them, so every member opens the shop and a kill leaves nothing
// that refuses one.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/open_database.hpp"

namespace kestrune::storage {
namespace {

struct Member {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The users and their shared group, made once for the suite.
class GroupCompanionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0 || std::system("command -v useradd >/dev/null 2>&1") != 0) return;
    tag_ = std::to_string(static_cast<long long>(::getpid()));
    if (std::system(("groupadd krgc" + tag_ + " >/dev/null 2>&1").c_str()) != 0) return;
    for (const char* name : {"krgca", "krgcb"}) {
      const std::string user = name + tag_;
      if (std::system(("useradd -M -U -G krgc" + tag_ + " -s /usr/sbin/nologin " + user + " >/dev/null 2>&1")
                          .c_str()) != 0)
        return;
      const struct passwd* entry = ::getpwnam(user.c_str());
      if (entry == nullptr) return;
      members_.push_back(Member{entry->pw_uid, entry->pw_gid});
    }
    const struct group* entry = ::getgrnam(("krgc" + tag_).c_str());
    if (entry != nullptr) shared_ = entry->gr_gid;
  }
  static void TearDownTestSuite() {
    if (tag_.empty()) return;
    for (const char* name : {"krgca", "krgcb"})
      (void)std::system(("userdel " + std::string(name) + tag_ + " >/dev/null 2>&1").c_str());
    (void)std::system(("groupdel krgc" + tag_ + " >/dev/null 2>&1").c_str());
  }

  void SetUp() override {
    if (members_.size() != 2 || shared_ == 0) GTEST_SKIP() << "needs root and useradd to make the group's users";
    char base[] = "/tmp/kestrune-group-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    base_ = base;
    ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
    folder_ = base_ + "/shop";
    path_ = folder_ + "/shop.db";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder_.c_str(), members_[0].uid, members_[0].gid), 0);
    // The sharing steps: made by its owner, then the file and the folder
    // given to the group, group-writable with the sticky bit, no
    // set-group-ID bit.
    ASSERT_EQ(open_as(members_[0]), 0);
    ASSERT_EQ(::chown(path_.c_str(), static_cast<uid_t>(-1), shared_), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0660), 0);
    ASSERT_EQ(::chown(folder_.c_str(), static_cast<uid_t>(-1), shared_), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 01770), 0);
  }
  void TearDown() override {
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }

  // A child process of `member` (umask 0277) that waits for a byte on
  // `go` (where given), opens the shop, migrates it and lets it go; with
  // `stop`, it is killed at the `nth` time the making of a companion
  // reaches that step.
  pid_t start_as(const Member& member, int go = -1, std::optional<CompanionStep> stop = {}, int nth = 1) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    const gid_t groups[] = {member.gid, shared_};
    if (::setgroups(2, groups) != 0 || ::setresgid(member.gid, member.gid, member.gid) != 0 ||
        ::setresuid(member.uid, member.uid, member.uid) != 0)
      ::_exit(3);
    ::umask(0277);
    if (stop) {
      g_stop = *stop;
      g_left = nth;
      set_companion_step([](CompanionStep at) {
        if (at == g_stop && --g_left == 0) ::raise(SIGKILL);
      });
    }
    if (go >= 0) {
      char byte;
      if (::read(go, &byte, 1) != 1) ::_exit(4);
    }
    bool opened = false;
    {
      auto db = open_database(default_database_config(path_));
      opened = db.ok();
      if (!opened) std::fprintf(stderr, "uid %u: %s\n", member.uid, db.error().message().c_str());
    }
    ::_exit(opened ? 0 : 1);
  }

  // The exit status of a child, -signal where it was killed.
  static int status_of(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1000;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  }
  int open_as(const Member& member) { return status_of(start_as(member)); }

  // Every companion under the shop's name has its group and mode.
  void expect_companions_shared() const {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      struct stat st;
      if (::lstat((path_ + suffix).c_str(), &st) != 0) continue;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << suffix;
      EXPECT_EQ(st.st_gid, shared_) << suffix;
      EXPECT_EQ(st.st_mode & 07777, 0660u) << suffix;
    }
  }

  static inline std::string tag_;
  static inline std::vector<Member> members_;
  static inline gid_t shared_ = 0;
  static inline CompanionStep g_stop = CompanionStep::kTemporaryMade;
  static inline int g_left = 0;
  std::string base_;
  std::string folder_;
  std::string path_;
};

TEST_F(GroupCompanionsTest, AMemberKilledAtEachStepOfMakingACompanionLocksNoMemberOut) {
  const CompanionStep steps[] = {CompanionStep::kTemporaryMade, CompanionStep::kModeGiven,
                                 CompanionStep::kInPlace};
  for (const CompanionStep step : steps) {
    for (int nth = 1; nth <= 2; ++nth) {  // the "-wal", then the "-shm"
      SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)) + ", companion " + std::to_string(nth));
      for (const Member& killed : members_) {
        const pid_t child = start_as(killed, -1, step, nth);
        ASSERT_EQ(status_of(child), -SIGKILL);
        expect_companions_shared();
        for (const Member& next : members_) EXPECT_EQ(open_as(next), 0);
        expect_companions_shared();
      }
    }
  }
}

TEST_F(GroupCompanionsTest, MembersStartingTogetherAllOpen) {
  constexpr int kRounds = 24;
  constexpr int kOpeners = 6;
  for (int round = 0; round < kRounds; ++round) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kOpeners; ++i) children.push_back(start_as(members_[i % 2], go[0]));
    ::close(go[0]);
    const std::string bytes(kOpeners, 'g');
    ASSERT_EQ(::write(go[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(go[1]);
    for (const pid_t child : children) EXPECT_EQ(status_of(child), 0) << "round " << round;
    expect_companions_shared();
  }
}

}  // namespace
}  // namespace kestrune::storage
