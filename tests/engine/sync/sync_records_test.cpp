// Sync engine: error texts, the JSON forms of events and state files, the
// state path beside the outbox, and opening with repairs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/json_write.hpp"
#include "engine/sync/engine.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/json_forms.hpp"

namespace kestrune::sync {
namespace {

namespace fs = std::filesystem;

// Every row is compared as a whole string, so a changed word, separator or argument order in
// display() fails here. The "s`\n" row shows that detail text passes through with its backtick and
// newline unescaped.
TEST(SyncErrors, DisplayTexts) {
  struct Case {
    SyncError error;
    const char* text;
  } cases[] = {
      {SyncError::outbox_full(10000, 10000), "outbox full: capacity 10000, current 10000"},
      {SyncError::buffer_full(1000), "buffer full: capacity 1000"},
      {SyncError::transport("x"), "transport error: x"},
      {SyncError::trust("t"), "trust error: t"},
      {SyncError::conflict("order", "o-1", "stale"), "conflict on entity order/o-1: stale"},
      {SyncError::not_initialized(), "sync engine not initialized"},
      {SyncError::not_found("dead-letter event 1"), "not found: dead-letter event 1"},
      {SyncError::serialization("s`\n"), "serialization error: s`\n"},
      {SyncError::storage("w"), "storage error: w"},
      {SyncError::invalid_config("c"), "invalid config: c"},
      {SyncError::duplicate_event_id("i"), "duplicate event id: i"},
      {SyncError::invalid_event("e"), "invalid event: e"},
      {SyncError::sequence_out_of_range(12, 9), "sequence 12 is out of range (head: 9)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

// Reads an event with only some of its members and writes it back, which shows what the round trip
// normalizes. The id comes out in lower case, 12:00 at +02:00 becomes 10:00 in Z with its
// microseconds kept, payload keys are sorted, and 1.0 keeps its fraction. The unknown member
// "note" is ignored and not written.
TEST(SyncEventJson, MinimalEventKeysAndDefaults) {
  auto e = read_event_text(
      R"({"id":"67E55044-10B1-426F-9247-BB680E5FE0C8","sequence":3,"event_type":"t","entity_type":"o",)"
      R"("entity_id":"1","payload":{"b":1,"a":1.0},"hash":"h","timestamp":"2024-05-01T12:00:00.000001+02:00","note":1})");
  ASSERT_TRUE(e.ok()) << e.error().message();
  // The text names no authority, so this is the reader's default.
  EXPECT_EQ(e->sequence_authority, SequenceAuthority::LocalOutbox);
  EXPECT_EQ(json::to_compact(to_value(*e)),
            R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","sequence":3,"sequence_authority":"local_outbox",)"
            R"("event_type":"t","entity_type":"o","entity_id":"1","payload":{"a":1.0,"b":1},"hash":"h",)"
            R"("signature":null,"timestamp":"2024-05-01T10:00:00.000001Z"})");
}

TEST(SyncEventJson, ReaderRefusals) {
  // Opens no brace and ends in a comma, so a row can add its own tail and have a single thing
  // wrong with it. The array row does not use it: it holds 16 values, one short of the 17
  // positions. The agent_key_id row uses 2^32, one more than 32 unsigned bits can hold.
  const std::string base =
      R"("id":"67e55044-10b1-426f-9247-bb680e5fe0c8","sequence":1,"event_type":"t","entity_type":"o","entity_id":"1",)";
  struct Case {
    std::string text;
    std::string starts;
  } cases[] = {
      {"{" + base + R"("payload":1,"hash":"a","hash":"b","timestamp":"2024-01-01T00:00:00Z"})", "duplicate field `hash`"},
      {"{" + base + R"("payload":1,"hash":"a"})", "missing field `timestamp`"},
      {"{" + base + R"("hash":"a","timestamp":"2024-01-01T00:00:00Z"})", "missing field `payload`"},
      {"{" + base + R"("payload":1,"hash":"a","sequence_authority":"Local_Outbox","timestamp":"2024-01-01T00:00:00Z"})",
       "unknown variant `Local_Outbox`, expected `local_outbox` or `canonical_remote`"},
      {"{" + base + R"("payload":1,"hash":"a","agent_key_id":4294967296,"timestamp":"2024-01-01T00:00:00Z"})", "invalid value"},
      {R"(["67e55044-10b1-426f-9247-bb680e5fe0c8",1,"local_outbox","t","o","1",null,"h",null,null,null,null,null,null,null,null])", "invalid length 16, expected struct SyncEvent with 17 elements"},
  };
  for (const auto& c : cases) {
    auto e = read_event_text(c.text);
    ASSERT_FALSE(e.ok()) << c.text;
    // rfind with position 0 matches only at the very start, so this is a prefix test; whatever the
    // parser appends after the expected words is left open.
    EXPECT_EQ(e.error().message().rfind(c.starts, 0), 0u) << e.error().message();
  }
  // A null payload is a value and is accepted, although leaving the member out is refused above.
  // Likewise an empty kernel object counts as present and must be written back as {}, and the
  // signature scheme may be negative.
  auto k = read_event_text("{" + base + R"("payload":null,"hash":"a","kernel":{},"agent_signature_scheme":-1,)"
                                        R"("timestamp":"2024-01-01T00:00:00Z"})");
  ASSERT_TRUE(k.ok());
  ASSERT_TRUE(k->kernel.has_value());
  std::string text = json::to_compact(to_value(*k));
  EXPECT_NE(text.find(R"("agent_signature_scheme":-1)"), std::string::npos);
  EXPECT_NE(text.find(R"("kernel":{})"), std::string::npos);
}

// A state file needs its "state" object, and that object needs its pending count. Members such as
// the remote cursor have defaults, so a text without them still reads.
TEST(SyncStateFile, ReadsDefaultsAndRefusesMissingParts) {
  auto s = read_state_text(R"({"state":{"local_head":0,"remote_head":0,"pending_count":0}})");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->state.remote_cursor, 0u);
  EXPECT_FALSE(s->next_pull_cursor);
  // The cursor is written as 0 although the input had none, and unset times are written as null.
  // The text ends at the brace, with no newline.
  EXPECT_EQ(to_pretty(to_value(s->state)),
            "{\n  \"local_head\": 0,\n  \"remote_head\": 0,\n  \"remote_cursor\": 0,\n  \"last_push\": null,\n"
            "  \"last_pull\": null,\n  \"pending_count\": 0\n}");
  auto missing = read_state_text(R"({"dead_letters":[]})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message().rfind("missing field `state`", 0), 0u);
  // The failure comes from inside the nested object, so the message names the inner field and not
  // `state`.
  auto no_count = read_state_text(R"({"state":{"local_head":0,"remote_head":0}})");
  ASSERT_FALSE(no_count.ok());
  EXPECT_EQ(no_count.error().message().rfind("missing field `pending_count`", 0), 0u);
}

// The part after the last dot of the file name is kept and "state" goes in before it; a name
// without a dot gets ".state.json". Only the last dot counts, so "outbox.main.json" becomes
// "outbox.main.state.json".
TEST(SyncStatePath, DerivedBesideTheOutbox) {
  EXPECT_EQ(derive_state_path("sync/outbox.json"), "sync/outbox.state.json");
  EXPECT_EQ(derive_state_path("sync/outbox"), "sync/outbox.state.json");
  EXPECT_EQ(derive_state_path("sync/outbox.main.json"), "sync/outbox.main.state.json");
  // A leading dot splits the name too: the stem is empty and "outbox" is the extension.
  // std::filesystem::path would see no extension here, so its extension() cannot simply replace
  // this rule.
  EXPECT_EQ(derive_state_path("sync/.outbox"), "sync/.state.outbox");
  EXPECT_EQ(derive_state_path("q"), "q.state.json");
  EXPECT_EQ(derive_state_path("a.b.c"), "a.b.state.c");
  // A path ending in ".." has no file name to build on, so a fixed name is put inside that
  // directory.
  EXPECT_EQ(derive_state_path("sync/.."), "sync/../sync-state.json");
}

// Gives each test a directory of its own, in which it lays out sync files by name before opening
// an engine on them.
class SyncDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random draws in the name keep parallel or repeated runs apart.
    dir_ = fs::temp_directory_path() / ("kestrune_sync_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  // Runs after the test body has destroyed its engines. A test may already have removed the
  // directory, since remove_all accepts a missing path.
  void TearDown() override { fs::remove_all(dir_); }
  // Sets only the outbox path, so the state file is the derived "outbox.state.json", the name the
  // tests write and check.
  SyncConfig config(std::uint64_t capacity = 100) const {
    SyncConfig c;
    c.agent_id = "a";
    c.tenant_id = "t";
    c.store_id = "s";
    c.outbox_capacity = capacity;
    c.outbox_path = (dir_ / "outbox.json").string();
    return c;
  }
  // The stream is a temporary, so the text is flushed and the file closed before write() returns
  // and an engine can read it.
  void write(const std::string& name, const std::string& text) const { std::ofstream(dir_ / name) << text; }
  fs::path dir_;
};

TEST_F(SyncDir, OpenRepairsCountersAndTrimsRetainedLists) {
  write("outbox.json", R"({"events":[],"next_sequence":10})");
  std::string confirmations;
  for (int i = 1; i <= 5; ++i) {
    if (i > 1) confirmations += ",";
    // The digit completes the last group of the id, so this works only while i has one digit.
    confirmations += R"({"event_id":"00000000-0000-0000-0000-00000000000)" + std::to_string(i) +
                     R"(","event_type":"t","entity_type":"o","entity_id":"1","remote_sequence":)" + std::to_string(i) +
                     R"(,"hash":"h","event_timestamp":"2024-01-01T00:00:00Z","confirmed_at":"2024-01-01T00:00:00Z"})";
  }
  write("outbox.state.json", R"({"state":{"local_head":4,"remote_head":0,"pending_count":5},"confirmations":[)" +
                                 confirmations + "]}");
  SyncConfig c = config();
  // Below the five confirmations in the file, so opening has to trim.
  c.confirmation_capacity = 2;
  auto e = SyncEngine::open(c);
  ASSERT_TRUE(e.ok()) << e.error().display();
  // The outbox is the authority for both counters. Its next sequence of 10 means 9 was the last
  // one given out, replacing the stored 4, and its empty event list turns the stored pending count
  // of 5 into 0.
  EXPECT_EQ(e->state().local_head, 9u);
  EXPECT_EQ(e->state().pending_count, 0u);
  ASSERT_EQ(e->confirmations().size(), 2u);
  // Trimming drops from the front: of 1 to 5, the newest two, 4 and 5, remain in order.
  EXPECT_EQ(e->confirmations()[0].remote_sequence, 4u);
}

TEST_F(SyncDir, OpenFailuresAndFreshFiles) {
  auto fresh = SyncEngine::open(config());
  ASSERT_TRUE(fresh.ok());
  std::ifstream in(dir_ / "outbox.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Opening without files writes an empty outbox at once, numbered from 1, but no state file yet.
  EXPECT_EQ(text, "{\n  \"events\": [],\n  \"next_sequence\": 1\n}");
  EXPECT_FALSE(fs::exists(dir_ / "outbox.state.json"));
  { SyncEngine released = std::move(fresh).value(); }  // lets the files go
  // A directory at the state path exists but cannot be read as a file. That has to fail the open,
  // unlike an absent state file, which is a normal first start.
  fs::create_directory(dir_ / "outbox.state.json");
  auto dir_state = SyncEngine::open(config());
  ASSERT_FALSE(dir_state.ok());
  EXPECT_EQ(dir_state.error().display().rfind("storage error: read sync-state snapshot failed: ", 0), 0u);
  fs::remove(dir_ / "outbox.state.json");
  // The snapshot also has an array form, so an empty array is refused for its length and not for
  // its type.
  write("outbox.json", "[]");
  auto bad = SyncEngine::open(config());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().display().rfind(
                "serialization error: invalid length 0, expected struct OutboxSnapshot with 2 elements", 0),
            0u);
  SyncConfig blank = config();
  blank.agent_id = " ";
  // With the directory gone, the last check can show that the config is refused before anything is
  // created on disk. The agent id of one space counts as empty.
  fs::remove_all(dir_);
  auto invalid = SyncEngine::open(blank);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().display(), "invalid config: agent_id must not be empty");
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(SyncDir, LoadedNextSequenceFollowsTheNewestLocalEvent) {
  // seq serves as both the sequence and the last digit of the id, so it must be a single digit.
  auto event = [](int seq, const char* authority) {
    return std::string(R"({"id":"00000000-0000-0000-0000-00000000000)") + std::to_string(seq) + R"(","sequence":)" +
           std::to_string(seq) + R"(,"sequence_authority":")" + authority +
           R"(","event_type":"t","entity_type":"o","entity_id":"1","payload":null,"hash":"h","timestamp":"2024-01-01T00:00:00Z"})";
  };
  write("outbox.json", R"({"events":[)" + event(9, "local_outbox") + R"(],"next_sequence":3})");
  auto e = SyncEngine::open(config());
  ASSERT_TRUE(e.ok());
  // The stored 3 would hand out numbers at or below an event already held, so it is raised to 9 +
  // 1.
  EXPECT_EQ(e->outbox().next_sequence(), 10u);
  { SyncEngine released = std::move(e).value(); }  // lets the files go
  // Clears any state left by the first engine, so the second open depends on its own outbox alone.
  fs::remove(dir_ / "outbox.state.json");
  write("outbox.json", R"({"events":[)" + event(9, "canonical_remote") + R"(],"next_sequence":3})");
  auto r = SyncEngine::open(config());
  ASSERT_TRUE(r.ok());
  // Sequence 9 is now the sequencer's number, not a local one, so the stored 3 stands.
  EXPECT_EQ(r->outbox().next_sequence(), 3u);
  // Collected receipts put the canonical one (no local sequence) first.
  auto receipts = r->snapshot().kernel_receipts;
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_FALSE(receipts[0].local_sequence);
}

TEST_F(SyncDir, ReplaceFileNeverFollowsALinkAtAFixedName) {
  write("victim", "keep");
  // If the temporary were opened at this predictable name, the write would go through the link
  // into "victim". The link at "target" checks the same for the final name.
  fs::create_symlink(dir_ / "victim", dir_ / "target.tmp");
  fs::create_symlink(dir_ / "victim", dir_ / "target");
  ASSERT_TRUE(replace_file((dir_ / "target").string(), "new", "outbox snapshot").ok());
  std::ifstream victim(dir_ / "victim");
  std::string kept((std::istreambuf_iterator<char>(victim)), {});
  EXPECT_EQ(kept, "keep");
  // symlink_status looks at the entry itself. fs::status would follow a link and report a regular
  // file even if "target" had not been replaced.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "target")));
  EXPECT_EQ(fs::status(dir_ / "target").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace kestrune::sync
