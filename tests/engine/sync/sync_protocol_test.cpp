// Sync engine: the sequencer's answers (ingest, pull, head), push
// reconciliation through a scripted transport, manifest verification under
// the signer trust, and the convergence report.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <random>

#include "engine/core/crypto/sha.hpp"
#include "engine/sync/engine.hpp"
#include "engine/sync/json_forms.hpp"
#include "engine/sync/wire.hpp"

namespace kestrune::sync {
namespace {

// Builds an unsequenced local event with a fresh random id. The argument only becomes the entity
// id, and events share the command id `cmd`, which groups them in a convergence report. Hash and
// signature are placeholder text, so these events suit tests that check neither.
SyncEvent local_event(int n) {
  SyncEvent e;
  e.id = Uuid::new_v4();
  e.event_type = "t";
  e.entity_type = "order";
  e.entity_id = std::to_string(n);
  e.payload = json::Value::object();
  e.hash = "h";
  e.signature = "sig";
  e.command_id = "cmd";
  return e;
}

// The sequencer may answer an ingest with bare counts, with counts plus rejections, or with
// receipts. The decoder turns each style into acknowledgements and needs the sent batch to do so,
// because the count styles do not name the events they accepted.
TEST(SyncIngestAnswer, ThreeStyles) {
  std::vector<SyncEvent> sent{local_event(0), local_event(1), local_event(2)};
  // With counts alone, the acknowledgements go to the first events of the batch in the order sent:
  // two accepted from sequence 10 gives 10 to the first event and 11 to the second. The third
  // stays unacknowledged.
  auto count_only = decode_ingest_response(R"({"eventsAccepted":2,"sequenceStart":10})", sent);
  ASSERT_TRUE(count_only.ok());
  ASSERT_EQ(count_only->acknowledgements.size(), 2u);
  EXPECT_EQ(count_only->acknowledgements[1].remote_sequence, 11u);
  // The sequences handed out do not imply a head. Without a head in the answer the result is 0,
  // which stands for not reported.
  EXPECT_EQ(count_only->remote_head, 0u);
  // The rejected event is taken out before sequences are dealt. With the first of three rejected
  // and two accepted, the first acknowledgement belongs to the second event sent, and the batch id
  // serves as its receipt.
  std::string rejection = R"({"eventsAccepted":2,"eventsRejected":1,"sequenceStart":10,"batchId":"b","rejections":[{"eventId":")" +
                          sent[0].id.to_string() + R"(","retryable":true}]})";
  auto with_rejection = decode_ingest_response(rejection, sent);
  ASSERT_TRUE(with_rejection.ok());
  EXPECT_EQ(with_rejection->acknowledgements[0].event_id, sent[1].id);
  EXPECT_EQ(with_rejection->acknowledgements[0].receipt, std::optional<std::string>("b"));
  // An answer without any member is valid and acknowledges nothing, unlike a member that is
  // present but null, which is refused further down.
  auto none = decode_ingest_response("{}", sent);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->acknowledgements.empty());
  // Receipts that lack a usable event id are dropped without failing the answer, since they cannot
  // be matched to a sent event. The explicit head of 2 is kept even though `sequenceEnd` is 7.
  auto dropped = decode_ingest_response(R"({"receipts":[{"eventId":null,"sequenceNumber":3},{"sequenceNumber":0}],"headSequence":2,"sequenceEnd":7})", sent);
  ASSERT_TRUE(dropped.ok());
  EXPECT_TRUE(dropped->acknowledgements.empty());
  EXPECT_EQ(dropped->remote_head, 2u);
  // These bodies break the answer's form: one field given under two spellings, null in place of a
  // count or a list, text after the object, and a fractional count. The caller sees the same
  // message for each.
  for (const char* bad : {R"({"receipts":[{"sequenceNumber":1,"remoteSequence":2}]})", R"({"eventsAccepted":null})",
                          R"({"receipts":null})", "{} x", R"({"eventsAccepted":1.5})"}) {
    auto r = decode_ingest_response(bad, sent);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().display(),
              "transport error: failed to decode sequencer ingest response: error decoding response body");
  }
  // Here the JSON is well formed and only the id fails to parse, so the refusal names the id. Only
  // the start of the message is compared, because the id parser's own reason follows it.
  auto bad_id = decode_ingest_response(R"({"rejections":[{"eventId":"nope"}]})", sent);
  ASSERT_FALSE(bad_id.ok());
  EXPECT_EQ(bad_id.error().message.rfind("sequencer rejection contained an invalid event id `nope`: ", 0), 0u);
}

TEST(SyncPullAnswer, PageSummary) {
  // Makes an event with an empty kernel, no payload, no hash and no creation time in its envelope,
  // so that the checks below see what the decoder fills in for each.
  auto env = [](int seq) {
    return R"({"envelope":{"event_id":")" + Uuid::new_v4().to_string() +
           R"(","event_type":"t","entity_type":"o","entity_id":"1","kernel":{},"sequence_number":)" +
           std::to_string(seq) + R"(},"sequenced_at":"2024-01-02 03:04:05+02:00"})";
  };
  // The page is out of order on purpose: 40, 45, 43. The highest sequence must come from comparing
  // the events, as the last one would give 43. With `hasMore` set and no cursor sent, the next
  // cursor is that maximum, and so is the head.
  auto page = decode_pull_response(R"({"events":[)" + env(40) + "," + env(45) + "," + env(43) + R"(],"hasMore":true})", 41);
  ASSERT_TRUE(page.ok()) << page.error().display();
  EXPECT_EQ(page->highest_sequence, std::optional<std::uint64_t>(45));
  EXPECT_EQ(page->next_cursor, std::optional<std::uint64_t>(45));
  EXPECT_EQ(page->remote_head, 45u);
  // An empty kernel object counts as no kernel.
  EXPECT_FALSE(page->events[0].kernel);
  // The time comes from `sequenced_at` beside the envelope. It is accepted with a space in place
  // of the T and is converted to UTC: 03:04:05 at +02:00 is 01:04:05Z.
  EXPECT_EQ(page->events[0].timestamp.to_rfc3339_z(), "2024-01-02T01:04:05Z");
  // With neither hash nor payload sent, the hash is computed over a null value.
  EXPECT_EQ(page->events[0].hash, compute_sync_payload_hash(json::Value()));
  // An empty page has no sequence to derive a head from, so the second argument, 7, is returned as
  // the head. No next cursor is made up.
  auto empty = decode_pull_response("{}", 7);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->remote_head, 7u);
  EXPECT_FALSE(empty->next_cursor);
  // Both spellings of one member in the same object count as a duplicate, even when their values
  // agree.
  EXPECT_FALSE(decode_pull_response(R"({"hasMore":true,"has_more":true})", 0).ok());
}

// Where the reader stops inside an event, the refusal names the event by
// what a scanner of strings and brackets finds around the fault: the text
// cut short, a fault in a key, a member it skips, a sequence that comes
// after the fault. Faults outside every event keep the plain text.
TEST(SyncPullAnswer, UnparsableEventIsNamedWhereverTheFaultStands) {
  const std::string prefix = "transport error: failed to decode sequencer pull response: error decoding response body";
  // A readable event stands first in each page, so the faulty one is reported as event 2. This
  // shows that the position in the message counts from one and that the scanner steps over a whole
  // event correctly.
  const std::string first = R"({"envelope":{"event_id":"00000000-0000-4000-8000-000000000001","event_type":"t",)"
                            R"("entity_type":"o","entity_id":"1","sequence_number":4,"created_at":"2024-01-02T03:04:05Z"}})";
  struct Case {
    std::string second;  // the page's second event, as text
    std::string named;   // what follows the prefix
  };
  // The cases put the fault in the payload, in a key, in a member that is skipped, in the sequence
  // itself and beside the envelope. With `05` as the sequence there is no number to quote, so that
  // message falls back to the position in the page alone.
  const std::vector<Case> cases = {
      {R"({"envelope":{"payload":[NaN],"sequence_number":5}})",
       ": the event at sequence 5 (event 2 of the page) cannot be read: `payload` cannot be read as JSON (expected "
       "value), and the sequencer must cut it"},
      {R"({"envelope":{"sequence_number":5,"\ud800":1}})",
       ": the event at sequence 5 (event 2 of the page) cannot be read: its `envelope` cannot be read as JSON "
       "(unexpected end of hex escape), and the sequencer must cut it"},
      {R"({"envelope":{"sequence_number":5,"tenant_id":"\q"}})",
       ": the event at sequence 5 (event 2 of the page) cannot be read: a member of its envelope that the runtime "
       "skips cannot be read as JSON (invalid escape), and the sequencer must cut it"},
      {R"({"envelope":{"sequence_number":05},"x":1})",
       ": event 2 of the page cannot be read: `sequence_number` cannot be read as JSON (invalid number), and the "
       "sequencer must cut it"},
      {R"({"sequenced_at":"\q","envelope":{"sequence_number":5}})",
       ": the event at sequence 5 (event 2 of the page) cannot be read: `sequenced_at` cannot be read as JSON "
       "(invalid escape), and the sequencer must cut it"},
  };
  for (const Case& c : cases) {
    auto page = decode_pull_response(R"({"events":[)" + first + "," + c.second + R"(],"headSequence":5})", 0);
    ASSERT_FALSE(page.ok()) << c.second;
    EXPECT_EQ(page.error().display(), prefix + c.named) << c.second;
  }
  // Cut short inside an event: the scanner takes the rest of the text as the event's.
  auto cut = decode_pull_response(R"({"events":[)" + first + R"(,{"envelope":{"sequence_number":5,"payload":"abc)", 0);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().display(), prefix + ": the event at sequence 5 (event 2 of the page) cannot be read: `payload` "
                                            "cannot be read as JSON (EOF while parsing a string), and the sequencer "
                                            "must cut it");
  // Text after the object, a negative head, a trailing comma in the list and a list cut off before
  // its first event: none of these faults belongs to an event, so no event may be blamed.
  for (const std::string body : {std::string(R"({"events":[)") + first + "]} x", std::string(R"({"headSequence":-1})"),
                                 std::string(R"({"events":[)") + first + ",]}", std::string("{\"events\":[")}) {
    auto page = decode_pull_response(body, 0);
    ASSERT_FALSE(page.ok()) << body;
    EXPECT_EQ(page.error().display(), prefix) << body;
  }
}

// A head answer may carry a commitment with any part left out. These cases fix which gaps are
// tolerated, which values are filled in and which fault refuses the whole answer.
TEST(SyncHeadAnswer, CommitmentShapes) {
  auto plain = decode_head_response(R"({"headSequence":null})");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->remote_head, 0u);
  // Without signer and signature the commitment yields its id but no manifest. Its state root is
  // not passed on as the head's root either.
  auto unsigned_commitment = decode_head_response(R"({"latestCommitment":{"batchId":"c1","stateRoot":"aa"}})");
  ASSERT_TRUE(unsigned_commitment.ok());
  EXPECT_EQ(unsigned_commitment->commitment_id, std::optional<std::string>("c1"));
  EXPECT_FALSE(unsigned_commitment->manifest);
  EXPECT_FALSE(unsigned_commitment->state_root);
  auto no_id = decode_head_response(R"({"latestCommitment":{"signerId":"s","signature":"ab"}})");
  ASSERT_TRUE(no_id.ok());
  EXPECT_FALSE(no_id->commitment_id);
  // The commitment has no root, head or scheme of its own. The manifest takes the root and the
  // head of 4 from the top level and falls back to ed25519. Snake case names are read as well as
  // camel case ones.
  auto top_root = decode_head_response(
      R"({"headSequence":4,"stateRoot":"bb","latestCommitment":{"batch_id":"c1","signer_id":"s","public_key":"k","signature":"x","issued_at":"2024-01-02 03:04:05+02:00"}})");
  ASSERT_TRUE(top_root.ok()) << top_root.error().display();
  ASSERT_TRUE(top_root->manifest);
  EXPECT_EQ(top_root->manifest->state_root, "bb");
  EXPECT_EQ(top_root->manifest->remote_head, 4u);
  EXPECT_EQ(top_root->manifest->signature_scheme, "ed25519");
  // The commitment is otherwise complete, so an unreadable issue time is an error and not a reason
  // to go on without a manifest.
  auto bad_time = decode_head_response(
      R"({"stateRoot":"bb","latestCommitment":{"batchId":"c1","signerId":"s","signerPublicKey":"k","signature":"x","issuedAt":"2024-01-02"}})");
  ASSERT_FALSE(bad_time.ok());
  EXPECT_EQ(bad_time.error().message.rfind("latest commitment `c1` had invalid issued_at `2024-01-02`: ", 0), 0u);
}

// Stands in for the sequencer: pushes are answered from a queue and pulls by a function the test
// supplies.
class ScriptedTransport : public SequencerTransport {
 public:
  // Queue one answer for each push the engine will send before calling it, since taking the front
  // of an empty deque is undefined.
  std::deque<SyncResult<PushResult>> pushes;
  std::vector<std::vector<SyncEvent>> sent;
  SyncResult<PushResult> push(const std::vector<SyncEvent>& events) override {
    sent.push_back(events);
    // The answer is moved out before the pop, which destroys the queue's element.
    auto r = std::move(pushes.front());
    pushes.pop_front();
    return r;
  }
  // Called with the cursor the engine asks from, so a test can make each page depend on how far
  // the engine has come.
  std::function<SyncResult<PullPage>(std::uint64_t)> pages;
  int pulls = 0;
  SyncResult<PullPage> pull_page(std::uint64_t since, std::uint64_t) override {
    ++pulls;
    // An unset function would throw when called. Answering with a transport error keeps the
    // failure in the form the engine handles.
    if (!pages) return Err(SyncError::transport("no"));
    return pages(since);
  }
  SyncResult<SequencerHead> head() override { return Err(SyncError::transport("no")); }
  SyncStatus_ health() override { return Unit{}; }
};

// Sets no outbox path; the one test that needs files adds it. The confirmation capacity of 2 is
// relied on below, where a third confirmation must push out the oldest.
SyncConfig memory_config() {
  SyncConfig c;
  c.agent_id = "a";
  c.tenant_id = "t";
  c.store_id = "s";
  c.batch_size = 10;
  c.confirmation_capacity = 2;
  return c;
}

TEST(SyncPush, ConfirmationsReplaceByIdOrSequenceAndAreBounded) {
  auto engine = SyncEngine::open(memory_config());
  ASSERT_TRUE(engine.ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(engine->record(local_event(i)).ok());
  ScriptedTransport t;
  PushResult r;
  r.accepted = 3;
  r.remote_head = 9;
  // The three events are acknowledged at 7, 8 and 9. Only two confirmations fit, so 7 is dropped
  // and 8 becomes the first entry.
  for (std::size_t i = 0; i < 3; ++i)
    r.acknowledgements.push_back({engine->outbox().events()[i].id, 7 + i, std::nullopt});
  t.pushes.push_back(r);
  ASSERT_TRUE(engine->push(t).ok());
  ASSERT_EQ(engine->confirmations().size(), 2u);
  EXPECT_EQ(engine->confirmations()[0].remote_sequence, 8u);
  EXPECT_EQ(engine->state().last_acknowledged_remote_sequence, std::optional<std::uint64_t>(9));
  // A new event acknowledged with an old remote sequence replaces that entry.
  ASSERT_TRUE(engine->record(local_event(4)).ok());
  PushResult again;
  again.accepted = 1;
  again.remote_head = 9;
  // The acknowledged events have left the outbox, so its first event is the new one. Its sequence
  // 8 matches the older entry, which is removed, and the new entry goes to the end. The list then
  // reads 9, 8: it follows arrival, not sequence.
  again.acknowledgements.push_back({engine->outbox().events()[0].id, 8, std::string("r")});
  t.pushes.push_back(again);
  ASSERT_TRUE(engine->push(t).ok());
  ASSERT_EQ(engine->confirmations().size(), 2u);
  EXPECT_EQ(engine->confirmations()[0].remote_sequence, 9u);
  EXPECT_EQ(engine->confirmations()[1].receipt, std::optional<std::string>("r"));
  // A reported head of 0 never lowers the known head.
  EXPECT_EQ(engine->state().remote_head, 9u);
}

TEST(SyncPull, FullSyncStopsAtThePageLimit) {
  auto engine = SyncEngine::open(memory_config());
  ScriptedTransport t;
  // Each page is empty, claims that more follow and moves the cursor by one. The cursor therefore
  // keeps advancing, and only the limit on the number of pages can end the sync.
  t.pages = [](std::uint64_t since) -> SyncResult<PullPage> {
    PullPage p;
    p.has_more = true;
    p.next_cursor = since + 1;
    p.remote_head = since + 1;
    return p;
  };
  auto r = engine->full_sync(t);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "transport error: pull pagination exceeded safety limit");
  EXPECT_EQ(t.pulls, 10000);
  // The sync fails, yet the progress of the 10000 pages already taken is kept, so a later pull
  // goes on from there.
  EXPECT_EQ(engine->next_pull_cursor(), std::optional<std::uint64_t>(10000));
}

TEST(SyncPull, CursorStopsBeforeTheFirstEventLeftOut) {
  SyncConfig c = memory_config();
  // Room for two of the three events served, so the page can only be taken in part.
  c.buffer_capacity = 2;
  auto engine = SyncEngine::open(c);
  ScriptedTransport t;
  t.pages = [](std::uint64_t) -> SyncResult<PullPage> {
    PullPage p;
    // The order 5, 3, 4 makes the event left out lie below one that was taken. A cursor set to the
    // highest taken sequence, 5, would skip 4 for good.
    for (std::uint64_t s : {5, 3, 4}) {
      SyncEvent e = local_event(static_cast<int>(s));
      e.sequence = s;
      e.sequence_authority = SequenceAuthority::CanonicalRemote;
      p.events.push_back(e);
    }
    p.highest_sequence = 5;
    p.remote_head = 5;
    return p;
  };
  auto r = engine->pull(t);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->events.size(), 2u);
  // The page itself did not announce more. The engine reports it because an event of this page is
  // still to be fetched.
  EXPECT_TRUE(r->has_more);
  // 5 and 3 were taken, 4 was not: the next pull starts after 3.
  EXPECT_EQ(engine->state().remote_cursor, 3u);
  EXPECT_EQ(engine->next_pull_cursor(), std::optional<std::uint64_t>(3));
}

// A value of `depth` arrays, one inside the other.
json::Value nested_value(int depth) {
  // The innermost value is a plain number, so the depth counts arrays only: 0 gives 1, and 2 gives
  // [[1]].
  json::Value v = json::Value::from_u64(1);
  for (int i = 0; i < depth; ++i) {
    json::Value a = json::Value::array();
    a.push_back(std::move(v));
    v = std::move(a);
  }
  return v;
}

// A pulled event is kept in the state file until the application drains it:
// one nested deeper than that file can read back is refused with the page,
// which would otherwise make every later opening fail.
TEST(SyncPull, EventsTheStateFileCouldNotReadBackAreRefused) {
  // The random suffix keeps runs that share the temporary directory from meeting in the same
  // files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kestrune_sync_depth_" + std::to_string(std::random_device{}()));
  SyncConfig c = memory_config();
  c.outbox_path = (dir / "outbox.json").string();
  struct Case {
    int depth;
    bool taken;
  };
  // Tests the limit itself, which must still be taken, then one level more and a depth further
  // beyond.
  for (Case k : {Case{kMaxStoredValueDepth, true}, Case{kMaxStoredValueDepth + 1, false}, Case{125, false}}) {
    // Each case starts with no files, otherwise the event buffered by the first case would be
    // counted in the next.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto engine = SyncEngine::open(c);
    ASSERT_TRUE(engine.ok());
    SyncEvent pulled = local_event(1);
    pulled.sequence = 1;
    pulled.sequence_authority = SequenceAuthority::CanonicalRemote;
    pulled.payload = nested_value(k.depth);
    ScriptedTransport t;
    t.pages = [&](std::uint64_t) -> SyncResult<PullPage> {
      PullPage p;
      p.events.push_back(pulled);
      p.highest_sequence = 1;
      p.remote_head = 1;
      return p;
    };
    auto r = engine->pull(t);
    EXPECT_EQ(r.ok(), k.taken) << k.depth;
    if (!r.ok())
      EXPECT_EQ(r.error().display(), "invalid event: event " + pulled.id.to_string() + " payload is nested " +
                                         std::to_string(k.depth) +
                                         " levels deep, deeper than the 123 levels the sync files can hold");
    // A refusal must leave both the buffer and the cursor as they were. Had the cursor moved to 1
    // without the event being stored, the next pull would start after it and the event would be
    // lost.
    EXPECT_EQ(engine->buffered_count(), k.taken ? 1u : 0u) << k.depth;
    EXPECT_EQ(engine->state().remote_cursor, k.taken ? 1u : 0u) << k.depth;
    { SyncEngine released = std::move(engine).value(); }  // lets the files go
    // Opening again is the real proof for the deepest value allowed: the engine has to read back
    // what it wrote, and the buffered event must still be there.
    auto reopened = SyncEngine::open(c);
    ASSERT_TRUE(reopened.ok()) << k.depth << ": " << reopened.error().display();
    EXPECT_EQ(reopened->buffered_count(), k.taken ? 1u : 0u) << k.depth;
  }
  std::filesystem::remove_all(dir);
}

// ---- manifests

struct Keypair {
  // Owned by this object and freed by the destructor. Hand the pair on by reference, because a
  // copy would free the same key a second time.
  EVP_PKEY* key = nullptr;
  // The pointer starts as null so that key generation allocates the key object itself.
  Keypair() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
  }
  ~Keypair() { EVP_PKEY_free(key); }
  std::string public_hex() const {
    std::uint8_t pub[32];
    // Holds the buffer's size on the way in and the written length on the way out, so it must be
    // set before the call.
    std::size_t len = 32;
    EVP_PKEY_get_raw_public_key(key, pub, &len);
    return crypto::to_hex(std::span<const std::uint8_t>(pub, 32));
  }
  std::string sign(std::span<const std::uint8_t> msg) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing. OpenSSL offers it only through the
    // one-shot call below, not through separate updates.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    std::uint8_t sig[64];
    std::size_t len = 64;
    EVP_DigestSign(ctx, sig, &len, msg.data(), msg.size());
    EVP_MD_CTX_free(ctx);
    return crypto::to_hex(std::span<const std::uint8_t>(sig, 64));
  }
};

// Returns a manifest whose signature really verifies under the given key. Tests then vary one
// thing at a time, so a refusal comes from the trust rules or the expected state and not from a
// broken signature.
CommitmentManifest manifest(const Keypair& k, const std::string& id, std::uint64_t head, const std::string& signer = "s1") {
  CommitmentManifest m;
  m.commitment_id = id;
  m.state_root = std::string(64, 'a');
  m.remote_head = head;
  m.signer_id = signer;
  m.signature_scheme = "ed25519";
  m.signer_public_key = k.public_hex();
  m.issued_at = Instant::from_unix_seconds(1735787045, 120000000);
  // Dereferenced without a check because the root set above is known to be valid hex: 64 digits,
  // 32 bytes.
  auto root = *crypto::from_hex(m.state_root);
  // The digest is computed from the manifest, so the fields it covers must be filled in by now.
  // Changing one of them after signing would invalidate the signature.
  auto digest = commitment_digest(m, root);
  m.signature = k.sign(digest);
  return m;
}

// The two manifests differ only in whether a previous id is set. The digest must tell them apart,
// or one signature would serve for both.
TEST(SyncManifests, DigestMarksThePreviousId) {
  Keypair k;
  CommitmentManifest a = manifest(k, "c", 1);
  CommitmentManifest b = a;
  b.previous_commitment_id = "";
  auto root = *crypto::from_hex(a.state_root);
  EXPECT_NE(commitment_digest(a, root), commitment_digest(b, root));
}

TEST(SyncManifests, TrustModes) {
  Keypair k, other;
  // A default state knows neither head nor root, so verification has nothing to compare and only
  // the signature and the key decide.
  SyncState expected;
  {
    SyncConfig c = memory_config();
    // The configured key carries spaces and an upper case prefix, and still has to match the plain
    // hex form after normalisation.
    c.with_trusted_commitment_signer_public_key("  0X" + k.public_hex() + " ");
    auto e = SyncEngine::open(c);
    auto m = manifest(k, "c1", 5);
    // The key text can be changed after signing because the signature does not cover it. The
    // result keeps the key as presented, prefix included.
    m.signer_public_key = "0x" + *m.signer_public_key;
    auto v = e->verify_commitment_manifest(m, expected);
    ASSERT_TRUE(v.ok()) << v.error().display();
    EXPECT_EQ(v->signer_public_key, *m.signer_public_key);
    // This manifest is properly signed by its own key. It is refused solely because that key is
    // not on the configured list.
    auto wrong = e->verify_commitment_manifest(manifest(other, "c2", 5), expected);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message, "commitment manifest `c2` public key is not in the trusted key allowlist");
    SyncState head;
    head.remote_head = 6;
    auto mismatch = e->verify_commitment_manifest(manifest(k, "c1", 5), head);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error().message,
              "remote commitment manifest `c1` failed verification: remote head mismatch for commitment `c1`: expected 6, got 5");
    // The head is put back to 0, meaning unknown, so that only the root is at odds. Upper case
    // digits spell the same bytes as the manifest's root, but the comparison is by text and
    // refuses them.
    head.remote_head = 0;
    head.remote_state_root = std::string(64, 'A');
    EXPECT_FALSE(e->verify_commitment_manifest(manifest(k, "c1", 5), head).ok());
  }
  {
    SyncConfig c = memory_config();
    c.with_commitment_trust_on_first_use();
    auto e = SyncEngine::open(c);
    // The first manifest to verify pins its key to the signer `s1`. The checks that follow depend
    // on this pin, so their order matters.
    ASSERT_TRUE(e->verify_commitment_manifest(manifest(k, "c1", 1), expected).ok());
    EXPECT_EQ(e->signer_pins().at("s1"), k.public_hex());
    auto upper = manifest(k, "c2", 2);
    upper.signer_public_key = "0X" + [&] {
      std::string s = k.public_hex();
      for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return s;
    }();
    // The signature covers no key text; the prefix X is dropped only by
    // normalisation, so decoding this key fails.
    EXPECT_FALSE(e->verify_commitment_manifest(upper, expected).ok());
    // The signature is valid under the new key, but `s1` is already pinned to another one. A
    // changed key is refused and does not replace the pin.
    auto rotated = e->verify_commitment_manifest(manifest(other, "c3", 3), expected);
    ASSERT_FALSE(rotated.ok());
    EXPECT_NE(rotated.error().message.find("presented a key that differs from the key pinned on first use"), std::string::npos);
    // First use is granted once, not once per signer: with `s1` pinned, a signer that was not seen
    // before is turned away.
    auto unknown = e->verify_commitment_manifest(manifest(other, "c4", 3, "s2"), expected);
    ASSERT_FALSE(unknown.ok());
    EXPECT_NE(unknown.error().message.find("signer `s2` is unknown"), std::string::npos);
  }
  {
    SyncConfig c = memory_config();
    auto e = SyncEngine::open(c);
    // Recording does not verify anything, so manifests with nothing but an id will do. The list
    // keeps two, and `c1` is dropped when `c3` arrives.
    for (const char* id : {"c1", "c2", "c3"}) {
      auto v = VerifiedCommitmentManifest{};
      v.commitment_id = id;
      e->record_verified_manifest(v);
    }
    VerifiedCommitmentManifest again;
    again.commitment_id = "c2";
    // Recording a known id again removes the older entry and appends the new one, so c2, c3
    // becomes c3, c2 without growing.
    e->record_verified_manifest(again);
    ASSERT_EQ(e->manifests().size(), 2u);
    EXPECT_EQ(e->manifests()[0].commitment_id, "c3");
    EXPECT_EQ(e->manifests()[1].commitment_id, "c2");
  }
}

// One command has confirmations at sequences 8 and 7, entered directly without a push. The status
// depends on the command's highest sequence, so the head and then the cursor are moved past 8 step
// by step.
TEST(SyncConvergence, StatusRules) {
  auto e = SyncEngine::open(memory_config());
  PushConfirmation c;
  c.event_id = Uuid::new_v4();
  c.command_id = "cmd";
  c.remote_sequence = 8;
  c.receipt = "r";
  e->mutable_confirmations().push_back(c);
  c.event_id = Uuid::new_v4();
  c.remote_sequence = 7;
  e->mutable_confirmations().push_back(c);
  // Takes a new snapshot on each call, so it reflects the state as just changed. Both
  // confirmations share one command and thus form a single report at index 0.
  auto status_of = [&] { return e->snapshot().command_convergences.at(0); };
  // A head of 7 covers the lower confirmation but not the one at 8, so the command is not yet
  // committed although a state root is known.
  e->mutable_state().remote_head = 7;
  e->mutable_state().remote_state_root = "root";
  EXPECT_EQ(status_of().status, ConvergenceStatus::ConfirmedRemote);
  EXPECT_FALSE(status_of().commitment);
  // The head now lies past 8, which commits the command. The cursor at 7 still falls short of 8,
  // so it is not settled.
  e->mutable_state().remote_head = 10;
  e->mutable_state().remote_cursor = 7;
  auto committed = status_of();
  EXPECT_EQ(committed.status, ConvergenceStatus::CommittedRemote);
  // Both confirmations carry the receipt `r`, which is listed once. The receipts are ordered by
  // sequence: 7 comes first although 8 was entered first.
  EXPECT_EQ(committed.remote_receipts, std::vector<std::string>{"r"});
  EXPECT_EQ(committed.receipts[0].remote_sequence, std::optional<std::uint64_t>(7));
  // At 8 the cursor reaches the command's highest sequence, which is enough; it need not reach the
  // head of 10.
  e->mutable_state().remote_cursor = 8;
  EXPECT_EQ(status_of().status, ConvergenceStatus::Settled);
  // The dead letter has an event id of its own and is tied in by the command id alone. One
  // rejected event outweighs the settled state of the others.
  DeadLetter d;
  d.event.id = Uuid::new_v4();
  d.event.command_id = "cmd";
  e->mutable_dead_letters().push_back(d);
  EXPECT_EQ(status_of().status, ConvergenceStatus::RejectedRemote);
}

}  // namespace
}  // namespace kestrune::sync
