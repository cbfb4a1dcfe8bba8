// Python methods of Returns, the repr of Return and the
// CreateReturnItemInput constructor. The request checks, the review
// decisions and their events live in the returns service; here arguments are
// converted and results built.
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/returns/bindings.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/returns/repository.hpp"
#include "engine/domains/returns/service.hpp"

namespace kestrune::py {
namespace {

// The parameter tables are those the class rows in classes.cpp publish, so the documented and the
// accepted arguments come from one place.
constexpr Method kCreate{"Returns.create()", kReturnsCreateParams, "Failed to create return: "};
constexpr Method kGet{"Returns.get()", kReturnsGetParams, "Failed to get return: "};
constexpr Method kApprove{"Returns.approve()", kReturnsApproveParams, "Failed to approve return: "};
constexpr Method kReject{"Returns.reject()", kReturnsRejectParams, "Failed to reject return: "};
// list and count have no parameters and use the form of run_method that takes the Method and self
// directly, without a step for reading arguments.
constexpr Method kList{"Returns.list()", {}, "Failed to list returns: "};
constexpr Method kCount{"Returns.count()", {}, "Failed to count returns: "};
constexpr Signature kInputSignature{"CreateReturnItemInput.__new__()", kConstructCreateReturnItemInputParams};

// The reasons a caller may name; any other text, "other" included, is other.
constexpr ReturnReason kNamedReasons[] = {ReturnReason::Defective,        ReturnReason::WrongItem,
                                          ReturnReason::NotAsDescribed,   ReturnReason::ChangedMind,
                                          ReturnReason::BetterPriceFound, ReturnReason::NoLongerNeeded,
                                          ReturnReason::Damaged};

// Never fails. "Defective" is lower-cased and matches Defective, while "broken" matches nothing
// and becomes Other. Blanks are not trimmed, so " defective" becomes Other too. The comparison
// works only while the texts of return_reason_text are themselves lower case.
ReturnReason lenient_reason(const std::string& text) {
  const std::string lower = to_lower_full(text);
  for (ReturnReason reason : kNamedReasons)
    if (lower == returns::return_reason_text(reason)) return reason;
  return ReturnReason::Other;
}

}  // namespace

// Gives eight texts: the seven of kNamedReasons in table order, then "other", which is added by
// hand because the table leaves it out. A reason added to the table is then both accepted by
// create and listed here.
std::vector<std::string> return_reason_texts() {
  std::vector<std::string> out;
  for (ReturnReason reason : kNamedReasons) out.emplace_back(returns::return_reason_text(reason));
  out.emplace_back(returns::return_reason_text(ReturnReason::Other));
  return out;
}

KPY_API_METHOD(returns_create) {
  std::string_view order_text;
  std::string reason_text;
  std::vector<CreateReturnItemInputPy> items;
  std::optional<std::string> reason_details, idempotency_key;
  returns::Return created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["order_id"], order_text) && text_arg(s, kCreate["reason"], reason_text) &&
               input_list_arg(s, kCreate["items"], cls::CreateReturnItemInput, items) &&
               optional_text_arg(s, kCreate["reason_details"], reason_details) &&
               optional_text_arg(s, kCreate["idempotency_key"], idempotency_key);
      },
      [&](Call& c) {
        returns::CreateReturn request;
        // A bad order id is refused at once with this fixed message, unlike a bad line id further
        // down, which travels on to storage.
        if (!uuid_arg_or(order_text, "Invalid order UUID", request.order_id)) return false;
        request.reason = lenient_reason(reason_text);
        request.items.reserve(items.size());
        for (const CreateReturnItemInputPy& in : items) {
          returns::CreateReturnItem item;
          // A line id that is not a UUID gets a fresh one, which storage then
          // reports as an order line it cannot find.
          auto parsed = Uuid::parse(in.order_item_id);
          item.order_item_id = parsed.ok() ? parsed.value() : Uuid::new_v4();
          // Passed on as given: zero, a negative number or more than was shipped is not caught
          // here but left to the service.
          item.quantity = in.quantity;
          request.items.push_back(item);
        }
        request.reason_details = std::move(reason_details);
        request.idempotency_key = std::move(idempotency_key);
        // The repository handle is obtained and used within one full expression, so even a
        // temporary handle stays alive until request_return is done and its result taken.
        if (!c.take(returns::request_return(*c.database().returns(), c.events(), std::move(request)), created))
          return false;
        // Reached only after request_return has succeeded, so a refused request does not raise the
        // counter.
        c.metrics().count(c.metrics().returns_created);
        return true;
      },
      [&] { return create_py_object(cls::Return, std::move(created)); });
}

// An unknown id is not an error: the call succeeds with found empty and Python receives None.
KPY_API_METHOD(returns_get) {
  std::optional<returns::Return> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().returns()->get(id), found); },
      [&] { return optional_record(cls::Return, found); });
}

KPY_API_METHOD(returns_approve) {
  returns::Return approved;
  return run_id_method(
      kApprove, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        // Goes through the service and not straight to the repository, because the service checks
        // the state and needs c.events() for the event of the decision.
        return c.take(returns::approve_return(*c.database().returns(), c.events(), id), approved);
      },
      [&] { return create_py_object(cls::Return, std::move(approved)); });
}

// Uses run_method because run_id_method reads an id alone and a reason is needed here. It parses
// the id with the same plain_uuid_text as get and approve, so a malformed id is treated alike in
// all three.
KPY_API_METHOD(returns_reject) {
  std::string_view id_text;
  std::string reason;
  returns::Return rejected;
  return run_method<kReject>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kReject["id"], id_text) && text_arg(s, kReject["reason"], reason); },
      [&](Call& c) {
        Uuid id;
        if (!plain_uuid_text(id_text, id)) return false;
        return c.take(returns::reject_return(*c.database().returns(), c.events(), id, reason), rejected);
      },
      [&] { return create_py_object(cls::Return, std::move(rejected)); });
}

// Lists with a default-constructed filter, since the Python method offers none. The conversion
// lambda just moves each row, because the Python object holds the engine's Return unchanged.
KPY_API_NOARGS(returns_list) {
  std::vector<returns::Return> rows;
  return run_method(
      kList, self, [&](Call& c) { return c.take(c.database().returns()->list(returns::ReturnFilter{}), rows); },
      [&] { return record_list(cls::Return, rows, [](returns::Return&& r) { return std::move(r); }); });
}

KPY_API_NOARGS(returns_count) {
  std::int64_t count = 0;
  return run_method(
      kCount, self, [&](Call& c) { return c.take(c.database().returns()->count(returns::ReturnFilter{}), count); },
      [&] { return PyLong_FromLongLong(count); });
}

// Reads only the record held in the object, with no database call, and gives a text such as
// Return(id='...', status='requested', reason='defective').
PyObject* return_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<ReturnPy>(self);
  // Must be a named local: it holds the read borrow until the function returns, so the record is
  // not read without it while the text is put together. When the borrow is refused, the function
  // leaves before touching the record.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const ReturnPy& r = o->record;
  return text_to_py("Return(id='" + r.id.to_string() + "', status='" +
                    std::string(returns::return_status_text(r.status)) + "', reason='" +
                    std::string(returns::return_reason_text(r.reason)) + "')");
  KPY_GUARD_END(nullptr)
}

// Takes the arguments into one slot per parameter, here two, and then converts them in order; the
// first that fails ends the call with nullptr. The text of order_item_id is not checked as a UUID.
PyObject* construct_create_return_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kInputSignature.params.size()];
  if (!take_tuple_args(kInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kInputSignature>(slots);
  CreateReturnItemInputPy input;
  if (!text_arg(s, kInputSignature["order_item_id"], input.order_item_id)) return nullptr;
  if (!i32_arg(s, kInputSignature["quantity"], input.quantity)) return nullptr;
  return create_py_object(cls::CreateReturnItemInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
