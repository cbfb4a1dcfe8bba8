// Python methods of ActivityLogs (capability code 23).
#include <string>

#include "bindings/customers/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/customers/activity_logs/repository.hpp"

namespace kestrune::py {
namespace {

constexpr auto kCapability = database::BackendCapability::ActivityLogs;

constexpr const char* kRecordParams[] = {"subject_type", "subject_id", "action", "summary",
                                         "actor_kind",   "actor",      "metadata"};
constexpr Signature kRecordSignature{"ActivityLogs.record()", kRecordParams, 4};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetSignature{"ActivityLogs.get()", kIdParams, 1};
constexpr const char* kListParams[] = {"subject_type", "subject_id", "action",
                                       "actor_kind",   "limit",      "offset"};
constexpr Signature kListSignature{"ActivityLogs.list()", kListParams, 0};
constexpr const char* kHistoryParams[] = {"subject_type", "subject_id"};
constexpr Signature kHistorySignature{"ActivityLogs.history_for_subject()", kHistoryParams, 2};

bool parse_kind(const std::string& text, customers::ActorKind& out) {
  auto kind = customers::parse_actor_kind(text);
  if (!kind) {
    raise_value_error("Invalid actor kind: " + text);
    return false;
  }
  out = *kind;
  return true;
}

PyObject* entry_list(std::vector<customers::ActivityLogEntry> rows) {
  std::vector<ActivityLogEntryPy> out;
  out.reserve(rows.size());
  for (const auto& e : rows) out.push_back(activity_log_entry_to_py(e));
  return create_py_list(cls::ActivityLogEntry, std::move(out));
}

}  // namespace

PyObject* activity_logs_record(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[7];
  if (!take_fastcall_args(kRecordSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::NewActivityLogEntry entry;
  std::string subject_id;
  std::optional<std::string> kind, metadata;
  if (!text_arg(slots[0], "subject_type", entry.subject_type)) return nullptr;
  if (!text_arg(slots[1], "subject_id", subject_id)) return nullptr;
  if (!text_arg(slots[2], "action", entry.action)) return nullptr;
  if (!text_arg(slots[3], "summary", entry.summary)) return nullptr;
  if (!optional_text_arg(slots[4], "actor_kind", kind)) return nullptr;
  if (!optional_text_arg(slots[5], "actor", entry.actor)) return nullptr;
  if (!optional_text_arg(slots[6], "metadata", metadata)) return nullptr;

  LockedCall call(receiver, "Failed to record activity: ");
  if (!call.ok()) return nullptr;
  entry.actor_kind = customers::ActorKind::User;
  if (kind && !parse_kind(*kind, entry.actor_kind)) return nullptr;
  if (metadata && !parse_json_arg(*metadata, "metadata", entry.metadata)) return nullptr;
  if (!parse_uuid_arg_detailed(subject_id, "subject_id", entry.subject_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  customers::ActivityLogEntry recorded;
  if (!call.take(call.database().activity_logs()->record(std::move(entry)), recorded))
    return nullptr;
  call.finish();
  return create_py_object(cls::ActivityLogEntry, activity_log_entry_to_py(recorded));
  KPY_GUARD_END(nullptr)
}

PyObject* activity_logs_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kGetSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  LockedCall call(receiver, "Failed to get activity log entry: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!parse_uuid_arg_detailed(id_text, "activity_log", id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::optional<customers::ActivityLogEntry> found;
  if (!call.take(call.database().activity_logs()->get(id), found)) return nullptr;
  call.finish();
  if (!found) Py_RETURN_NONE;
  return create_py_object(cls::ActivityLogEntry, activity_log_entry_to_py(*found));
  KPY_GUARD_END(nullptr)
}

PyObject* activity_logs_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[6];
  if (!take_fastcall_args(kListSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::ActivityLogFilter filter;
  std::optional<std::string> subject_id, kind;
  if (!optional_text_arg(slots[0], "subject_type", filter.subject_type)) return nullptr;
  if (!optional_text_arg(slots[1], "subject_id", subject_id)) return nullptr;
  if (!optional_text_arg(slots[2], "action", filter.action)) return nullptr;
  if (!optional_text_arg(slots[3], "actor_kind", kind)) return nullptr;
  if (!optional_u32_arg(slots[4], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[5], "offset", filter.offset)) return nullptr;
  LockedCall call(receiver, "Failed to list activity logs: ");
  if (!call.ok()) return nullptr;
  if (!parse_optional_uuid_arg(subject_id, "subject_id", filter.subject_id)) return nullptr;
  if (kind) {
    customers::ActorKind parsed;
    if (!parse_kind(*kind, parsed)) return nullptr;
    filter.actor_kind = parsed;
  }
  if (!call.require(kCapability)) return nullptr;
  std::vector<customers::ActivityLogEntry> rows;
  if (!call.take(call.database().activity_logs()->list(std::move(filter)), rows)) return nullptr;
  call.finish();
  return entry_list(std::move(rows));
  KPY_GUARD_END(nullptr)
}

PyObject* activity_logs_history_for_subject(PyObject* self, PyObject* const* args,
                                            Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[2];
  if (!take_fastcall_args(kHistorySignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string subject_type, subject_text;
  if (!text_arg(slots[0], "subject_type", subject_type)) return nullptr;
  if (!text_arg(slots[1], "subject_id", subject_text)) return nullptr;
  LockedCall call(receiver, "Failed to get activity history: ");
  if (!call.ok()) return nullptr;
  Uuid subject_id;
  if (!parse_uuid_arg_detailed(subject_text, "subject_id", subject_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::vector<customers::ActivityLogEntry> rows;
  if (!call.take(call.database().activity_logs()->history_for_subject(subject_type, subject_id),
                 rows))
    return nullptr;
  call.finish();
  return entry_list(std::move(rows));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
