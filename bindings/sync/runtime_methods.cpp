// Python methods of SyncRuntime: construction from JSON, a file or the
// environment, recording, the network roads, the status and snapshot
// views, and the confirmation, dead-letter and buffer operations.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/sync/bindings.hpp"
#include "engine/core/json_write.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/json_forms.hpp"
#include "engine/sync/transport.hpp"

namespace kestrune::py {
namespace {

using sync::SyncError;

constexpr Signature kNewSignature{"SyncRuntime.__new__()", kConstructSyncRuntimeParams};
constexpr Method kFromFile{"SyncRuntime.from_file()", kSyncRuntimeFromFileParams, ""};
constexpr Method kFromEnv{"SyncRuntime.from_env()", kSyncRuntimeFromEnvParams, ""};

constexpr Method kRecord{"SyncRuntime.record()", kSyncRecordParams, "Failed to record sync event: "};
constexpr Method kRecordEventJson{"SyncRuntime.record_event_json()", kSyncRecordEventJsonParams,
                                  "Failed to record sync event: "};
constexpr Method kPush{"SyncRuntime.push()", {}, "Failed to push sync events: "};
constexpr Method kPull{"SyncRuntime.pull()", {}, "Failed to pull sync events: "};
constexpr Method kRefresh{"SyncRuntime.refresh_remote_head()", {}, "Failed to refresh remote head: "};
constexpr Method kFullSync{"SyncRuntime.full_sync()", {}, "Failed to perform full sync: "};
constexpr Method kHealth{"SyncRuntime.healthcheck()", {}, "Healthcheck failed: "};
constexpr Method kRead{"SyncRuntime()", {}, ""};
constexpr Method kSnapshotJson{"SyncRuntime.snapshot_json()", kSyncSnapshotJsonParams, ""};
constexpr Method kConfirmationFor{"SyncRuntime.confirmation_for_event()", kSyncConfirmationForEventParams,
                                  ""};
constexpr Method kDeadLetterFor{"SyncRuntime.dead_letter_for_event()", kSyncDeadLetterForEventParams, ""};
constexpr Method kDiscard{"SyncRuntime.discard_dead_letter()", kSyncDiscardDeadLetterParams,
                          "Failed to discard dead letter: "};
constexpr Method kRequeue{"SyncRuntime.requeue_dead_letter()", kSyncRequeueDeadLetterParams,
                          "Failed to requeue dead letter: "};
constexpr Method kDrainConfirmations{"SyncRuntime.drain_confirmations()", {},
                                     "Failed to drain confirmations: "};
constexpr Method kDrainDeadLetters{"SyncRuntime.drain_dead_letters()", {}, "Failed to drain dead letters: "};
constexpr Method kDrainBuffer{"SyncRuntime.drain_buffer()", {}, "Failed to drain buffered events: "};

PyObject* text_result(const std::string& text) { return text_to_py(text); }

template <typename T>
std::string compact(const T& record) {
  return json::to_compact(sync::to_value(record));
}
template <typename T>
std::string compact_list(const std::vector<T>& records) {
  return json::to_compact(sync::list_value(records));
}

bool optional_u64_slot(PyObject* slot, const char* name, std::optional<std::uint64_t>& out) {
  if (slot == nullptr) return true;
  std::uint64_t v = 0;
  if (!noted(to_u64(slot, v), name)) return false;
  out = v;
  return true;
}

template <const Method& M>
bool event_id_slot(MethodSlots<M> s, std::string_view& text, Uuid& id) {
  return text_view_arg(s, M["event_id"], text) && parse_uuid_arg_detailed(text, "event_id", id);
}

// The paths a configuration names, refused with ValueError when one holds a
// NUL (the system calls would stop at it and open another file).
bool config_paths_ok(const sync::SyncRuntimeConfig& config) {
  for (const auto* path : {&config.engine.outbox_path, &config.engine.state_path})
    if (*path && !refuse_nul_in_path(**path)) return false;
  return true;
}

// The new SyncRuntime object over an opened core, or the failure raised as
// "Failed to initialize sync runtime: ...".
PyObject* open_runtime(const sync::SyncRuntimeConfig& config) {
  if (!config_paths_ok(config)) return nullptr;
  auto opened = sync::open_sync_runtime(config);
  if (!opened) return raise_runtime_error("Failed to initialize sync runtime: " + opened.error().display());
  return create_py_object(cls::SyncRuntime, SyncHandle{std::move(*opened)});
}

// A configuration document read and validated (SyncRuntimeConfig::from_json),
// with its paths checked: a NUL in one is refused whatever else the document
// holds, also in a document that reads and then fails validation (the only
// failure whose document is read, so it is read again for its paths).
// Failures raise `prefix` + the error text.
std::optional<sync::SyncRuntimeConfig> config_from_json(std::string_view text, std::string_view prefix) {
  auto config = sync::SyncRuntimeConfig::from_json(text);
  if (!config) {
    if (config.error().kind == sync::SyncError::Kind::InvalidConfig) {
      auto read = sync::SyncRuntimeConfig::read_json(text);
      if (read && !config_paths_ok(*read)) return std::nullopt;
    }
    raise_runtime_error(std::string(prefix) + config.error().display());
    return std::nullopt;
  }
  if (!config_paths_ok(*config)) return std::nullopt;
  return std::move(*config);
}

}  // namespace

PyObject* construct_sync_runtime(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kNewSignature.params.size()];
  if (!take_tuple_args(kNewSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kNewSignature>(slots);
  std::string text;
  if (!text_arg(s, kNewSignature["config_json"], text)) return nullptr;
  auto config = config_from_json(text, "Failed to parse sync runtime config: ");
  if (!config) return nullptr;
  return open_runtime(*config);
  KPY_GUARD_END(nullptr)
}

KPY_API_METHOD(sync_runtime_from_file) {
  KPY_GUARD_BEGIN
  PyObject* slots[kFromFile.signature.params.size()];
  if (!take_fastcall_args(kFromFile.signature, args, nargs, kwnames, slots)) return nullptr;
  std::string path;
  if (!path_arg(slots_of<kFromFile.signature>(slots), kFromFile["path"], path)) return nullptr;
  // The file holds the sequencer credential and names the outbox, so it is
  // read as the sync files are: no link followed, and only a regular file of
  // the running user that group and others cannot write.
  std::string text;
  auto read = sync::read_sync_file(path, text, "sync runtime config");
  if (read && *read == sync::ReadOutcome::Read && !sync::is_valid_utf8(text))
    read = Err(sync::not_utf8_error("sync runtime config"));
  if (!read || *read == sync::ReadOutcome::Missing) {
    std::string reason = !read ? read.error().message : sync::os_error_text(ENOENT);
    if (!read) {
      // The reader words its failure for the engine's files; the config
      // file's own wording names the path.
      auto colon = reason.find("failed: ");
      if (colon != std::string::npos) reason = reason.substr(colon + 8);
      const std::string named = "sync file " + path + ": ";
      if (reason.rfind(named, 0) == 0) reason = reason.substr(named.size());
    }
    return raise_runtime_error("Failed to load sync runtime config: storage error: failed to read sync runtime config `" +
                               path + "`: " + reason);
  }
  auto config = config_from_json(text, "Failed to load sync runtime config: ");
  if (!config) return nullptr;
  return open_runtime(*config);
  KPY_GUARD_END(nullptr)
}

KPY_API_METHOD(sync_runtime_from_env) {
  KPY_GUARD_BEGIN
  PyObject* slots[kFromEnv.signature.params.size()];
  if (!take_fastcall_args(kFromEnv.signature, args, nargs, kwnames, slots)) return nullptr;
  std::optional<std::string> prefix;
  if (!optional_text_arg(slots_of<kFromEnv.signature>(slots), kFromEnv["prefix"], prefix)) return nullptr;
  auto config = sync::SyncRuntimeConfig::from_env(prefix ? *prefix : std::string(sync::kDefaultEnvPrefix));
  if (!config) return raise_runtime_error("Failed to load sync runtime config: " + config.error().display());
  return open_runtime(*config);
  KPY_GUARD_END(nullptr)
}

// ---- Recording

KPY_API_METHOD(sync_record) {
  sync::SyncEvent event;
  std::string_view payload_text;
  std::uint64_t sequence = 0;
  return run_sync_method<kRecord>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        std::optional<std::uint32_t> key_id;
        if (!(text_arg(s, kRecord["event_type"], event.event_type) &&
            text_arg(s, kRecord["entity_type"], event.entity_type) &&
              text_arg(s, kRecord["entity_id"], event.entity_id) &&
              text_view_arg(s, kRecord["payload_json"], payload_text) &&
              optional_text_arg(s, kRecord["command_id"], event.command_id) &&
              optional_u64_slot(s[kRecord["base_version"]], s.name(kRecord["base_version"]), event.base_version) &&
              optional_text_arg(s, kRecord["source_agent_id"], event.source_agent_id) &&
              optional_u32_arg(s, kRecord["agent_key_id"], key_id) &&
              optional_text_arg(s, kRecord["signature"], event.signature)))
          return false;
        event.agent_key_id = key_id;
        json::Value payload;
        if (!parse_json_arg(payload_text, "payload", payload)) return false;
        event.payload = sync::sorted_value(payload);
        event.hash = sync::compute_sync_payload_hash(event.payload);
        event.id = Uuid::new_v4();
        event.timestamp = Instant::now();
        return true;
      },
      [&](SyncCall& c) { return c.take(c.engine().record(std::move(event)), sequence); },
      [&] { return PyLong_FromUnsignedLongLong(sequence); });
}

KPY_API_METHOD(sync_record_event_json) {
  sync::SyncEvent event;
  std::uint64_t sequence = 0;
  return run_sync_method<kRecordEventJson>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        std::string_view text;
        if (!text_view_arg(s, kRecordEventJson["event_json"], text)) return false;
        auto read = sync::read_event_text(text);
        if (!read) {
          raise_value_error("Invalid sync event JSON: " + read.error().message());
          return false;
        }
        event = std::move(*read);
        return true;
      },
      [&](SyncCall& c) { return c.take(c.engine().record(std::move(event)), sequence); },
      [&] { return PyLong_FromUnsignedLongLong(sequence); });
}

// ---- Network roads

KPY_API_NOARGS(sync_push) {
  sync::PushResult result;
  return run_sync_network_method(
      kPush, self, [&](SyncCall& c) { return c.take(c.engine().push(c.transport()), result); },
      [&] { return create_py_object(cls::SyncPushResult, sync_push_result_to_py(result)); });
}

KPY_API_NOARGS(sync_push_json) {
  std::string text;
  return run_sync_network_method(
      kPush, self,
      [&](SyncCall& c) {
        sync::PushResult result;
        if (!c.take(c.engine().push(c.transport()), result)) return false;
        text = compact(result);
        return true;
      },
      [&] { return text_result(text); });
}

KPY_API_NOARGS(sync_pull) {
  sync::PullResult result;
  return run_sync_network_method(
      kPull, self, [&](SyncCall& c) { return c.take(c.engine().pull(c.transport()), result); },
      [&] { return create_py_object(cls::SyncPullResult, sync_pull_result_to_py(result)); });
}

KPY_API_NOARGS(sync_pull_json) {
  std::string text;
  return run_sync_network_method(
      kPull, self,
      [&](SyncCall& c) {
        sync::PullResult result;
        if (!c.take(c.engine().pull(c.transport()), result)) return false;
        text = compact(result);
        return true;
      },
      [&] { return text_result(text); });
}

KPY_API_NOARGS(sync_refresh_remote_head) {
  sync::RemoteHeadRefresh result;
  return run_sync_network_method(
      kRefresh, self, [&](SyncCall& c) { return c.take(c.engine().refresh_remote_head(c.transport()), result); },
      [&] {
        return create_py_object(cls::SyncRemoteHead,
                                SyncRemoteHeadPy{result.remote_head, result.state_root, result.last_commitment_id});
      });
}

KPY_API_NOARGS(sync_refresh_remote_head_json) {
  std::string text;
  return run_sync_network_method(
      kRefresh, self,
      [&](SyncCall& c) {
        sync::RemoteHeadRefresh result;
        if (!c.take(c.engine().refresh_remote_head(c.transport()), result)) return false;
        text = compact(result);
        return true;
      },
      [&] { return text_result(text); });
}

KPY_API_NOARGS(sync_full_sync) {
  sync::FullSyncResult result;
  return run_sync_network_method(
      kFullSync, self, [&](SyncCall& c) { return c.take(c.engine().full_sync(c.transport()), result); },
      [&] {
        return create_py_object(cls::SyncFullSyncResult, SyncFullSyncResultPy{sync_push_result_to_py(result.push),
                                                                               sync_pull_result_to_py(result.pull)});
      });
}

KPY_API_NOARGS(sync_full_sync_json) {
  std::string text;
  return run_sync_network_method(
      kFullSync, self,
      [&](SyncCall& c) {
        sync::FullSyncResult result;
        if (!c.take(c.engine().full_sync(c.transport()), result)) return false;
        json::Value tree = json::Value::object();
        tree.add("pull", sync::to_value(result.pull));
        tree.add("push", sync::to_value(result.push));
        text = json::to_compact_sorted(tree);
        return true;
      },
      [&] { return text_result(text); });
}

KPY_API_NOARGS(sync_healthcheck) {
  return run_sync_network_method(
      kHealth, self, [&](SyncCall& c) { return c.check(c.transport().health()); }, [] { return py_bool(true); });
}

// ---- Status and snapshot

KPY_API_NOARGS(sync_status) {
  sync::SyncStatusView view;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        view = c.engine().status();
        return true;
      },
      [&] { return create_py_object(cls::SyncStatus, sync_status_to_py(view)); });
}

KPY_API_NOARGS(sync_status_json) {
  std::string text;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        text = compact(c.engine().status());
        return true;
      },
      [&] { return text_result(text); });
}

KPY_API_NOARGS(sync_snapshot) {
  SyncSnapshotPy snap;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        sync::SyncSnapshotView view = c.engine().snapshot();
        snap.status = sync_status_to_py(view.status);
        snap.confirmations = convert_all(view.confirmations, sync_confirmation_to_py);
        snap.dead_letters = convert_all(view.dead_letters, sync_dead_letter_to_py);
        snap.buffered_events = convert_all(view.buffered_events, sync_event_to_py);
        return true;
      },
      [&] { return create_py_object(cls::SyncSnapshot, std::move(snap)); });
}

KPY_API_METHOD(sync_snapshot_json) {
  bool pretty = false;
  std::string text;
  return run_sync_method<kSnapshotJson>(
      KPY_ROAD_ARGS,
      [&](auto s) { return bool_arg(s, kSnapshotJson["pretty"], pretty); },
      [&](SyncCall& c) {
        json::Value tree = sync::to_value(c.engine().snapshot());
        text = pretty ? sync::to_pretty(tree) : json::to_compact(tree);
        return true;
      },
      [&] { return text_result(text); });
}

// ---- Confirmations

KPY_API_NOARGS(sync_confirmations) {
  std::vector<SyncConfirmationPy> rows;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        rows = convert_all(c.engine().confirmations(), sync_confirmation_to_py);
        return true;
      },
      [&] { return create_py_list(cls::SyncConfirmation, std::move(rows)); });
}

KPY_API_NOARGS(sync_confirmations_json) {
  std::string text;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        text = compact_list(c.engine().confirmations());
        return true;
      },
      [&] { return text_result(text); });
}

namespace {
const sync::PushConfirmation* find_confirmation(const sync::SyncEngine& e, const Uuid& id) {
  for (const auto& c : e.confirmations())
    if (c.event_id == id) return &c;
  return nullptr;
}
const sync::DeadLetter* find_dead_letter(const sync::SyncEngine& e, const Uuid& id) {
  for (const auto& d : e.dead_letters())
    if (d.event.id == id) return &d;
  return nullptr;
}
}  // namespace

KPY_API_METHOD(sync_confirmation_for_event) {
  std::string_view text;
  Uuid id;
  std::optional<SyncConfirmationPy> found;
  return run_sync_method<kConfirmationFor>(
      KPY_ROAD_ARGS, [&](auto s) { return event_id_slot<kConfirmationFor>(s, text, id); },
      [&](SyncCall& c) {
        if (auto* hit = find_confirmation(c.engine(), id)) found = sync_confirmation_to_py(*hit);
        return true;
      },
      [&] { return optional_record(cls::SyncConfirmation, found); });
}

KPY_API_METHOD(sync_confirmation_for_event_json) {
  std::string_view text;
  Uuid id;
  std::string out;
  return run_sync_method<kConfirmationFor>(
      KPY_ROAD_ARGS, [&](auto s) { return event_id_slot<kConfirmationFor>(s, text, id); },
      [&](SyncCall& c) {
        auto* hit = find_confirmation(c.engine(), id);
        out = hit ? compact(*hit) : "null";
        return true;
      },
      [&] { return text_result(out); });
}

KPY_API_NOARGS(sync_drain_confirmations) {
  std::vector<sync::PushConfirmation> taken;
  return run_sync_method(
      kDrainConfirmations, self, [&](SyncCall& c) { return c.take(c.engine().drain_confirmations(), taken); },
      [&] { return create_py_list(cls::SyncConfirmation, convert_all(taken, sync_confirmation_to_py)); });
}

KPY_API_NOARGS(sync_drain_confirmations_json) {
  std::string text;
  return run_sync_method(
      kDrainConfirmations, self,
      [&](SyncCall& c) {
        std::vector<sync::PushConfirmation> taken;
        if (!c.take(c.engine().drain_confirmations(), taken)) return false;
        text = compact_list(taken);
        return true;
      },
      [&] { return text_result(text); });
}

// ---- Dead letters

KPY_API_NOARGS(sync_dead_letters) {
  std::vector<SyncDeadLetterPy> rows;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        rows = convert_all(c.engine().dead_letters(), sync_dead_letter_to_py);
        return true;
      },
      [&] { return create_py_list(cls::SyncDeadLetter, std::move(rows)); });
}

KPY_API_NOARGS(sync_dead_letters_json) {
  std::string text;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        text = compact_list(c.engine().dead_letters());
        return true;
      },
      [&] { return text_result(text); });
}

KPY_API_METHOD(sync_dead_letter_for_event) {
  std::string_view text;
  Uuid id;
  std::optional<SyncDeadLetterPy> found;
  return run_sync_method<kDeadLetterFor>(
      KPY_ROAD_ARGS, [&](auto s) { return event_id_slot<kDeadLetterFor>(s, text, id); },
      [&](SyncCall& c) {
        if (auto* hit = find_dead_letter(c.engine(), id)) found = sync_dead_letter_to_py(*hit);
        return true;
      },
      [&] { return optional_record(cls::SyncDeadLetter, found); });
}

KPY_API_METHOD(sync_dead_letter_for_event_json) {
  std::string_view text;
  Uuid id;
  std::string out;
  return run_sync_method<kDeadLetterFor>(
      KPY_ROAD_ARGS, [&](auto s) { return event_id_slot<kDeadLetterFor>(s, text, id); },
      [&](SyncCall& c) {
        auto* hit = find_dead_letter(c.engine(), id);
        out = hit ? compact(*hit) : "null";
        return true;
      },
      [&] { return text_result(out); });
}

KPY_API_METHOD(sync_discard_dead_letter) {
  std::string_view text;
  Uuid id;
  sync::DeadLetter removed;
  return run_sync_method<kDiscard>(
      KPY_ROAD_ARGS, [&](auto s) { return event_id_slot<kDiscard>(s, text, id); },
      [&](SyncCall& c) { return c.take(c.engine().discard_dead_letter(id), removed); },
      [&] { return create_py_object(cls::SyncDeadLetter, sync_dead_letter_to_py(removed)); });
}

KPY_API_METHOD(sync_discard_dead_letter_json) {
  std::string_view text;
  Uuid id;
  std::string out;
  return run_sync_method<kDiscard>(
      KPY_ROAD_ARGS, [&](auto s) { return event_id_slot<kDiscard>(s, text, id); },
      [&](SyncCall& c) {
        sync::DeadLetter removed;
        if (!c.take(c.engine().discard_dead_letter(id), removed)) return false;
        out = compact(removed);
        return true;
      },
      [&] { return text_result(out); });
}

KPY_API_NOARGS(sync_drain_dead_letters) {
  std::vector<sync::DeadLetter> taken;
  return run_sync_method(
      kDrainDeadLetters, self, [&](SyncCall& c) { return c.take(c.engine().drain_dead_letters(), taken); },
      [&] { return create_py_list(cls::SyncDeadLetter, convert_all(taken, sync_dead_letter_to_py)); });
}

KPY_API_NOARGS(sync_drain_dead_letters_json) {
  std::string text;
  return run_sync_method(
      kDrainDeadLetters, self,
      [&](SyncCall& c) {
        std::vector<sync::DeadLetter> taken;
        if (!c.take(c.engine().drain_dead_letters(), taken)) return false;
        text = compact_list(taken);
        return true;
      },
      [&] { return text_result(text); });
}

KPY_API_METHOD(sync_requeue_dead_letter) {
  std::string_view text;
  Uuid id;
  std::uint64_t sequence = 0;
  return run_sync_method<kRequeue>(
      KPY_ROAD_ARGS, [&](auto s) { return event_id_slot<kRequeue>(s, text, id); },
      [&](SyncCall& c) { return c.take(c.engine().requeue_dead_letter(id), sequence); },
      [&] { return PyLong_FromUnsignedLongLong(sequence); });
}

// ---- Buffer

KPY_API_NOARGS(sync_buffered_events) {
  std::vector<SyncEventPy> rows;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        rows = convert_all(c.engine().buffered_events(), sync_event_to_py);
        return true;
      },
      [&] { return create_py_list(cls::SyncEvent, std::move(rows)); });
}

KPY_API_NOARGS(sync_buffered_events_json) {
  std::string text;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        text = compact_list(c.engine().buffered_events());
        return true;
      },
      [&] { return text_result(text); });
}

KPY_API_NOARGS(sync_drain_buffer) {
  std::vector<sync::SyncEvent> taken;
  return run_sync_method(
      kDrainBuffer, self, [&](SyncCall& c) { return c.take(c.engine().drain_buffer(), taken); },
      [&] { return create_py_list(cls::SyncEvent, convert_all(taken, sync_event_to_py)); });
}

KPY_API_NOARGS(sync_drain_buffer_json) {
  std::string text;
  return run_sync_method(
      kDrainBuffer, self,
      [&](SyncCall& c) {
        std::vector<sync::SyncEvent> taken;
        if (!c.take(c.engine().drain_buffer(), taken)) return false;
        text = compact_list(taken);
        return true;
      },
      [&] { return text_result(text); });
}

// ---- Attributes

PyObject* sync_runtime_attribute(PyObject* self, void* closure) {
  enum Which : std::intptr_t {
    Initialized, CaughtUp, LocalHead, RemoteHead, RemoteCursor, NextPullCursor, RemoteStateRoot,
    LastCommitmentId, LastAck, Lag, PendingCount, ConfirmationCount, DeadLetterCount, BufferedCount
  };
  auto which = static_cast<Which>(reinterpret_cast<std::intptr_t>(closure));
  sync::SyncStatusView view;
  return run_sync_method(
      kRead, self,
      [&](SyncCall& c) {
        view = c.engine().status();
        return true;
      },
      [&]() -> PyObject* {
        switch (which) {
          case Initialized: return py_bool(view.initialized);
          case CaughtUp: return py_bool(view.caught_up);
          case LocalHead: return field_to_py(view.local_head);
          case RemoteHead: return field_to_py(view.remote_head);
          case RemoteCursor: return field_to_py(view.remote_cursor);
          case NextPullCursor: return field_to_py(view.next_pull_cursor);
          case RemoteStateRoot: return field_to_py(view.remote_state_root);
          case LastCommitmentId: return field_to_py(view.last_commitment_id);
          case LastAck: return field_to_py(view.last_acknowledged_remote_sequence);
          case Lag: return field_to_py(view.lag);
          case PendingCount: return field_to_py(view.pending);
          case ConfirmationCount: return field_to_py(view.retained_confirmations);
          case DeadLetterCount: return field_to_py(view.dead_letters);
          case BufferedCount: return field_to_py(view.buffered_events);
        }
        return py_none();
      });
}

PyObject* sync_event_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<SyncEventPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const SyncEventPy& e = o->record;
  return text_to_py("SyncEvent(event_type='" + e.event_type + "', entity_type='" + e.entity_type +
                    "', entity_id='" + e.entity_id + "', sequence=" + std::to_string(e.sequence) + ")");
  KPY_GUARD_END(nullptr)
}

PyObject* sync_status_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<SyncStatusPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const SyncStatusPy& s = o->record;
  return text_to_py("SyncStatus(local_head=" + std::to_string(s.local_head) + ", remote_head=" +
                    std::to_string(s.remote_head) + ", pending=" + std::to_string(s.pending) +
                    ", lag=" + std::to_string(s.lag) + ")");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
