// The JSON forms of the sync records: value trees with members in the
// records' declaration order (written compact or pretty), and their readers,
// which follow the engine files' rules (exact keys, unknown keys skipped, a
// repeated key refused, the array form in declaration order).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/sync/model.hpp"

namespace kestrune::sync {

json::Value to_value(const KernelMetadata& k);
json::Value to_value(const SyncEvent& e);
json::Value to_value(const PushRejection& r);
json::Value to_value(const PushConfirmation& c);
json::Value to_value(const DeadLetter& d);
json::Value to_value(const CommandAttestation& a);
json::Value to_value(const VerifiedCommitmentManifest& m);
json::Value to_value(const SyncState& s);
json::Value to_value(const SyncEngineSnapshot& s);
json::Value to_value(const RemoteRollback& r);
json::Value to_value(const PulledEventMark& m);
json::Value to_value(const OutboxSnapshot& s);
json::Value to_value(const SyncStatusView& s);
json::Value to_value(const ConvergenceReceipt& r);
json::Value to_value(const CommandConvergence& c);
json::Value to_value(const SyncSnapshotView& s);
json::Value to_value(const PushResult& r);
json::Value to_value(const PullResult& r);
json::Value to_value(const RemoteHeadRefresh& r);

template <typename T>
json::Value list_value(const std::vector<T>& items) {
  json::Value out = json::Value::array();
  out.as_array().reserve(items.size());
  for (const T& item : items) out.push_back(to_value(item));
  return out;
}

// The pretty layout: one member or element per line, two spaces per level,
// ": " after keys, "{}" and "[]" for empty containers, no final line break.
std::string to_pretty(const json::Value& v);
void write_pretty(std::string& out, const json::Value& v, int depth = 0);

const char* receipt_status_text(ReceiptStatus s);
const char* convergence_status_text(ConvergenceStatus s);

// Readers. The Status<JsonError> forms read from a decoder; the text forms
// read one whole document.
Status<json::JsonError> decode_kernel(const json::Decoder& dec, const json::Value& v, KernelMetadata& out);
Status<json::JsonError> decode_event(const json::Decoder& dec, const json::Value& v, SyncEvent& out);
Result<SyncEvent, json::JsonError> read_event_text(std::string_view text);
Result<OutboxSnapshot, json::JsonError> read_outbox_text(std::string_view text);
Result<SyncEngineSnapshot, json::JsonError> read_state_text(std::string_view text);

// How deep an event's payload and signature bundle may nest (arrays and
// objects) for every engine file that can hold the event to read back: the
// deepest holder is a dead letter in the state file, four levels down (the
// file, "dead_letters", the dead letter, its "event"), and the reader takes
// json::kMaxNestingDepth levels in all.
inline constexpr int kMaxStoredValueDepth = json::kMaxNestingDepth - 4;

// Why the engine's files could not hold the event, or nothing: "event <id>
// payload is nested <n> levels deep, deeper than the 123 levels the sync
// files can hold" (likewise for agent_signature_bundle).
std::optional<std::string> unstorable_reason(const SyncEvent& event);

}  // namespace kestrune::sync
