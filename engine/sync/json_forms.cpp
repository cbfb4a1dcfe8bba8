/*
 * Turns the sync engine's records into JSON and reads some of them back. Writing goes through the
 * to_value overloads, which build nested records by calling one another, and to_pretty then lays
 * the value out as indented text. Reading starts at read_event_text, read_outbox_text or
 * read_state_text, whose decode functions pair key names with small reader closures that write
 * into the record by reference. Key names and enum words are spelled out separately on the two
 * sides, so a change on one side has to be matched on the other. Event payloads and signature
 * bundles are put into sorted key order on reading, and unstorable_reason tells whether an event
 * nests too deeply for the sync files.
 */
#include "engine/sync/json_forms.hpp"

#include <algorithm>

#include "engine/core/json_write.hpp"

namespace kestrune::sync {

using json::Decoder;
using json::Field;
using json::JsonError;
using json::Presence;
using json::RecordShape;
using json::Value;

// ---------------------------------------------------------------- model helpers

const char* sequence_authority_text(SequenceAuthority a) {
  // A value other than LocalOutbox comes out as "canonical_remote", so a third enumerator would be
  // written under the wrong word until it gets a branch here. decode_event reads the same two
  // words back.
  return a == SequenceAuthority::LocalOutbox ? "local_outbox" : "canonical_remote";
}

// These words must stay the same as the list in decode_policy, which turns a word back into an
// enumerator by its position in that list.
const char* checkpoint_decision_text(CheckpointDecision d) {
  switch (d) {
    case CheckpointDecision::Allowed: return "allowed";
    case CheckpointDecision::Denied: return "denied";
    case CheckpointDecision::RequiresApproval: return "requires_approval";
  }
  return "allowed";
}

// The switch has no default label, so a compiler that checks enum switches can point out a newly
// added status that has no word here.
const char* receipt_status_text(ReceiptStatus s) {
  switch (s) {
    case ReceiptStatus::LocalPending: return "local_pending";
    case ReceiptStatus::ConfirmedRemote: return "confirmed_remote";
    case ReceiptStatus::RejectedRemote: return "rejected_remote";
  }
  // Reached only if s holds a number that is none of the named enumerators; the function still has
  // to return a valid C string.
  return "local_pending";
}

// Covers a whole command, where receipt_status_text covers a single receipt. The three words the
// two share are spelled alike, and "committed_remote" and "settled" exist only here.
const char* convergence_status_text(ConvergenceStatus s) {
  switch (s) {
    case ConvergenceStatus::LocalPending: return "local_pending";
    case ConvergenceStatus::ConfirmedRemote: return "confirmed_remote";
    case ConvergenceStatus::CommittedRemote: return "committed_remote";
    case ConvergenceStatus::Settled: return "settled";
    case ConvergenceStatus::RejectedRemote: return "rejected_remote";
  }
  return "local_pending";
}

// Takes the largest remote sequence instead of the last one in the list, so the order of the
// acknowledgements does not matter. Sequences 7, 12 and 9 give 12. An empty list gives no value,
// which keeps "nothing acknowledged" apart from a head of 0.
std::optional<std::uint64_t> PushResult::acknowledged_head() const {
  std::optional<std::uint64_t> head;
  for (const auto& a : acknowledgements)
    if (!head || a.remote_sequence > *head) head = a.remote_sequence;
  return head;
}

// Rebuilds a value so that key order in the source no longer shows: objects at all levels are
// sorted by the bytes of their keys, while arrays keep their order because position carries
// meaning there. {"b":1,"a":[{"d":2,"c":3}]} becomes {"a":[{"c":3,"d":2}],"b":1}. It recurses once
// per level of nesting and sets no limit of its own.
Value sorted_value(const Value& v) {
  if (v.is_array()) {
    Value out = Value::array();
    for (const Value& item : v.as_array()) out.push_back(sorted_value(item));
    return out;
  }
  if (v.is_object()) {
    // Holds pointers into the members of v, which is not modified here and outlives the loop
    // below. Repeated keys are reduced to one member by this step, so the rebuilt object has
    // unique keys.
    std::vector<const json::Member*> members;
    json::sorted_unique_members(v.as_object(), json::byte_key_less, members);
    Value out = Value::object();
    for (const json::Member* m : members) out.add(m->key, sorted_value(m->value));
    return out;
  }
  Value copy = v;
  // A copied scalar would carry over the span of the value it came from. Clearing it puts scalars
  // on the same footing as the arrays and objects above, which are built fresh.
  copy.set_span({}, {});
  return copy;
}

// ---------------------------------------------------------------- writers

namespace {

Value text(const std::string& s) { return Value(s); }
Value u64(std::uint64_t n) { return Value::from_u64(n); }
Value instant_z(const Instant& t) { return Value(t.to_rfc3339_z()); }

// An empty optional leaves the key out altogether instead of writing null. An empty string or a
// zero that is present is still written, since the test is on the optional and not on its content.
// The overloads below follow the same rule.
void add_opt(Value& o, const char* key, const std::optional<std::string>& v) {
  if (v) o.add(key, Value(*v));
}
void add_opt(Value& o, const char* key, const std::optional<std::uint64_t>& v) {
  if (v) o.add(key, u64(*v));
}
// Keeps three states apart: true, false and not stated. A present false is written as false,
// because the condition looks at the optional and not at the bool inside it.
void add_opt(Value& o, const char* key, const std::optional<bool>& v) {
  if (v) o.add(key, Value(*v));
}
void add_opt(Value& o, const char* key, const std::optional<Instant>& v) {
  if (v) o.add(key, instant_z(*v));
}
// The counterpart to add_opt for keys that stay in the output even when there is no instant; the
// missing value is then written as null.
Value opt_instant_or_null(const std::optional<Instant>& v) { return v ? instant_z(*v) : Value(); }

Value strings(const std::vector<std::string>& list) {
  Value out = Value::array();
  for (const auto& s : list) out.push_back(Value(s));
  return out;
}

}  // namespace

// With neither part set the result is an empty object, not null. Callers test their own optional
// first, so an empty "kernel" object in the output means the metadata was present but held neither
// policy nor budget.
Value to_value(const KernelMetadata& k) {
  Value o = Value::object();
  if (k.policy) {
    Value p = Value::object();
    p.add("domain", text(k.policy->domain));
    p.add("decision", Value(checkpoint_decision_text(k.policy->decision)));
    add_opt(p, "reason", k.policy->reason);
    o.add("policy", std::move(p));
  }
  if (k.budget) {
    Value b = Value::object();
    b.add("budget_id", text(k.budget->budget_id));
    b.add("reserved_amount_minor", u64(k.budget->reserved_amount_minor));
    b.add("currency", text(k.budget->currency));
    add_opt(b, "remaining_amount_minor", k.budget->remaining_amount_minor);
    o.add("budget", std::move(b));
  }
  return o;
}

// Shared by the outbox, the engine snapshot, dead letters and pull results, so a change of keys
// here reaches all of those forms, and decode_event must be able to read the result.
Value to_value(const SyncEvent& e) {
  Value o = Value::object();
  o.add("id", Value(e.id.to_string()));
  o.add("sequence", u64(e.sequence));
  o.add("sequence_authority", Value(sequence_authority_text(e.sequence_authority)));
  o.add("event_type", text(e.event_type));
  o.add("entity_type", text(e.entity_type));
  o.add("entity_id", text(e.entity_id));
  // The payload goes out in the member order it has in memory. Sorting happens in decode_event, so
  // an event built in code and not read from text is written in the order its builder used.
  o.add("payload", e.payload);
  o.add("hash", text(e.hash));
  // Unlike the other optional fields of an event, a missing signature is written as null and its
  // key stays in the output.
  o.add("signature", e.signature ? Value(*e.signature) : Value());
  if (e.agent_signature_scheme) o.add("agent_signature_scheme", Value::from_i64(*e.agent_signature_scheme));
  if (e.agent_signature_bundle) o.add("agent_signature_bundle", *e.agent_signature_bundle);
  add_opt(o, "command_id", e.command_id);
  add_opt(o, "base_version", e.base_version);
  add_opt(o, "source_agent_id", e.source_agent_id);
  // Written out instead of using add_opt, whose overloads take string, 64-bit, bool and Instant
  // optionals. The reading side takes this id as a 32-bit number.
  if (e.agent_key_id) o.add("agent_key_id", u64(*e.agent_key_id));
  if (e.kernel) o.add("kernel", to_value(*e.kernel));
  o.add("timestamp", instant_z(e.timestamp));
  return o;
}

Value to_value(const PushRejection& r) {
  Value o = Value::object();
  o.add("event_id", Value(r.event_id.to_string()));
  add_opt(o, "code", r.code);
  add_opt(o, "reason", r.reason);
  add_opt(o, "retryable", r.retryable);
  return o;
}

// The event timestamp is written unconditionally, although decode_confirmation also accepts
// records without one. What is written here therefore reads back with its own time and does not
// fall into that fallback.
Value to_value(const PushConfirmation& c) {
  Value o = Value::object();
  o.add("event_id", Value(c.event_id.to_string()));
  add_opt(o, "command_id", c.command_id);
  o.add("event_type", text(c.event_type));
  o.add("entity_type", text(c.entity_type));
  o.add("entity_id", text(c.entity_id));
  add_opt(o, "local_sequence", c.local_sequence);
  o.add("remote_sequence", u64(c.remote_sequence));
  o.add("hash", text(c.hash));
  add_opt(o, "source_agent_id", c.source_agent_id);
  if (c.kernel) o.add("kernel", to_value(*c.kernel));
  o.add("event_timestamp", instant_z(c.event_timestamp));
  add_opt(o, "receipt", c.receipt);
  o.add("confirmed_at", instant_z(c.confirmed_at));
  return o;
}

// Nests the complete event next to its rejection, so the record can be read back without looking
// the event up elsewhere.
Value to_value(const DeadLetter& d) {
  Value o = Value::object();
  o.add("event", to_value(d.event));
  o.add("rejection", to_value(d.rejection));
  o.add("rejected_at", instant_z(d.rejected_at));
  return o;
}

Value to_value(const CommandAttestation& a) {
  Value o = Value::object();
  o.add("command_id", text(a.command_id));
  o.add("state_root", text(a.state_root));
  add_opt(o, "commitment_id", a.commitment_id);
  add_opt(o, "manifest_signer_id", a.manifest_signer_id);
  add_opt(o, "manifest_verified_at", a.manifest_verified_at);
  o.add("leaf_hash", text(a.leaf_hash));
  o.add("max_remote_sequence", u64(a.max_remote_sequence));
  o.add("remote_head", u64(a.remote_head));
  o.add("remote_cursor", u64(a.remote_cursor));
  o.add("settled", Value(a.settled));
  // Both leaf numbers are widened to 64 bits for writing, but decode_attestation reads them as
  // 32-bit values, so 4294967295 is the largest that can make the round trip.
  o.add("leaf_index", u64(a.leaf_index));
  o.add("total_leaves", u64(a.total_leaves));
  // An empty list leaves the key out, and the reader accepts its absence; an attestation without
  // siblings reads back with an empty list either way.
  if (!a.sibling_hashes.empty()) o.add("sibling_hashes", strings(a.sibling_hashes));
  o.add("verified_at", instant_z(a.verified_at));
  return o;
}

// Differs from the manifest nested in RemoteHeadRefresh: here the public key and the signature are
// plain required fields and there is a verified_at, whereas there both are optional and no
// verification time is written.
Value to_value(const VerifiedCommitmentManifest& m) {
  Value o = Value::object();
  o.add("commitment_id", text(m.commitment_id));
  add_opt(o, "previous_commitment_id", m.previous_commitment_id);
  o.add("state_root", text(m.state_root));
  o.add("remote_head", u64(m.remote_head));
  o.add("signer_id", text(m.signer_id));
  o.add("signature_scheme", text(m.signature_scheme));
  o.add("signer_public_key", text(m.signer_public_key));
  o.add("signature", text(m.signature));
  o.add("issued_at", instant_z(m.issued_at));
  o.add("verified_at", instant_z(m.verified_at));
  return o;
}

Value to_value(const SyncState& s) {
  Value o = Value::object();
  o.add("local_head", u64(s.local_head));
  o.add("remote_head", u64(s.remote_head));
  add_opt(o, "remote_state_root", s.remote_state_root);
  add_opt(o, "last_commitment_id", s.last_commitment_id);
  o.add("remote_cursor", u64(s.remote_cursor));
  add_opt(o, "last_acknowledged_remote_sequence", s.last_acknowledged_remote_sequence);
  // Both times keep their keys even before the first push or pull, when they are null, while the
  // optional strings and numbers above vanish if unset.
  o.add("last_push", opt_instant_or_null(s.last_push));
  o.add("last_pull", opt_instant_or_null(s.last_pull));
  o.add("pending_count", u64(s.pending_count));
  return o;
}

// Empty collections are left out, so a new engine with nothing stored writes little more than its
// "state" object. read_state_text marks those keys as Defaulted to match; making one of them
// Required there would reject files written here.
Value to_value(const SyncEngineSnapshot& s) {
  Value o = Value::object();
  o.add("state", to_value(s.state));
  add_opt(o, "next_pull_cursor", s.next_pull_cursor);
  if (!s.dead_letters.empty()) o.add("dead_letters", list_value(s.dead_letters));
  if (!s.confirmations.empty()) o.add("confirmations", list_value(s.confirmations));
  if (!s.attestations.empty()) o.add("attestations", list_value(s.attestations));
  if (!s.manifests.empty()) o.add("manifests", list_value(s.manifests));
  // The pins become one object with the map's keys as member names, not a list of pairs. The
  // reader rebuilds the map through dec.map and expects a string for each value.
  if (!s.tofu_signer_pins.empty()) {
    Value pins = Value::object();
    for (const auto& [k, v] : s.tofu_signer_pins) pins.add(k, Value(v));
    o.add("tofu_signer_pins", std::move(pins));
  }
  if (!s.buffered_events.empty()) o.add("buffered_events", list_value(s.buffered_events));
  if (s.remote_rollback) o.add("remote_rollback", to_value(*s.remote_rollback));
  return o;
}

Value to_value(const RemoteRollback& r) {
  Value o = Value::object();
  o.add("from", u64(r.from));
  o.add("to", u64(r.to));
  return o;
}

Value to_value(const PulledEventMark& m) {
  Value o = Value::object();
  o.add("event_id", Value(m.event_id.to_string()));
  o.add("sequence", u64(m.sequence));
  o.add("supersedes_through", u64(m.supersedes_through));
  return o;
}

// Here "events" is written even when it is empty, because read_outbox_text requires that key.
// "pulled_events" is optional on the reading side and may be left out.
Value to_value(const OutboxSnapshot& s) {
  Value o = Value::object();
  if (!s.pulled_events.empty()) o.add("pulled_events", list_value(s.pulled_events));
  o.add("events", list_value(s.events));
  o.add("next_sequence", u64(s.next_sequence));
  return o;
}

// "dead_letters" and "buffered_events" are counts in this form, while SyncSnapshotView and the
// engine snapshot use the same key names for lists of records. A consumer has to know which form
// it holds before reading them.
Value to_value(const SyncStatusView& s) {
  Value o = Value::object();
  o.add("initialized", Value(s.initialized));
  o.add("local_head", u64(s.local_head));
  o.add("remote_head", u64(s.remote_head));
  add_opt(o, "remote_state_root", s.remote_state_root);
  add_opt(o, "last_commitment_id", s.last_commitment_id);
  o.add("remote_cursor", u64(s.remote_cursor));
  add_opt(o, "next_pull_cursor", s.next_pull_cursor);
  add_opt(o, "last_acknowledged_remote_sequence", s.last_acknowledged_remote_sequence);
  o.add("pending", u64(s.pending));
  o.add("dead_letters", u64(s.dead_letters));
  o.add("retained_confirmations", u64(s.retained_confirmations));
  o.add("lag", u64(s.lag));
  o.add("caught_up", Value(s.caught_up));
  o.add("last_push", opt_instant_or_null(s.last_push));
  o.add("last_pull", opt_instant_or_null(s.last_pull));
  o.add("buffered_events", u64(s.buffered_events));
  add_opt(o, "remote_rollback_from", s.remote_rollback_from);
  add_opt(o, "remote_rollback_to", s.remote_rollback_to);
  return o;
}

Value to_value(const ConvergenceReceipt& r) {
  Value o = Value::object();
  o.add("event_id", Value(r.event_id.to_string()));
  o.add("status", Value(receipt_status_text(r.status)));
  add_opt(o, "command_id", r.command_id);
  o.add("event_type", text(r.event_type));
  o.add("entity_type", text(r.entity_type));
  o.add("entity_id", text(r.entity_id));
  add_opt(o, "local_sequence", r.local_sequence);
  add_opt(o, "remote_sequence", r.remote_sequence);
  o.add("hash", text(r.hash));
  add_opt(o, "source_agent_id", r.source_agent_id);
  if (r.kernel) o.add("kernel", to_value(*r.kernel));
  o.add("event_timestamp", instant_z(r.event_timestamp));
  o.add("observed_at", instant_z(r.observed_at));
  add_opt(o, "remote_receipt", r.remote_receipt);
  add_opt(o, "rejection_code", r.rejection_code);
  add_opt(o, "rejection_reason", r.rejection_reason);
  add_opt(o, "retryable", r.retryable);
  return o;
}

// Numbers and texts gathered over a command's receipts come first and the receipts themselves
// last. The string lists and the receipt list are left out when empty, whereas the three counts
// are written even when they are 0.
Value to_value(const CommandConvergence& c) {
  Value o = Value::object();
  o.add("command_id", text(c.command_id));
  o.add("status", Value(convergence_status_text(c.status)));
  o.add("pending_receipts", u64(c.pending_receipts));
  o.add("confirmed_receipts", u64(c.confirmed_receipts));
  o.add("rejected_receipts", u64(c.rejected_receipts));
  add_opt(o, "max_local_sequence", c.max_local_sequence);
  add_opt(o, "max_remote_sequence", c.max_remote_sequence);
  if (!c.remote_receipts.empty()) o.add("remote_receipts", strings(c.remote_receipts));
  if (!c.rejection_codes.empty()) o.add("rejection_codes", strings(c.rejection_codes));
  if (!c.rejection_reasons.empty()) o.add("rejection_reasons", strings(c.rejection_reasons));
  // The commitment has no to_value overload of its own and is built in place. Its two remote
  // numbers are present whenever the object is; the rest depends on what is known.
  if (c.commitment) {
    Value m = Value::object();
    m.add("remote_head", u64(c.commitment->remote_head));
    m.add("remote_cursor", u64(c.commitment->remote_cursor));
    add_opt(m, "state_root", c.commitment->state_root);
    add_opt(m, "commitment_id", c.commitment->commitment_id);
    add_opt(m, "signer_id", c.commitment->signer_id);
    add_opt(m, "manifest_verified_at", c.commitment->manifest_verified_at);
    o.add("commitment", std::move(m));
  }
  if (!c.receipts.empty()) o.add("receipts", list_value(c.receipts));
  return o;
}

// Lists are written here even when empty, as [], unlike in SyncEngineSnapshot, where an empty list
// drops its key. A consumer of this form can rely on all the keys being there.
Value to_value(const SyncSnapshotView& s) {
  Value o = Value::object();
  o.add("status", to_value(s.status));
  o.add("verified_commitment_manifests", list_value(s.verified_commitment_manifests));
  o.add("command_attestations", list_value(s.command_attestations));
  o.add("command_convergences", list_value(s.command_convergences));
  o.add("kernel_receipts", list_value(s.kernel_receipts));
  o.add("confirmations", list_value(s.confirmations));
  o.add("dead_letters", list_value(s.dead_letters));
  o.add("buffered_events", list_value(s.buffered_events));
  return o;
}

Value to_value(const PushResult& r) {
  Value o = Value::object();
  o.add("accepted", u64(r.accepted));
  o.add("remote_head", u64(r.remote_head));
  // Acknowledgements are built in place, one object per item. The key is missing when there are
  // none, so "accepted" has to be read as its own number and not derived from the length of this
  // list.
  if (!r.acknowledgements.empty()) {
    Value acks = Value::array();
    for (const auto& a : r.acknowledgements) {
      Value e = Value::object();
      e.add("event_id", Value(a.event_id.to_string()));
      e.add("remote_sequence", u64(a.remote_sequence));
      add_opt(e, "receipt", a.receipt);
      acks.push_back(std::move(e));
    }
    o.add("acknowledgements", std::move(acks));
  }
  if (!r.rejections.empty()) o.add("rejections", list_value(r.rejections));
  return o;
}

Value to_value(const PullResult& r) {
  Value o = Value::object();
  o.add("events", list_value(r.events));
  o.add("remote_head", u64(r.remote_head));
  o.add("has_more", Value(r.has_more));
  return o;
}

Value to_value(const RemoteHeadRefresh& r) {
  Value o = Value::object();
  o.add("remote_head", u64(r.remote_head));
  add_opt(o, "state_root", r.state_root);
  add_opt(o, "last_commitment_id", r.last_commitment_id);
  // The reference avoids copying the manifest and stays valid because r outlives this block. The
  // public key and signature are optional at this stage and simply disappear from the output when
  // not supplied.
  if (r.commitment_manifest) {
    const CommitmentManifest& m = *r.commitment_manifest;
    Value c = Value::object();
    c.add("commitment_id", text(m.commitment_id));
    add_opt(c, "previous_commitment_id", m.previous_commitment_id);
    c.add("state_root", text(m.state_root));
    c.add("remote_head", u64(m.remote_head));
    c.add("signer_id", text(m.signer_id));
    c.add("signature_scheme", text(m.signature_scheme));
    add_opt(c, "signer_public_key", m.signer_public_key);
    add_opt(c, "signature", m.signature);
    c.add("issued_at", instant_z(m.issued_at));
    o.add("commitment_manifest", std::move(c));
  }
  return o;
}

// Appends v to out, assuming the caller has already placed the cursor, so the first line gets no
// indent of its own. depth is the level v sits at and decides where its closing bracket lands.
// {"a":[1]} at depth 0 gives five lines: { at column 0, "a": [ after 2 spaces, 1 after 4, ] after
// 2 and } at 0. Members keep their stored order.
void write_pretty(std::string& out, const Value& v, int depth) {
  auto indent = [&](int d) { out.append(static_cast<std::size_t>(d) * 2, ' '); };
  if (v.is_array()) {
    const auto& items = v.as_array();
    // Without this branch an empty array would be spread over several lines with an empty one in
    // the middle; it stays on one line as [].
    if (items.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The comma goes before an item and not after it, so the last item needs no special case and
      // no trailing comma can appear, which JSON does not allow.
      if (i > 0) out += ",\n";
      indent(depth + 1);
      write_pretty(out, items[i], depth + 1);
    }
    out += '\n';
    indent(depth);
    out += ']';
    return;
  }
  if (v.is_object()) {
    const auto& members = v.as_object();
    if (members.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out += ",\n";
      indent(depth + 1);
      // Keys go through the JSON string writer because they may hold quotes, backslashes or
      // control characters, pin keys for instance.
      json::write_json_string(out, members[i].key);
      out += ": ";
      write_pretty(out, members[i].value, depth + 1);
    }
    out += '\n';
    indent(depth);
    out += '}';
    return;
  }
  // Scalars have no inner layout, so they use the compact writer and look the same in both output
  // styles.
  json::write_compact(out, v);
}

// The result does not end in a newline; a caller that wants one at the end of a file has to add
// it.
std::string to_pretty(const Value& v) {
  std::string out;
  write_pretty(out, v, 0);
  return out;
}

// ---------------------------------------------------------------- readers

namespace {

using Reader = std::function<Status<JsonError>(const Value&)>;

// The closure keeps references to the decoder and the target, not copies, so it has to run while
// both are alive. The decode functions meet this by passing their readers straight to
// decode_struct and working on a record their caller owns. The other readers below work the same
// way.
Reader str_into(const Decoder& dec, std::string& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.string(v));
    return Unit{};
  };
}
// Fills the optional only when it runs, so a key that is absent leaves the target as it was, which
// is empty for a freshly made record. The closure itself does not turn null into an empty
// optional.
Reader opt_str_into(const Decoder& dec, std::optional<std::string>& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.string(v));
    return Unit{};
  };
}
Reader u64_into(const Decoder& dec, std::uint64_t& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.u64(v));
    return Unit{};
  };
}
Reader opt_u64_into(const Decoder& dec, std::optional<std::uint64_t>& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.u64(v));
    return Unit{};
  };
}
// Separate from u64_into because the target is 32 bits wide and the decoder must check the range
// before storing; 4294967296 fits 64 bits but not this field.
Reader u32_into(const Decoder& dec, std::uint32_t& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.u32(v));
    return Unit{};
  };
}
Reader bool_into(const Decoder& dec, bool& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.boolean(v));
    return Unit{};
  };
}
Reader opt_bool_into(const Decoder& dec, std::optional<bool>& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.boolean(v));
    return Unit{};
  };
}
// Two failures are kept apart: a value that is not a string is reported as a wrong type, and a
// string that does not parse is reported with the parser's own message at that value. Both instant
// readers and the confirmation decoder go through here, so they accept the same spellings.
Result<Instant, JsonError> read_instant(const Decoder& dec, const Value& v) {
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectTimestamp));
  auto parsed = Instant::parse_rfc3339_lenient(v.as_string());
  if (!parsed) return Err(dec.error_after(v, parsed.error()));
  return *parsed;
}
Reader instant_into(const Decoder& dec, Instant& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, read_instant(dec, v));
    return Unit{};
  };
}
Reader opt_instant_into(const Decoder& dec, std::optional<Instant>& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, read_instant(dec, v));
    return Unit{};
  };
}
Reader uuid_into(const Decoder& dec, Uuid& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectUuid));
    auto parsed = Uuid::parse(v.as_string());
    // The parser's message is prefixed so that the error names what was being read; t is assigned
    // only after this check, so a bad string leaves it unchanged.
    if (!parsed) return Err(dec.error_after(v, "UUID parsing failed: " + parsed.error()));
    t = *parsed;
    return Unit{};
  };
}
Reader strings_into(const Decoder& dec, std::vector<std::string>& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    // Starts from an empty list, so the result holds just the items of this array even if the
    // target had content before.
    t.clear();
    return dec.sequence(v, [&](const Value& item) -> Status<JsonError> {
      KR_ASSIGN(std::string s, dec.string(item));
      t.push_back(std::move(s));
      return Unit{};
    });
  };
}

// Builds a reader for an array of records. decode_one is called as decode_one(dec, item, record)
// and must return a status; T has to be default constructible and movable. On failure t keeps the
// items decoded up to then, which is harmless to the read functions here because they return the
// error and not the partly filled record.
template <typename T, typename F>
Reader list_into(const Decoder& dec, std::vector<T>& t, F decode_one) {
  // The decoder and list are held by reference but decode_one by copy, since it is a parameter of
  // list_into and would be gone by the time the closure runs.
  return [&dec, &t, decode_one](const Value& v) -> Status<JsonError> {
    t.clear();
    return dec.sequence(v, [&](const Value& item) -> Status<JsonError> {
      // A fresh record per item keeps optional fields of one item from leaking into the next, and
      // an item that fails to decode is not added to the list.
      T record;
      KR_TRY(decode_one(dec, item, record));
      t.push_back(std::move(record));
      return Unit{};
    });
  };
}

Status<JsonError> decode_policy(const Decoder& dec, const Value& v, PolicyCheckpoint& p) {
  static const RecordShape shape{"struct PolicyCheckpoint"};
  auto decision = [&](const Value& x) -> Status<JsonError> {
    // The result is the position in this list and is cast straight to the enum, so the words must
    // stand in the order of the enumerator values. "denied" gives 1 and becomes the enumerator
    // whose value is 1; inserting a word in the middle without changing the enum would shift the
    // meaning of those after it.
    KR_ASSIGN(std::size_t i, dec.enumeration(x, {"allowed", "denied", "requires_approval"}));
    p.decision = static_cast<CheckpointDecision>(i);
    return Unit{};
  };
  return json::decode_struct(dec, v, shape,
                             {Field{"domain", Presence::Required, str_into(dec, p.domain)},
                              Field{"decision", Presence::Required, decision},
                              Field{"reason", Presence::OptionalDefaulted, opt_str_into(dec, p.reason)}});
}

Status<JsonError> decode_budget(const Decoder& dec, const Value& v, BudgetCheckpoint& b) {
  static const RecordShape shape{"struct BudgetCheckpoint"};
  // Records may also arrive in array form, where fields have no names, so the order of this list
  // is part of the format. New fields belong at the end.
  return json::decode_struct(
      dec, v, shape,
      {Field{"budget_id", Presence::Required, str_into(dec, b.budget_id)},
       Field{"reserved_amount_minor", Presence::Required, u64_into(dec, b.reserved_amount_minor)},
       Field{"currency", Presence::Required, str_into(dec, b.currency)},
       Field{"remaining_amount_minor", Presence::OptionalDefaulted, opt_u64_into(dec, b.remaining_amount_minor)}});
}

}  // namespace

// Declared outside the unnamed namespace, unlike the policy and budget decoders it relies on. Both
// parts may be absent, so an empty object decodes to metadata with nothing set.
Status<JsonError> decode_kernel(const Decoder& dec, const Value& v, KernelMetadata& k) {
  static const RecordShape shape{"struct KernelMetadata"};
  auto policy = [&](const Value& x) -> Status<JsonError> {
    // Decoded into a local first and moved in only on success, so k.policy does not end up holding
    // a half-read checkpoint. The budget and the kernel readers further down do the same.
    PolicyCheckpoint p;
    KR_TRY(decode_policy(dec, x, p));
    k.policy = std::move(p);
    return Unit{};
  };
  auto budget = [&](const Value& x) -> Status<JsonError> {
    BudgetCheckpoint b;
    KR_TRY(decode_budget(dec, x, b));
    k.budget = std::move(b);
    return Unit{};
  };
  return json::decode_struct(dec, v, shape,
                             {Field{"policy", Presence::OptionalDefaulted, policy},
                              Field{"budget", Presence::OptionalDefaulted, budget}});
}

// Fills e field by field, so callers pass a fresh event: a key that is absent leaves the member at
// what it held before. Fields that need conversion get their own closures; the others use the
// shared readers.
Status<JsonError> decode_event(const Decoder& dec, const Value& v, SyncEvent& e) {
  static const RecordShape shape{"struct SyncEvent"};
  auto authority = [&](const Value& x) -> Status<JsonError> {
    // As in decode_policy, the position becomes the enum value: "local_outbox" is 0 and
    // "canonical_remote" is 1. The key is Defaulted, and without it the event keeps the authority
    // it was constructed with.
    KR_ASSIGN(std::size_t i, dec.enumeration(x, {"local_outbox", "canonical_remote"}));
    e.sequence_authority = static_cast<SequenceAuthority>(i);
    return Unit{};
  };
  auto payload = [&](const Value& x) -> Status<JsonError> {
    // Normalised on the way in, so two texts that differ only in the key order of the payload give
    // the same stored value and are written out again identically.
    e.payload = sorted_value(x);
    return Unit{};
  };
  auto scheme = [&](const Value& x) -> Status<JsonError> {
    // Read as a signed 32-bit number into a local and then put into the optional, so a value out
    // of range, such as 3000000000, is an error and leaves the scheme unset.
    KR_ASSIGN(std::int32_t s, dec.i32(x));
    e.agent_signature_scheme = s;
    return Unit{};
  };
  auto bundle = [&](const Value& x) -> Status<JsonError> {
    e.agent_signature_bundle = sorted_value(x);
    return Unit{};
  };
  auto key_id = [&](const Value& x) -> Status<JsonError> {
    KR_ASSIGN(std::uint32_t k, dec.u32(x));
    e.agent_key_id = k;
    return Unit{};
  };
  auto kernel = [&](const Value& x) -> Status<JsonError> {
    KernelMetadata k;
    KR_TRY(decode_kernel(dec, x, k));
    e.kernel = std::move(k);
    return Unit{};
  };
  return json::decode_struct(
      dec, v, shape,
      {Field{"id", Presence::Required, uuid_into(dec, e.id)},
       Field{"sequence", Presence::Required, u64_into(dec, e.sequence)},
       Field{"sequence_authority", Presence::Defaulted, authority},
       Field{"event_type", Presence::Required, str_into(dec, e.event_type)},
       Field{"entity_type", Presence::Required, str_into(dec, e.entity_type)},
       Field{"entity_id", Presence::Required, str_into(dec, e.entity_id)},
       Field{"payload", Presence::Required, payload},
       Field{"hash", Presence::Required, str_into(dec, e.hash)},
       Field{"signature", Presence::OptionalDefaulted, opt_str_into(dec, e.signature)},
       Field{"agent_signature_scheme", Presence::OptionalDefaulted, scheme},
       Field{"agent_signature_bundle", Presence::OptionalDefaulted, bundle},
       Field{"command_id", Presence::OptionalDefaulted, opt_str_into(dec, e.command_id)},
       Field{"base_version", Presence::OptionalDefaulted, opt_u64_into(dec, e.base_version)},
       Field{"source_agent_id", Presence::OptionalDefaulted, opt_str_into(dec, e.source_agent_id)},
       Field{"agent_key_id", Presence::OptionalDefaulted, key_id},
       Field{"kernel", Presence::OptionalDefaulted, kernel},
       Field{"timestamp", Presence::Required, instant_into(dec, e.timestamp)}});
}

namespace {

// The event id is the one thing a rejection must carry. A missing "retryable" stays empty and is
// not taken as false, so callers can tell "do not retry" from "not stated".
Status<JsonError> decode_rejection(const Decoder& dec, const Value& v, PushRejection& r) {
  static const RecordShape shape{"struct PushRejection"};
  return json::decode_struct(dec, v, shape,
                             {Field{"event_id", Presence::Required, uuid_into(dec, r.event_id)},
                              Field{"code", Presence::OptionalDefaulted, opt_str_into(dec, r.code)},
                              Field{"reason", Presence::OptionalDefaulted, opt_str_into(dec, r.reason)},
                              Field{"retryable", Presence::OptionalDefaulted, opt_bool_into(dec, r.retryable)}});
}

Status<JsonError> decode_remote_rollback(const Decoder& dec, const Value& v, RemoteRollback& r) {
  static const RecordShape shape{"struct RemoteRollback"};
  return json::decode_struct(dec, v, shape,
                             {Field{"from", Presence::Required, u64_into(dec, r.from)},
                              Field{"to", Presence::Required, u64_into(dec, r.to)}});
}

Status<JsonError> decode_pulled_mark(const Decoder& dec, const Value& v, PulledEventMark& m) {
  static const RecordShape shape{"struct PulledEventMark"};
  return json::decode_struct(dec, v, shape,
                             {Field{"event_id", Presence::Required, uuid_into(dec, m.event_id)},
                              Field{"sequence", Presence::Required, u64_into(dec, m.sequence)},
                              Field{"supersedes_through", Presence::Required, u64_into(dec, m.supersedes_through)}});
}

// Works like the other decoders except for the event timestamp, which may be missing and is then
// filled in after the fields have been read. That is why the struct decode is wrapped in KR_TRY
// here and not returned directly.
Status<JsonError> decode_confirmation(const Decoder& dec, const Value& v, PushConfirmation& c) {
  static const RecordShape shape{"struct PushConfirmation"};
  // c.event_timestamp is a plain Instant and cannot show whether it was set, so this flag records
  // that its reader ran to the end.
  bool has_timestamp = false;
  auto event_timestamp = [&](const Value& x) -> Status<JsonError> {
    KR_ASSIGN(c.event_timestamp, read_instant(dec, x));
    has_timestamp = true;
    return Unit{};
  };
  auto kernel = [&](const Value& x) -> Status<JsonError> {
    KernelMetadata k;
    KR_TRY(decode_kernel(dec, x, k));
    c.kernel = std::move(k);
    return Unit{};
  };
  KR_TRY(json::decode_struct(
      dec, v, shape,
      {Field{"event_id", Presence::Required, uuid_into(dec, c.event_id)},
       Field{"command_id", Presence::Optional, opt_str_into(dec, c.command_id)},
       Field{"event_type", Presence::Required, str_into(dec, c.event_type)},
       Field{"entity_type", Presence::Required, str_into(dec, c.entity_type)},
       Field{"entity_id", Presence::Required, str_into(dec, c.entity_id)},
       Field{"local_sequence", Presence::Optional, opt_u64_into(dec, c.local_sequence)},
       Field{"remote_sequence", Presence::Required, u64_into(dec, c.remote_sequence)},
       Field{"hash", Presence::Required, str_into(dec, c.hash)},
       Field{"source_agent_id", Presence::Optional, opt_str_into(dec, c.source_agent_id)},
       Field{"kernel", Presence::Optional, kernel},
       Field{"event_timestamp", Presence::Optional, event_timestamp},
       Field{"receipt", Presence::Optional, opt_str_into(dec, c.receipt)},
       Field{"confirmed_at", Presence::Required, instant_into(dec, c.confirmed_at)}}));
  // Has to come after decode_struct, when it is known whether the key was there. The substitute is
  // the time of reading, so the same text read twice gives two different timestamps; writing the
  // record out once fixes the value.
  if (!has_timestamp) c.event_timestamp = Instant::now();
  return Unit{};
}

// Both nested records are required members of d, so they are decoded in place without the local
// copy used for optional parts. An error inside the event or the rejection is passed on as it is.
Status<JsonError> decode_dead_letter(const Decoder& dec, const Value& v, DeadLetter& d) {
  static const RecordShape shape{"struct DeadLetter"};
  auto event = [&](const Value& x) { return decode_event(dec, x, d.event); };
  auto rejection = [&](const Value& x) { return decode_rejection(dec, x, d.rejection); };
  return json::decode_struct(dec, v, shape,
                             {Field{"event", Presence::Required, event},
                              Field{"rejection", Presence::Required, rejection},
                              Field{"rejected_at", Presence::Required, instant_into(dec, d.rejected_at)}});
}

Status<JsonError> decode_attestation(const Decoder& dec, const Value& v, CommandAttestation& a) {
  static const RecordShape shape{"struct CommandAttestation"};
  return json::decode_struct(
      dec, v, shape,
      {Field{"command_id", Presence::Required, str_into(dec, a.command_id)},
       Field{"state_root", Presence::Required, str_into(dec, a.state_root)},
       Field{"commitment_id", Presence::Optional, opt_str_into(dec, a.commitment_id)},
       Field{"manifest_signer_id", Presence::Optional, opt_str_into(dec, a.manifest_signer_id)},
       Field{"manifest_verified_at", Presence::Optional, opt_instant_into(dec, a.manifest_verified_at)},
       Field{"leaf_hash", Presence::Required, str_into(dec, a.leaf_hash)},
       Field{"max_remote_sequence", Presence::Required, u64_into(dec, a.max_remote_sequence)},
       Field{"remote_head", Presence::Required, u64_into(dec, a.remote_head)},
       Field{"remote_cursor", Presence::Required, u64_into(dec, a.remote_cursor)},
       Field{"settled", Presence::Required, bool_into(dec, a.settled)},
       Field{"leaf_index", Presence::Required, u32_into(dec, a.leaf_index)},
       Field{"total_leaves", Presence::Required, u32_into(dec, a.total_leaves)},
       Field{"sibling_hashes", Presence::Optional, strings_into(dec, a.sibling_hashes)},
       Field{"verified_at", Presence::Required, instant_into(dec, a.verified_at)}});
}

Status<JsonError> decode_manifest(const Decoder& dec, const Value& v, VerifiedCommitmentManifest& m) {
  static const RecordShape shape{"struct VerifiedCommitmentManifest"};
  return json::decode_struct(
      dec, v, shape,
      {Field{"commitment_id", Presence::Required, str_into(dec, m.commitment_id)},
       Field{"previous_commitment_id", Presence::Optional, opt_str_into(dec, m.previous_commitment_id)},
       Field{"state_root", Presence::Required, str_into(dec, m.state_root)},
       Field{"remote_head", Presence::Required, u64_into(dec, m.remote_head)},
       Field{"signer_id", Presence::Required, str_into(dec, m.signer_id)},
       Field{"signature_scheme", Presence::Required, str_into(dec, m.signature_scheme)},
       Field{"signer_public_key", Presence::Required, str_into(dec, m.signer_public_key)},
       Field{"signature", Presence::Required, str_into(dec, m.signature)},
       Field{"issued_at", Presence::Required, instant_into(dec, m.issued_at)},
       Field{"verified_at", Presence::Required, instant_into(dec, m.verified_at)}});
}

// "remote_cursor" is the one number here that may be missing without being optional in the record:
// it is Defaulted, so a state without it is accepted and keeps the cursor SyncState starts with.
Status<JsonError> decode_state(const Decoder& dec, const Value& v, SyncState& s) {
  static const RecordShape shape{"struct SyncState"};
  return json::decode_struct(
      dec, v, shape,
      {Field{"local_head", Presence::Required, u64_into(dec, s.local_head)},
       Field{"remote_head", Presence::Required, u64_into(dec, s.remote_head)},
       Field{"remote_state_root", Presence::Optional, opt_str_into(dec, s.remote_state_root)},
       Field{"last_commitment_id", Presence::Optional, opt_str_into(dec, s.last_commitment_id)},
       Field{"remote_cursor", Presence::Defaulted, u64_into(dec, s.remote_cursor)},
       Field{"last_acknowledged_remote_sequence", Presence::Optional,
             opt_u64_into(dec, s.last_acknowledged_remote_sequence)},
       Field{"last_push", Presence::Optional, opt_instant_into(dec, s.last_push)},
       Field{"last_pull", Presence::Optional, opt_instant_into(dec, s.last_pull)},
       Field{"pending_count", Presence::Required, u64_into(dec, s.pending_count)}});
}

}  // namespace

// The lambda writes into e, and e is returned only after decode_text has reported success, so a
// caller gets either a complete event or the error.
Result<SyncEvent, JsonError> read_event_text(std::string_view text) {
  SyncEvent e;
  KR_TRY(json::decode_text(text, [&](const Decoder& dec, const Value& v) { return decode_event(dec, v, e); }));
  return e;
}

Result<OutboxSnapshot, JsonError> read_outbox_text(std::string_view text) {
  OutboxSnapshot s;
  KR_TRY(json::decode_text(text, [&](const Decoder& dec, const Value& v) -> Status<JsonError> {
    // The shape is the same for all calls and can be static. The field list below cannot, because
    // its readers hold references to this call's decoder and snapshot.
    static const RecordShape shape{"struct OutboxSnapshot"};
    // The marks of pulled events are read from the object form only: the
    // array form stays the two fields it always was.
    const Field fields[] = {
        Field{"events", Presence::Required, list_into(dec, s.events, decode_event)},
        Field{"next_sequence", Presence::Required, u64_into(dec, s.next_sequence)},
        Field{"pulled_events", Presence::OptionalDefaulted, list_into(dec, s.pulled_events, decode_pulled_mark)}};
    // The count cuts the list from the end, so "pulled_events" has to remain the last entry. An
    // object is matched against 3 fields; an array such as [[], 5] against the first 2, giving no
    // events and a next_sequence of 5.
    return json::decode_struct(dec, v, shape, std::span<const Field>(fields, v.is_object() ? 3 : 2));
  }));
  return s;
}

// Only "state" is required. The other keys may be missing, which is what makes the output of
// to_value readable, since it drops empty lists and unset optionals.
Result<SyncEngineSnapshot, JsonError> read_state_text(std::string_view text) {
  SyncEngineSnapshot s;
  KR_TRY(json::decode_text(text, [&](const Decoder& dec, const Value& v) -> Status<JsonError> {
    static const RecordShape shape{"struct SyncEngineSnapshot"};
    auto state = [&](const Value& x) { return decode_state(dec, x, s.state); };
    auto rollback = [&](const Value& x) -> Status<JsonError> {
      RemoteRollback r;
      KR_TRY(decode_remote_rollback(dec, x, r));
      s.remote_rollback = r;
      return Unit{};
    };
    auto pins = [&](const Value& x) -> Status<JsonError> {
      return dec.map(x, [&](const std::string& key, const Value& val) -> Status<JsonError> {
        KR_ASSIGN(std::string pin, dec.string(val));
        // Assigning through the index operator means a key handed over a second time replaces the
        // earlier pin and does not fail. The string is decoded before this line, so a value of the
        // wrong type adds no entry.
        s.tofu_signer_pins[key] = std::move(pin);
        return Unit{};
      });
    };
    return json::decode_struct(
        dec, v, shape,
        {Field{"state", Presence::Required, state},
         Field{"next_pull_cursor", Presence::OptionalDefaulted, opt_u64_into(dec, s.next_pull_cursor)},
         Field{"dead_letters", Presence::Defaulted, list_into(dec, s.dead_letters, decode_dead_letter)},
         Field{"confirmations", Presence::Defaulted, list_into(dec, s.confirmations, decode_confirmation)},
         Field{"attestations", Presence::Defaulted, list_into(dec, s.attestations, decode_attestation)},
         Field{"manifests", Presence::Defaulted, list_into(dec, s.manifests, decode_manifest)},
         Field{"tofu_signer_pins", Presence::Defaulted, pins},
         Field{"buffered_events", Presence::Defaulted, list_into(dec, s.buffered_events, decode_event)},
         // Absent from the files of builds that did not keep it, and from
         // every file whose sequencer never showed a head below it.
         Field{"remote_rollback", Presence::OptionalDefaulted, rollback}});
  }));
  return s;
}

// ---------------------------------------------------------------- depth

namespace {

// Levels of arrays and objects in v (0 for a scalar), counted no further
// than `cap`.
int nesting_depth(const Value& v, int cap) {
  // Stops the recursion before looking at the value, so even a very deep value costs at most cap
  // levels of stack. A container met with no allowance left counts as 0, which makes cap the
  // largest possible result.
  if (cap <= 0) return 0;
  int inner = 0;
  if (v.is_array()) {
    // The deepest item decides, not the sum. [[1],2] gives 1 for the first item and 0 for the
    // second, so 2 in total; with cap 1 the inner array is not counted and the result is 1.
    for (const Value& item : v.as_array()) inner = std::max(inner, nesting_depth(item, cap - 1));
  } else if (v.is_object()) {
    for (const auto& m : v.as_object()) inner = std::max(inner, nesting_depth(m.value, cap - 1));
  } else {
    return 0;
  }
  // Adds the container itself, so an empty array or object has depth 1 while a scalar has 0.
  return inner + 1;
}

}  // namespace

// Returns no value when the event can be stored and otherwise a sentence that names the event, the
// part at fault and both depths. It only measures and changes nothing, so it can be called before
// an event is accepted.
std::optional<std::string> unstorable_reason(const SyncEvent& e) {
  auto too_deep = [&](const char* what, const Value& v) -> std::optional<std::string> {
    // Counted as far as any JSON text the engine reads can go (and one more).
    const int depth = nesting_depth(v, json::kMaxNestingDepth + 1);
    // The limit itself is still allowed; the first refused depth is kMaxStoredValueDepth + 1. The
    // depth in the message is a capped count, so for extremely deep values it states the cap and
    // not the real number of levels.
    if (depth <= kMaxStoredValueDepth) return std::nullopt;
    return "event " + e.id.to_string() + " " + what + " is nested " + std::to_string(depth) +
           " levels deep, deeper than the " + std::to_string(kMaxStoredValueDepth) +
           " levels the sync files can hold";
  };
  // The payload is checked first and its reason wins, so when both parts are too deep the message
  // speaks of the payload alone. The bundle is looked at only when it is present.
  if (auto why = too_deep("payload", e.payload)) return why;
  if (e.agent_signature_bundle) return too_deep("agent_signature_bundle", *e.agent_signature_bundle);
  return std::nullopt;
}

}  // namespace kestrune::sync
