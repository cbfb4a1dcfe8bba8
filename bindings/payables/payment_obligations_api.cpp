// Python methods of PaymentObligations: one storage call a method, the
// stored obligation converted with its outstanding amount derived.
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
using payables::PaymentObligation;

// Carries each PaymentObligations call through three steps, given to run_method as lambdas: copy
// the Python arguments into local C++ values, parse them and make the storage call, then build the
// Python result. The locals are captured by reference and hand the outcome of one step to the
// next; a step that fails returns false. Arguments are parsed before the backend is asked for, so
// a malformed id is reported even where the backend is unavailable. Stored obligations pass
// through obligation_to_py; the dashboard figures do not.
Result<PaymentObligationPy, std::string> obligation_to_py(PaymentObligation&& o) {
  // Comes first because it needs the obligation whole, before members are moved out of it; a
  // failure here returns the error text instead of a record.
  KR_ASSIGN(Decimal outstanding, payables::obligation_outstanding(o));
  // Values meet members by position, and swapping amount with amount_paid would still compile. The
  // empty braces hold the place of linked_bill_ids, filled by the loop below.
  PaymentObligationPy p{o.id, std::move(o.number), o.supplier_id, o.purchase_order_id, o.amount, o.amount_paid, outstanding,
                 o.currency.to_string(), o.due_date.to_string(),
                 std::string(payables::payment_obligation_status_text(o.status)), {}, std::move(o.notes),
                 o.created_at, o.updated_at};
  for (const Uuid& id : o.linked_bill_ids) p.linked_bill_ids.push_back(id.to_string());
  return p;
}

// A Method joins the name for messages, the parameter table and the opening of a failure message.
// Lookups such as kObCreate["amount"] must use a name from that table.
constexpr Method kObCreate{"PaymentObligations.create()", kObCreateParams,
                           "Failed to create payment obligation: "};
constexpr Method kObGet{"PaymentObligations.get()", kObGetParams, "Failed to get payment obligation: "};
constexpr Method kObList{"PaymentObligations.list()", kObListParams, "Failed to list payment obligations: "};
constexpr Method kObPay{"PaymentObligations.record_payment()", kObRecordPaymentParams,
                        "Failed to record payment: "};
constexpr Method kObStatus{"PaymentObligations.set_status()", kObSetStatusParams,
                           "Failed to set payment obligation status: "};
constexpr Method kObLink{"PaymentObligations.link_bill()", kObLinkBillParams, "Failed to link bill: "};
constexpr Method kObDash{"PaymentObligations.dashboard()", kObDashboardParams,
                         "Failed to build payment obligation dashboard: "};

// Stands to the left of && before each repository call, so that a refused capability keeps the
// call from being made.
bool obligations(Call& c) { return c.require(BackendCapability::PaymentObligations); }

// "PAID" is accepted, since case is ignored; "settled" fails with "Invalid payment obligation
// status: settled" and leaves out unchanged.
bool obligation_status_arg(const std::string& text, payables::PaymentObligationStatus& out) {
  auto parsed = payables::parse_payment_obligation_status(text);
  if (!parsed) return fail_value("Invalid payment obligation status: " + text);
  out = *parsed;
  return true;
}

// Moves from its argument although it takes a plain reference, so the caller's record is spent
// afterwards and must not be used again.
PyObject* obligation_object(PaymentObligationPy& o) { return create_py_object(cls::PaymentObligation, std::move(o)); }

}  // namespace

KPY_API_METHOD(ob_create) {
  std::string supplier_text, amount_text, due_text;
  std::optional<std::string> po_text, currency_text, notes;
  PaymentObligationPy created;
  return run_method<kObCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The chain stops at the first argument that cannot be taken, so one call reports one
        // error.
        return text_arg(s, kObCreate["supplier_id"], supplier_text) && text_arg(s, kObCreate["amount"], amount_text) &&
               text_arg(s, kObCreate["due_date"], due_text) &&
               optional_text_arg(s, kObCreate["purchase_order_id"], po_text) &&
               optional_text_arg(s, kObCreate["currency"], currency_text) &&
               optional_text_arg(s, kObCreate["notes"], notes);
      },
      [&](Call& c) {
        payables::CreatePaymentObligation in;
        // The order decides which mistake is reported: with a bad amount and a bad due date, the
        // amount is named.
        if (!parse_uuid_arg(supplier_text, "supplier_id", in.supplier_id) ||
            !parse_optional_uuid_arg(po_text, "purchase_order_id", in.purchase_order_id) ||
            !parse_decimal_arg(amount_text, "amount", in.amount) ||
            !parse_optional_currency_code_arg(currency_text, in.currency) ||
            !parse_date_arg(due_text, "due_date", in.due_date)) {
          return false;
        }
        in.notes = std::move(notes);
        return obligations(c) &&
               convert_one(c, c.database().payment_obligations()->create(std::move(in)), created, obligation_to_py);
      },
      [&] { return obligation_object(created); });
}

// A malformed id is an error, while a well-formed id without an obligation leaves found empty and
// gives None.
KPY_API_METHOD(ob_get) {
  std::string id_text;
  std::optional<PaymentObligationPy> found;
  return run_method<kObGet>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kObGet["id"], id_text); },
      [&](Call& c) {
        Uuid id;
        if (!parse_uuid_arg(id_text, "payment_obligation", id)) return false;
        return obligations(c) &&
               convert_optional(c, c.database().payment_obligations()->get(id), found, obligation_to_py);
      },
      [&] { return optional_record(cls::PaymentObligation, found); });
}

KPY_API_METHOD(ob_list) {
  SupplierListArgs list;
  std::optional<std::string> due_text;
  payables::PaymentObligationFilter filter;
  std::vector<PaymentObligationPy> rows;
  return run_method<kObList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // take_page writes limit and offset straight into the filter, whereas the texts wait in
        // list and due_text for parsing.
        return list.take_filters<kObList>(s) && optional_text_arg(s, kObList["due_before"], due_text) &&
               SupplierListArgs::take_page<kObList>(s, filter);
      },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(list.supplier_text, "supplier_id", filter.supplier_id)) return false;
        // None leaves the filter's status unset and matches any status; a given text, even an
        // empty one, has to parse.
        if (list.status_text) {
          payables::PaymentObligationStatus status;
          if (!obligation_status_arg(*list.status_text, status)) return false;
          filter.status = status;
        }
        if (!parse_optional_date_arg(due_text, "due_before", filter.due_before)) return false;
        std::vector<PaymentObligation> stored;
        return obligations(c) && c.take(c.database().payment_obligations()->list(std::move(filter)), stored) &&
               convert_all(c, stored, rows, obligation_to_py);
      },
      [&] { return create_py_list(cls::PaymentObligation, std::move(rows)); });
}

// Returns the obligation as stored after the payment. For 100.50 owed, paying 40.25 gives
// "partially_paid" with 60.25 outstanding; paying 60.25 more gives "paid".
KPY_API_METHOD(ob_record_payment) {
  std::string id_text, amount_text;
  PaymentObligationPy updated;
  return run_method<kObPay>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_arg(s, kObPay["id"], id_text) && text_arg(s, kObPay["amount"], amount_text); },
      [&](Call& c) {
        Uuid id;
        Decimal amount;
        if (!parse_uuid_arg(id_text, "payment_obligation", id) || !parse_decimal_arg(amount_text, "amount", amount)) {
          return false;
        }
        return obligations(c) &&
               convert_one(c, c.database().payment_obligations()->record_payment(id, amount), updated,
                           obligation_to_py);
      },
      [&] { return obligation_object(updated); });
}

// Marking an unpaid obligation of 100 as "paid" leaves amount_paid at 0, so outstanding still
// reads 100. Use record_payment to change the amounts.
KPY_API_METHOD(ob_set_status) {
  std::string id_text, status_text;
  PaymentObligationPy updated;
  return run_method<kObStatus>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_arg(s, kObStatus["id"], id_text) && text_arg(s, kObStatus["status"], status_text); },
      [&](Call& c) {
        Uuid id;
        payables::PaymentObligationStatus status;
        if (!parse_uuid_arg(id_text, "payment_obligation", id) || !obligation_status_arg(status_text, status)) {
          return false;
        }
        return obligations(c) &&
               convert_one(c, c.database().payment_obligations()->set_status(id, status), updated, obligation_to_py);
      },
      [&] { return obligation_object(updated); });
}

// The ids carry different labels, "payment_obligation" and "bill_id", to tell a mistake in one
// from a mistake in the other.
KPY_API_METHOD(ob_link_bill) {
  std::string id_text, bill_text;
  PaymentObligationPy updated;
  return run_method<kObLink>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_arg(s, kObLink["id"], id_text) && text_arg(s, kObLink["bill_id"], bill_text); },
      [&](Call& c) {
        Uuid id, bill_id;
        if (!parse_uuid_arg(id_text, "payment_obligation", id) || !parse_uuid_arg(bill_text, "bill_id", bill_id)) {
          return false;
        }
        return obligations(c) &&
               convert_one(c, c.database().payment_obligations()->link_bill(id, bill_id), updated, obligation_to_py);
      },
      [&] { return obligation_object(updated); });
}

// The day comes from the caller and no clock is read here, so figures can be taken at any date.
KPY_API_METHOD(ob_dashboard) {
  std::string today_text;
  payables::PaymentObligationDashboard d;
  return run_method<kObDash>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kObDash["today"], today_text); },
      [&](Call& c) {
        Date today;
        if (!parse_date_arg(today_text, "today", today)) return false;
        return obligations(c) && c.take(c.database().payment_obligations()->dashboard(today), d);
      },
      [&] {
        // Filled by position; exchanging the two counts or the two amounts would go unnoticed by
        // the compiler.
        return create_py_object(cls::PaymentObligationDashboard,
                                PaymentObligationDashboardPy{d.open_count, d.total_outstanding, d.overdue_count, d.overdue_amount});
      });
}

}  // namespace kestrune::py
