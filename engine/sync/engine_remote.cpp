// The pull, full-sync and remote-head roads, and the verification of the
// sequencer's signed commitment manifests under the configured signer trust.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/core/crypto/ed25519.hpp"
#include "engine/core/crypto/sha.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/sync/engine.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/json_forms.hpp"

namespace kestrune::sync {

namespace {
constexpr std::uint64_t kMaxPagesPerFullSync = 10000;
// Marks of pulled events kept besides those of the page at hand. Marks go
// once the saved cursor has passed their events, so only a sequencer that
// keeps serving new events beyond a full buffer comes near this.
constexpr std::size_t kMaxKeptPulledMarks = 4096;
std::string dec(std::uint64_t n) { return std::to_string(n); }
}  // namespace

// ---------------------------------------------------------------- pull

SyncResult<PullPage> SyncEngine::fetch_page(SequencerTransport& transport, std::uint64_t since) {
  const std::uint64_t batch = config_.batch_size == 0 ? 1 : config_.batch_size;
  std::uint64_t limit = pull_limit_ == 0 || pull_limit_ > batch ? batch : pull_limit_;
  while (true) {
    auto fetched = transport.pull_page(since, limit);
    if (fetched) {
      PullPage page = std::move(fetched).value();
      // Back toward batch_size once a page left room for twice its events
      // (a page of the same events at twice the limit would still fit).
      if (limit < batch && (page.answer_bound == 0 || page.answer_bytes <= page.answer_bound / 2))
        pull_limit_ = limit > batch / 2 ? batch : limit * 2;
      return page;
    }
    SyncError fault = std::move(fetched).error();
    if (fault.kind != SyncError::Kind::Transport || !fault.answer_over_bound) return Err(std::move(fault));
    const std::uint64_t from = since == ~std::uint64_t{0} ? since : since + 1;
    if (limit == 1) {
      fault.answer_over_bound = false;
      // Numbers may leave gaps, and a sequencer may send more than it was
      // asked: the text names where the page starts, not an event's number.
      fault.message += " for one event (from=" + dec(from) + ", limit=1): the first event from sequence " +
                       dec(from) +
                       " on cannot fit a pull page alone (or the sequencer sends more events than the limit asks), "
                       "and the sequencer must cut it";
      return Err(std::move(fault));
    }
    // Nothing of a refused answer was read or applied: the same page, asked
    // again with half the events, continues from the same cursor.
    limit /= 2;
    pull_limit_ = limit;
  }
}

SyncResult<PullResult> SyncEngine::pull_step(SequencerTransport& transport, std::uint64_t since) {
  // Events recorded while the page is on the network come after it: no event
  // of the page may supersede them. The outbox only grows at its end
  // meanwhile, so they are those beyond its present length, and their local
  // sequences are above those handed out by now.
  const std::size_t queued_before = outbox_.size();
  const std::uint64_t handed_out = outbox_.next_sequence() == 0 ? 0 : outbox_.next_sequence() - 1;
  KR_ASSIGN(PullPage page, fetch_page(transport, since));
  // A head below what this runtime already had: the sequencer lost events it
  // had acknowledged. The head is taken as the sequencer's, lower or not,
  // and nothing else of the page is.
  if (page.head_sequence && *page.head_sequence < highest_held_remote_sequence()) {
    state_.remote_head = *page.head_sequence;
    auto lost = check_reported_head(page.head_sequence);
    return Err(std::move(lost).error());
  }
  // Only events above the cursor are new. One at or below it was taken in
  // before (or is replayed), and an id already buffered, or met earlier in
  // the page, is an event already held: such events are dropped, so that they
  // neither supersede a pending local event nor enter the buffer twice.
  {
    std::unordered_set<Uuid> held;
    for (const SyncEvent& e : buffer_) held.insert(e.id);
    auto& events = page.events;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const SyncEvent& e) { return e.sequence <= since || !held.insert(e.id).second; }),
                 events.end());
  }
  // An event the state file could not read back would make the next opening
  // fail: the page is refused before anything changes.
  for (const SyncEvent& e : page.events)
    if (auto why = unstorable_reason(e)) return Err(SyncError::invalid_event(*why));

  // Only as many events as the buffer has room for are taken; the cursor
  // then stops before the first event left out, which the next pull fetches
  // again. Nothing new is lost.
  std::uint64_t capacity = config_.buffer_capacity == 0 ? 1 : config_.buffer_capacity;
  std::size_t room = buffer_.size() >= capacity ? 0 : static_cast<std::size_t>(capacity - buffer_.size());
  std::size_t taken = page.events.size();
  std::optional<std::uint64_t> cut_cursor;
  bool buffer_full = false;
  if (page.events.size() > room) {
    std::optional<std::uint64_t> highest_taken;
    std::optional<std::uint64_t> lowest_left;
    for (std::size_t i = 0; i < page.events.size(); ++i) {
      std::uint64_t s = page.events[i].sequence;
      if (i < room) highest_taken = std::max(highest_taken.value_or(0), s);
      else lowest_left = std::min(lowest_left.value_or(~std::uint64_t{0}), s);
    }
    std::uint64_t cursor = highest_taken.value_or(since);
    if (lowest_left && *lowest_left - 1 < cursor) cursor = *lowest_left - 1;
    buffer_full = cursor <= since;
    taken = buffer_full ? 0 : room;
    if (!buffer_full) cut_cursor = cursor;
  }
  // Where the next pull starts, unless the process ends first: events of
  // the page above it come again.
  std::uint64_t next_start = since;
  if (cut_cursor) next_start = *cut_cursor;
  else if (!buffer_full && !page.has_more)
    next_start = std::max(state_.remote_cursor, page.highest_sequence.value_or(since));
  else if (!buffer_full && page.next_cursor && *page.next_cursor > since) next_start = *page.next_cursor;

  // Each event of the page, taken or not, is marked as received now unless
  // it was received before: it may supersede only local events handed out
  // before its first receipt, whenever it comes again.
  std::vector<PulledEventMark> marks = std::as_const(outbox_).pulled_events();
  // Set when a mark that an event coming again needs is new or changed.
  bool marks_needed = false;
  {
    std::unordered_set<Uuid> known;
    for (const PulledEventMark& m : marks) known.insert(m.event_id);
    std::unordered_set<Uuid> in_page;
    for (std::size_t i = 0; i < page.events.size(); ++i) {
      const SyncEvent& e = page.events[i];
      in_page.insert(e.id);
      if (!known.insert(e.id).second) continue;
      marks.push_back(PulledEventMark{e.id, e.sequence, handed_out});
      if (e.sequence > next_start) marks_needed = true;
    }
    std::size_t excess = marks.size() > kMaxKeptPulledMarks + in_page.size()
                             ? marks.size() - kMaxKeptPulledMarks - in_page.size()
                             : 0;
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [&](const PulledEventMark& m) {
                                 if (excess == 0 || in_page.count(m.event_id)) return false;
                                 --excess;
                                 return true;
                               }),
                marks.end());
  }
  std::unordered_map<Uuid, std::size_t> mark_of;
  for (std::size_t i = 0; i < marks.size(); ++i) mark_of.emplace(marks[i].event_id, i);
  const std::vector<PulledEventMark> as_received = marks;

  // A taken event supersedes the newest pending local event of its entity
  // among those it may supersede; once taken in it supersedes nothing more.
  const auto& queued = std::as_const(outbox_).events();
  const std::size_t candidates = std::min(queued_before, queued.size());
  std::unordered_set<std::size_t> marked;
  for (std::size_t p = 0; p < taken; ++p) {
    const SyncEvent& pe = page.events[p];
    PulledEventMark& mark = marks[mark_of.at(pe.id)];
    for (std::size_t i = candidates; i-- > 0;) {
      const SyncEvent& q = queued[i];
      if (q.sequence > mark.supersedes_through) continue;
      if (q.entity_type == pe.entity_type && q.entity_id == pe.entity_id) {
        marked.insert(i);
        break;
      }
    }
    if (mark.supersedes_through != 0 && pe.sequence > next_start) marks_needed = true;
    mark.supersedes_through = 0;
  }
  // The removals and the marks go into one write of the outbox file, so
  // that a crash before the state save cannot let the page remove twice.
  // Without removals the marks are written only when an event of the page
  // comes again with the next pull: otherwise the state save that follows
  // is the pull's only save.
  if (!marked.empty() || marks_needed) {
    auto& queue = outbox_.events();
    std::vector<SyncEvent> copy;
    if (!marked.empty()) {
      copy = queue;
      std::vector<SyncEvent> kept;
      kept.reserve(queue.size());
      for (std::size_t i = 0; i < queue.size(); ++i)
        if (!marked.count(i)) kept.push_back(std::move(queue[i]));
      queue = std::move(kept);
    }
    outbox_.pulled_events() = std::move(marks);
    auto saved = outbox_.persist();
    if (!saved) {
      if (!marked.empty()) queue = std::move(copy);
      // The page is discarded, but it was received: the marks keep that.
      outbox_.pulled_events() = as_received;
      return Err(std::move(saved).error());
    }
    state_.pending_count = queue.size();
  }
  if (buffer_full) return Err(SyncError::buffer_full(capacity));
  page.events.resize(taken);
  for (const SyncEvent& e : page.events) buffer_.push_back(e);
  state_.last_pull = Instant::now();

  PullResult result;
  if (cut_cursor) {
    state_.remote_head = page.remote_head;
    state_.remote_cursor = std::max(state_.remote_cursor, *cut_cursor);
    result.events = std::move(page.events);
    result.remote_head = page.remote_head;
    result.has_more = true;
    result.next_cursor = *cut_cursor;
    return result;
  }
  state_.remote_head = page.remote_head;
  std::uint64_t highest = page.highest_sequence.value_or(since);
  if (highest > state_.remote_cursor) state_.remote_cursor = highest;
  if (page.has_more) {
    if (page.next_cursor) {
      if (*page.next_cursor <= since)
        return Err(SyncError::transport("pull pagination cursor did not advance (since=" + dec(since) +
                                        ", next_cursor=" + dec(*page.next_cursor) + ")"));
      result.next_cursor = page.next_cursor;
    } else {
      return Err(SyncError::transport("pull pagination stalled: has_more=true but no advancing cursor available"));
    }
  }
  result.events = std::move(page.events);
  result.remote_head = page.remote_head;
  result.has_more = page.has_more;
  return result;
}

SyncStatus_ SyncEngine::save_pull_state() {
  KR_TRY(persist_state_snapshot());
  forget_pulled_marks_behind_saved_cursor();
  return Unit{};
}

void SyncEngine::forget_pulled_marks_behind_saved_cursor() {
  // No later pull starts below the lower of the two cursors the state file
  // now holds, and a pull drops the events at or below where it starts.
  outbox_.forget_pulled_through(std::min(pull_start(), state_.remote_cursor));
}

SyncResult<PullResult> SyncEngine::pull(SequencerTransport& transport) {
  KR_ASSIGN(PullResult r, pull_step(transport, pull_start()));
  next_pull_cursor_ = r.next_cursor;
  KR_TRY(save_pull_state());
  return r;
}

SyncResult<FullSyncResult> SyncEngine::full_sync(SequencerTransport& transport) {
  FullSyncResult out;
  KR_ASSIGN(out.push, push(transport));
  std::uint64_t since = pull_start();
  std::uint64_t pages = 0;
  while (true) {
    KR_ASSIGN(PullResult page, pull_step(transport, since));
    next_pull_cursor_ = page.next_cursor;
    KR_TRY(save_pull_state());
    for (auto& e : page.events) out.pull.events.push_back(std::move(e));
    out.pull.remote_head = page.remote_head;
    out.pull.has_more = page.has_more;
    ++pages;
    if (!page.has_more) {
      next_pull_cursor_.reset();
      KR_TRY(save_pull_state());
      return out;
    }
    // A full buffer ends the sync without error: the rest waits until the
    // application drains what was pulled.
    if (buffer_.size() >= config_.buffer_capacity) return out;
    if (pages >= kMaxPagesPerFullSync) return Err(SyncError::transport("pull pagination exceeded safety limit"));
    since = *next_pull_cursor_;
  }
}

// ---------------------------------------------------------------- manifests

std::string normalize_signer_key(std::string_view key) {
  std::string out(trim_unicode_whitespace(key));
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (out.rfind("0x", 0) == 0) out.erase(0, 2);
  return out;
}

std::array<std::uint8_t, 32> commitment_digest(const CommitmentManifest& m, const std::vector<std::uint8_t>& root) {
  crypto::Sha256 h;
  auto u64be = [&](std::uint64_t n) {
    std::uint8_t b[8];
    for (int i = 7; i >= 0; --i) {
      b[i] = static_cast<std::uint8_t>(n & 0xFF);
      n >>= 8;
    }
    h.update(std::span<const std::uint8_t>(b, 8));
  };
  auto text = [&](std::string_view s) {
    u64be(s.size());
    h.update(s);
  };
  h.update(std::string_view("KESTRUNE_COMMITMENT_MANIFEST_V1"));
  text(m.commitment_id);
  std::uint8_t marker = m.previous_commitment_id ? 1 : 0;
  h.update(std::span<const std::uint8_t>(&marker, 1));
  if (m.previous_commitment_id) text(*m.previous_commitment_id);
  h.update(std::span<const std::uint8_t>(root.data(), root.size()));
  u64be(m.remote_head);
  text(m.signer_id);
  text("ed25519");
  text(m.issued_at.to_rfc3339());
  return h.finish();
}

namespace {

std::optional<std::vector<std::uint8_t>> decode_hex_field(std::string_view text, std::size_t bytes) {
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') text.remove_prefix(2);
  auto decoded = crypto::from_hex(text);
  if (!decoded || decoded->size() != bytes) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace

SyncResult<VerifiedCommitmentManifest> SyncEngine::verify_commitment_manifest(const CommitmentManifest& m,
                                                                             const SyncState& expected) {
  const std::string& id = m.commitment_id;
  auto failed = [&](const std::string& why) {
    return Err(SyncError::trust("remote commitment manifest `" + id + "` failed verification: " + why));
  };
  auto bad_hex = [&](const char* field) {
    return failed(std::string("invalid hex in `") + field + "` for commitment `" + id + "`");
  };
  if (m.signature_scheme != "ed25519") return failed("unsupported commitment signature scheme `" + m.signature_scheme + "`");
  if (!m.signer_public_key) return failed("commitment manifest `" + id + "` is missing signer_public_key");
  if (!m.signature) return failed("commitment manifest `" + id + "` is missing signature");
  auto root = decode_hex_field(m.state_root, 32);
  if (!root) return bad_hex("state_root");
  auto digest = commitment_digest(m, *root);
  auto key = decode_hex_field(*m.signer_public_key, 32);
  if (!key) return bad_hex("signer_public_key");
  auto sig = decode_hex_field(*m.signature, 64);
  if (!sig) return bad_hex("signature");
  if (!crypto::verify_ed25519_internal(*key, digest, *sig))
    return failed("signature verification failed for commitment `" + id + "`");
  VerifiedCommitmentManifest v{m.commitment_id, m.previous_commitment_id, m.state_root, m.remote_head,
                               m.signer_id, "ed25519", *m.signer_public_key, *m.signature, m.issued_at,
                               Instant::now()};
  if (expected.remote_state_root && *expected.remote_state_root != m.state_root)
    return failed("remote state root mismatch for commitment `" + id + "`: expected `" +
                  *expected.remote_state_root + "`, got `" + m.state_root + "`");
  if (expected.last_commitment_id && *expected.last_commitment_id != m.commitment_id)
    return failed("remote commitment id mismatch: expected `" + *expected.last_commitment_id + "`, got `" +
                  m.commitment_id + "`");
  if (expected.remote_head != 0 && expected.remote_head != m.remote_head)
    return failed("remote head mismatch for commitment `" + id + "`: expected " + dec(expected.remote_head) +
                  ", got " + dec(m.remote_head));

  const CommitmentTrustPolicy& trust = config_.commitment_trust;
  if (!trust.trusted_signer_ids.empty() &&
      std::find(trust.trusted_signer_ids.begin(), trust.trusted_signer_ids.end(), m.signer_id) ==
          trust.trusted_signer_ids.end())
    return Err(SyncError::trust("commitment manifest `" + id + "` signer `" + m.signer_id +
                                "` is not in the trusted signer allowlist"));
  std::string normalized = normalize_signer_key(*m.signer_public_key);
  bool listed = false;
  for (const auto& k : trust.trusted_signer_public_keys)
    if (normalize_signer_key(k) == normalized) listed = true;
  if (listed) return v;
  switch (trust.signer_trust) {
    case CommitmentSignerTrust::PinnedKeys:
      if (trust.trusted_signer_public_keys.empty())
        return Err(SyncError::trust(
            "commitment manifest `" + id +
            "` rejected: no commitment signer keys are pinned, and the default trust policy fails closed because "
            "the manifest supplies its own public key; pin the sequencer key with "
            "`SyncConfig::with_trusted_commitment_signer_public_key(..)`, or explicitly opt into "
            "`with_commitment_trust_on_first_use()` or `with_allow_any_commitment_signer()`"));
      return Err(SyncError::trust("commitment manifest `" + id + "` public key is not in the trusted key allowlist"));
    case CommitmentSignerTrust::AllowAnySigner: return v;
    case CommitmentSignerTrust::TrustOnFirstUse: {
      auto it = pins_.find(m.signer_id);
      if (it != pins_.end()) {
        if (it->second == normalized) return v;
        return Err(SyncError::trust(
            "commitment manifest `" + id + "` signer `" + m.signer_id +
            "` presented a key that differs from the key pinned on first use; refusing signer key rotation \xE2\x80\x94 "
            "pin the new key explicitly with `SyncConfig::with_trusted_commitment_signer_public_key(..)` if the "
            "rotation is legitimate"));
      }
      if (pins_.empty()) {
        pins_[m.signer_id] = normalized;
        return v;
      }
      return Err(SyncError::trust("commitment manifest `" + id + "` signer `" + m.signer_id +
                                  "` is unknown and a first-use signer key is already pinned; pin additional keys "
                                  "explicitly with `SyncConfig::with_trusted_commitment_signer_public_key(..)`"));
    }
  }
  return v;
}

void SyncEngine::record_verified_manifest(VerifiedCommitmentManifest manifest) {
  manifests_.erase(std::remove_if(manifests_.begin(), manifests_.end(),
                                  [&](const VerifiedCommitmentManifest& m) {
                                    return m.commitment_id == manifest.commitment_id;
                                  }),
                   manifests_.end());
  manifests_.push_back(std::move(manifest));
  if (manifests_.size() > keep_count())
    manifests_.erase(manifests_.begin(), manifests_.end() - static_cast<std::ptrdiff_t>(keep_count()));
}

// ---------------------------------------------------------------- remote head

SyncResult<RemoteHeadRefresh> SyncEngine::refresh_remote_head(SequencerTransport& transport) {
  KR_ASSIGN(SequencerHead head, transport.head());
  // A head below what this runtime already had is not applied (as any lower
  // head), and it is the sign of a sequencer that lost events.
  KR_TRY(check_reported_head(head.head_sequence));
  std::uint64_t received = head.remote_head, current = state_.remote_head;
  SyncState saved_state = state_;
  auto saved_manifests = manifests_;
  auto saved_pins = pins_;
  SyncState candidate = state_;
  if (received > current) {
    candidate.remote_head = received;
    candidate.remote_state_root = head.state_root;
    candidate.last_commitment_id = head.commitment_id;
  } else if (received == current) {
    if (head.state_root) candidate.remote_state_root = head.state_root;
    if (head.commitment_id) candidate.last_commitment_id = head.commitment_id;
  }
  if (received >= current && (head.state_root || head.commitment_id || head.manifest)) {
    if (head.manifest) {
      KR_ASSIGN(VerifiedCommitmentManifest v, verify_commitment_manifest(*head.manifest, candidate));
      record_verified_manifest(std::move(v));
    } else if (config_.commitment_trust.require_manifest) {
      return Err(SyncError::trust(
          "remote head " + dec(received) +
          " included commitment metadata (state_root / commitment id) but no signed manifest; the default trust "
          "policy fails closed because an unsigned state root has no authenticity. Configure the sequencer to "
          "publish a signed manifest, or explicitly opt out with "
          "`SyncConfig::with_unauthenticated_remote_head_allowed()` in a trusted environment"));
    } else {
      std::string line = "WARN kestrune_sync: recording UNAUTHENTICATED remote head " + dec(received) +
                         " (state_root / commitment id with no signed manifest); commitment-signer pinning is "
                         "bypassed for this head because `with_unauthenticated_remote_head_allowed()` is set\n";
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    }
  }
  state_ = std::move(candidate);
  RemoteHeadRefresh r;
  r.remote_head = state_.remote_head;
  r.state_root = state_.remote_state_root;
  r.last_commitment_id = state_.last_commitment_id;
  if (state_.last_commitment_id) {
    for (const auto& m : manifests_)
      if (m.commitment_id == *state_.last_commitment_id) {
        r.commitment_manifest = CommitmentManifest{m.commitment_id, m.previous_commitment_id, m.state_root,
                                                   m.remote_head, m.signer_id, m.signature_scheme,
                                                   m.signer_public_key, m.signature, m.issued_at};
        if (!r.state_root) r.state_root = m.state_root;
        break;
      }
  }
  auto saved = persist_state_snapshot();
  if (!saved) {
    state_ = std::move(saved_state);
    manifests_ = std::move(saved_manifests);
    pins_ = std::move(saved_pins);
    return Err(std::move(saved).error());
  }
  return r;
}

}  // namespace kestrune::sync
