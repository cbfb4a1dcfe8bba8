// Sync engine: one engine at a time on a set of sync files (a second one,
// sharing the outbox or the state file, is refused until the first goes),
// and a record whose state save and take-back both failed, which says that
// its event stays pending, as it does.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/sync/engine.hpp"
#include "engine/sync/file_store.hpp"
#include "tests/engine/process_hooks/hook_replaced.hpp"

namespace kestrune::sync {
namespace files_lock_test {

namespace fs = std::filesystem;

class SyncFilesHeld : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("kestrune_sync_lock_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
  }
  void TearDown() override {
    fs::remove_all(dir_);
  }
  SyncConfig config(const std::string& outbox, const std::optional<std::string>& state = std::nullopt) const {
    SyncConfig c;
    c.agent_id = "till";
    c.tenant_id = "t";
    c.store_id = "s";
    c.outbox_capacity = 100;
    c.outbox_path = (dir_ / "sync" / outbox).string();
    if (state) c.state_path = (dir_ / "sync" / *state).string();
    return c;
  }
  std::string in_use(const std::string& lock_file) const {
    const fs::path folder = dir_ / "sync";
    return "storage error: sync folder " + folder.string() +
           " is in use by another SyncRuntime, in this process or another (it holds " +
           (folder / lock_file).string() +
           "): one runtime at a time may use a sync folder's files. Release that runtime (drop every reference to "
           "it) or stop its process, then open this one again; a process that needs a runtime of its own needs a "
           "sync folder of its own";
  }
  fs::path dir_;
};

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

TEST_F(SyncFilesHeld, ASecondEngineOnTheSameFilesIsRefusedUntilTheFirstGoes) {
  struct Case {
    const char* name;
    SyncConfig second;
    const char* held_lock;
  } cases[] = {
      {"the same configuration", config("outbox.json"), "outbox.json.lock"},
      {"the outbox, with a state file of its own", config("outbox.json", "other.state.json"), "outbox.json.lock"},
      {"the state file, with an outbox of its own", config("other.json", "outbox.state.json"),
       "outbox.state.json.lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "sync");
    auto first = SyncEngine::open(config("outbox.json"));
    ASSERT_TRUE(first.ok()) << first.error().display();
    ASSERT_TRUE(first->record(local_event("A")).ok());
    auto second = SyncEngine::open(c.second);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().display(), in_use(c.held_lock));
    // The refused engine read and wrote nothing: the first one's event is
    // still pending, and the first one goes on.
    ASSERT_TRUE(first->record(local_event("B")).ok());
    { SyncEngine released = std::move(first).value(); }
    auto after = SyncEngine::open(c.second);
    ASSERT_TRUE(after.ok()) << after.error().display();
  }
  // Files of other names in the same folder are another runtime's.
  auto a = SyncEngine::open(config("a.json"));
  auto b = SyncEngine::open(config("b.json"));
  EXPECT_TRUE(a.ok() && b.ok());
  // The lock files are the user's alone, like the sync files.
  EXPECT_EQ(fs::status(dir_ / "sync" / "a.json.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The gate fails every step from the `after`-th on: the record's append goes
// through, its state save and the take-back of the append fail.
int steps_left = 0;
FileStep fail_after(std::string_view) { return steps_left-- > 0 ? FileStep::Proceed : FileStep::Fail; }

TEST_F(SyncFilesHeld, ARecordWhoseTakeBackFailedSaysItsEventStaysPending) {
  const SyncConfig c = config("outbox.json");
  Uuid id;
  {
    auto opened = SyncEngine::open(c);
    ASSERT_TRUE(opened.ok());
    SyncEngine e = std::move(opened).value();
    ASSERT_TRUE(e.record(local_event("A")).ok());
    SyncEvent event = local_event("B");
    id = event.id;
    steps_left = 1;
    auto recorded = [&] {
      const test_hooks::HookReplaced gate(&file_step_gate, &set_file_step_gate, &fail_after);
      return e.record(event);
    }();
    ASSERT_FALSE(recorded.ok());
    const std::string text = recorded.error().display();
    EXPECT_EQ(text.rfind("storage error: event " + id.to_string() +
                             " was recorded in the outbox at local sequence 2 and stays pending: the next push "
                             "sends it, so do not record it again. The state file could not be saved (storage "
                             "error: write sync-state snapshot failed: ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("), nor the event taken back out of the outbox (storage error: write outbox snapshot "
                        "failed: "),
              std::string::npos)
        << text;
    // As it says: pending now, and the next push would send it.
    EXPECT_TRUE(e.outbox().contains(id));
    EXPECT_EQ(e.status().pending, 2u);
    EXPECT_EQ(e.outbox().peek_batch(10).back().id, id);
  }
  auto reopened = SyncEngine::open(c);
  ASSERT_TRUE(reopened.ok()) << reopened.error().display();
  EXPECT_TRUE(reopened->outbox().contains(id));
  EXPECT_EQ(reopened->state().local_head, 2u);
  // A record of the same id again is refused, so it is not sent twice.
  SyncEvent again = local_event("B");
  again.id = id;
  auto duplicate = reopened->record(again);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().kind, SyncError::Kind::DuplicateEventId);
}

}  // namespace files_lock_test
}  // namespace kestrune::sync
