// Python methods of Prepayments (capability code 21) and the prepayment records.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/payments/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/payments/prepayments/repository.hpp"

namespace kestrune::py {
namespace {

using payments::Prepayment;
using payments::PrepaymentApplication;

// Each method below chains require(kCapability) before its repository call with &&, so
// prepayments() is not reached when the check fails. The unnamed namespace lets another source
// file reuse short names such as kCapability and kCreate; compiled together as one translation
// unit, the two sets would clash.
constexpr auto kCapability = database::BackendCapability::Prepayments;

// A method's Python name, its parameter table and its failure prefix travel together; the prefix
// ends in a colon and a space so that a reason can follow. Arguments are looked up by name, as in
// kCreate["amount"], so a name used that way has to match the table. run_method takes the constant
// as a template argument, which is why it must stay constexpr.
constexpr Method kCreate{"Prepayments.create()", kPrepaymentsCreateParams, "Failed to create prepayment: "};
constexpr Method kGet{"Prepayments.get()", kPrepaymentsGetParams, "Failed to get prepayment: "};
constexpr Method kApplications{"Prepayments.list_applications()", kPrepaymentsListApplicationsParams,
                               "Failed to list prepayment applications: "};
constexpr Method kRefund{"Prepayments.refund()", kPrepaymentsRefundParams, "Failed to refund prepayment: "};
constexpr Method kList{"Prepayments.list()", kPrepaymentsListParams, "Failed to list prepayments: "};
constexpr Method kApply{"Prepayments.apply()", kPrepaymentsApplyParams, "Failed to apply prepayment: "};
constexpr Method kReverse{"Prepayments.reverse_application()", kPrepaymentsReverseApplicationParams,
                          "Failed to reverse prepayment application: "};

// Taking the record by value lets its texts be moved out; a caller that is done with its record
// passes std::move and saves the copies. Amounts leave as text, so no binary rounding touches
// their digits.
PrepaymentPy prepayment_to_py(Prepayment p) {
  PrepaymentPy out;
  out.id = p.id.to_string();
  out.number = std::move(p.number);
  out.supplier_id = p.supplier_id.to_string();
  out.amount = p.amount.to_string();
  out.remaining = p.remaining.to_string();
  out.currency = p.currency.to_string();
  out.status = std::string(payments::prepayment_status_text(p.status));
  out.method = std::move(p.method);
  out.reference = std::move(p.reference);
  out.memo = std::move(p.memo);
  out.created_at = p.created_at.to_rfc3339();
  out.updated_at = p.updated_at.to_rfc3339();
  return out;
}

// The reversed flag is carried along, so a reader of the list can tell a reversed application from
// one still in force.
PrepaymentApplicationPy application_to_py(PrepaymentApplication a) {
  PrepaymentApplicationPy out;
  out.id = a.id.to_string();
  out.prepayment_id = a.prepayment_id.to_string();
  out.target_type = std::string(payments::prepayment_target_type_text(a.target_type));
  out.target_id = a.target_id.to_string();
  out.amount = a.amount.to_string();
  out.reversed = a.reversed;
  out.created_at = a.created_at.to_rfc3339();
  return out;
}

// Fixes the entity name for the error text and has the (text, id) shape that run_id_method is
// given as its parser. The methods with more arguments than an id call it directly, so a bad
// prepayment id is handled alike in both cases.
bool prepayment_id(std::string_view text, Uuid& id) { return parse_uuid_arg(text, "prepayment", id); }

}  // namespace

KPY_API_METHOD(prepayments_create) {
  // The locals carry data between the three lambdas, which capture them by reference: the first
  // fills the texts, the second parses them and stores the result, the third builds the Python
  // object. The views own no characters, so the text behind them must stay alive until the second
  // lambda has parsed it.
  std::string_view supplier_text, amount_text;
  std::optional<std::string> currency;
  payments::CreatePrepayment input;
  Prepayment created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Method, reference and memo need no parsing and go straight into input; supplier, amount
        // and currency wait as text for the next step.
        return text_view_arg(s, kCreate["supplier_id"], supplier_text) &&
               text_view_arg(s, kCreate["amount"], amount_text) &&
               optional_text_arg(s, kCreate["currency"], currency) &&
               optional_text_arg(s, kCreate["method"], input.method) &&
               optional_text_arg(s, kCreate["reference"], input.reference) &&
               optional_text_arg(s, kCreate["memo"], input.memo);
      },
      [&](Call& c) {
        // The arguments are parsed before the capability check, so a malformed amount is reported
        // even on a backend without prepayments. Moving input empties it, so this step may run
        // only once per call.
        return parse_uuid_arg(supplier_text, "supplier_id", input.supplier_id) &&
               parse_decimal_arg(amount_text, "amount", input.amount) &&
               parse_optional_currency_code_arg(currency, input.currency) && c.require(kCapability) &&
               c.take(c.database().prepayments()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Prepayment, prepayment_to_py(std::move(created))); });
}

KPY_API_METHOD(prepayments_get) {
  // An optional keeps "no such prepayment" apart from a failed call; optional_record receives it
  // still unopened.
  std::optional<Prepayment> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, prepayment_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().prepayments()->get(id), found);
      },
      [&] { return optional_record(cls::Prepayment, found, prepayment_to_py); });
}

KPY_API_METHOD(prepayments_list) {
  std::optional<std::string> supplier, status;
  payments::PrepaymentFilter filter;
  std::vector<Prepayment> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["supplier_id"], supplier) && optional_text_arg(s, kList["status"], status) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(supplier, "supplier_id", filter.supplier_id)) return false;
        if (status) {
          // The parser returns an empty optional for a text it does not know. Without the check
          // below, a misspelled status would look like no status filter at all.
          filter.status = payments::parse_prepayment_status(*status);
          if (!filter.status) return fail_value("Invalid prepayment status");
        }
        return c.require(kCapability) && c.take(c.database().prepayments()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::Prepayment, rows, prepayment_to_py); });
}

KPY_API_METHOD(prepayments_apply) {
  std::string_view id_text, type_text, target_text, amount_text;
  Prepayment applied;
  return run_method<kApply>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kApply["id"], id_text) && text_view_arg(s, kApply["target_type"], type_text) &&
               text_view_arg(s, kApply["target_id"], target_text) && text_view_arg(s, kApply["amount"], amount_text);
      },
      [&](Call& c) {
        // The checks run in the order id, target type, target id, amount. If both the type and the
        // target id are bad, the caller hears only about the type.
        Uuid id;
        payments::ApplyPrepayment input;
        if (!prepayment_id(id_text, id)) return false;
        auto type = payments::parse_prepayment_target_type(type_text);
        if (!type) return fail_value("Invalid prepayment target type");
        input.target_type = *type;
        return parse_uuid_arg(target_text, "target_id", input.target_id) &&
               parse_decimal_arg(amount_text, "amount", input.amount) && c.require(kCapability) &&
               c.take(c.database().prepayments()->apply(id, std::move(input)), applied);
      },
      [&] { return create_py_object(cls::Prepayment, prepayment_to_py(std::move(applied))); });
}

KPY_API_METHOD(prepayments_list_applications) {
  std::vector<PrepaymentApplication> rows;
  return run_id_method(
      kApplications, KPY_ROAD_ARGS, prepayment_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().prepayments()->list_applications(id), rows);
      },
      [&] { return record_list(cls::PrepaymentApplication, rows, application_to_py); });
}

KPY_API_METHOD(prepayments_reverse_application) {
  // Both ids go to the repository, and what comes back is the prepayment, not the application that
  // was reversed.
  std::string_view id_text, application_text;
  Prepayment reversed;
  return run_method<kReverse>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kReverse["id"], id_text) &&
               text_view_arg(s, kReverse["application_id"], application_text);
      },
      [&](Call& c) {
        Uuid id, application;
        return prepayment_id(id_text, id) && parse_uuid_arg(application_text, "application", application) &&
               c.require(kCapability) &&
               c.take(c.database().prepayments()->reverse_application(id, application), reversed);
      },
      [&] { return create_py_object(cls::Prepayment, prepayment_to_py(std::move(reversed))); });
}

KPY_API_METHOD(prepayments_refund) {
  // Only the id reaches the repository; there is no amount from the caller to parse or pass on.
  Prepayment refunded;
  return run_id_method(
      kRefund, KPY_ROAD_ARGS, prepayment_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().prepayments()->refund(id), refunded);
      },
      [&] { return create_py_object(cls::Prepayment, prepayment_to_py(std::move(refunded))); });
}

}  // namespace kestrune::py
