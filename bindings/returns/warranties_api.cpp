// Python methods of Warranties and the reprs of Warranty and WarrantyClaim:
// one warranty storage call per method, no events.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/returns/bindings.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/warranties/repository.hpp"

namespace kestrune::py {
namespace {

using warranties::ClaimResolution;
using warranties::Warranty;
using warranties::WarrantyClaim;

// Each Method constant ties the Python-facing name to its parameter list and the wording for a
// failure. The constants are constexpr because methods with converters pass them as template
// arguments, and keys such as kCreate["customer_id"] are looked up by name while the binding
// compiles. A renamed parameter therefore has to change in the list and in the key together.
constexpr Method kCreate{"Warranties.create()", kWarrantiesCreateParams, "Failed to create warranty: "};
constexpr Method kGet{"Warranties.get()", kWarrantiesGetParams, "Failed to get warranty: "};
// An empty parameter list: the method takes no arguments, so its constant is passed to run_method
// as an ordinary value along with self.
constexpr Method kList{"Warranties.list()", {}, "Failed to list warranties: "};
constexpr Method kCreateClaim{"Warranties.create_claim()", kWarrantiesCreateClaimParams,
                              "Failed to create claim: "};
constexpr Method kApproveClaim{"Warranties.approve_claim()", kWarrantiesApproveClaimParams,
                               "Failed to approve claim: "};
constexpr Method kDenyClaim{"Warranties.deny_claim()", kWarrantiesDenyClaimParams, "Failed to deny claim: "};
constexpr Method kCompleteClaim{"Warranties.complete_claim()", kWarrantiesCompleteClaimParams,
                                "Failed to complete claim: "};
constexpr Method kCount{"Warranties.count()", {}, "Failed to count warranties: "};

// The resolutions a caller may name; any other text, "none" included, is none.
constexpr ClaimResolution kNamedResolutions[] = {ClaimResolution::Repair, ClaimResolution::Replacement,
                                                 ClaimResolution::Refund, ClaimResolution::StoreCredit,
                                                 ClaimResolution::Denied};

// Turns free text into a resolution without ever raising an error: text that matches nothing gives
// None, so the caller cannot tell a misspelling from a deliberate "none".
ClaimResolution lenient_resolution(const std::string& text) {
  // Only the caller's text is lowered, so "REFUND" and "Refund" compare alike. Spaces are not
  // trimmed, and the comparison is for the whole text.
  const std::string lower = to_lower_full(text);
  for (ClaimResolution resolution : kNamedResolutions)
    if (lower == warranties::claim_resolution_text(resolution)) return resolution;
  return ClaimResolution::None;
}

}  // namespace

// Builds the list from the same array that lenient_resolution searches, so a resolution added
// there is both accepted and listed. Of the five entries, four come out, in array order, because
// Denied is skipped.
std::vector<std::string> completion_resolution_texts() {
  std::vector<std::string> out;
  for (ClaimResolution resolution : kNamedResolutions) {
    if (resolution != ClaimResolution::Denied) out.emplace_back(warranties::claim_resolution_text(resolution));
  }
  return out;
}

namespace {

// Absent text succeeds and leaves `out` as the caller made it, so `out` has to start empty.
// Present text must parse: an empty string counts as present and goes to the parser too.
bool optional_uuid_or(const std::optional<std::string>& text, std::string_view message, std::optional<Uuid>& out) {
  if (!text) return true;
  // Parsed into a local first, so a failed parse leaves `out` unchanged.
  Uuid id;
  if (!uuid_arg_or(*text, message, id)) return false;
  out = id;
  return true;
}

// A claim decision on one id: the storage call `decide` and its result.
PyObject* claim_object(WarrantyClaim& claim) { return create_py_object(cls::WarrantyClaim, std::move(claim)); }

}  // namespace

KPY_API_METHOD(warranties_create) {
  // These locals carry values between the lambdas, which capture them by reference. customer_text
  // is a view into the Python argument and must not outlive the call, while the optional texts are
  // owned copies.
  std::string_view customer_text;
  std::optional<std::string> product_text, order_text;
  warranties::CreateWarranty input;
  Warranty created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that fails to convert, so a single Python error
        // is set. duration_months goes straight into the input; when left out it stays absent.
        return text_view_arg(s, kCreate["customer_id"], customer_text) &&
               optional_text_arg(s, kCreate["product_id"], product_text) &&
               optional_text_arg(s, kCreate["order_id"], order_text) &&
               optional_i32_arg(s, kCreate["duration_months"], input.duration_months);
      },
      [&](Call& c) {
        // The UUIDs are parsed after all arguments have converted, so a wrong type in a later
        // argument is reported before a malformed customer id. Among the ids, the customer comes
        // first, then product, then order, each with its own message.
        if (!uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id)) return false;
        if (!optional_uuid_or(product_text, "Invalid product UUID", input.product_id)) return false;
        if (!optional_uuid_or(order_text, "Invalid order UUID", input.order_id)) return false;
        // The input is given up to the storage call here, so nothing may read it afterwards; the
        // result lambda uses only `created`.
        return c.take(c.database().warranties()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Warranty, std::move(created)); });
}

KPY_API_METHOD(warranties_get) {
  // Optional because an id may match no warranty: the lookup can succeed with nothing found, and
  // optional_record builds the result for both cases.
  std::optional<Warranty> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().warranties()->get_warranty(id), found); },
      [&] { return optional_record(cls::Warranty, found); });
}

KPY_API_NOARGS(warranties_list) {
  // Filled by the storage call, then emptied record by record: the lambda moves each Warranty into
  // its Python object rather than copying it.
  std::vector<Warranty> rows;
  return run_method(
      kList, self,
      [&](Call& c) { return c.take(c.database().warranties()->list(warranties::WarrantyFilter{}), rows); },
      [&] { return record_list(cls::Warranty, rows, [](Warranty&& w) { return std::move(w); }); });
}

// Uses the same default-built filter as warranties_list, so neither method lets the Python caller
// narrow the selection.
KPY_API_NOARGS(warranties_count) {
  std::int64_t count = 0;
  return run_method(
      kCount, self,
      [&](Call& c) { return c.take(c.database().warranties()->count(warranties::WarrantyFilter{}), count); },
      [&] { return PyLong_FromLongLong(count); });
}

KPY_API_METHOD(warranties_create_claim) {
  std::string_view warranty_text;
  warranties::CreateWarrantyClaim input;
  WarrantyClaim created;
  return run_method<kCreateClaim>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // issue_description is copied into the input because it is stored there as an owned
        // string; the warranty id is needed only for parsing, so a view is enough.
        return text_view_arg(s, kCreateClaim["warranty_id"], warranty_text) &&
               text_arg(s, kCreateClaim["issue_description"], input.issue_description) &&
               optional_text_arg(s, kCreateClaim["contact_email"], input.contact_email);
      },
      [&](Call& c) {
        if (!uuid_arg_or(warranty_text, "Invalid warranty UUID", input.warranty_id)) return false;
        return c.take(c.database().warranties()->create_claim(std::move(input)), created);
      },
      [&] { return claim_object(created); });
}

// With a single id as its argument, the method leaves conversion and parsing to run_id_method, and
// its lambda receives a finished Uuid.
KPY_API_METHOD(warranties_approve_claim) {
  WarrantyClaim approved;
  return run_id_method(
      kApproveClaim, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().warranties()->approve_claim(id), approved); },
      [&] { return claim_object(approved); });
}

KPY_API_METHOD(warranties_deny_claim) {
  std::string_view id_text;
  std::string reason;
  WarrantyClaim denied;
  // Takes a second argument besides the id, so it cannot use run_id_method and parses the id
  // itself, with the same plain_uuid_text that the id methods pass in.
  return run_method<kDenyClaim>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kDenyClaim["id"], id_text) && text_arg(s, kDenyClaim["reason"], reason); },
      [&](Call& c) {
        Uuid id;
        // Returning false here ends the method before the storage call, so a malformed id changes
        // no claim.
        if (!plain_uuid_text(id_text, id)) return false;
        return c.take(c.database().warranties()->deny_claim(id, reason), denied);
      },
      [&] { return claim_object(denied); });
}

KPY_API_METHOD(warranties_complete_claim) {
  std::string_view id_text;
  std::string resolution;
  WarrantyClaim completed;
  return run_method<kCompleteClaim>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kCompleteClaim["id"], id_text) &&
                            text_arg(s, kCompleteClaim["resolution"], resolution); },
      [&](Call& c) {
        Uuid id;
        if (!plain_uuid_text(id_text, id)) return false;
        // The text is mapped only once the id has parsed. Unmatched text does not stop the call:
        // the claim is completed with ClaimResolution::None.
        return c.take(c.database().warranties()->complete_claim(id, lenient_resolution(resolution)), completed);
      },
      [&] { return claim_object(completed); });
}

PyObject* warranty_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<WarrantyPy>(self);
  // The borrow must be taken before the record is touched and lives until the function returns, so
  // it covers the reference `w` while the text is being built.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const WarrantyPy& w = o->record;
  // The status and type helpers' results are wrapped in std::string because they are joined with
  // +. A warranty numbered W-1 starts as Warranty(number='W-1', status='.
  return text_to_py("Warranty(number='" + w.warranty_number + "', status='" +
                    std::string(warranties::warranty_status_text(w.status)) + "', type='" +
                    std::string(warranties::warranty_type_text(w.warranty_type)) + "')");
  KPY_GUARD_END(nullptr)
}

PyObject* warranty_claim_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<WarrantyClaimPy>(self);
  // Same order as in warranty_repr: borrow, check, then read the record by reference. A refused
  // borrow returns before any field is read.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const WarrantyClaimPy& c = o->record;
  return text_to_py("WarrantyClaim(number='" + c.claim_number + "', status='" +
                    std::string(warranties::claim_status_text(c.status)) + "')");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
