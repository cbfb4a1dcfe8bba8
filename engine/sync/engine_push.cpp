// The push road: one outbox batch to the sequencer, the answer checked
// against the batch, then settled. Outcomes (confirmations, dead letters,
// state) are saved before the outbox drops the settled events, so a crash
// between the two saves loses nothing (opening drops events whose outcome
// is already saved).
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/sync/engine.hpp"

namespace kestrune::sync {

namespace {

std::string dec(std::uint64_t n) { return std::to_string(n); }

SyncStatus_ validate_push_result(const std::vector<SyncEvent>& sent, const PushResult& r) {
  std::uint64_t S = sent.size(), A = r.accepted, R = r.rejections.size(), N = r.acknowledgements.size();
  auto fail = [](std::string m) { return Err(SyncError::transport(std::move(m))); };
  if (A > S) return fail("push acknowledged more events than were sent (sent=" + dec(S) + ", accepted=" + dec(A) + ")");
  if (A + R > S || A + R < A)
    return fail("push reported more terminal outcomes than were sent (sent=" + dec(S) + ", accepted=" + dec(A) +
                ", rejected=" + dec(R) + ")");
  if (N > 0 && N != A)
    return fail("push acknowledgements did not match accepted count (accepted=" + dec(A) +
                ", acknowledgements=" + dec(N) + ")");
  std::unordered_set<Uuid> sent_ids;
  for (const auto& e : sent) sent_ids.insert(e.id);
  std::unordered_set<Uuid> seen;
  for (const auto& a : r.acknowledgements) {
    if (a.remote_sequence == 0) return fail("push acknowledgement contained remote_sequence=0");
    if (!sent_ids.count(a.event_id)) return fail("push acknowledgement did not match a sent local event");
    if (!seen.insert(a.event_id).second) return fail("push acknowledgement contained duplicate event ids");
  }
  for (const auto& rej : r.rejections) {
    if (!sent_ids.count(rej.event_id)) return fail("push rejection did not match a sent local event");
    if (!seen.insert(rej.event_id).second)
      return fail("push result contained duplicate event ids across acknowledgements/rejections");
  }
  if (N > 0) {
    std::uint64_t H = *r.acknowledged_head();
    if (H > r.remote_head)
      return fail("push acknowledgement head exceeded remote head (ack_head=" + dec(H) + ", remote_head=" +
                  dec(r.remote_head) + ")");
  } else if (R > 0) {
    std::unordered_set<Uuid> prefix;
    for (std::size_t i = 0; i < sent.size() && i < A; ++i) prefix.insert(sent[i].id);
    for (const auto& rej : r.rejections)
      if (prefix.count(rej.event_id))
        return fail("push rejection overlapped the accepted prefix without per-event acknowledgements");
  }
  return Unit{};
}

PushConfirmation confirmation_of(const SyncEvent& e, const PushAcknowledgement& a, const Instant& now) {
  PushConfirmation c;
  c.event_id = e.id;
  c.command_id = e.command_id;
  c.event_type = e.event_type;
  c.entity_type = e.entity_type;
  c.entity_id = e.entity_id;
  c.local_sequence = e.local_sequence();
  c.remote_sequence = a.remote_sequence;
  c.hash = e.hash;
  c.source_agent_id = e.source_agent_id;
  c.kernel = e.kernel;
  c.event_timestamp = e.timestamp;
  c.receipt = a.receipt;
  c.confirmed_at = now;
  return c;
}

}  // namespace

// An event the sequencer could never take (one pulled from it, one without
// the agent signature it requires) would fail every later push from the
// front of the outbox. The push that meets such events moves them to the
// dead letters, sends nothing, and fails with the first one's reason, so the
// host hears of it; the next push sends the others. The dead letters are
// saved before the outbox drops the events, as for any settled outcome.
SyncStatus_ SyncEngine::set_aside_unsendable(const std::vector<SyncEvent>& batch) {
  std::vector<DeadLetter> unsendable;
  for (const SyncEvent& e : batch)
    if (auto reason = unsendable_reason(e))
      unsendable.push_back(DeadLetter{e, PushRejection{e.id, std::nullopt, *reason, false}, Instant::now()});
  if (unsendable.empty()) return Unit{};
  SyncError reported = SyncError::invalid_event(*unsendable.front().rejection.reason);
  SyncState old_state = state_;
  std::size_t old_dead_count = dead_letters_.size();
  std::unordered_set<Uuid> ids;
  for (auto& d : unsendable) {
    ids.insert(d.event.id);
    dead_letters_.push_back(std::move(d));
  }
  state_.pending_count = outbox_.size() - ids.size();
  if (auto saved = persist_state_snapshot(); !saved) {
    state_ = std::move(old_state);
    dead_letters_.resize(old_dead_count);
    return Err(std::move(saved).error());
  }
  auto outbox_saved = outbox_.remove_ids(ids);
  state_.pending_count = outbox_.size();
  if (!outbox_saved) return Err(std::move(outbox_saved).error());
  return Err(std::move(reported));
}

SyncResult<PushResult> SyncEngine::push(SequencerTransport& transport) {
  std::uint64_t n = config_.batch_size == 0 ? 1 : config_.batch_size;
  std::vector<SyncEvent> batch = outbox_.peek_batch(n);
  KR_TRY(set_aside_unsendable(batch));
  PushResult result;
  result.remote_head = state_.remote_head;
  if (batch.empty()) return result;
  // The batch is this road's own copy: while it is on the network, events
  // may be recorded behind it (they wait for the next push), and the dead
  // letters and confirmations drained; everything below reads the state as
  // it stands when the answer is applied.
  KR_ASSIGN(result, transport.push(batch));
  KR_TRY(validate_push_result(batch, result));
  // A head below what this runtime already had from the sequencer: it lost
  // events it had acknowledged, and the numbers it gives now may be numbers
  // it gave other events before. Nothing of the answer settles: the events
  // stay pending and go again (the same ids) once its events are back.
  KR_TRY(check_reported_head(result.head_sequence));

  std::unordered_map<Uuid, const SyncEvent*> by_id;
  for (const auto& e : batch) by_id[e.id] = &e;
  std::vector<DeadLetter> new_dead;
  for (const auto& rej : result.rejections) {
    if (rej.retryable == std::optional<bool>(true)) continue;
    auto it = by_id.find(rej.event_id);
    if (it != by_id.end()) new_dead.push_back(DeadLetter{*it->second, rej, Instant::now()});
  }
  std::unordered_set<Uuid> terminal;
  for (const auto& d : new_dead) terminal.insert(d.event.id);
  if (!result.acknowledgements.empty()) {
    for (const auto& a : result.acknowledgements) terminal.insert(a.event_id);
  } else {
    for (std::size_t i = 0; i < batch.size() && i < result.accepted; ++i) terminal.insert(batch[i].id);
  }

  // Outcomes first, saved with the state.
  SyncState old_state = state_;
  std::vector<PushConfirmation> old_confirmations = confirmations_;
  std::size_t old_dead_count = dead_letters_.size();
  Instant now = Instant::now();
  for (const auto& a : result.acknowledgements) {
    auto it = by_id.find(a.event_id);
    if (it == by_id.end()) continue;
    confirmations_.erase(std::remove_if(confirmations_.begin(), confirmations_.end(),
                                        [&](const PushConfirmation& c) {
                                          return c.event_id == a.event_id || c.remote_sequence == a.remote_sequence;
                                        }),
                         confirmations_.end());
    confirmations_.push_back(confirmation_of(*it->second, a, now));
  }
  if (confirmations_.size() > keep_count())
    confirmations_.erase(confirmations_.begin(),
                         confirmations_.end() - static_cast<std::ptrdiff_t>(keep_count()));
  for (auto& d : new_dead) dead_letters_.push_back(std::move(d));
  state_.remote_head = std::max(state_.remote_head, result.remote_head);
  if (auto h = result.acknowledged_head())
    state_.last_acknowledged_remote_sequence = std::max(state_.last_acknowledged_remote_sequence.value_or(0), *h);
  state_.last_push = Instant::now();
  std::size_t settled = 0;
  for (const Uuid& id : terminal) settled += outbox_.count(id);
  state_.pending_count = outbox_.size() - settled;
  auto saved = persist_state_snapshot();
  if (!saved) {
    state_ = std::move(old_state);
    confirmations_ = std::move(old_confirmations);
    dead_letters_.resize(old_dead_count);
    return Err(std::move(saved).error());
  }

  // Then the outbox drops what was settled.
  if (!terminal.empty()) {
    auto outbox_saved = outbox_.remove_ids(terminal);
    state_.pending_count = outbox_.size();
    if (!outbox_saved) return Err(std::move(outbox_saved).error());
  }
  return result;
}

}  // namespace kestrune::sync
