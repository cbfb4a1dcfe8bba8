// Python methods of ActivityLogs (capability code 23).
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/customers/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/domains/customers/activity_logs/repository.hpp"

namespace kestrune::py {
namespace {

// The four methods below pass this to c.require before they touch activity_logs(), after their own
// arguments have been parsed.
constexpr auto kCapability = database::BackendCapability::ActivityLogs;

constexpr Method kRecord{"ActivityLogs.record()", kActivityLogsRecordParams,
                         "Failed to record activity: "};
constexpr Method kGet{"ActivityLogs.get()", kActivityLogsGetParams, "Failed to get activity log entry: "};
constexpr Method kList{"ActivityLogs.list()", kActivityLogsListParams, "Failed to list activity logs: "};
constexpr Method kHistory{"ActivityLogs.history_for_subject()", kActivityLogsHistoryForSubjectParams,
                          "Failed to get activity history: "};

// The message repeats the rejected text, so the caller can see which value was wrong. out is
// written only when the text is known.
bool parse_kind(const std::string& text, customers::ActorKind& out) {
  auto kind = customers::parse_actor_kind(text);
  if (!kind) return fail_value("Invalid actor kind: " + text);
  out = *kind;
  return true;
}

// run_id_method calls its parser with just the text and the target. This wrapper fits
// parse_uuid_arg_detailed to that shape by fixing the label used in the error.
bool activity_log_id(std::string_view text, Uuid& id) {
  return parse_uuid_arg_detailed(text, "activity_log", id);
}

}  // namespace

// The list is built from the enumeration through actor_kind_text, so no second list of texts has
// to be kept here. It stands outside the unnamed namespace so that other source files can call it.
std::vector<std::string> actor_kind_texts() {
  return enum_texts<customers::ActorKind, customers::actor_kind_text>();
}

KPY_API_METHOD(activity_logs_record) {
  customers::NewActivityLogEntry entry;
  std::string_view subject_id;
  std::optional<std::string> kind, metadata;
  customers::ActivityLogEntry recorded;
  return run_method<kRecord>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kRecord["subject_type"], entry.subject_type) &&
               text_view_arg(s, kRecord["subject_id"], subject_id) &&
               text_arg(s, kRecord["action"], entry.action) && text_arg(s, kRecord["summary"], entry.summary) &&
               optional_text_arg(s, kRecord["actor_kind"], kind) &&
               optional_text_arg(s, kRecord["actor"], entry.actor) &&
               optional_text_arg(s, kRecord["metadata"], metadata);
      },
      [&](Call& c) {
        // The default must be set before the optional text is parsed: an omitted actor_kind
        // records the entry as User, and a given one replaces it. Placed after the parse, this
        // line would overwrite the caller's choice.
        entry.actor_kind = customers::ActorKind::User;
        if (kind && !parse_kind(*kind, entry.actor_kind)) return false;
        // Metadata is given as JSON text and parsed here, so malformed JSON is refused before
        // storage is asked. The checks run kind, metadata, subject_id, and the first to fail
        // supplies the error.
        if (metadata && !parse_json_arg(*metadata, "metadata", entry.metadata)) return false;
        return parse_uuid_arg_detailed(subject_id, "subject_id", entry.subject_id) &&
               c.require(kCapability) &&
               c.take(c.database().activity_logs()->record(std::move(entry)), recorded);
      },
      [&] { return create_py_object(cls::ActivityLogEntry, activity_log_entry_to_py(recorded)); });
}

// The stored entry is not wrapped directly: activity_log_entry_to_py turns it into the form that
// the Python class holds, here and in the other methods that return entries.
KPY_API_METHOD(activity_logs_get) {
  std::optional<customers::ActivityLogEntry> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, activity_log_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().activity_logs()->get(id), found);
      },
      [&] { return optional_record(cls::ActivityLogEntry, found, activity_log_entry_to_py); });
}

KPY_API_METHOD(activity_logs_list) {
  customers::ActivityLogFilter filter;
  std::optional<std::string> subject_id, kind;
  std::vector<customers::ActivityLogEntry> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["subject_type"], filter.subject_type) &&
               optional_text_arg(s, kList["subject_id"], subject_id) &&
               optional_text_arg(s, kList["action"], filter.action) &&
               optional_text_arg(s, kList["actor_kind"], kind) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // An omitted subject_id is accepted and sets no subject in the filter; only a text that is
        // present and malformed ends the call.
        if (!parse_optional_uuid_arg(subject_id, "subject_id", filter.subject_id)) return false;
        if (kind) {
          // parsed has no value until parse_kind succeeds, so it may be read only after that test.
          // An omitted kind leaves the filter's actor_kind unset, unlike in record, where it means
          // User.
          customers::ActorKind parsed;
          if (!parse_kind(*kind, parsed)) return false;
          filter.actor_kind = parsed;
        }
        return c.require(kCapability) &&
               c.take(c.database().activity_logs()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::ActivityLogEntry, rows, activity_log_entry_to_py); });
}

// Unlike list, this method requires both halves of the subject and takes no limit or offset, so
// the call has no way to ask for a single page.
KPY_API_METHOD(activity_logs_history_for_subject) {
  std::string subject_type;
  std::string_view subject_text;
  std::vector<customers::ActivityLogEntry> rows;
  return run_method<kHistory>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kHistory["subject_type"], subject_type) &&
               text_view_arg(s, kHistory["subject_id"], subject_text);
      },
      [&](Call& c) {
        Uuid subject_id;
        // Only the id is checked for its form; subject_type is passed to storage as the caller
        // wrote it.
        return parse_uuid_arg_detailed(subject_text, "subject_id", subject_id) &&
               c.require(kCapability) &&
               c.take(c.database().activity_logs()->history_for_subject(subject_type, subject_id),
                      rows);
      },
      [&] { return record_list(cls::ActivityLogEntry, rows, activity_log_entry_to_py); });
}

}  // namespace kestrune::py
