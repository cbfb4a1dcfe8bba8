// The sync area's Python-facing records (every field in the form Python
// reads: texts for identifiers and instants), their conversions from the
// engine's records, the road of SyncRuntime's methods, and the entry points
// that classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/runtime/arguments.hpp"
#include "engine/sync/model.hpp"
#include "engine/sync/runtime.hpp"

namespace kestrune::py {

// ---- Python-facing records ----

struct SyncEventPy {
  std::string id;
  std::uint64_t sequence = 0;
  std::string sequence_authority;
  std::optional<std::uint64_t> canonical_sequence, local_sequence;
  std::string event_type, entity_type, entity_id, payload_json, hash;
  std::optional<std::string> signature, command_id;
  std::optional<std::uint64_t> base_version;
  std::optional<std::string> source_agent_id;
  std::optional<std::uint32_t> agent_key_id;
  std::string timestamp;
};

struct SyncStatusPy {
  bool initialized = false;
  std::uint64_t local_head = 0, remote_head = 0;
  std::optional<std::string> remote_state_root, last_commitment_id;
  std::uint64_t remote_cursor = 0;
  std::optional<std::uint64_t> next_pull_cursor, last_acknowledged_remote_sequence;
  std::uint64_t pending = 0, dead_letters = 0, retained_confirmations = 0, lag = 0;
  bool caught_up = false;
  std::optional<std::string> last_push, last_pull;
  std::uint64_t buffered_events = 0;
  std::optional<std::uint64_t> remote_rollback_from, remote_rollback_to;
};

struct SyncConfirmationPy {
  std::string event_id;
  std::optional<std::string> command_id;
  std::string event_type, entity_type, entity_id;
  std::optional<std::uint64_t> local_sequence;
  std::uint64_t remote_sequence = 0;
  std::string hash;
  std::optional<std::string> receipt;
  std::string confirmed_at;
};

struct SyncRejectionPy {
  std::string event_id;
  std::optional<std::string> code, reason;
  std::optional<bool> retryable;
};

struct SyncDeadLetterPy {
  SyncEventPy event;
  SyncRejectionPy rejection;
  std::string rejected_at;
};

struct SyncAcknowledgementPy {
  std::string event_id;
  std::uint64_t remote_sequence = 0;
  std::optional<std::string> receipt;
};

struct SyncPushResultPy {
  std::uint64_t accepted = 0, remote_head = 0;
  std::optional<std::uint64_t> acknowledged_head;
  std::vector<SyncAcknowledgementPy> acknowledgements;
  std::vector<SyncRejectionPy> rejections;
};

struct SyncPullResultPy {
  std::vector<SyncEventPy> events;
  std::uint64_t remote_head = 0;
  bool has_more = false;
};

struct SyncRemoteHeadPy {
  std::uint64_t remote_head = 0;
  std::optional<std::string> state_root, last_commitment_id;
};

struct SyncSnapshotPy {
  SyncStatusPy status;
  std::vector<SyncConfirmationPy> confirmations;
  std::vector<SyncDeadLetterPy> dead_letters;
  std::vector<SyncEventPy> buffered_events;
};

struct SyncFullSyncResultPy {
  SyncPushResultPy push;
  SyncPullResultPy pull;
};

// What a SyncRuntime object holds: its share of the runtime core.
struct SyncHandle {
  std::shared_ptr<sync::SyncRuntimeCore> core;
};

// ---- Conversions ----

SyncEventPy sync_event_to_py(const sync::SyncEvent& e);
SyncStatusPy sync_status_to_py(const sync::SyncStatusView& s);
SyncConfirmationPy sync_confirmation_to_py(const sync::PushConfirmation& c);
SyncRejectionPy sync_rejection_to_py(const sync::PushRejection& r);
SyncDeadLetterPy sync_dead_letter_to_py(const sync::DeadLetter& d);
SyncPushResultPy sync_push_result_to_py(const sync::PushResult& r);
SyncPullResultPy sync_pull_result_to_py(const sync::PullResult& r);

template <typename Native, typename Py>
std::vector<Py> convert_all(const std::vector<Native>& items, Py (*to_py)(const Native&)) {
  std::vector<Py> out;
  out.reserve(items.size());
  for (const Native& item : items) out.push_back(to_py(item));
  return out;
}

// ---- The road of SyncRuntime's methods ----
//
// As the method road of the Commerce API (method_road.hpp), over the
// runtime's own locks: arguments converted with the interpreter lock held;
// then, with the interpreter lock released, the runtime's engine lock taken
// (every wait lets other Python threads run) and the engine work done; then
// the lock dropped, the interpreter lock taken back and the result built.
// A network method first takes the runtime's network lock, and its
// transport lets the engine lock go while a request is on the network
// (runtime.hpp), so local methods never wait for the sequencer. Engine
// failures become RuntimeError "<prefix><SyncError text>".

class SyncCall {
 public:
  SyncCall(sync::SyncRuntimeCore& core, std::string_view prefix, sync::SequencerTransport* transport)
      : core_(core), prefix_(prefix), transport_(transport) {}
  sync::SyncEngine& engine() { return core_.engine; }
  // The sequencer, for network methods only.
  sync::SequencerTransport& transport();
  bool fail(const sync::SyncError& error);
  bool check(const sync::SyncStatus_& status) { return status.ok() || fail(status.error()); }
  template <typename T, typename Out>
  bool take(sync::SyncResult<T>&& result, Out& out) {
    if (!result.ok()) return fail(result.error());
    out = std::move(result).value();
    return true;
  }

 private:
  sync::SyncRuntimeCore& core_;
  std::string_view prefix_;
  sync::SequencerTransport* transport_;
};

using SyncPhase = FunctionRef<bool(SyncCall&)>;

namespace road_detail {
// The sync road of a method with parameters on plain Slots; a method's code
// calls run_sync_method<kX> (below), on which a key of another list does
// not compile.
PyObject* run_sync_method_on_slots(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames, ConvertPhase convert, SyncPhase work, BuildPhase build);
}  // namespace road_detail

// A method with parameters, named when the binding compiles: phase 1 is
// given the method's MethodSlots, on which a key of another list does not
// compile.
template <const Method& M, typename Convert>
PyObject* run_sync_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Convert&& convert, SyncPhase work, BuildPhase build) {
  return road_detail::run_sync_method_on_slots(
      M, self, args, nargs, kwnames, [&](Slots s) -> bool { return convert(MethodSlots<M>(s)); }, work, build);
}
PyObject* run_sync_method(const Method& method, PyObject* self, SyncPhase work, BuildPhase build);
PyObject* run_sync_network_method(const Method& method, PyObject* self, SyncPhase work, BuildPhase build);

// ---- Entry points ----

PyObject* construct_sync_runtime(PyTypeObject* type, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructSyncRuntimeParams[] = {{"config_json", "str"}};
KPY_API_METHOD(sync_runtime_from_file);
inline constexpr Param kSyncRuntimeFromFileParams[] = {{"path", "str"}};
KPY_API_METHOD(sync_runtime_from_env);
inline constexpr Param kSyncRuntimeFromEnvParams[] = {{"prefix", "str | None", "None"}};

KPY_API_METHOD(sync_record);
inline constexpr Param kSyncRecordParams[] = {
    {"event_type", "str"},
    {"entity_type", "str"},
    {"entity_id", "str"},
    {"payload_json", "str"},
    {"command_id", "str | None", "None"},
    {"base_version", "int | None", "None"},
    {"source_agent_id", "str | None", "None"},
    {"agent_key_id", "int | None", "None"},
    {"signature", "str | None", "None"},
};
KPY_API_METHOD(sync_record_event_json);
inline constexpr Param kSyncRecordEventJsonParams[] = {{"event_json", "str"}};
KPY_API_NOARGS(sync_push);
KPY_API_NOARGS(sync_push_json);
KPY_API_NOARGS(sync_pull);
KPY_API_NOARGS(sync_pull_json);
KPY_API_NOARGS(sync_refresh_remote_head);
KPY_API_NOARGS(sync_refresh_remote_head_json);
KPY_API_NOARGS(sync_full_sync);
KPY_API_NOARGS(sync_full_sync_json);
KPY_API_NOARGS(sync_healthcheck);
KPY_API_NOARGS(sync_status);
KPY_API_NOARGS(sync_status_json);
KPY_API_NOARGS(sync_snapshot);
KPY_API_METHOD(sync_snapshot_json);
inline constexpr Param kSyncSnapshotJsonParams[] = {{"pretty", "bool", "False"}};
KPY_API_NOARGS(sync_confirmations);
KPY_API_NOARGS(sync_confirmations_json);
KPY_API_METHOD(sync_confirmation_for_event);
inline constexpr Param kSyncConfirmationForEventParams[] = {{"event_id", "str"}};
KPY_API_METHOD(sync_confirmation_for_event_json);
KPY_API_NOARGS(sync_drain_confirmations);
KPY_API_NOARGS(sync_drain_confirmations_json);
KPY_API_NOARGS(sync_dead_letters);
KPY_API_NOARGS(sync_dead_letters_json);
KPY_API_METHOD(sync_dead_letter_for_event);
inline constexpr Param kSyncDeadLetterForEventParams[] = {{"event_id", "str"}};
KPY_API_METHOD(sync_dead_letter_for_event_json);
KPY_API_METHOD(sync_discard_dead_letter);
inline constexpr Param kSyncDiscardDeadLetterParams[] = {{"event_id", "str"}};
KPY_API_METHOD(sync_discard_dead_letter_json);
KPY_API_NOARGS(sync_drain_dead_letters);
KPY_API_NOARGS(sync_drain_dead_letters_json);
KPY_API_METHOD(sync_requeue_dead_letter);
inline constexpr Param kSyncRequeueDeadLetterParams[] = {{"event_id", "str"}};
KPY_API_NOARGS(sync_buffered_events);
KPY_API_NOARGS(sync_buffered_events_json);
KPY_API_NOARGS(sync_drain_buffer);
KPY_API_NOARGS(sync_drain_buffer_json);

// Attribute getters of SyncRuntime; the closure selects the value.
PyObject* sync_runtime_attribute(PyObject* self, void* closure);
PyObject* sync_event_repr(PyObject* self);
PyObject* sync_status_repr(PyObject* self);

}  // namespace kestrune::py
