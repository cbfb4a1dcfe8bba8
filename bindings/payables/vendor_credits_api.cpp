// Python methods of VendorCredits: one storage call a method; a credit
// applies to a bill or a payment obligation and can be reversed.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/payables/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/payables/repository.hpp"

namespace kestrune::py {
namespace {

using database::BackendCapability;
using payables::VendorCredit;
using payables::VendorCreditApplication;

// Takes the credit by rvalue so its number and memo move into the Python-side value instead of
// being copied; the source must not be read for those strings afterwards. The values are
// positional, so their order alone decides which field each one lands in, and amount and remaining
// are easy to swap by mistake.
VendorCreditPy credit_to_py(VendorCredit&& v) {
  return VendorCreditPy{v.id,     std::move(v.number), v.supplier_id, v.vendor_return_id, v.amount, v.remaining,
                  v.currency.to_string(), std::string(payables::vendor_credit_status_text(v.status)),
                  std::move(v.memo), v.created_at, v.updated_at};
}

// The target type is turned into text because target_id means nothing without it: the pair
// together says which kind of record the credit was applied to.
VendorCreditApplicationPy application_to_py(VendorCreditApplication&& a) {
  return VendorCreditApplicationPy{a.id, a.vendor_credit_id, std::string(payables::vendor_credit_target_type_text(a.target_type)),
                       a.target_id, a.amount, a.reversed, a.created_at};
}

// Each constant ties a Python-visible name to its parameter table and the prefix of its failure
// message. They are constexpr because run_method takes them as template arguments, and the bodies
// look arguments up by name, as in kVcCreate["amount"], so a renamed parameter has to change in
// the table and in the body together.
constexpr Method kVcCreate{"VendorCredits.create()", kVcCreateParams, "Failed to create vendor credit: "};
constexpr Method kVcGet{"VendorCredits.get()", kVcGetParams, "Failed to get vendor credit: "};
constexpr Method kVcList{"VendorCredits.list()", kVcListParams, "Failed to list vendor credits: "};
constexpr Method kVcApply{"VendorCredits.apply()", kVcApplyParams, "Failed to apply vendor credit: "};
constexpr Method kVcApps{"VendorCredits.list_applications()", kVcListApplicationsParams,
                         "Failed to list vendor credit applications: "};
constexpr Method kVcReverse{"VendorCredits.reverse_application()", kVcReverseParams,
                            "Failed to reverse vendor credit application: "};
constexpr Method kVcCancel{"VendorCredits.cancel()", kVcCancelParams, "Failed to cancel vendor credit: "};

// Stands to the left of && before every use of vendor_credits(), so the repository pointer is not
// dereferenced when the backend lacks this capability.
bool credits(Call& c) { return c.require(BackendCapability::VendorCredits); }

// Moves out of the caller's variable although it takes a plain reference, so a result can be
// turned into an object only once.
PyObject* credit_object(VendorCredit& v) { return create_py_object(cls::VendorCredit, credit_to_py(std::move(v))); }

// The credit's id argument: "Invalid vendor credit UUID".
bool credit_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "vendor credit", out); }

}  // namespace

// The three lambdas pass data through the locals declared here, which they capture by reference:
// the first fills the texts from the argument slots, the second parses them and calls storage, the
// third builds the Python object from created.
KPY_API_METHOD(vc_create) {
  std::string supplier_text, amount_text;
  std::optional<std::string> return_text, currency_text, memo;
  VendorCredit created;
  return run_method<kVcCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The chain stops at the first argument that fails, so the order here decides which bad
        // argument is reported.
        return text_arg(s, kVcCreate["supplier_id"], supplier_text) && text_arg(s, kVcCreate["amount"], amount_text) &&
               optional_text_arg(s, kVcCreate["vendor_return_id"], return_text) &&
               optional_text_arg(s, kVcCreate["currency"], currency_text) &&
               optional_text_arg(s, kVcCreate["memo"], memo);
      },
      [&](Call& c) {
        payables::CreateVendorCredit in;
        // Text becomes typed values before the capability check and the storage call, so a
        // malformed id or amount ends the call with nothing written. With both a bad supplier_id
        // and a bad amount, supplier_id is the one reported.
        if (!parse_uuid_arg(supplier_text, "supplier_id", in.supplier_id) ||
            !parse_optional_uuid_arg(return_text, "vendor_return_id", in.vendor_return_id) ||
            !parse_decimal_arg(amount_text, "amount", in.amount) ||
            !parse_optional_currency_code_arg(currency_text, in.currency)) {
          return false;
        }
        // The memo is free text with nothing to parse, so it is moved across once the other fields
        // have passed.
        in.memo = std::move(memo);
        return credits(c) && c.take(c.database().vendor_credits()->create(std::move(in)), created);
      },
      [&] { return credit_object(created); });
}

// The optional keeps a lookup that finds no credit apart from a failed one: the first is an empty
// found, the second a false from the lambda.
KPY_API_METHOD(vc_get) {
  std::optional<VendorCredit> found;
  return run_id_method(
      kVcGet, KPY_ROAD_ARGS, credit_id,
      [&](Call& c, const Uuid& id) { return credits(c) && c.take(c.database().vendor_credits()->get(id), found); },
      [&] { return optional_record(cls::VendorCredit, found, [](VendorCredit&& v) { return credit_to_py(std::move(v)); }); });
}

// The filter is passed to list.take along with the slots, while the supplier and status texts wait
// in list until the second lambda can parse them and report a failure.
KPY_API_METHOD(vc_list) {
  SupplierListArgs list;
  payables::VendorCreditFilter filter;
  std::vector<VendorCredit> rows;
  return run_method<kVcList>(
      KPY_ROAD_ARGS, [&](auto s) { return list.take<kVcList>(s, filter); },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(list.supplier_text, "supplier_id", filter.supplier_id)) return false;
        // An omitted status leaves the filter open. A text the parser does not know would also
        // leave filter.status empty, so without the check below a misspelled status would list
        // credits as if no status had been asked for.
        if (list.status_text) {
          filter.status = payables::parse_vendor_credit_status(*list.status_text);
          if (!filter.status) return fail_value("Invalid vendor credit status");
        }
        return credits(c) && c.take(c.database().vendor_credits()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::VendorCredit, rows, [](VendorCredit&& v) { return credit_to_py(std::move(v)); }); });
}

// The result is the credit after the application, not the application record itself; the records
// come from vc_list_applications.
KPY_API_METHOD(vc_apply) {
  std::string id_text, type_text, target_text, amount_text;
  VendorCredit updated;
  return run_method<kVcApply>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kVcApply["id"], id_text) && text_arg(s, kVcApply["target_type"], type_text) &&
               text_arg(s, kVcApply["target_id"], target_text) && text_arg(s, kVcApply["amount"], amount_text);
      },
      [&](Call& c) {
        Uuid id;
        payables::ApplyVendorCredit in;
        // Checks run in the order id, target type, target id, amount, and the first failure ends
        // the call before storage is touched.
        if (!credit_id(id_text, id)) return false;
        auto type = payables::parse_vendor_credit_target_type(type_text);
        if (!type) return fail_value("Invalid vendor credit target type");
        // The optional may be dereferenced only after the test above; in.target_type then tells
        // storage how to read target_id.
        in.target_type = *type;
        if (!parse_uuid_arg(target_text, "target_id", in.target_id) ||
            !parse_decimal_arg(amount_text, "amount", in.amount)) {
          return false;
        }
        return credits(c) && c.take(c.database().vendor_credits()->apply(id, std::move(in)), updated);
      },
      [&] { return credit_object(updated); });
}

KPY_API_METHOD(vc_list_applications) {
  std::vector<VendorCreditApplication> rows;
  return run_id_method(
      kVcApps, KPY_ROAD_ARGS, credit_id,
      [&](Call& c, const Uuid& id) {
        return credits(c) && c.take(c.database().vendor_credits()->list_applications(id), rows);
      },
      [&] {
        // Each application is moved out of rows as it is converted, so rows is spent once the list
        // is built.
        return record_list(cls::VendorCreditApplication, rows,
                           [](VendorCreditApplication&& a) { return application_to_py(std::move(a)); });
      });
}

// Needs the credit's id as well as the application's, and returns the updated credit.
KPY_API_METHOD(vc_reverse) {
  std::string id_text, app_text;
  VendorCredit updated;
  return run_method<kVcReverse>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_arg(s, kVcReverse["id"], id_text) &&
                            text_arg(s, kVcReverse["application_id"], app_text); },
      [&](Call& c) {
        Uuid id, app;
        if (!credit_id(id_text, id) || !parse_uuid_arg(app_text, "application", app)) return false;
        // Both arguments are Uuid values, so the compiler would not notice them swapped: the
        // credit comes first, the application second.
        return credits(c) && c.take(c.database().vendor_credits()->reverse_application(id, app), updated);
      },
      [&] { return credit_object(updated); });
}

// With an id as its only argument, this goes through run_id_method, which uses credit_id to parse
// the text and hands the lambda a ready Uuid.
KPY_API_METHOD(vc_cancel) {
  VendorCredit updated;
  return run_id_method(
      kVcCancel, KPY_ROAD_ARGS, credit_id,
      [&](Call& c, const Uuid& id) { return credits(c) && c.take(c.database().vendor_credits()->cancel(id), updated); },
      [&] { return credit_object(updated); });
}

}  // namespace kestrune::py
