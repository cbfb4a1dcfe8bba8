/*
 * Turns outbox events into one compact JSON request body and turns three kinds of sequencer answer
 * back into model values, doing no I/O and keeping nothing between calls. Each reader parses the
 * body, sorts the members of an object into numbered slots through one shared helper, checks the
 * type of each slot, and then applies the rules about meaning while it fills the result. The first
 * fault ends the call with an error, so a caller gets a whole result or none. The payload hash
 * links the two directions: the builder sends it with an event, and the pull reader computes it
 * again and compares.
 */
#include "engine/sync/wire.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "engine/core/canonical_json.hpp"
#include "engine/core/crypto/payload_plain_hash.hpp"
#include "engine/core/crypto/sha.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/json_write.hpp"
#include "engine/core/http_text.hpp"
#include "engine/sync/json_forms.hpp"
#include "engine/sync/pull_page_fault.hpp"
#include "engine/sync/transport.hpp"

namespace kestrune::sync {

using json::Value;

// Gives a digest for every payload, unlike build_ingest_body, which refuses one that has no
// canonical hash. decode_pull_response calls it on a payload that has been through sorted_value,
// and compares the result with the hash the event carries.
std::string compute_sync_payload_hash(const Value& payload) {
  auto digest = crypto::compute_payload_plain_hash(payload, nullptr);
  if (digest) return crypto::to_hex(*digest);
  return crypto::sha256_hex(json::to_compact(payload));
}

// The authority is tested before the signature, so a pulled event gets the first message even if
// it has no signature either. decode_pull_response marks its events CanonicalRemote, which is what
// makes this function refuse them.
std::optional<std::string> unsendable_reason(const SyncEvent& e) {
  if (e.sequence_authority == SequenceAuthority::CanonicalRemote)
    return std::string("cannot push a canonical remote event back to the sequencer");
  if (!e.signature)
    return "event " + e.id.to_string() + " is missing an agent signature required for sequencer push";
  return std::nullopt;
}

// All or nothing: the first event that is refused ends the build, and the events already added are
// dropped with it. No events at all is not an error and gives an empty `events` array.
SyncResult<std::string> build_ingest_body(const std::vector<SyncEvent>& events, const TransportIdentity& t) {
  Value root = Value::object();
  root.add("agentId", Value(t.agent_id));
  Value list = Value::array();
  for (const SyncEvent& e : events) {
    // Must stay ahead of the members below: the signature is dereferenced there without a further
    // test, and this check is what guarantees that it is present.
    if (auto why = unsendable_reason(e)) return Err(SyncError::invalid_event(*why));
    // There is no fallback digest here. A payload that cannot be hashed canonically stops the
    // batch, although compute_sync_payload_hash would still return a text for it.
    auto digest = crypto::compute_payload_plain_hash(e.payload, nullptr);
    if (!digest)
      return Err(SyncError::invalid_event("failed to compute ZEL payload hash for event " + e.id.to_string() + ": " +
                                          digest.error().message()));
    Value o = Value::object();
    o.add("event_id", Value(e.id.to_string()));
    // An absent optional member is left out of the object rather than written as null. The same
    // holds for the signature scheme, the bundle, the base version and the kernel.
    if (e.command_id) o.add("command_id", Value(*e.command_id));
    // Tenant and store come from the transport identity and not from the event, so all events of
    // one body carry the same pair.
    o.add("tenant_id", Value(t.tenant_id));
    o.add("store_id", Value(t.store_id));
    o.add("entity_type", Value(e.entity_type));
    o.add("entity_id", Value(e.entity_id));
    o.add("event_type", Value(e.event_type));
    o.add("zel_version", Value::from_u64(1));
    o.add("payload", e.payload);
    o.add("payload_kind", Value::from_u64(0));
    o.add("payload_plain_hash", Value(crypto::to_hex(*digest)));
    o.add("payload_cipher_hash", Value(std::string(64, '0')));
    // The event's own key id wins over the identity's. Presence decides, not the value: an event
    // with key id 0 under an identity with key id 7 is sent with 0. source_agent_id falls back to
    // the identity in the same way.
    o.add("agent_key_id", Value::from_u64(e.agent_key_id.value_or(t.agent_key_id)));
    o.add("agent_signature", Value(*e.signature));
    if (e.agent_signature_scheme) o.add("agent_signature_scheme", Value::from_i64(*e.agent_signature_scheme));
    if (e.agent_signature_bundle) o.add("agent_signature_bundle", *e.agent_signature_bundle);
    o.add("source_agent_id", Value(e.source_agent_id.value_or(t.agent_id)));
    if (e.base_version) o.add("base_version", Value::from_u64(*e.base_version));
    // A kernel that is present but empty is treated like no kernel. The pull reader keeps the same
    // rule, so an empty kernel does not appear on either side.
    if (e.kernel && !e.kernel->empty()) o.add("kernel", to_value(*e.kernel));
    o.add("created_at", Value(e.timestamp.to_rfc3339()));
    list.push_back(std::move(o));
  }
  root.add("events", std::move(list));
  return json::to_compact(root);
}

// ---------------------------------------------------------------- readers

namespace {

struct Undecodable {};

// Reads an object's members into named slots, each field under any of its
// keys; a field given twice (by one key or two aliases) is undecodable.
// The array form fills the slots positionally.
class WireObject {
 public:
  // The slots point into `v`, so the parsed value must outlive this object. Keys that belong to no
  // field are ignored. With the fields {{"batchId", "batch_id"}, {"receipts"}}, both spellings of
  // the batch id fill slot 0, and meeting the second one makes ok() false.
  WireObject(const Value& v, std::vector<std::vector<std::string_view>> fields) : fields_(std::move(fields)) {
    slots_.assign(fields_.size(), nullptr);
    if (v.is_object()) {
      for (const auto& m : v.as_object()) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
          if (std::find(fields_[i].begin(), fields_[i].end(), m.key) != fields_[i].end()) {
            // Testing ok_ here keeps the first repetition on record; a later one does not replace
            // the field or key that a refusal will name.
            if (slots_[i] != nullptr && ok_) {
              ok_ = false;
              repeated_ = i;
              repeated_key_ = m.key;
            }
            slots_[i] = &m.value;
          }
        }
      }
    } else if (v.is_array()) {
      const auto& items = v.as_array();
      // An array longer than the field list is refused, while a shorter one leaves its last slots
      // empty, as if those members were not given. For the three fields of the head answer, [5] is
      // read as a head sequence of 5 and nothing else.
      if (items.size() > fields_.size()) ok_ = false;
      for (std::size_t i = 0; i < items.size() && i < fields_.size(); ++i) slots_[i] = &items[i];
    } else {
      ok_ = false;
    }
  }
  bool ok() const { return ok_; }
  // The first field given twice (by one key or two aliases), and the key
  // that gave it again; none when the fault is another.
  std::optional<std::size_t> repeated() const { return repeated_; }
  // Has a meaning when repeated() holds a value, and is empty otherwise.
  const std::string& repeated_key() const { return repeated_key_; }
  // Given and not null.
  const Value* get(std::size_t i) const { return slots_[i] != nullptr && !slots_[i]->is_null() ? slots_[i] : nullptr; }
  // Keeps an explicit null apart from a member that was not given, which get() treats alike.
  // Readers use it where a member may be missing but must not be null.
  const Value* raw(std::size_t i) const { return slots_[i]; }

 private:
  std::vector<std::vector<std::string_view>> fields_;
  // One pointer per field, in the order of fields_, null where nothing was given. The values
  // belong to the parsed document.
  std::vector<const Value*> slots_;
  bool ok_ = true;
  std::optional<std::size_t> repeated_;
  std::string repeated_key_;
};

// Absence is a success that leaves `out` as it was; false means a value of the wrong type. Called
// with get(), a null member therefore also passes as absent. opt_text and opt_bool follow the same
// rule.
bool opt_u64(const Value* v, std::optional<std::uint64_t>& out) {
  if (v == nullptr) return true;
  if (!v->is_u64()) return false;
  out = v->as_u64();
  return true;
}
bool opt_text(const Value* v, std::optional<std::string>& out) {
  if (v == nullptr) return true;
  if (!v->is_string()) return false;
  out = v->as_string();
  return true;
}
bool opt_bool(const Value* v, std::optional<bool>& out) {
  if (v == nullptr) return true;
  if (!v->is_bool()) return false;
  out = v->as_bool();
  return true;
}

// What a refusal quotes of a text from a page: credentials masked, at most
// kQuotedPageTextBytes, invalid UTF-8 replaced.
constexpr std::size_t kQuotedPageTextBytes = 128;
std::string quoted_page_text(std::string_view text) {
  return quoted_error_body(text, false, kQuotedPageTextBytes, {});
}

// Drops the parser's error, which is enough for callers that report one fixed text. The pull
// reader calls json::parse itself because it needs that error to find the event at fault.
std::optional<Value> parse_body(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

// Reads the whole answer into local structs first, then draws conclusions from it.
// Acknowledgements come from the per-event receipts when at least one is usable, and are otherwise
// worked out from counts and positions. For that second way `sent` must hold the events in the
// order of the request.
SyncResult<PushResult> decode_ingest_response(std::string_view body, const std::vector<SyncEvent>& sent) {
  auto undecodable = [] {
    return Err(SyncError::transport("failed to decode sequencer ingest response: error decoding response body"));
  };
  auto root = parse_body(body);
  if (!root) return undecodable();
  WireObject top(*root, {{"batchId", "batch_id"},
                         {"eventsAccepted", "events_accepted"},
                         {"eventsRejected", "events_rejected"},
                         {"sequenceStart", "sequence_start"},
                         {"sequenceEnd", "sequence_end"},
                         {"headSequence", "head_sequence"},
                         {"rejections"},
                         {"receipts"},
                         {"receipt"}});
  if (!top.ok()) return undecodable();
  std::optional<std::string> batch_id;
  std::optional<std::uint64_t> accepted, rejected_count, seq_start, seq_end, head_seq;
  if (!opt_text(top.get(0), batch_id)) return undecodable();
  // The two counts may be missing, which later reads as 0, but an explicit null is refused. The
  // sequence members after them accept null as absent.
  for (int i : {1, 2})
    if (top.raw(i) && top.raw(i)->is_null()) return undecodable();
  if (!opt_u64(top.get(1), accepted) || !opt_u64(top.get(2), rejected_count) || !opt_u64(top.get(3), seq_start) ||
      !opt_u64(top.get(4), seq_end) || !opt_u64(top.get(5), head_seq))
    return undecodable();
  struct Rejection {
    std::optional<std::string> event_id, code, reason;
    std::optional<bool> retryable;
  };
  struct Receipt {
    std::optional<std::string> event_id;
    std::optional<std::uint64_t> sequence;
    std::optional<std::string> receipt_hash, batch_id;
  };
  std::vector<Rejection> rejection_infos;
  std::vector<Receipt> receipt_infos;
  // Both lists may be missing but not null or of another type, so the loops below can call
  // as_array without a test of their own.
  for (int i : {6, 7})
    if (top.raw(i) && !top.raw(i)->is_array()) return undecodable();
  if (const Value* list = top.get(6)) {
    for (const Value& item : list->as_array()) {
      // The aliases of one slot exclude each other: a rejection that carries both `error` and
      // `message` gives the reason twice and makes the whole answer undecodable.
      WireObject o(item, {{"eventId", "event_id"}, {"code", "error_code"}, {"reason", "error", "message"}, {"retryable"}});
      Rejection r;
      if (!o.ok() || !opt_text(o.get(0), r.event_id) || !opt_text(o.get(1), r.code) || !opt_text(o.get(2), r.reason) ||
          !opt_bool(o.get(3), r.retryable))
        return undecodable();
      rejection_infos.push_back(std::move(r));
    }
  }
  if (const Value* list = top.get(7)) {
    for (const Value& item : list->as_array()) {
      WireObject o(item, {{"eventId", "event_id"},
                          {"sequenceNumber", "sequence_number", "remoteSequence", "remote_sequence"},
                          {"receiptHash", "receipt_hash"},
                          {"batchId", "batch_id"}});
      Receipt r;
      if (!o.ok() || !opt_text(o.get(0), r.event_id) || !opt_u64(o.get(1), r.sequence) ||
          !opt_text(o.get(2), r.receipt_hash) || !opt_text(o.get(3), r.batch_id))
        return undecodable();
      // Checked while reading, so a malformed id refuses the answer even if the receipt would
      // later be skipped for lack of a sequence. The acknowledgement loop dereferences a second
      // parse of the same text and depends on this test.
      if (r.event_id && !Uuid::parse(*r.event_id)) return undecodable();
      receipt_infos.push_back(std::move(r));
    }
  }
  std::optional<std::string> batch_receipt_hash, batch_receipt_id;
  if (const Value* rec = top.get(8)) {
    WireObject o(*rec, {{"batchId", "batch_id"}, {"receiptHash", "receipt_hash"}});
    if (!o.ok() || !opt_text(o.get(0), batch_receipt_id) || !opt_text(o.get(1), batch_receipt_hash))
      return undecodable();
  }

  PushResult result;
  for (const Rejection& r : rejection_infos) {
    // A rejection is matched to a sent event by its id alone, so one without an id fails the
    // answer instead of being dropped.
    if (!r.event_id) return Err(SyncError::transport("sequencer rejection was missing event_id"));
    auto id = Uuid::parse(*r.event_id);
    if (!id)
      return Err(SyncError::transport("sequencer rejection contained an invalid event id `" + *r.event_id +
                                      "`: " + id.error()));
    result.rejections.push_back(PushRejection{*id, r.code, r.reason, r.retryable});
  }
  std::uint64_t events_rejected = rejected_count.value_or(0);
  // The count may be lower than the list but not higher: a count of 1 with two listed rejections
  // passes, a count of 2 with one listed fails.
  if (events_rejected > 0 && events_rejected > result.rejections.size())
    return Err(SyncError::transport("sequencer reported " + std::to_string(events_rejected) +
                                    " rejected events without enough per-event ids"));
  for (const Receipt& r : receipt_infos) {
    // Such a receipt is skipped without an error. If all of them are skipped, the list stays empty
    // and the positional matching below takes over.
    if (!r.event_id || !r.sequence || *r.sequence == 0) continue;
    result.acknowledgements.push_back(
        PushAcknowledgement{*Uuid::parse(*r.event_id), *r.sequence, r.receipt_hash ? r.receipt_hash : r.batch_id});
  }
  std::uint64_t events_accepted = accepted.value_or(0);
  if (result.acknowledgements.empty()) {
    // The reported count is capped at the number of events sent, so a larger one cannot ask for
    // more matches than there are events.
    std::uint64_t n = std::min<std::uint64_t>(sent.size(), events_accepted);
    if (n > 0) {
      // Without a start sequence no positions can be derived. If nothing was rejected, the result
      // succeeds with an accepted count and no acknowledgements; if something was, the answer is
      // refused.
      if (!seq_start) {
        if (!result.rejections.empty())
          return Err(SyncError::transport("sequencer returned partial acceptance without sequence_start metadata"));
      } else {
        // The most specific proof wins: the hash of the batch receipt, then the batch id inside
        // that receipt, then the batch id of the answer itself. All events matched below share it.
        std::optional<std::string> receipt =
            batch_receipt_hash ? batch_receipt_hash : batch_receipt_id ? batch_receipt_id : batch_id;
        std::uint64_t k = 0;
        // Accepted events take consecutive sequences in sending order, and rejected ones use up
        // none. With A, B and C sent, B rejected, 2 accepted and a start of 10, A gets 10 and C
        // gets 11.
        for (const SyncEvent& e : sent) {
          if (k >= n) break;
          bool rejected = std::any_of(result.rejections.begin(), result.rejections.end(),
                                      [&](const PushRejection& r) { return r.event_id == e.id; });
          if (rejected) continue;
          std::uint64_t s = *seq_start;
          // Saturates at the largest 64-bit value instead of wrapping around to a small sequence.
          s = (s > ~std::uint64_t{0} - k) ? ~std::uint64_t{0} : s + k;
          result.acknowledgements.push_back(PushAcknowledgement{e.id, s, receipt});
          ++k;
        }
        // Reached when the accepted count leaves no room for the rejections: three sent, three
        // accepted and one rejected gives n = 3 but k = 2, and the answer is refused.
        if (k < n)
          return Err(SyncError::transport("sequencer accepted " + std::to_string(n) + " events but only " +
                                          std::to_string(k) + " local events could be matched"));
      }
    }
  }
  result.accepted = events_accepted;
  // remote_head falls back to the end of the batch and then to 0, while head_sequence stays empty
  // unless the sequencer stated its head. Callers can so tell a reported head from a derived one.
  result.remote_head = head_seq ? *head_seq : seq_end.value_or(0);
  result.head_sequence = head_seq;
  return result;
}

// Works in two passes: the first reads the types of all events, the second checks their meaning
// and fills the page. One bad event refuses the page, and a type fault in the last event is
// reported ahead of a wrong hash in the first.
SyncResult<PullPage> decode_pull_response(std::string_view body, std::uint64_t since) {
  auto undecodable = [] {
    return Err(SyncError::transport("failed to decode sequencer pull response: error decoding response body"));
  };
  auto parsed = json::parse(body);
  if (!parsed) {
    // A fault inside an event names the event and its member.
    if (auto named = unparsed_page_event(body, parsed.error())) return Err(std::move(*named));
    return undecodable();
  }
  // Held in a local for the rest of the function, because the slots of the WireObjects below point
  // into it.
  const Value root = std::move(parsed).value();
  WireObject top(root, {{"events"}, {"headSequence", "head_sequence"}, {"hasMore", "has_more"},
                        {"nextSequence", "next_sequence"}});
  if (!top.ok()) return undecodable();
  if (top.raw(0) && !top.raw(0)->is_array()) return undecodable();
  // `hasMore` may be missing, which means false, but it must not be null.
  if (top.raw(2) && !top.raw(2)->is_bool()) return undecodable();
  std::optional<std::uint64_t> head_seq, next_seq;
  if (!opt_u64(top.get(1), head_seq) || !opt_u64(top.get(3), next_seq)) return undecodable();
  bool has_more = top.raw(2) ? top.raw(2)->as_bool() : false;

  struct Pulled {
    SyncEvent event;
    PageEventPlace place;
    std::optional<std::uint64_t> sequence_number;
    std::optional<std::string> created_at, sequenced_at, plain_hash, payload_hash;
  };
  // The forms of the envelope's members, as a refusal names them.
  static constexpr std::string_view kText = " is not a text";
  static constexpr std::string_view kTextOrNull = " is not a text or null";
  static constexpr std::string_view kU64OrNull = " is not an integer from 0 to 18446744073709551615, or null";
  std::vector<Pulled> pulled;
  if (const Value* list = top.get(0)) {
    const auto& items = list->as_array();
    for (std::size_t index = 0; index < items.size(); ++index) {
      Pulled p;
      // Set before the first check, so that each refusal below can at least name the event by its
      // position in the page.
      p.place.index = index;
      auto cannot = [&](std::string what) { return Err(unreadable_page_event(p.place, what)); };
      auto given_twice = [&](const WireObject& o) { return cannot("`" + o.repeated_key() + "` is given twice"); };
      WireObject outer(items[index], {{"envelope"}, {"sequenced_at", "sequencedAt"}});
      // A repeated key is handled first because its message names the key; the other faults of the
      // wrapper share one text.
      if (!outer.ok() && outer.repeated()) return given_twice(outer);
      // The wrapper may use the array form, but the envelope inside it must be an object.
      if (!outer.ok() || outer.get(0) == nullptr || !outer.get(0)->is_object())
        return cannot("it is not an object with an `envelope` object");
      WireObject env(*outer.get(0), {{"event_id"},
                                     {"event_type"},
                                     {"entity_type"},
                                     {"entity_id"},
                                     {"command_id", "commandId"},
                                     {"payload"},
                                     {"payload_hash"},
                                     {"payload_plain_hash"},
                                     {"agent_signature"},
                                     {"agent_signature_scheme", "agentSignatureScheme"},
                                     {"agent_signature_bundle", "agentSignatureBundle"},
                                     {"base_version", "baseVersion"},
                                     {"source_agent_id", "sourceAgentId"},
                                     {"agent_key_id", "agentKeyId"},
                                     {"kernel"},
                                     {"sequence_number"},
                                     {"created_at"}});
      // The sequence first, so that every later fault names the event by it.
      if (const Value* s = env.get(15); s != nullptr && s->is_u64() && s->as_u64() != 0 &&
                                        env.repeated() != std::size_t{15})
        p.place.sequence = s->as_u64();
      // The envelope is known to be an object here, so a repeated member is the one fault ok() can
      // report, and repeated_key() is filled.
      if (!env.ok()) return given_twice(env);
      if (!opt_text(outer.get(1), p.sequenced_at)) return cannot(std::string("`sequenced_at`").append(kTextOrNull));
      SyncEvent& e = p.event;
      const Value* id = env.raw(0);
      std::optional<Uuid> uuid;
      if (id != nullptr && id->is_string()) {
        if (auto read = Uuid::parse(id->as_string())) uuid = *read;
      }
      if (!uuid) return cannot("`event_id` is not a UUID text");
      e.id = *uuid;
      static constexpr std::array<std::string_view, 3> kNames = {"`event_type`", "`entity_type`", "`entity_id`"};
      for (int i : {1, 2, 3})
        if (env.raw(i) == nullptr || !env.raw(i)->is_string()) return cannot(std::string(kNames[i - 1]).append(kText));
      e.event_type = env.raw(1)->as_string();
      e.entity_type = env.raw(2)->as_string();
      e.entity_id = env.raw(3)->as_string();
      if (!opt_text(env.get(4), e.command_id)) return cannot(std::string("`command_id`").append(kTextOrNull));
      // A missing payload becomes a default Value and takes part in the hash check like one that
      // was sent.
      e.payload = env.raw(5) ? sorted_value(*env.raw(5)) : Value();
      if (!opt_text(env.get(6), p.payload_hash)) return cannot(std::string("`payload_hash`").append(kTextOrNull));
      if (!opt_text(env.get(7), p.plain_hash))
        return cannot(std::string("`payload_plain_hash`").append(kTextOrNull));
      if (!opt_text(env.get(8), e.signature)) return cannot(std::string("`agent_signature`").append(kTextOrNull));
      if (const Value* s = env.get(9)) {
        // A value held as unsigned is tested against the upper bound and another integer against
        // the lower one, each in its own type. So 2147483648 fails the first test, and -5 passes
        // the second.
        const bool in_range = s->is_integer() && (s->is_u64() ? s->as_u64() <= 2147483647u : s->as_i64() >= -2147483648LL);
        if (!in_range)
          return cannot("`agent_signature_scheme` is not an integer from -2147483648 to 2147483647, or null");
        e.agent_signature_scheme = static_cast<std::int32_t>(s->is_u64() ? static_cast<std::int64_t>(s->as_u64()) : s->as_i64());
      }
      if (const Value* b = env.get(10)) e.agent_signature_bundle = sorted_value(*b);
      if (!opt_u64(env.get(11), e.base_version)) return cannot(std::string("`base_version`").append(kU64OrNull));
      if (!opt_text(env.get(12), e.source_agent_id))
        return cannot(std::string("`source_agent_id`").append(kTextOrNull));
      std::optional<std::uint64_t> key_id;
      // Read with 64 bits and bounded before it is narrowed, so 4294967296 is refused instead of
      // turning into 0.
      if (!opt_u64(env.get(13), key_id) || (key_id && *key_id > 0xFFFFFFFFull))
        return cannot("`agent_key_id` is not an integer from 0 to 4294967295, or null");
      if (key_id) e.agent_key_id = static_cast<std::uint32_t>(*key_id);
      if (const Value* k = env.get(14)) {
        KernelMetadata km;
        json::Decoder dec(json::DecodeSource::Buffered);
        auto read = decode_kernel(dec, *k, km);
        // The decoder's text may describe a value of the page: quoted, bounded.
        if (!read) return cannot("`kernel` is not kernel metadata (" + quoted_page_text(read.error().message()) + ")");
        if (!km.empty()) e.kernel = std::move(km);
      }
      // A missing or zero sequence passes here; the second pass refuses it with a message of its
      // own.
      if (!opt_u64(env.get(15), p.sequence_number)) return cannot(std::string("`sequence_number`").append(kU64OrNull));
      if (!opt_text(env.get(16), p.created_at)) return cannot(std::string("`created_at`").append(kTextOrNull));
      pulled.push_back(std::move(p));
    }
  }

  // The checks after reading name the event as the reading does.
  auto named = [](std::string text, const PageEventPlace& place) {
    return Err(SyncError::transport(std::move(text) + ": " + page_event_text(place) +
                                    ", and the sequencer must cut it"));
  };
  PullPage page;
  for (Pulled& p : pulled) {
    if (!p.sequence_number) return named("sequencer event was missing sequence_number", p.place);
    if (*p.sequence_number == 0) return named("sequencer event had sequence_number=0", p.place);
    if (!p.created_at && !p.sequenced_at)
      return named("sequencer event was missing created_at and sequenced_at", p.place);
    // created_at of the envelope wins whenever it is given, even if it then fails to parse;
    // sequenced_at of the wrapper is used when created_at is absent.
    const std::string& ts = p.created_at ? *p.created_at : *p.sequenced_at;
    auto parsed_ts = Instant::parse_rfc3339(ts);
    if (!parsed_ts) {
      PageEventPlace place = p.place;
      return Err(SyncError::transport("sequencer event had an invalid timestamp `" + quoted_page_text(ts) + "`: " +
                                      parsed_ts.error() + ": `" + (p.created_at ? "created_at" : "sequenced_at") +
                                      "` of " + page_event_text(place) + ", and the sequencer must cut it"));
    }
    SyncEvent& e = p.event;
    e.sequence = *p.sequence_number;
    e.sequence_authority = SequenceAuthority::CanonicalRemote;
    e.timestamp = *parsed_ts;
    // The hash a pulled event carries must be the hash of its payload: an
    // event whose payload was altered on the way is refused.
    std::string computed = compute_sync_payload_hash(e.payload);
    // payload_hash is compared when payload_plain_hash is absent; with both given, the plain hash
    // decides.
    const std::optional<std::string>& given = p.plain_hash ? p.plain_hash : p.payload_hash;
    if (given) {
      // The computed digest is lower-case hex, so A to F are folded on a copy before comparing.
      // The event keeps the spelling it arrived with.
      std::string lower = *given;
      for (char& ch : lower)
        if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
      if (lower != computed)
        return Err(SyncError::transport("sequencer event " + e.id.to_string() +
                                        " carried a payload hash that does not match its payload: " +
                                        page_event_text(p.place)));
      e.hash = *given;
    } else {
      e.hash = computed;
    }
    // Events at or below `since` stay in the page but do not raise its highest sequence. With
    // since = 10, the sequences 9, 11 and 12 give 12, while 9 and 10 leave it empty.
    if (e.sequence > since) page.highest_sequence = std::max(page.highest_sequence.value_or(0), e.sequence);
    page.events.push_back(std::move(e));
  }
  page.remote_head = head_seq ? *head_seq : page.highest_sequence.value_or(since);
  page.head_sequence = head_seq;
  // The sequencer's own cursor is preferred to the highest sequence seen. If it promises more but
  // gives neither, has_more is true and next_cursor stays empty.
  if (has_more && (next_seq || page.highest_sequence)) page.next_cursor = next_seq ? next_seq : page.highest_sequence;
  page.has_more = has_more;
  return page;
}

// Fills the result in stages and returns as soon as the rest is absent: a bare head, a head with a
// commitment id, or a head with a full signed manifest.
SyncResult<SequencerHead> decode_head_response(std::string_view body) {
  auto undecodable = [] {
    return Err(SyncError::transport("failed to decode sequencer head response: error decoding response body"));
  };
  auto root = parse_body(body);
  if (!root) return undecodable();
  WireObject top(*root, {{"headSequence", "head_sequence"}, {"stateRoot", "state_root"},
                         {"latestCommitment", "latest_commitment"}});
  if (!top.ok()) return undecodable();
  SequencerHead head;
  std::optional<std::uint64_t> head_seq;
  if (!opt_u64(top.get(0), head_seq) || !opt_text(top.get(1), head.state_root)) return undecodable();
  // A missing head reads as 0 here, and the optional beside it keeps the difference between
  // missing and zero.
  head.remote_head = head_seq.value_or(0);
  head.head_sequence = head_seq;
  const Value* lc = top.get(2);
  if (lc == nullptr) return head;
  // More aliases share a slot here than at the top level. A commitment that carries both
  // `head_sequence` and `sequence_end` gives its remote head twice and is undecodable.
  WireObject c(*lc, {{"batchId", "batch_id"},
                     {"previousBatchId", "previous_batch_id", "previous_commitment_id"},
                     {"stateRoot", "state_root", "root"},
                     {"remoteHead", "remote_head", "head_sequence", "sequence_end"},
                     {"signerId", "signer_id"},
                     {"signatureScheme", "signature_scheme"},
                     {"signerPublicKey", "signer_public_key", "publicKey", "public_key"},
                     {"signature"},
                     {"issuedAt", "issued_at"}});
  if (!c.ok()) return undecodable();
  std::optional<std::string> batch, previous, root_text, signer, scheme, key, signature, issued;
  std::optional<std::uint64_t> remote_head;
  if (!opt_text(c.get(0), batch) || !opt_text(c.get(1), previous) || !opt_text(c.get(2), root_text) ||
      !opt_u64(c.get(3), remote_head) || !opt_text(c.get(4), signer) || !opt_text(c.get(5), scheme) ||
      !opt_text(c.get(6), key) || !opt_text(c.get(7), signature) || !opt_text(c.get(8), issued))
    return undecodable();
  if (!batch) return head;
  head.commitment_id = batch;
  // With none of these four members the commitment counts as unsigned, and its id alone is
  // reported. One of them is enough to require the others: a commitment with a public key alone
  // fails for its missing signer_id. A signature scheme alone does not count.
  if (!signer && !key && !signature && !issued) return head;
  const std::string& id = *batch;
  auto missing = [&](const char* field) {
    return Err(SyncError::transport("latest commitment `" + id + "` is missing " + field +
                                    " required for signed manifest"));
  };
  CommitmentManifest m;
  m.commitment_id = id;
  // The commitment's own state root comes first and the one at the top level second. Further down
  // the gap is filled the other way round, so either place can supply both.
  if (root_text) m.state_root = *root_text;
  else if (head.state_root) m.state_root = *head.state_root;
  else return missing("state_root");
  m.remote_head = remote_head.value_or(head.remote_head);
  if (!signer) return missing("signer_id");
  if (!key) return missing("signer_public_key");
  if (!signature) return missing("signature");
  if (!issued) return missing("issued_at");
  auto t = Instant::parse_rfc3339(*issued);
  if (!t)
    return Err(SyncError::transport("latest commitment `" + id + "` had invalid issued_at `" + *issued + "`: " +
                                    t.error()));
  m.issued_at = *t;
  m.signer_id = *signer;
  m.signer_public_key = key;
  m.signature = signature;
  m.previous_commitment_id = previous;
  // The scheme is the one signing member that may be absent, and it then defaults to ed25519.
  m.signature_scheme = scheme.value_or("ed25519");
  if (!head.state_root) head.state_root = m.state_root;
  head.manifest = std::move(m);
  return head;
}

}  // namespace kestrune::sync
