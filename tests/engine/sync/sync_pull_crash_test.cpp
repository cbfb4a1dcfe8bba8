// Sync engine: the receive buffer's file and the state file after a crash
// at any step of a full sync, a drain and a pull. The files are stopped at
// each step that changes one of them (a rename into place, a write in
// place, a cut), the half of an in-place write torn, or that one step failed
// while the engine goes on. Reopened from what the files hold, the engine
// holds exactly the pulled events at or below where its next pull starts,
// none twice; pulling on from there, every event reaches the host once, and
// a pulled event supersedes its entity's local event once. The engine holds
// the lock on its files all the while.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/json_write.hpp"
#include "engine/sync/engine.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/json_forms.hpp"
#include "tests/engine/process_hooks/hook_replaced.hpp"

namespace kestrune::sync {
namespace pull_crash_test {

namespace fs = std::filesystem;

// Serves its canonical events (sequence n is events[n - 1]) from the asked
// cursor, `limit` a page; takes no event of a push, as a sequencer that is
// busy does.
class Sequencer : public SequencerTransport {
 public:
  std::vector<SyncEvent> events;
  void add(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      SyncEvent e;
      e.id = Uuid::new_v4();
      e.sequence = events.size() + 1;
      e.sequence_authority = SequenceAuthority::CanonicalRemote;
      e.event_type = "order.updated";
      e.entity_type = "order";
      e.entity_id = "E" + std::to_string(e.sequence);
      json::Value payload = json::Value::object();
      payload.add("n", json::Value::from_u64(e.sequence));
      payload.add("note", json::Value(std::string("grüße \"quoted\"\n")));
      e.payload = std::move(payload);
      e.hash = "h";
      e.timestamp = Instant::from_unix_seconds(1735787045, 120000000);
      events.push_back(std::move(e));
    }
  }
  SyncResult<PushResult> push(const std::vector<SyncEvent>&) override {
    PushResult r;
    r.remote_head = events.size();
    return r;
  }
  SyncResult<PullPage> pull_page(std::uint64_t since, std::uint64_t limit) override {
    PullPage p;
    for (std::uint64_t s = since + 1; s <= events.size() && p.events.size() < limit; ++s)
      p.events.push_back(events[s - 1]);
    p.remote_head = events.size();
    p.head_sequence = events.size();
    if (!p.events.empty()) p.highest_sequence = p.events.back().sequence;
    p.has_more = p.highest_sequence.value_or(since) < events.size();
    if (p.has_more) p.next_cursor = p.highest_sequence;
    return p;
  }
  SyncResult<SequencerHead> head() override { return Err(SyncError::transport("not asked")); }
  SyncStatus_ health() override { return Unit{}; }
};

// The gate every step of the sync files passes: the first `proceed` steps
// go through, then the chosen fault.
enum class Fault { Crash, TornCrash, OneFailedStep };
struct Gate {
  int proceed = 0;
  Fault fault = Fault::Crash;
  bool met = false;  // the fault happened
};
Gate gate;

FileStep gated_step(std::string_view) {
  if (gate.met && gate.fault != Fault::OneFailedStep) return FileStep::Fail;
  if (gate.met || gate.proceed-- > 0) return FileStep::Proceed;
  gate.met = true;
  return gate.fault == Fault::TornCrash ? FileStep::Tear : FileStep::Fail;
}

// The gate set for a scope, the one found put back after it.
struct GateArmed {
  GateArmed(int proceed, Fault fault) : armed(&file_step_gate, &set_file_step_gate, arm(proceed, fault)) {}
  static FileStepGate arm(int proceed, Fault fault) {
    gate = Gate{proceed, fault, false};
    return &gated_step;
  }
  test_hooks::HookReplaced<FileStepGate> armed;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::uint64_t> sequences(const std::vector<SyncEvent>& events) {
  std::vector<std::uint64_t> out;
  for (const SyncEvent& e : events) out.push_back(e.sequence);
  return out;
}

std::vector<std::uint64_t> one_to(std::uint64_t n, std::uint64_t from = 1) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t s = from; s <= n; ++s) out.push_back(s);
  return out;
}

SyncEvent local_event(const std::string& entity) {
  SyncEvent e;
  e.id = Uuid::new_v4();
  e.event_type = "order.updated";
  e.entity_type = "order";
  e.entity_id = entity;
  e.payload = json::Value::object();
  e.hash = "h";
  e.signature = "sig";
  return e;
}

class PullCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Memory-backed when the machine has it: every run flushes the files
    // some fifty times.
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir_ = base / ("kestrune_pull_crash_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
  }
  void TearDown() override {
    fs::remove_all(dir_);
  }
  SyncConfig config() const {
    SyncConfig c;
    c.agent_id = "till";
    c.tenant_id = "t";
    c.store_id = "s";
    c.batch_size = 3;
    c.buffer_capacity = 100;
    c.outbox_capacity = 100;
    c.outbox_path = (dir_ / "sync" / "outbox.json").string();
    return c;
  }
  fs::path buffer_file() const { return dir_ / "sync" / "outbox.state.buffer.jsonl"; }
  fs::path dir_;
};

// Whether the step `proceed` met the fault, and the run's checks.
bool run_once(const SyncConfig& config, const fs::path& buffer_file, int proceed, Fault fault) {
  SCOPED_TRACE(std::string(fault == Fault::Crash       ? "crash"
                           : fault == Fault::TornCrash ? "torn crash"
                                                       : "one failed step") +
               " after " + std::to_string(proceed) + " steps");
  fs::remove_all(buffer_file.parent_path());
  Sequencer seq;
  seq.add(8);
  std::vector<SyncEvent> taken;  // what drains handed to the host
  Uuid superseded, kept;
  bool met = false;
  {
    auto opened = SyncEngine::open(config);
    if (!opened.ok()) {
      ADD_FAILURE() << opened.error().display();
      return false;
    }
    SyncEngine e = std::move(opened).value();
    // E2 (pulled on the first page) supersedes the first; nothing pulled is
    // for the second.
    SyncEvent a = local_event("E2"), b = local_event("X");
    superseded = a.id;
    kept = b.id;
    EXPECT_TRUE(e.record(a).ok());
    EXPECT_TRUE(e.record(b).ok());
    GateArmed armed(proceed, fault);
    // Three pages, a drain, then two more events in one page. After a crash
    // every later call fails as well; after one failed step they go on.
    (void)e.full_sync(seq);
    if (auto d = e.drain_buffer(); d) taken.insert(taken.end(), d->begin(), d->end());
    seq.add(2);
    (void)e.pull(seq);
    met = gate.met;
    // The engine held its files all along, through the fault too: no other
    // engine could open them meanwhile.
    auto second = SyncEngine::open(config);
    EXPECT_FALSE(second.ok());
    if (!second.ok()) EXPECT_NE(second.error().display().find(" is in use by another SyncRuntime"), std::string::npos);
  }
  if (seq.events.size() < 10) seq.add(10 - seq.events.size());
  {
    // Reopened from the files: the buffer holds every event after those
    // drained, up to where the next pull starts, and nothing beyond.
    auto opened = SyncEngine::open(config);
    if (!opened.ok()) {
      ADD_FAILURE() << "reopened after the fault: " << opened.error().display();
      return false;
    }
    SyncEngine e = std::move(opened).value();
    EXPECT_EQ(sequences(e.buffered_events()), one_to(e.pull_start(), taken.size() + 1));
    auto synced = e.full_sync(seq);
    EXPECT_TRUE(synced.ok()) << synced.error().display();
  }
  auto opened = SyncEngine::open(config);
  if (!opened.ok()) {
    ADD_FAILURE() << "reopened after the sync: " << opened.error().display();
    return false;
  }
  SyncEngine e = std::move(opened).value();
  // The file ends with the events' lines: a torn tail was overwritten.
  std::string lines;
  for (const SyncEvent& ev : e.buffered_events()) lines += json::to_compact(to_value(ev)) + "\n";
  EXPECT_EQ(read_all(buffer_file), lines);
  auto rest = e.drain_buffer();
  if (!rest.ok()) {
    ADD_FAILURE() << rest.error().display();
    return false;
  }
  taken.insert(taken.end(), rest->begin(), rest->end());
  EXPECT_EQ(sequences(taken), one_to(10));
  for (std::size_t i = 0; i < taken.size() && i < seq.events.size(); ++i) EXPECT_EQ(taken[i].id, seq.events[i].id);
  EXPECT_EQ(e.outbox().size(), 1u);
  EXPECT_FALSE(e.outbox().contains(superseded));
  EXPECT_TRUE(e.outbox().contains(kept));
  EXPECT_EQ(e.state().remote_cursor, 10u);
  return met;
}

TEST_F(PullCrash, EveryStepOfAFullSyncADrainAndAPullLosesNothingAndTakesNothingTwice) {
  for (Fault fault : {Fault::Crash, Fault::TornCrash, Fault::OneFailedStep}) {
    int steps = 0;
    // Step by step until the calls run through without meeting the fault.
    while (run_once(config(), buffer_file(), steps, fault)) {
      ++steps;
      ASSERT_LT(steps, 200) << "the calls never ran through";
      if (HasFailure()) return;
    }
    // The full sync's pages, its saves and the drain are all steps.
    EXPECT_GE(steps, 8);
  }
}

}  // namespace pull_crash_test
}  // namespace kestrune::sync
