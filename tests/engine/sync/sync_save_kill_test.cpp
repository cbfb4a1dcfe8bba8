// Sync engine: a process killed in the middle of a save leaves the
// temporary file of that save behind; the next engine to open the files
// removes it, so kills do not pile temporaries up beside the sync files. A
// child process records, pushes and pulls and is killed (SIGKILL) at the
// first, second, third ... step that changes a sync file, each child opening
// what the one before left; every event whose record returned stays pending
// or settled.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "engine/sync/engine.hpp"
#include "engine/sync/file_store.hpp"

namespace kestrune::sync {
namespace save_kill_test {

namespace fs = std::filesystem;

// Takes every pushed event; each pull finds two new events after the cursor.
class Sequencer : public SequencerTransport {
 public:
  explicit Sequencer(std::uint64_t next_remote) : next_remote_(next_remote) {}
  SyncResult<PushResult> push(const std::vector<SyncEvent>& events) override {
    PushResult r;
    for (const SyncEvent& e : events) r.acknowledgements.push_back({e.id, next_remote_++, std::nullopt});
    r.accepted = r.acknowledgements.size();
    r.remote_head = next_remote_ - 1;
    return r;
  }
  SyncResult<PullPage> pull_page(std::uint64_t since, std::uint64_t) override {
    PullPage p;
    for (std::uint64_t s = since + 1; s <= since + 2; ++s) {
      SyncEvent e;
      e.id = Uuid::new_v4();
      e.sequence = s;
      e.sequence_authority = SequenceAuthority::CanonicalRemote;
      e.event_type = "order.updated";
      e.entity_type = "order";
      e.entity_id = "remote-" + std::to_string(s);
      json::Value payload = json::Value::object();
      payload.add("pad", json::Value(std::string(2000, 'r')));
      e.payload = std::move(payload);
      e.hash = "h";
      e.timestamp = Instant::from_unix_seconds(1735787045, 0);
      p.events.push_back(std::move(e));
    }
    p.remote_head = since + 2;
    p.highest_sequence = since + 2;
    return p;
  }
  SyncResult<SequencerHead> head() override { return Err(SyncError::transport("not asked")); }
  SyncStatus_ health() override { return Unit{}; }

 private:
  std::uint64_t next_remote_;
};

SyncEvent local_event(int n) {
  SyncEvent e;
  e.id = Uuid::new_v4();
  e.event_type = "order.updated";
  e.entity_type = "order";
  e.entity_id = "local-" + std::to_string(n);
  json::Value payload = json::Value::object();
  payload.add("pad", json::Value(std::string(4000, 'l')));
  e.payload = std::move(payload);
  e.hash = "h";
  e.signature = "sig";
  return e;
}

// The child's gate. A step that finds a temporary file in the sync folder
// is the rename of a whole new content (a save under way: its temporary is
// written); the save numbered `kill_at` (from 0) kills the process there,
// after telling the parent where it stopped.
int saves_before_kill = 0;
int report_fd = -1;
fs::path sync_folder;
const char* phase = "open";  // the road under way

FileStep kill_gate(std::string_view what) {
  bool saving = false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sync_folder, ec)) saving |= entry.path().extension() == ".tmp";
  if (saving && saves_before_kill-- == 0) {
    std::string line = "killed " + std::string(phase) + " " + std::string(what) + "\n";
    (void)!::write(report_fd, line.data(), line.size());
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
  }
  return FileStep::Proceed;
}

// One child's work: records, a push, a pull, a drain and a full sync.
[[noreturn]] void child_run(const SyncConfig& config, int kill_at, int fd) {
  report_fd = fd;
  sync_folder = fs::path(*config.outbox_path).parent_path();
  saves_before_kill = kill_at;
  set_file_step_gate(&kill_gate);
  auto opened = SyncEngine::open(config);
  if (!opened.ok()) {
    std::string line = "failed " + opened.error().display() + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::_exit(2);
  }
  SyncEngine e = std::move(opened).value();
  Sequencer seq(std::max(e.state().remote_head, e.state().last_acknowledged_remote_sequence.value_or(0)) + 1000);
  auto record = [&](int n) {
    phase = "record";
    SyncEvent ev = local_event(n);
    const Uuid id = ev.id;
    if (e.record(std::move(ev)).ok()) {
      std::string line = "recorded " + id.to_string() + "\n";
      (void)!::write(fd, line.data(), line.size());
    }
  };
  // Enough for the pending count to gain a digit, which has the state file
  // written whole.
  for (int n = 0; n < 12; ++n) record(n);
  phase = "push";
  (void)e.push(seq);
  phase = "pull";
  (void)e.pull(seq);
  (void)e.drain_buffer();
  record(12);
  phase = "full-sync";
  (void)e.full_sync(seq);
  ::_exit(0);
}

class SaveKill : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir_ = base / ("kestrune_save_kill_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }
  SyncConfig config() const {
    SyncConfig c;
    c.agent_id = "till";
    c.tenant_id = "t";
    c.store_id = "s";
    c.batch_size = 2;
    c.buffer_capacity = 1000;
    c.outbox_capacity = 1000;
    c.confirmation_capacity = 100000;
    c.outbox_path = (dir_ / "sync" / "outbox.json").string();
    return c;
  }
  // The temporaries of saves in the sync folder, counted by the file they
  // were for.
  std::map<std::string, int> temporaries() const {
    static const std::regex form(R"((.+)\.[0-9a-f]{16}\.tmp)");
    std::map<std::string, int> out;
    for (const auto& entry : fs::directory_iterator(dir_ / "sync")) {
      std::smatch m;
      const std::string name = entry.path().filename().string();
      if (std::regex_match(name, m, form)) ++out[m[1].str()];
    }
    return out;
  }
  fs::path dir_;
};

struct ChildEnd {
  bool killed = false;
  std::string report;
};

ChildEnd run_child(const SyncConfig& config, int kill_at) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    child_run(config, kill_at, fds[1]);
  }
  ::close(fds[1]);
  ChildEnd end;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    end.report.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (!end.killed)
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status << ": " << end.report;
  return end;
}

TEST_F(SaveKill, KillsDuringRecordsPushesAndPullsLeaveAtMostOneTemporaryPerFile) {
  const SyncConfig c = config();
  std::set<std::string> acknowledged;
  std::set<std::string> roads_killed, files_killed;
  int kill_at = 0;
  for (;; ++kill_at) {
    ASSERT_LT(kill_at, 100) << "the child never ran through";
    const ChildEnd end = run_child(c, kill_at);
    std::istringstream lines(end.report);
    std::string killed_in;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("recorded ", 0) == 0) acknowledged.insert(line.substr(9));
      if (line.rfind("killed ", 0) == 0) killed_in = line.substr(7);
      ASSERT_NE(line.rfind("failed ", 0), 0u) << "after a kill at save " << kill_at << ": " << line;
    }
    if (!end.killed) break;
    // Each child opened what the one before left, and the temporaries of
    // earlier kills went then: only the save this kill stopped left one.
    const auto left = temporaries();
    EXPECT_EQ(left.size(), 1u) << "after a kill at save " << kill_at << " (" << killed_in << ")";
    for (const auto& [file, count] : left)
      EXPECT_EQ(count, 1) << file << " after a kill at save " << kill_at << " (" << killed_in << ")";
    roads_killed.insert(killed_in.substr(0, killed_in.find(' ')));
    files_killed.insert(killed_in.substr(killed_in.find(' ') + 1));
    if (HasFailure()) return;
  }
  // The kills met saves of every road and of every file.
  EXPECT_GE(kill_at, 8);
  for (const char* road : {"open", "record", "push", "pull", "full-sync"}) EXPECT_EQ(roads_killed.count(road), 1u) << road;
  EXPECT_EQ(files_killed, (std::set<std::string>{"outbox snapshot", "sync-state snapshot", "pulled-events buffer"}));
  // The last engine removed what the last kill left; every event whose
  // record returned is pending or was settled.
  auto opened = SyncEngine::open(c);
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  EXPECT_TRUE(temporaries().empty());
  std::set<std::string> held;
  for (const SyncEvent& e : opened->outbox().events()) held.insert(e.id.to_string());
  for (const PushConfirmation& p : opened->confirmations()) held.insert(p.event_id.to_string());
  EXPECT_FALSE(acknowledged.empty());
  for (const std::string& id : acknowledged) EXPECT_EQ(held.count(id), 1u) << id;
}

// Only what a save of the file itself left goes: another file's temporary,
// a file of that form that is some engine's sync file (its lock file beside
// it), a link and a folder at such a name all stay.
TEST_F(SaveKill, OpeningRemovesOnlyTheTemporariesOfItsOwnFiles) {
  const SyncConfig c = config();
  { ASSERT_TRUE(SyncEngine::open(c).ok()); }
  const fs::path sync = dir_ / "sync";
  auto make = [](const fs::path& p) { std::ofstream(p) << "left"; };
  make(sync / "outbox.json.0123456789abcdef.tmp");
  make(sync / "outbox.state.json.fedcba9876543210.tmp");
  make(sync / "outbox.state.buffer.jsonl.00000000000000ff.tmp");
  const std::vector<std::string> kept = {"other.json.0123456789abcdef.tmp", "outbox.json.0123456789abcdeg.tmp",
                                         "outbox.json.0123456789ABCDEF.tmp", "outbox.json.0123456789abcde.tmp",
                                         "outbox.tmp", "outbox.json.tmp", "outbox.json.1111111111111111.tmp",
                                         "outbox.json.2222222222222222.tmp", "outbox.json.3333333333333333.tmp"};
  for (std::size_t i = 0; i + 3 < kept.size(); ++i) make(sync / kept[i]);
  // Another engine's sync file that has a temporary's name.
  make(sync / kept[6]);
  make(sync / (kept[6] + ".lock"));
  fs::create_symlink(dir_ / "victim", sync / kept[7]);
  make(dir_ / "victim");
  fs::create_directory(sync / kept[8]);
  {
    auto opened = SyncEngine::open(c);
    ASSERT_TRUE(opened.ok()) << opened.error().display();
  }
  for (const char* gone : {"outbox.json.0123456789abcdef.tmp", "outbox.state.json.fedcba9876543210.tmp",
                           "outbox.state.buffer.jsonl.00000000000000ff.tmp"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(sync / gone))) << gone;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(sync / name))) << name;
  EXPECT_TRUE(fs::exists(dir_ / "victim"));
}

}  // namespace save_kill_test
}  // namespace kestrune::sync
