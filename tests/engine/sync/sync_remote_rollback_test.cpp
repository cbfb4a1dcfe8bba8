// Sync engine: a sequencer that reports a head below what the engine already
// had from it (its pull cursor, or the highest sequence acknowledged to its
// pushes) has lost events it acknowledged. Only a head the sequencer said
// ("headSequence") counts; heads derived from a page or from the end of an
// acknowledged run do not. The first rollback seen is kept, in the state
// file, and a file without it (an older build's) still opens.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/sync/engine.hpp"
#include "engine/sync/json_forms.hpp"
#include "engine/sync/wire.hpp"

namespace kestrune::sync {
namespace rollback_test {

namespace fs = std::filesystem;

// Each call makes a new random id, so two events never count as duplicates; n only goes into the
// entity id.
SyncEvent signed_event(int n) {
  SyncEvent e;
  e.id = Uuid::new_v4();
  e.event_type = "sale";
  e.entity_type = "sale";
  e.entity_id = std::to_string(n);
  e.payload = json::Value::object();
  e.hash = "h";
  e.signature = "sig";
  return e;
}

// Answers each push and page with the next scripted answer.
class Answers : public SequencerTransport {
 public:
  // One queue for each kind of call, filled at the back by the test and emptied from the front, so
  // an unplanned pull cannot use up an answer meant for a push.
  std::deque<PushResult> pushes;
  std::deque<PullPage> pages;
  std::deque<SequencerHead> heads;
  // The events sent are not looked at, so a scripted acknowledgement has to carry the id of an
  // event really in the outbox.
  SyncResult<PushResult> push(const std::vector<SyncEvent>&) override { return take(pushes); }
  SyncResult<PullPage> pull_page(std::uint64_t, std::uint64_t) override { return take(pages); }
  SyncResult<SequencerHead> head() override { return take(heads); }
  SyncStatus_ health() override { return Unit{}; }

 private:
  template <typename T>
  static SyncResult<T> take(std::deque<T>& q) {
    // front() on an empty deque is undefined, and a transport error is also easy to tell from the
    // RemoteRollback kind the tests look for.
    if (q.empty()) return Err(SyncError::transport("nothing scripted"));
    T v = std::move(q.front());
    q.pop_front();
    return v;
  }
};

// remote_head is the head to work with, while `said` is what the sequencer itself stated; nullopt
// marks the head as derived. The page carries no events.
PullPage page_with_head(std::uint64_t remote_head, std::optional<std::uint64_t> said) {
  PullPage p;
  p.remote_head = remote_head;
  p.head_sequence = said;
  return p;
}

PushResult acknowledged(const Uuid& id, std::uint64_t sequence, std::uint64_t remote_head,
                        std::optional<std::uint64_t> said) {
  PushResult r;
  r.accepted = 1;
  r.acknowledgements.push_back({id, sequence, std::nullopt});
  r.remote_head = remote_head;
  r.head_sequence = said;
  return r;
}

// Sets no file paths; tests that need files add them.
SyncConfig base_config() {
  SyncConfig c;
  c.agent_id = "till";
  c.tenant_id = "t";
  c.store_id = "s";
  return c;
}

// `what` tells the tests apart and the random number the runs. Should a number come up again,
// remove_all first clears what an earlier run left.
fs::path fresh_dir(const char* what) {
  fs::path dir = fs::temp_directory_path() / (std::string("kestrune_rollback_") + what + "_" +
                                              std::to_string(std::random_device{}()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  return dir;
}

// Binary mode keeps line ends as stored, which matters for the exact text search below.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_private(const fs::path& p, std::string_view text) {
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Set after the inner block has closed the stream, when the whole text is in the file.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
}

// All three decoders must keep "no head stated" apart from a stated one, since the rollback check
// rests on that difference.
TEST(SyncRemoteRollback, TheAnswersKeepWhetherTheSequencerSaidItsHead) {
  std::vector<SyncEvent> sent{signed_event(1)};
  auto run_end = decode_ingest_response(R"({"eventsAccepted":1,"sequenceStart":4,"sequenceEnd":4})", sent);
  ASSERT_TRUE(run_end.ok());
  // The run ends at 4, so the head is taken as 4, yet head_sequence stays empty because the answer
  // never stated one.
  EXPECT_EQ(run_end->remote_head, 4u);
  EXPECT_FALSE(run_end->head_sequence);
  auto said = decode_ingest_response(R"({"eventsAccepted":1,"sequenceStart":4,"headSequence":9})", sent);
  ASSERT_TRUE(said.ok());
  EXPECT_EQ(said->head_sequence, std::optional<std::uint64_t>(9));
  auto derived = decode_pull_response("{}", 7);
  ASSERT_TRUE(derived.ok());
  // With nothing in the answer, the head falls back to the 7 passed in.
  EXPECT_EQ(derived->remote_head, 7u);
  EXPECT_FALSE(derived->head_sequence);
  auto page = decode_pull_response(R"({"headSequence":0})", 7);
  ASSERT_TRUE(page.ok());
  // A stated 0 has to survive as a value. Read as absent, a sequencer that had lost everything
  // would show no rollback.
  EXPECT_EQ(page->head_sequence, std::optional<std::uint64_t>(0));
  auto none = decode_head_response("{}");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->head_sequence);
  auto zero = decode_head_response(R"({"headSequence":0})");
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->head_sequence, std::optional<std::uint64_t>(0));
}

TEST(SyncRemoteRollback, OnlyAHeadTheSequencerSaidBelowWhatTheEngineHadIsASign) {
  auto engine = SyncEngine::open(base_config());
  ASSERT_TRUE(engine.ok());
  // The two marks differ on purpose: the higher one, 20, is what a stated head is measured
  // against.
  engine->mutable_state().remote_cursor = 12;
  engine->mutable_state().last_acknowledged_remote_sequence = 20;
  Answers t;

  // Heads derived, not said: a page's own, the end of an acknowledged run
  // of an event sent again under its first number.
  t.pages.push_back(page_with_head(3, std::nullopt));
  // Head 3 is below both marks, but it is derived, so the pull succeeds.
  ASSERT_TRUE(engine->pull(t).ok());
  ASSERT_TRUE(engine->record(signed_event(1)).ok());
  // The id is read back from the outbox after record(), so the acknowledgement matches the pending
  // event and settles it.
  t.pushes.push_back(acknowledged(engine->outbox().events()[0].id, 4, 4, std::nullopt));
  ASSERT_TRUE(engine->push(t).ok());
  EXPECT_EQ(engine->outbox().size(), 0u);
  // A said head at what the engine had.
  t.pages.push_back(page_with_head(20, 20));
  ASSERT_TRUE(engine->pull(t).ok());
  // Only a head strictly below the mark counts: 20 against 20 is no rollback.
  EXPECT_FALSE(engine->remote_rollback());

  // Said, and below the highest acknowledged sequence (20).
  t.pages.push_back(page_with_head(19, 19));
  auto lost = engine->pull(t);
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error().kind, SyncError::Kind::RemoteRollback);
  EXPECT_EQ(lost.error().display(),
            "sequencer lost events it had acknowledged: it reports head 19, below sequence 20 that this runtime "
            "already had from it");
  ASSERT_TRUE(engine->remote_rollback());
  EXPECT_EQ(engine->remote_rollback()->from, 20u);
  EXPECT_EQ(engine->remote_rollback()->to, 19u);
  // The pull fails, but the lower head it reported is still taken into the state.
  EXPECT_EQ(engine->state().remote_head, 19u);
  EXPECT_FALSE(engine->status().caught_up);

  // A push whose answer says a lower head settles nothing; the first
  // rollback seen stays the one kept.
  ASSERT_TRUE(engine->record(signed_event(2)).ok());
  // The answer acknowledges the event as 2 and states head 2 as well, so accepting it would settle
  // an event on a history that lost sequences.
  t.pushes.push_back(acknowledged(engine->outbox().events()[0].id, 2, 2, 2));
  auto refused = engine->push(t);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(),
            "sequencer lost events it had acknowledged: it reports head 2, below sequence 20 that this runtime "
            "already had from it");
  // The event stays pending, and the single confirmation is the one from the earlier good push.
  EXPECT_EQ(engine->outbox().size(), 1u);
  EXPECT_EQ(engine->confirmations().size(), 1u);
  // The mark is not lowered to 2, so later answers are still measured against 20.
  EXPECT_EQ(engine->state().last_acknowledged_remote_sequence, std::optional<std::uint64_t>(20));
  EXPECT_EQ(engine->remote_rollback()->to, 19u);
  SequencerHead head;
  head.remote_head = 0;
  head.head_sequence = 0;
  t.heads.push_back(head);
  auto refresh = engine->refresh_remote_head(t);
  ASSERT_FALSE(refresh.ok());
  EXPECT_EQ(refresh.error().kind, SyncError::Kind::RemoteRollback);
  // The refused refresh does not put its 0 in place of the 19.
  EXPECT_EQ(engine->state().remote_head, 19u);

  SyncStatusView v = engine->status();
  EXPECT_EQ(v.remote_rollback_from, std::optional<std::uint64_t>(20));
  EXPECT_EQ(v.remote_rollback_to, std::optional<std::uint64_t>(19));
  json::Value doc = to_value(v);
  EXPECT_EQ(doc.find("remote_rollback_from")->as_u64(), 20u);
  EXPECT_EQ(doc.find("remote_rollback_to")->as_u64(), 19u);
}

TEST(SyncRemoteRollback, KeptInTheStateFileWhichOlderBuildsWroteWithoutIt) {
  fs::path dir = fresh_dir("file");
  SyncConfig c = base_config();
  c.outbox_path = (dir / "outbox.json").string();
  fs::path state = dir / "outbox.state.json";
  {
    auto engine = SyncEngine::open(c);
    ASSERT_TRUE(engine.ok());
    // Changed in memory only; it is the failing pull that gets the state file written.
    engine->mutable_state().remote_cursor = 8;
    Answers t;
    t.pages.push_back(page_with_head(6, 6));
    ASSERT_FALSE(engine->pull(t).ok());
  }
  std::string text = read_all(state);
  // The closing brace in the searched text pins the rollback as the last member of the file.
  EXPECT_NE(text.find("\n  \"remote_rollback\": {\n    \"from\": 8,\n    \"to\": 6\n  }\n}"), std::string::npos)
      << text;
  {
    auto reopened = SyncEngine::open(c);
    // Opening works again because the block above destroyed the first engine. No transport is used
    // here, so the rollback and the false caught_up come from the file alone.
    ASSERT_TRUE(reopened.ok());
    ASSERT_TRUE(reopened->remote_rollback());
    EXPECT_EQ(reopened->remote_rollback()->from, 8u);
    EXPECT_EQ(reopened->remote_rollback()->to, 6u);
    EXPECT_FALSE(reopened->status().caught_up);
  }
  // An older build's file: no such member.
  auto snap = read_state_text(text);
  ASSERT_TRUE(snap.ok());
  // Starts from a file the engine really wrote, so the rollback is the one thing removed.
  snap->remote_rollback.reset();
  write_private(state, to_pretty(to_value(*snap)));
  {
    auto older = SyncEngine::open(c);
    ASSERT_TRUE(older.ok());
    EXPECT_FALSE(older->remote_rollback());
    EXPECT_FALSE(older->status().remote_rollback_from);
  }
  // The array form keeps its positions.
  auto array = read_state_text(R"([{"local_head":0,"remote_head":0,"pending_count":0}])");
  ASSERT_TRUE(array.ok());
  EXPECT_FALSE(array->remote_rollback);
  // Half a rollback is refused, not filled in with 0, because 0 is a head a sequencer can really
  // state.
  auto half = read_state_text(R"({"state":{"local_head":0,"remote_head":0,"pending_count":0},"remote_rollback":{"from":3}})");
  ASSERT_FALSE(half.ok());
  EXPECT_EQ(half.error().message().rfind("missing field `to`", 0), 0u) << half.error().message();
  fs::remove_all(dir);
}

TEST(SyncRemoteRollback, StillReportedWhenTheStateFileCannotTakeIt) {
  fs::path dir = fresh_dir("unwritable");
  SyncConfig c = base_config();
  // Both files go in a subfolder, so it can be swapped for a plain file while `dir` stays for the
  // cleanup.
  c.outbox_path = (dir / "sync" / "outbox.json").string();
  c.state_path = (dir / "sync" / "state.json").string();
  auto engine = SyncEngine::open(c);
  ASSERT_TRUE(engine.ok());
  engine->mutable_state().remote_cursor = 5;
  // The folder gone and a file in its place: no save can be made.
  fs::remove_all(dir / "sync");
  write_private(dir / "sync", "not a folder");
  Answers t;
  t.pages.push_back(page_with_head(1, 1));
  auto lost = engine->pull(t);
  ASSERT_FALSE(lost.ok());
  // The failed save must not hide the finding: the caller gets the rollback and not a storage
  // error, and the engine keeps it in memory.
  EXPECT_EQ(lost.error().kind, SyncError::Kind::RemoteRollback);
  ASSERT_TRUE(engine->remote_rollback());
  EXPECT_FALSE(engine->status().caught_up);
  // Confirms that saving really is impossible here; otherwise the checks above would prove nothing
  // about a failed save.
  EXPECT_FALSE(engine->persist_state_snapshot().ok());
  fs::remove_all(dir);
}

}  // namespace rollback_test
}  // namespace kestrune::sync
