// Python methods of Segments (capability code 2), including memberships, and
// the constructor of SegmentRuleInput.
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/customers/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/py_ref.hpp"
#include "engine/domains/customers/segments/repository.hpp"

namespace kestrune::py {
namespace {

// Serves the segment and membership calls of Python, and builds the rule inputs that callers pass
// to create and update. Rules travel in two stages: their texts are copied out of the Python
// objects while arguments are read, and the operators are parsed later, in the database step. From
// then on the work needs no Python rule object. Every repository call comes after require has
// accepted the backend, because segments() is dereferenced right there. The three calls on a
// segment and customer pair share by_member.
constexpr auto kCapability = database::BackendCapability::Segments;

// A Signature and not a Method: the constructor does not go through run_method and has no failure
// prefix to give.
constexpr Signature kRuleInputSignature{"SegmentRuleInput.__new__()", kConstructSegmentRuleInputParams};
// `rules` has a default other than None: an explicit None reaches the list check.
constexpr Method kCreate{"Segments.create()", kSegmentsCreateParams,
                         "Failed to create segment: "};
constexpr Method kGet{"Segments.get()", kSegmentsGetParams, "Failed to get segment: "};
constexpr Method kDelete{"Segments.delete()", kSegmentsDeleteParams, "Failed to delete segment: "};
constexpr Method kUpdate{"Segments.update()", kSegmentsUpdateParams, "Failed to update segment: "};
constexpr Method kList{"Segments.list()", kSegmentsListParams, "Failed to list segments: "};
constexpr Method kAddMember{"Segments.add_member()", kSegmentsAddMemberParams,
                            "Failed to add segment member: "};
constexpr Method kRemoveMember{"Segments.remove_member()", kSegmentsRemoveMemberParams,
                               "Failed to remove segment member: "};
constexpr Method kIsMember{"Segments.is_member()", kSegmentsIsMemberParams,
                           "Failed to check segment membership: "};
constexpr Method kListMembers{"Segments.list_members()", kSegmentsListMembersParams,
                              "Failed to list segment members: "};

// The three texts of every SegmentRuleInput of a sequence (not a str), copied now.
bool extract_segment_rule_inputs(PyObject* o, std::vector<SegmentRuleInputPy>& out) {
  Py_ssize_t hint = 0;
  if (!noted(check_list_argument(o, hint), "rules")) return false;
  // For a list or tuple this is a new reference to the same object; another iterable is first
  // copied into a list. PyRef releases the reference on every way out of the function.
  PyRef fast = PyRef::steal(PySequence_Fast(o, "rules must be a sequence"));
  // A null result means that Python has already set the error, so none is raised here.
  if (!fast) return noted(false, "rules");
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
  // The item pointers are borrowed from fast: they are not released one by one, and fast has to
  // outlive the loop.
  PyObject** items = PySequence_Fast_ITEMS(fast.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = items[i];
    // The type test must come before as_record, which treats the object as holding a
    // SegmentRuleInputPy without asking again.
    if (!is_instance_of(item, cls::SegmentRuleInput)) {
      fail_not_instance(item, "SegmentRuleInput");
      return noted(false, "rules");
    }
    auto* rule = as_record<SegmentRuleInputPy>(item);
    // Taken afresh for each item and released at the end of the pass, so at most one rule is
    // borrowed by this loop at a time.
    ReadBorrow borrow(rule->borrow);
    if (!borrow.ok()) {
      fail_read_borrow();
      return false;
    }
    // Copies the record while the borrow is held, so later changes to the Python object cannot
    // reach the rules being saved.
    out.push_back(rule->record);
  }
  return true;
}

// Operators read ASCII case-insensitively; the first bad one is refused.
bool segment_rules_from_py(const std::vector<SegmentRuleInputPy>& inputs,
                           std::vector<customers::SegmentRule>& out) {
  // Rules ahead of a bad one are already in out when this returns false. Both callers give up at
  // that point, so the partial list never reaches the repository.
  for (const SegmentRuleInputPy& input : inputs) {
    auto op = customers::parse_segment_operator(input.operator_);
    if (!op) {
      // The message quotes the text as the caller wrote it: an unknown operator "near" gives
      // Invalid segment operator 'near'.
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

// add_member, remove_member and is_member: two ids parsed under the lock.
template <const Method& M, typename Value, typename Run>
PyObject* by_member(PyObject* self, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, Value& value, Run&& run,
                    BuildPhase build) {
  // Both ids stay text until the database step. The result of run lands in value, a local of the
  // calling method, and build reads it from there afterwards.
  std::string_view segment_text, customer_text;
  return run_method<M>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, M["segment_id"], segment_text) &&
               text_view_arg(s, M["customer_id"], customer_text);
      },
      [&](Call& c) {
        Uuid segment_id, customer_id;
        // The segment id is checked first, so when both are malformed the message speaks of the
        // segment. run gets the repository by reference, which is why require has to stand before
        // it.
        return uuid_arg_or(segment_text, "Invalid segment UUID", segment_id) &&
               uuid_arg_or(customer_text, "Invalid customer UUID", customer_id) &&
               c.require(kCapability) &&
               c.take(run(*c.database().segments(), segment_id, customer_id), value);
      },
      build);
}

}  // namespace

std::vector<std::string> segment_type_texts() {
  std::vector<std::string> out;
  // The types are listed by hand, so a new SegmentType shows up here only when it is added to this
  // list.
  for (auto type : {customers::SegmentType::Static, customers::SegmentType::Dynamic})
    out.emplace_back(customers::segment_type_text(type));
  return out;
}

std::vector<std::string> segment_operator_texts() {
  std::vector<std::string> out;
  // Counting works only while the operators are numbered from 0 without gaps and
  // kSegmentOperatorCount matches their number.
  for (std::size_t i = 0; i < customers::kSegmentOperatorCount; ++i)
    out.emplace_back(customers::segment_operator_text(static_cast<customers::SegmentOperator>(i)));
  return out;
}

// Called as a type constructor, so the arguments come as a tuple and a dict, not as the array the
// other methods get. It only stores three texts: an unknown operator is accepted here and refused
// when the rule is used in create or update.
PyObject* construct_segment_rule_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kRuleInputSignature.params.size()];
  // The array has one slot for each parameter of the signature, and the slots may be read only
  // after this call has succeeded.
  if (!take_tuple_args(kRuleInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kRuleInputSignature>(slots);
  SegmentRuleInputPy input;
  if (!text_arg(s, kRuleInputSignature["field"], input.field)) return nullptr;
  // Python sees the name operator; the field has a trailing underscore because operator is a C++
  // keyword.
  if (!text_arg(s, kRuleInputSignature["operator"], input.operator_)) return nullptr;
  if (!text_arg(s, kRuleInputSignature["value"], input.value)) return nullptr;
  return create_py_object(cls::SegmentRuleInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

KPY_API_METHOD(segments_create) {
  customers::CreateSegment input;
  std::optional<std::string> type;
  std::vector<SegmentRuleInputPy> rules;
  customers::Segment created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // An empty rules slot means the argument was left out, and the segment is then created
        // with an empty rule list.
        return text_arg(s, kCreate["name"], input.name) &&
               optional_text_arg(s, kCreate["description"], input.description) &&
               optional_text_arg(s, kCreate["segment_type"], type) &&
               (s[kCreate["rules"]] == nullptr || extract_segment_rule_inputs(s[kCreate["rules"]], rules));
      },
      [&](Call& c) {
        // Without a type, input.segment_type keeps the value CreateSegment starts with.
        if (type) {
          auto parsed = customers::parse_segment_type(*type);
          if (!parsed) return fail_value("Invalid segment_type (use static or dynamic)");
          input.segment_type = *parsed;
        }
        // The rules must be in input before it is moved into create; the left-to-right order of &&
        // guarantees this.
        return segment_rules_from_py(rules, input.rules) && c.require(kCapability) &&
               c.take(c.database().segments()->create(std::move(input)), created);
      },
      [&] { return segment_object(created); });
}

KPY_API_METHOD(segments_get) {
  std::optional<customers::Segment> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().segments()->get(id), found);
      },
      [&] { return optional_record(cls::Segment, found, segment_to_py); });
}

KPY_API_METHOD(segments_update) {
  std::string_view id_text;
  customers::UpdateSegment changes;
  std::optional<std::string> description;
  // The outer optional separates leaving the rules alone from replacing them. Omitted rules stay
  // empty and change nothing, while an empty list sends a replacement with no rules in it.
  std::optional<std::vector<SegmentRuleInputPy>> rules;
  customers::Segment updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        if (!text_view_arg(s, kUpdate["id"], id_text) || !optional_text_arg(s, kUpdate["name"], changes.name) ||
            !optional_text_arg(s, kUpdate["description"], description))
          return false;
        if (s[kUpdate["rules"]] != nullptr) {
          // Creates the vector before it is filled, so that an empty sequence still counts as
          // given.
          rules.emplace();
          if (!extract_segment_rule_inputs(s[kUpdate["rules"]], *rules)) return false;
        }
        // None leaves the description as it is: it cannot be cleared from here.
        if (description) changes.description = std::optional<std::string>(*description);
        return true;
      },
      [&](Call& c) {
        Uuid id;
        if (!uuid_arg_or(id_text, "Invalid UUID", id)) return false;
        if (rules) {
          // Engages the change even when there are no inputs to convert; otherwise an empty list
          // would look like no change at all.
          changes.rules.emplace();
          if (!segment_rules_from_py(*rules, *changes.rules)) return false;
        }
        return c.require(kCapability) &&
               c.take(c.database().segments()->update(id, std::move(changes)), updated);
      },
      [&] { return segment_object(updated); });
}

KPY_API_METHOD(segments_list) {
  customers::SegmentFilter filter;
  std::optional<std::string> type;
  std::vector<customers::Segment> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["segment_type"], type) &&
               optional_text_arg(s, kList["name"], filter.name) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        if (type) {
          // The parse result goes straight into the filter, so the check below is essential: an
          // unknown type leaves the field empty, which would otherwise read as no type condition
          // and list segments of both types.
          filter.segment_type = customers::parse_segment_type(*type);
          if (!filter.segment_type) return fail_value("Invalid segment_type");
        }
        return c.require(kCapability) &&
               c.take(c.database().segments()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::Segment, rows, segment_to_py); });
}

KPY_API_METHOD(segments_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        // Deleting yields nothing to convert; done only receives the success, and Python gets
        // None.
        Unit done;
        return c.require(kCapability) && c.take(c.database().segments()->delete_segment(id), done);
      },
      py_none);
}

KPY_API_METHOD(segments_add_member) {
  // Declared here so that the build step can still read the membership after by_member has filled
  // it.
  customers::SegmentMembership added;
  return by_member<kAddMember>(
      KPY_ROAD_ARGS, added,
      [](const customers::SegmentRepository& r, const Uuid& s, const Uuid& c) {
        return r.add_member(s, c);
      },
      [&] { return create_py_object(cls::SegmentMembership, segment_membership_to_py(added)); });
}

KPY_API_METHOD(segments_remove_member) {
  Unit done;
  return by_member<kRemoveMember>(
      KPY_ROAD_ARGS, done,
      [](const customers::SegmentRepository& r, const Uuid& s, const Uuid& c) {
        return r.remove_member(s, c);
      },
      py_none);
}

KPY_API_METHOD(segments_is_member) {
  // Filled with the repository's answer before the last lambda runs; the lambda captures it by
  // reference and so sees the new value. A failed lookup ends earlier and does not turn into
  // False.
  bool member = false;
  return by_member<kIsMember>(
      KPY_ROAD_ARGS, member,
      [](const customers::SegmentRepository& r, const Uuid& s, const Uuid& c) {
        return r.is_member(s, c);
      },
      [&] { return py_bool(member); });
}

KPY_API_METHOD(segments_list_members) {
  std::string_view segment_text;
  // Both stay optional all the way into list_members, so an omitted limit or offset reaches the
  // repository as not given, with no default chosen here.
  std::optional<std::uint32_t> limit, offset;
  std::vector<customers::SegmentMembership> rows;
  return run_method<kListMembers>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kListMembers["segment_id"], segment_text) &&
               optional_u32_arg(s, kListMembers["limit"], limit) && optional_u32_arg(s, kListMembers["offset"], offset);
      },
      [&](Call& c) {
        Uuid segment_id;
        // As in by_member, a malformed segment id is reported before the backend's capability is
        // looked at.
        return uuid_arg_or(segment_text, "Invalid segment UUID", segment_id) &&
               c.require(kCapability) &&
               c.take(c.database().segments()->list_members(segment_id, limit, offset), rows);
      },
      [&] { return record_list(cls::SegmentMembership, rows, segment_membership_to_py); });
}

}  // namespace kestrune::py
