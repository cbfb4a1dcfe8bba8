// Python methods of Segments (capability code 2), including memberships, and
// the constructor of SegmentRuleInput.
#include <string>
#include <type_traits>

#include "bindings/customers/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/commerce/id_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/py_ref.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/customers/segments/repository.hpp"

namespace kestrune::py {
namespace {

constexpr auto kCapability = database::BackendCapability::Segments;

constexpr const char* kRuleInputParams[] = {"field", "operator", "value"};
constexpr Signature kRuleInputSignature{"SegmentRuleInput.__new__()", kRuleInputParams, 3};
constexpr const char* kCreateParams[] = {"name", "description", "segment_type", "rules"};
// `rules` has a default other than None: an explicit None reaches the list check.
constexpr Signature kCreateSignature{"Segments.create()", kCreateParams, 1, 1u << 3};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetSignature{"Segments.get()", kIdParams, 1};
constexpr Signature kDeleteSignature{"Segments.delete()", kIdParams, 1};
constexpr const char* kUpdateParams[] = {"id", "name", "description", "rules"};
constexpr Signature kUpdateSignature{"Segments.update()", kUpdateParams, 1};
constexpr const char* kListParams[] = {"segment_type", "name", "limit", "offset"};
constexpr Signature kListSignature{"Segments.list()", kListParams, 0};
constexpr const char* kMemberParams[] = {"segment_id", "customer_id"};
constexpr Signature kAddMemberSignature{"Segments.add_member()", kMemberParams, 2};
constexpr Signature kRemoveMemberSignature{"Segments.remove_member()", kMemberParams, 2};
constexpr Signature kIsMemberSignature{"Segments.is_member()", kMemberParams, 2};
constexpr const char* kListMembersParams[] = {"segment_id", "limit", "offset"};
constexpr Signature kListMembersSignature{"Segments.list_members()", kListMembersParams, 1};

// The three texts of every SegmentRuleInput of a sequence (not a str), copied now.
bool extract_segment_rule_inputs(PyObject* o, std::vector<SegmentRuleInputPy>& out) {
  Py_ssize_t hint = 0;
  if (!noted(check_list_argument(o, hint), "rules")) return false;
  PyRef fast = PyRef::steal(PySequence_Fast(o, "rules must be a sequence"));
  if (!fast) return noted(false, "rules");
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
  PyObject** items = PySequence_Fast_ITEMS(fast.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = items[i];
    if (!is_instance_of(item, cls::SegmentRuleInput)) {
      fail_not_instance(item, "SegmentRuleInput");
      return noted(false, "rules");
    }
    auto* rule = as_record<SegmentRuleInputPy>(item);
    ReadBorrow borrow(rule->borrow);
    if (!borrow.ok()) {
      fail_read_borrow();
      return false;
    }
    out.push_back(rule->record);
  }
  return true;
}

// Operators read ASCII case-insensitively; the first bad one is refused.
bool segment_rules_from_py(const std::vector<SegmentRuleInputPy>& inputs,
                           std::vector<customers::SegmentRule>& out) {
  for (const SegmentRuleInputPy& input : inputs) {
    auto op = customers::parse_segment_operator(input.operator_);
    if (!op) {
      raise_value_error("Invalid segment operator '" + input.operator_ + "'");
      return false;
    }
    out.push_back(customers::SegmentRule{input.field, *op, input.value});
  }
  return true;
}

PyObject* segment_object(const customers::Segment& s) {
  return create_py_object(cls::Segment, segment_to_py(s));
}

template <typename Call, typename Convert>
PyObject* with_id(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  const Signature& signature, const char* prefix, Call&& run, Convert&& convert) {
  return call_with_id(
      self, args, nargs, kwnames, signature, prefix, kCapability,
      [](database::Database& db) { return db.segments(); },
      [](std::string_view text, Uuid& id) { return uuid_arg_or(text, "Invalid UUID", id); },
      std::forward<Call>(run), std::forward<Convert>(convert));
}

// add_member, remove_member and is_member: two ids parsed under the lock.
template <typename Call, typename Convert>
PyObject* with_member(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      const Signature& signature, const char* prefix, Call&& run,
                      Convert&& convert) {
  PyObject* slots[2];
  if (!take_fastcall_args(signature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string segment_text, customer_text;
  if (!text_arg(slots[0], "segment_id", segment_text)) return nullptr;
  if (!text_arg(slots[1], "customer_id", customer_text)) return nullptr;
  LockedCall call(receiver, prefix);
  if (!call.ok()) return nullptr;
  Uuid segment_id, customer_id;
  if (!uuid_arg_or(segment_text, "Invalid segment UUID", segment_id)) return nullptr;
  if (!uuid_arg_or(customer_text, "Invalid customer UUID", customer_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  auto repo = call.database().segments();
  std::remove_cvref_t<decltype(run(*repo, segment_id, customer_id).value())> value{};
  if (!call.take(run(*repo, segment_id, customer_id), value)) return nullptr;
  call.finish();
  return convert(std::move(value));
}

}  // namespace

PyObject* construct_segment_rule_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[3];
  if (!take_tuple_args(kRuleInputSignature, args, kwargs, slots)) return nullptr;
  SegmentRuleInputPy input;
  if (!text_arg(slots[0], "field", input.field)) return nullptr;
  if (!text_arg(slots[1], "operator", input.operator_)) return nullptr;
  if (!text_arg(slots[2], "value", input.value)) return nullptr;
  return create_py_object(cls::SegmentRuleInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

PyObject* segments_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_fastcall_args(kCreateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::CreateSegment input;
  std::optional<std::string> type;
  std::vector<SegmentRuleInputPy> rules;
  if (!text_arg(slots[0], "name", input.name)) return nullptr;
  if (!optional_text_arg(slots[1], "description", input.description)) return nullptr;
  if (!optional_text_arg(slots[2], "segment_type", type)) return nullptr;
  if (slots[3] != nullptr && !extract_segment_rule_inputs(slots[3], rules)) return nullptr;

  LockedCall call(receiver, "Failed to create segment: ");
  if (!call.ok()) return nullptr;
  if (type) {
    auto parsed = customers::parse_segment_type(*type);
    if (!parsed) return raise_value_error("Invalid segment_type (use static or dynamic)");
    input.segment_type = *parsed;
  }
  if (!segment_rules_from_py(rules, input.rules)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  customers::Segment created;
  if (!call.take(call.database().segments()->create(std::move(input)), created)) return nullptr;
  call.finish();
  return segment_object(created);
  KPY_GUARD_END(nullptr)
}

PyObject* segments_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kGetSignature, "Failed to get segment: ",
      [](const customers::SegmentRepository& r, const Uuid& id) { return r.get(id); },
      [](std::optional<customers::Segment> found) -> PyObject* {
        if (!found) Py_RETURN_NONE;
        return segment_object(*found);
      });
  KPY_GUARD_END(nullptr)
}

PyObject* segments_update(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_fastcall_args(kUpdateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  customers::UpdateSegment changes;
  std::optional<std::string> description;
  std::optional<std::vector<SegmentRuleInputPy>> rules;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  if (!optional_text_arg(slots[1], "name", changes.name)) return nullptr;
  if (!optional_text_arg(slots[2], "description", description)) return nullptr;
  if (slots[3] != nullptr) {
    rules.emplace();
    if (!extract_segment_rule_inputs(slots[3], *rules)) return nullptr;
  }
  // None leaves the description as it is: it cannot be cleared from here.
  if (description) changes.description = std::optional<std::string>(*description);

  LockedCall call(receiver, "Failed to update segment: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!uuid_arg_or(id_text, "Invalid UUID", id)) return nullptr;
  if (rules) {
    changes.rules.emplace();
    if (!segment_rules_from_py(*rules, *changes.rules)) return nullptr;
  }
  if (!call.require(kCapability)) return nullptr;
  customers::Segment updated;
  if (!call.take(call.database().segments()->update(id, std::move(changes)), updated))
    return nullptr;
  call.finish();
  return segment_object(updated);
  KPY_GUARD_END(nullptr)
}

PyObject* segments_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_fastcall_args(kListSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::SegmentFilter filter;
  std::optional<std::string> type;
  if (!optional_text_arg(slots[0], "segment_type", type)) return nullptr;
  if (!optional_text_arg(slots[1], "name", filter.name)) return nullptr;
  if (!optional_u32_arg(slots[2], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[3], "offset", filter.offset)) return nullptr;
  LockedCall call(receiver, "Failed to list segments: ");
  if (!call.ok()) return nullptr;
  if (type) {
    filter.segment_type = customers::parse_segment_type(*type);
    if (!filter.segment_type) return raise_value_error("Invalid segment_type");
  }
  if (!call.require(kCapability)) return nullptr;
  std::vector<customers::Segment> rows;
  if (!call.take(call.database().segments()->list(std::move(filter)), rows)) return nullptr;
  call.finish();
  std::vector<SegmentPy> out;
  out.reserve(rows.size());
  for (const auto& s : rows) out.push_back(segment_to_py(s));
  return create_py_list(cls::Segment, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* segments_delete(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kDeleteSignature, "Failed to delete segment: ",
      [](const customers::SegmentRepository& r, const Uuid& id) { return r.delete_segment(id); },
      [](Unit) -> PyObject* { Py_RETURN_NONE; });
  KPY_GUARD_END(nullptr)
}

PyObject* segments_add_member(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_member(
      self, args, nargs, kwnames, kAddMemberSignature, "Failed to add segment member: ",
      [](const customers::SegmentRepository& r, const Uuid& s, const Uuid& c) {
        return r.add_member(s, c);
      },
      [](customers::SegmentMembership m) {
        return create_py_object(cls::SegmentMembership, segment_membership_to_py(m));
      });
  KPY_GUARD_END(nullptr)
}

PyObject* segments_remove_member(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_member(
      self, args, nargs, kwnames, kRemoveMemberSignature, "Failed to remove segment member: ",
      [](const customers::SegmentRepository& r, const Uuid& s, const Uuid& c) {
        return r.remove_member(s, c);
      },
      [](Unit) -> PyObject* { Py_RETURN_NONE; });
  KPY_GUARD_END(nullptr)
}

PyObject* segments_is_member(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_member(
      self, args, nargs, kwnames, kIsMemberSignature, "Failed to check segment membership: ",
      [](const customers::SegmentRepository& r, const Uuid& s, const Uuid& c) {
        return r.is_member(s, c);
      },
      [](bool member) { return PyBool_FromLong(member ? 1 : 0); });
  KPY_GUARD_END(nullptr)
}

PyObject* segments_list_members(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[3];
  if (!take_fastcall_args(kListMembersSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string segment_text;
  std::optional<std::uint32_t> limit, offset;
  if (!text_arg(slots[0], "segment_id", segment_text)) return nullptr;
  if (!optional_u32_arg(slots[1], "limit", limit)) return nullptr;
  if (!optional_u32_arg(slots[2], "offset", offset)) return nullptr;
  LockedCall call(receiver, "Failed to list segment members: ");
  if (!call.ok()) return nullptr;
  Uuid segment_id;
  if (!uuid_arg_or(segment_text, "Invalid segment UUID", segment_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::vector<customers::SegmentMembership> rows;
  if (!call.take(call.database().segments()->list_members(segment_id, limit, offset), rows))
    return nullptr;
  call.finish();
  std::vector<SegmentMembershipPy> out;
  out.reserve(rows.size());
  for (const auto& m : rows) out.push_back(segment_membership_to_py(m));
  return create_py_list(cls::SegmentMembership, std::move(out));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
