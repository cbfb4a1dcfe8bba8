// Sync files on disk: appends made in place leave the outbox file (and the
// record road leaves the state file) byte for byte what a whole write of the
// same values gives; a torn append is cut back at opening; damage that no
// append leaves still fails the opening.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/json_write.hpp"
#include "engine/sync/engine.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/json_forms.hpp"

namespace kestrune::sync {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_all(const fs::path& p, std::string_view bytes) {
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
}

std::string whole_outbox(const std::vector<SyncEvent>& events, std::uint64_t next_sequence,
                         const std::vector<PulledEventMark>& marks = {}) {
  OutboxSnapshot s;
  s.events = events;
  s.next_sequence = next_sequence;
  s.pulled_events = marks;
  return to_pretty(to_value(s));
}

std::string whole_outbox(const Outbox& ob) { return whole_outbox(ob.events(), ob.next_sequence(), ob.pulled_events()); }

// The buffer file of the buffered events: one compact event a line.
std::string buffer_lines(const std::vector<SyncEvent>& events) {
  std::string out;
  for (const SyncEvent& e : events) out += json::to_compact(to_value(e)) + "\n";
  return out;
}

// The state file counts the buffer file's events and bytes instead of
// holding the events.
std::string whole_state(SyncEngine& e) {
  SyncEngineSnapshot s;
  s.state = e.state();
  s.next_pull_cursor = e.next_pull_cursor();
  s.dead_letters = e.dead_letters();
  s.confirmations = e.confirmations();
  s.attestations = e.mutable_attestations();
  s.manifests = e.manifests();
  s.tofu_signer_pins = e.signer_pins();
  json::Value v = to_value(s);
  if (e.buffered_count() > 0) {
    json::Value mark = json::Value::object();
    mark.add("bytes", json::Value::from_u64(buffer_lines(e.buffered_events()).size()));
    mark.add("events", json::Value::from_u64(e.buffered_count()));
    // Chained over the lines: each line's SHA-256 over the digest before it
    // and the line, from 32 zero bytes.
    std::array<std::uint8_t, 32> digest{};
    for (const SyncEvent& ev : e.buffered_events()) {
      crypto::Sha256 hasher;
      hasher.update(std::span<const std::uint8_t>(digest.data(), digest.size()));
      hasher.update(json::to_compact(to_value(ev)) + "\n");
      digest = hasher.finish();
    }
    mark.add("digest", json::Value(crypto::to_hex(digest)));
    v.add("buffer_file", std::move(mark));
  }
  return to_pretty(v);
}

// Events with nested payloads and text beyond ASCII, so that cuts fall
// inside multi-byte characters too.
SyncEvent event(int n) {
  SyncEvent e;
  e.id = Uuid::new_v4();
  e.event_type = "order.updated";
  e.entity_type = "order";
  e.entity_id = std::to_string(n);
  // Members in byte order, as the event reader keeps a payload.
  json::Value payload = json::Value::object();
  json::Value list = json::Value::array();
  list.push_back(json::Value::from_u64(1));
  list.push_back(json::Value::object());
  payload.add("lines", std::move(list));
  payload.add("n", json::Value::from_u64(static_cast<std::uint64_t>(n)));
  payload.add("note", json::Value(std::string("grüße ✓ \"quoted\"\n")));
  e.payload = std::move(payload);
  e.hash = "h";
  e.signature = "sig";
  e.timestamp = Instant::from_unix_seconds(1735787045, 120000000);
  return e;
}

std::vector<std::uint64_t> sequences(const std::vector<SyncEvent>& events) {
  std::vector<std::uint64_t> out;
  for (const SyncEvent& e : events) out.push_back(e.sequence);
  return out;
}

// Acknowledges the first `ack` events of each batch; serves `pulled` once.
class StandInSequencer : public SequencerTransport {
 public:
  std::size_t ack = 0;
  std::uint64_t next_remote = 1;
  std::vector<SyncEvent> pulled;
  SyncResult<PushResult> push(const std::vector<SyncEvent>& events) override {
    PushResult r;
    for (std::size_t i = 0; i < events.size() && i < ack; ++i)
      r.acknowledgements.push_back({events[i].id, next_remote++, std::nullopt});
    r.accepted = r.acknowledgements.size();
    r.remote_head = next_remote - 1;
    return r;
  }
  SyncResult<PullPage> pull_page(std::uint64_t, std::uint64_t) override {
    PullPage p;
    for (SyncEvent& e : pulled) {
      e.sequence = next_remote++;
      e.sequence_authority = SequenceAuthority::CanonicalRemote;
      p.events.push_back(e);
    }
    pulled.clear();
    p.remote_head = next_remote - 1;
    if (!p.events.empty()) p.highest_sequence = p.remote_head;
    return p;
  }
  SyncResult<SequencerHead> head() override { return Err(SyncError::transport("no")); }
  SyncStatus_ health() override { return Unit{}; }
};

class OutboxFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Memory-backed when the machine has it: the cut test opens (and
    // flushes) the file over a thousand times.
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir_ = base / ("kestrune_outbox_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  SyncConfig config(std::uint64_t capacity) const {
    SyncConfig c;
    c.agent_id = "a";
    c.tenant_id = "t";
    c.store_id = "s";
    c.batch_size = 4;
    c.outbox_capacity = capacity;
    c.outbox_path = outbox().string();
    return c;
  }
  fs::path outbox() const { return dir_ / "outbox.json"; }
  fs::path state() const { return dir_ / "outbox.state.json"; }
  fs::path buffer() const { return dir_ / "outbox.state.buffer.jsonl"; }
  void expect_whole_files(SyncEngine& e, const std::string& step) const {
    EXPECT_EQ(read_all(outbox()), whole_outbox(e.outbox())) << step;
    EXPECT_EQ(read_all(state()), whole_state(e)) << step;
    if (e.buffered_count() > 0) EXPECT_EQ(read_all(buffer()), buffer_lines(e.buffered_events())) << step;
  }
  fs::path dir_;
};

TEST_F(OutboxFile, EveryRoadLeavesTheWholeWriteForm) {
  StandInSequencer seq;
  {
    auto e = SyncEngine::open(config(20));
    ASSERT_TRUE(e.ok()) << e.error().display();
    // Twelve records: the state file's counters grow from one digit to two.
    for (int i = 0; i < 12; ++i) {
      ASSERT_TRUE(e->record(event(i)).ok());
      expect_whole_files(*e, "record " + std::to_string(i));
    }
    seq.ack = 3;  // of a batch of 4: the fourth stays queued
    ASSERT_TRUE(e->push(seq).ok());
    EXPECT_EQ(e->outbox().events().size(), 9u);
    expect_whole_files(*e, "push removed a batch");
    for (int i = 12; i < 14; ++i) ASSERT_TRUE(e->record(event(i)).ok());
    expect_whole_files(*e, "records after the push");
    // A pulled event supersedes the pending event of its entity, in the
    // middle of the queue.
    seq.pulled.push_back(event(7));
    ASSERT_TRUE(e->pull(seq).ok());
    EXPECT_EQ(e->outbox().events().size(), 10u);
    expect_whole_files(*e, "pull removed an event");
    ASSERT_TRUE(e->record(event(14)).ok());
    expect_whole_files(*e, "record after the pull");
  }
  {
    auto e = SyncEngine::open(config(20));
    ASSERT_TRUE(e.ok()) << e.error().display();
    ASSERT_TRUE(e->record(event(15)).ok());
    expect_whole_files(*e, "record after a reopen");
  }
  {
    // Opened with a capacity below the queue: every event is kept, appends
    // are refused until a push makes room.
    auto e = SyncEngine::open(config(9));
    ASSERT_TRUE(e.ok()) << e.error().display();
    ASSERT_EQ(e->outbox().events().size(), 12u);
    std::string before = read_all(outbox());
    auto full = e->record(event(16));
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().display(), "outbox full: capacity 9, current 12");
    EXPECT_EQ(read_all(outbox()), before);
    seq.ack = 4;
    ASSERT_TRUE(e->push(seq).ok());
    ASSERT_TRUE(e->record(event(16)).ok());
    expect_whole_files(*e, "record after a smaller capacity and a push");
    EXPECT_EQ(sequences(e->outbox().events()).back(), 17u);
  }
}

TEST_F(OutboxFile, AFileChangedBehindTheOutboxIsWrittenWhole) {
  Outbox ob(100, outbox().string());
  ASSERT_TRUE(ob.load().ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ob.append(event(i)).ok());
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"replaced by the same queue in the compact form",
       [&] {
         OutboxSnapshot s;
         s.events = ob.events();
         s.next_sequence = ob.next_sequence();
         write_all(outbox(), json::to_compact(to_value(s)));
       }},
      {"removed", [&] { fs::remove(outbox()); }},
      {"cut short", [&] { fs::resize_file(outbox(), 10); }},
  };
  for (const auto& c : cases) {
    c.change();
    ASSERT_TRUE(ob.append(event(9)).ok()) << c.name;
    EXPECT_EQ(read_all(outbox()), whole_outbox(ob.events(), ob.next_sequence())) << c.name;
  }
  // A file of another form read at opening is written whole by the first
  // append, and extended in place after that.
  OutboxSnapshot s;
  s.events = ob.events();
  s.next_sequence = ob.next_sequence();
  write_all(outbox(), json::to_compact(to_value(s)));
  Outbox reopened(100, outbox().string());
  ASSERT_TRUE(reopened.load().ok());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(reopened.append(event(20 + i)).ok());
    EXPECT_EQ(read_all(outbox()), whole_outbox(reopened.events(), reopened.next_sequence()));
  }
}

TEST_F(OutboxFile, TornAppendOpensWithTheEventsBeforeIt) {
  // Marks of pulled events stand before the events, where an append never
  // writes: a torn append keeps them.
  const std::vector<PulledEventMark> two_marks = {{Uuid::new_v4(), 8, 0}, {Uuid::new_v4(), 9, 2}};
  for (const auto& marks : {std::vector<PulledEventMark>{}, two_marks})
  for (int queued : {0, 3}) {
    SCOPED_TRACE("append after " + std::to_string(queued) + " events, " + std::to_string(marks.size()) + " marks");
    fs::remove(outbox());
    Outbox ob(100, outbox().string());
    ASSERT_TRUE(ob.load().ok());
    ob.pulled_events() = marks;
    ASSERT_TRUE(ob.persist().ok());
    for (int i = 0; i < queued; ++i) ASSERT_TRUE(ob.append(event(i)).ok());
    const std::string old = read_all(outbox());
    const std::vector<SyncEvent> old_events = ob.events();
    const std::uint64_t old_next = ob.next_sequence();
    ASSERT_TRUE(ob.append(event(queued)).ok());
    const std::string full = read_all(outbox());
    const std::vector<SyncEvent> new_events = ob.events();
    // The append wrote from the end of the common beginning; its event is
    // whole once the file reaches the line that closes it.
    std::size_t start = 0;
    while (start < old.size() && old[start] == full[start]) ++start;
    const std::size_t event_end = full.find("\n  ],\n  \"next_sequence\"", start);
    ASSERT_NE(event_end, std::string::npos);

    auto expect_open = [&](const std::string& bytes, bool with_new, const std::string& label) {
      write_all(outbox(), bytes);
      Outbox opened(100, outbox().string());
      auto loaded = opened.load();
      ASSERT_TRUE(loaded.ok()) << label << ": " << loaded.error().display();
      const auto& want = with_new ? new_events : old_events;
      EXPECT_EQ(sequences(opened.events()), sequences(want)) << label;
      EXPECT_EQ(opened.next_sequence(), with_new ? old_next + 1 : old_next) << label;
      ASSERT_EQ(opened.pulled_events().size(), marks.size()) << label;
      for (std::size_t m = 0; m < marks.size(); ++m) {
        EXPECT_EQ(opened.pulled_events()[m].event_id, marks[m].event_id) << label;
        EXPECT_EQ(opened.pulled_events()[m].supersedes_through, marks[m].supersedes_through) << label;
      }
      EXPECT_EQ(read_all(outbox()), whole_outbox(opened)) << label;
    };
    for (std::size_t cut = start; cut <= full.size(); ++cut)
      expect_open(full.substr(0, cut), cut >= event_end, "cut at " + std::to_string(cut));
    // A write that stopped after its first bytes, the rest of the old tail
    // still behind them.
    for (std::size_t k = 1; start + k < old.size(); ++k)
      expect_open(full.substr(0, start + k) + old.substr(start + k), false, "overwrote " + std::to_string(k));
  }
}

TEST_F(OutboxFile, DamageThatNoAppendLeavesStillFailsTheOpen) {
  Outbox ob(100, outbox().string());
  ASSERT_TRUE(ob.load().ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ob.append(event(i)).ok());
  const std::string good = read_all(outbox());
  auto replaced = [&](std::string_view what, std::string_view with) {
    std::string s = good;
    s.replace(s.find(what), what.size(), with);
    return s;
  };
  const std::string first_entity = "\"entity_type\": \"order\"";
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"a colon missing in the first event", replaced(first_entity, "\"entity_type\" \"order\""),
       "serialization error: "},
      {"a closing bracket changed", replaced("\n  ],", "\n  },"), "serialization error: "},
      {"text after the closing brace", good + "x", "serialization error: trailing characters"},
      {"a cut append after damage in an earlier event",
       replaced(first_entity, "\"entity_type\" \"order\"").substr(0, good.size() - 30), "serialization error: "},
      {"bytes that are not UTF-8 in the first event", replaced("\"entity_id\": \"0\"", "\"entity_id\": \"\xff\""),
       "storage error: read outbox snapshot failed: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    write_all(outbox(), c.bytes);
    Outbox opened(100, outbox().string());
    auto loaded = opened.load();
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().display().rfind(c.error, 0), 0u) << c.name << ": " << loaded.error().display();
    EXPECT_EQ(read_all(outbox()), c.bytes) << c.name << ": a damaged file is left as it is";
  }
}

}  // namespace
}  // namespace kestrune::sync
