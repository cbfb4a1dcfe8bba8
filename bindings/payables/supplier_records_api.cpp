// Python classes of payment obligations, vendor credits and vendor returns:
// the three API classes, their read-only records and the vendor return line
// input. Money crosses as exact decimal text, enumerations as snake_case.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/domains/payments/prepayments/model.hpp"

namespace kestrune::py {
namespace {

using database::BackendCapability;
using payables::PaymentObligation;
using payables::VendorCredit;
using payables::VendorCreditApplication;
using payables::VendorReturn;

// CPython calls functions with these flags with self, an argument array, a count and a tuple of
// keyword names. That is the shape move_return spells out and KPY_ROAD_ARGS passes on. The
// is_supported rows take nothing and use METH_NOARGS instead.
constexpr int kArgs = METH_FASTCALL | METH_KEYWORDS;

// Shared by all five enum declarations below, so the text has to stay true of every parser behind
// them. Changing how one parser treats unknown text means giving its declaration a note of its
// own.
constexpr const char* kFoldedRefused = "ASCII case is ignored; any other text is refused";

// The texts come from payment_obligation_status_text, the same function obligation_to_py uses to
// fill the status attribute. The values declared to Python and the values read back from a record
// therefore share one source.
const EnumDecl kPaymentObligationsEnums[] = {
    {"PaymentObligationStatus",
     enum_texts<payables::PaymentObligationStatus, payables::payment_obligation_status_text,
                payables::PaymentObligationStatus::Cancelled>,
     kFoldedRefused},
};

// A credit names its target as a prepayment application does, read by the
// prepayment target parser.
const EnumDecl kVendorCreditsEnums[] = {
    {"VendorCreditStatus",
     enum_texts<payables::VendorCreditStatus, payables::vendor_credit_status_text,
                payables::VendorCreditStatus::Cancelled>,
     kFoldedRefused},
    {"ApplicationTargetType",
     enum_texts<payments::PrepaymentTargetType, payments::prepayment_target_type_text,
                payments::PrepaymentTargetType::PaymentObligation>,
     kFoldedRefused},
};

// The parameter tables cite these names after an @, as in "str | None @VendorReturnReason", so a
// rename here has to be carried into those tables. The reason texts apply both to the input lines
// of create and to the reason attribute of a stored line.
const EnumDecl kVendorReturnsEnums[] = {
    {"VendorReturnStatus",
     enum_texts<payables::VendorReturnStatus, payables::vendor_return_status_text,
                payables::VendorReturnStatus::Cancelled>,
     kFoldedRefused},
    {"VendorReturnReason",
     enum_texts<payables::VendorReturnReason, payables::vendor_return_reason_text,
                payables::VendorReturnReason::Other>,
     kFoldedRefused},
};
// Attribute doc for decimals that need no further explanation. Derived amounts such as outstanding
// and line_total carry their own text, which also gives the formula.
constexpr const char* kExact = "Exact decimal string";

// ---- Records as Python reads them ----

struct ObligationPy {
  // Identifiers stay as Uuid and become text only when Python reads the attribute, through
  // get_uuid_text. Members that get_field reads, such as status and currency, have to be in their
  // final text form already when the record is built.
  Uuid id;
  std::string number;
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  Decimal amount;
  Decimal amount_paid;
  // Derived once in obligation_to_py and then fixed. A record already held by Python keeps its old
  // figure after a later payment; record_payment returns a new record with the new one.
  Decimal outstanding;
  std::string currency;
  std::string due_date;
  std::string status;
  // Held as text, unlike the single ids, because get_field hands the vector over as it stands and
  // has no step that turns each Uuid into a string.
  std::vector<std::string> linked_bill_ids;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

// Filled straight from the native dashboard in the last callback of ob_dashboard. Every member is
// a plain copy, so no conversion that could fail is needed, unlike for obligations and returns.
struct DashboardPy {
  std::uint64_t open_count = 0;
  Decimal total_outstanding;
  std::uint64_t overdue_count = 0;
  Decimal overdue_amount;
};

// A direct image of the stored credit with nothing derived: remaining is the stored balance, not a
// sum over the applications. This is why credit_to_py returns a plain value and not a Result.
struct CreditPy {
  Uuid id;
  std::string number;
  Uuid supplier_id;
  // Empty when the credit was created without a vendor return; the optional getter then gives
  // None.
  std::optional<Uuid> vendor_return_id;
  Decimal amount;
  Decimal remaining;
  std::string currency;
  std::string status;
  std::optional<std::string> memo;
  Instant created_at;
  Instant updated_at;
};

// One use of a credit against a bill or a payment obligation. The pair target_type and target_id
// names the target, and target_id alone does not say which of the two kinds it belongs to.
struct ApplicationPy {
  Uuid id;
  Uuid vendor_credit_id;
  std::string target_type;
  Uuid target_id;
  Decimal amount;
  // A reversal is shown by this flag and not by the row going away: list_applications includes
  // reversed rows, so code that sums the amounts in use has to skip them.
  bool reversed = false;
  Instant created_at;
};

// One line of a return, nested by value in ReturnPy::items and given its own Python class when the
// items attribute is read.
struct ReturnItemPy {
  Uuid id;
  Uuid vendor_return_id;
  Uuid product_id;
  std::string sku;
  Decimal quantity;
  Decimal unit_cost;
  // quantity times unit_cost, computed in return_to_py and not taken from the stored line.
  Decimal line_total;
  std::string reason;
};

// Filled member by member in return_to_py, so it has to be default constructible. convert_one and
// convert_optional rely on the same property when they declare an empty target first.
struct ReturnPy {
  Uuid id;
  std::string number;
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  std::string status;
  std::string currency;
  std::vector<ReturnItemPy> items;
  // The sum of the line totals. return_to_py adds onto the default-constructed value, so the
  // figure depends on a default Decimal being zero.
  Decimal total_credit;
  // Only the flag given to process, as stored with the return. It does not mean that a
  // VendorCredit record exists.
  bool credit_generated = false;
  std::optional<std::string> notes;
  std::optional<Instant> processed_at;
  Instant created_at;
  Instant updated_at;
};

// The raw texts of one input line, kept unparsed because Python can still change them through the
// setters after construction. vr_create parses them, so what counts is their value at the time of
// that call.
struct ReturnItemInputPy {
  std::string product_id;
  std::string quantity;
  std::string unit_cost;
  // Empty means the caller gave no reason. vr_create then leaves the default of the native item in
  // place, documented as "defective".
  std::optional<std::string> reason;
};

// Consumes the stored obligation and can fail only in deriving the outstanding amount, in which
// case KR_ASSIGN returns the error text at once. With an amount of 100.50 and 40.25 paid,
// outstanding is 60.25. The derivation comes first, while the obligation is still whole, because
// the initializer below moves number and notes out of it.
Result<ObligationPy, std::string> obligation_to_py(PaymentObligation&& o) {
  KR_ASSIGN(Decimal outstanding, payables::obligation_outstanding(o));
  ObligationPy p{o.id, std::move(o.number), o.supplier_id, o.purchase_order_id, o.amount, o.amount_paid, outstanding,
                 o.currency.to_string(), o.due_date.to_string(),
                 std::string(payables::payment_obligation_status_text(o.status)), {}, std::move(o.notes),
                 o.created_at, o.updated_at};
  // The braces in the initializer left this list empty, so the loop alone fills it. The order of
  // the stored links is kept.
  for (const Uuid& id : o.linked_bill_ids) p.linked_bill_ids.push_back(id.to_string());
  return p;
}

// Cannot report a failure, so it runs in the final callback while the Python object is being
// built. Its bare return type also means it does not fit convert_all, which expects a Result. The
// number and memo are moved out, leaving the native credit spent.
CreditPy credit_to_py(VendorCredit&& v) {
  return CreditPy{v.id,     std::move(v.number), v.supplier_id, v.vendor_return_id, v.amount, v.remaining,
                  v.currency.to_string(), std::string(payables::vendor_credit_status_text(v.status)),
                  std::move(v.memo), v.created_at, v.updated_at};
}

// Turns the target kind into its snake_case text and copies the rest. Like credit_to_py it has no
// failing step and is called from the last callback, once for each row of record_list.
ApplicationPy application_to_py(VendorCreditApplication&& a) {
  return ApplicationPy{a.id, a.vendor_credit_id, std::string(payables::vendor_credit_target_type_text(a.target_type)),
                       a.target_id, a.amount, a.reversed, a.created_at};
}

// The line totals and the return's total are derived here; a stored return
// whose products leave the decimal range is reported, not shown wrong.
Result<ReturnPy, std::string> return_to_py(VendorReturn&& r) {
  ReturnPy p;
  p.id = r.id;
  p.number = std::move(r.number);
  p.supplier_id = r.supplier_id;
  p.purchase_order_id = r.purchase_order_id;
  p.status = std::string(payables::vendor_return_status_text(r.status));
  p.currency = r.currency.to_string();
  // The loop variable is a non-const reference so that sku can be moved out of each line. The
  // order of the lines is kept.
  for (payables::VendorReturnItem& i : r.items) {
    // A failed multiplication leaves the function here, and the half-filled record is dropped with
    // it. No return reaches Python with some of its totals missing.
    KR_ASSIGN(Decimal line_total, i.quantity.checked_mul(i.unit_cost));
    // Running sum over the lines. Lines of 3 at 2.50 and 2 at 4.00 give line totals of 7.50 and
    // 8.00, so total_credit goes from 0 to 7.50 and then to 15.50. The addition is checked as
    // well, since totals that each fit can still overflow together.
    KR_ASSIGN(p.total_credit, p.total_credit.checked_add(line_total));
    p.items.push_back(ReturnItemPy{i.id, i.vendor_return_id, i.product_id, std::move(i.sku), i.quantity, i.unit_cost,
                                   line_total, std::string(payables::vendor_return_reason_text(i.reason))});
  }
  p.credit_generated = r.credit_generated;
  p.notes = std::move(r.notes);
  p.processed_at = r.processed_at;
  p.created_at = r.created_at;
  p.updated_at = r.updated_at;
  return p;
}

// Converts in phase 2 so that a failing derivation raises like a storage failure.
template <typename Native, typename Py, typename Convert>
bool convert_all(Call& c, std::vector<Native>& rows, std::vector<Py>& out, Convert convert) {
  // Rows are moved from one at a time, so the input vector is used up whether or not the
  // conversion succeeds. An empty input skips the loop and counts as success with an empty output.
  for (Native& row : rows) {
    // The converter has to return a Result, since ok(), error() and value() are called on it.
    // obligation_to_py and return_to_py qualify; credit_to_py and application_to_py do not.
    auto converted = convert(std::move(row));
    if (!converted.ok()) {
      // The first failing row ends the whole call. Earlier rows may already be in the output, but
      // the false return keeps the caller from building a list out of them, so a list method gives
      // either every row or an error.
      c.fail(CommerceError::validation_error(converted.error()));
      return false;
    }
    out.push_back(std::move(converted).value());
  }
  return true;
}

// Takes the repository's result and converts its value. Two different failures lead to false: the
// stored operation itself, recorded by take, and the derivation, recorded by convert_all. The
// output is written only when both succeed.
template <typename Native, typename Py, typename Convert>
bool convert_one(Call& c, Result<Native, CommerceError>&& result, Py& out, Convert convert) {
  Native value;
  if (!c.take(std::move(result), value)) return false;
  // A one-element vector lets the single case share the failure handling of convert_all, so a bad
  // record raises the same kind of error from get as from list.
  std::vector<Native> rows;
  rows.push_back(std::move(value));
  std::vector<Py> converted;
  if (!convert_all(c, rows, converted, convert)) return false;
  // front() is valid here because convert_all returned true for exactly one input row and so
  // pushed exactly one output.
  out = std::move(converted.front());
  return true;
}

// A record that may be absent, through the same conversion: none stays none.
template <typename Native, typename Py, typename Convert>
bool convert_optional(Call& c, Result<std::optional<Native>, CommerceError>&& result, std::optional<Py>& out,
                      Convert convert) {
  std::optional<Native> stored;
  if (!c.take(std::move(result), stored)) return false;
  // Finding nothing is a success: the output stays empty and the method returns None. Returning
  // false here would claim a failure although none was recorded.
  if (!stored) return true;
  Py converted;
  // The value is wrapped as a successful Result only to fit the signature of convert_one. Its take
  // step therefore passes, and the derivation is the one thing that can still fail.
  if (!convert_one(c, Result<Native, CommerceError>(std::move(*stored)), converted, convert)) return false;
  out = std::move(converted);
  return true;
}

// The arguments the three lists share, converted in their order: supplier_id
// and status first, then limit and offset at `page_at`, after any filter of
// the list's own.
struct ListArgs {
  // Kept as text because each list parses the status with its own parser. limit and offset need no
  // such step and go straight into the filter.
  std::optional<std::string> supplier_text, status_text;

  // Reads slots 0 and 1, so each list's parameter table has to begin with supplier_id and status.
  // The && stops at the first bad argument, and that is the one reported.
  bool take_filters(Slots s) {
    return optional_text_arg(s[0], "supplier_id", supplier_text) && optional_text_arg(s[1], "status", status_text);
  }
  // page_at is the slot of limit, and offset has to follow directly after it. The credit and
  // return lists pass 2; ob_list passes 3 because due_before sits in slot 2.
  template <typename Filter>
  static bool take_page(Slots s, std::size_t page_at, Filter& filter) {
    return optional_u32_arg(s[page_at], "limit", filter.limit) &&
           optional_u32_arg(s[page_at + 1], "offset", filter.offset);
  }
  // The whole argument step for a list without a filter of its own. A list that gains an extra
  // parameter has to call the two halves separately, as ob_list does.
  template <typename Filter>
  bool take(Slots s, Filter& filter) {
    return take_filters(s) && take_page(s, 2, filter);
  }
};

// ---- Payment obligations ----

constexpr Param kObCreateParams[] = {
    {"supplier_id", "str"},
    {"amount", "str"},
    {"due_date", "str"},
    {"purchase_order_id", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"notes", "str | None", "None"},
};
// The slot numbers in ob_create follow the row order of kObCreateParams: s[0] is supplier_id, s[3]
// purchase_order_id and s[5] notes. Inserting or moving a row means renumbering the slots in that
// method too.
constexpr Method kObCreate{"PaymentObligations.create()", kObCreateParams,
                           "Failed to create payment obligation: "};
constexpr Param kObGetParams[] = {{"id", "str"}};
constexpr Method kObGet{"PaymentObligations.get()", kObGetParams, "Failed to get payment obligation: "};
constexpr Param kObListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"status", "str | None @PaymentObligationStatus", "None"},
    {"due_before", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
// Its parameter table puts due_before between status and limit, which moves limit to slot 3 and
// offset to slot 4. The other two lists have them at 2 and 3.
constexpr Method kObList{"PaymentObligations.list()", kObListParams, "Failed to list payment obligations: "};
constexpr Param kObRecordPaymentParams[] = {{"id", "str"}, {"amount", "str"}};
constexpr Method kObPay{"PaymentObligations.record_payment()", kObRecordPaymentParams,
                        "Failed to record payment: "};
constexpr Param kObSetStatusParams[] = {{"id", "str"}, {"status", "str @PaymentObligationStatus"}};
constexpr Method kObStatus{"PaymentObligations.set_status()", kObSetStatusParams,
                           "Failed to set payment obligation status: "};
constexpr Param kObLinkBillParams[] = {{"id", "str"}, {"bill_id", "str"}};
constexpr Method kObLink{"PaymentObligations.link_bill()", kObLinkBillParams, "Failed to link bill: "};
constexpr Param kObDashboardParams[] = {{"today", "str"}};
constexpr Method kObDash{"PaymentObligations.dashboard()", kObDashboardParams,
                         "Failed to build payment obligation dashboard: "};

// Gate for every obligation call. It stands first in an && chain, so the repository accessor after
// it is not evaluated or dereferenced when the backend lacks the capability. Argument parsing runs
// earlier still, so a malformed argument is reported before a missing backend.
bool obligations(Call& c) { return c.require(BackendCapability::PaymentObligations); }

// Shared by list and set_status so that both refuse unknown text with the same message, which
// quotes the text given. On failure the output is left unwritten, and callers must not read it.
bool obligation_status_arg(const std::string& text, payables::PaymentObligationStatus& out) {
  auto parsed = payables::parse_payment_obligation_status(text);
  if (!parsed) return fail_value("Invalid payment obligation status: " + text);
  out = *parsed;
  return true;
}

// Moves the record into the new Python object, so the caller's local is spent afterwards. Each
// method calls it once, as its last step.
PyObject* obligation_object(ObligationPy& o) { return create_py_object(cls::PaymentObligation, std::move(o)); }

// The pattern for the methods in this file: run_method gets three callbacks, which read the Python
// arguments into locals, parse them and call the repository, and build the Python result. The
// locals declared here are captured by reference and are the only way data passes from one
// callback to the next.
KPY_API_METHOD(ob_create) {
  std::string supplier_text, amount_text, due_text;
  std::optional<std::string> po_text, currency_text, notes;
  ObligationPy created;
  return run_method(
      kObCreate, KPY_ROAD_ARGS,
      [&](Slots s) {
        // Only types are settled here, such as str or None. Whether the text is a valid UUID,
        // decimal or date is decided in the next callback, so a wrong type in any slot is reported
        // before bad content in another.
        return text_arg(s[0], "supplier_id", supplier_text) && text_arg(s[1], "amount", amount_text) &&
               text_arg(s[2], "due_date", due_text) && optional_text_arg(s[3], "purchase_order_id", po_text) &&
               optional_text_arg(s[4], "currency", currency_text) && optional_text_arg(s[5], "notes", notes);
      },
      [&](Call& c) {
        payables::CreatePaymentObligation in;
        // The order of these checks decides which error is raised when several arguments are bad.
        // It differs from the signature: an invalid amount is reported before an invalid due_date,
        // and an invalid purchase_order_id before both.
        if (!parse_uuid_arg(supplier_text, "supplier_id", in.supplier_id) ||
            !parse_optional_uuid_arg(po_text, "purchase_order_id", in.purchase_order_id) ||
            !parse_decimal_arg(amount_text, "amount", in.amount) ||
            !parse_optional_currency_code_arg(currency_text, in.currency) ||
            !parse_date_arg(due_text, "due_date", in.due_date)) {
          return false;
        }
        // Notes are free text and are passed on unparsed. The move empties the local, so this
        // callback can do its work only once.
        in.notes = std::move(notes);
        // The capability check guards the accessor, create stores the obligation, and convert_one
        // derives outstanding from the stored result. A conversion failure at this point comes
        // after create has already returned successfully.
        return obligations(c) &&
               convert_one(c, c.database().payment_obligations()->create(std::move(in)), created, obligation_to_py);
      },
      [&] { return obligation_object(created); });
}

KPY_API_METHOD(ob_get) {
  std::string id_text;
  // Holds three outcomes together with the callback's return value: a record, no record (None in
  // Python), or a false return with the error recorded.
  std::optional<ObligationPy> found;
  return run_method(
      kObGet, KPY_ROAD_ARGS, [&](Slots s) { return text_arg(s[0], "id", id_text); },
      [&](Call& c) {
        Uuid id;
        // The label given to the parser goes into the error text, so it names the kind of record
        // here and not the parameter, which is just called id.
        if (!parse_uuid_arg(id_text, "payment_obligation", id)) return false;
        return obligations(c) &&
               convert_optional(c, c.database().payment_obligations()->get(id), found, obligation_to_py);
      },
      [&] { return optional_record(cls::PaymentObligation, found); });
}

// Combines the shared list arguments with a due_before filter of its own. Arguments that are left
// out leave their filter member unset, so they do not narrow the result.
KPY_API_METHOD(ob_list) {
  ListArgs list;
  std::optional<std::string> due_text;
  payables::PaymentObligationFilter filter;
  std::vector<ObligationPy> rows;
  return run_method(
      kObList, KPY_ROAD_ARGS,
      [&](Slots s) {
        return list.take_filters(s) && optional_text_arg(s[2], "due_before", due_text) &&
               ListArgs::take_page(s, 3, filter);
      },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(list.supplier_text, "supplier_id", filter.supplier_id)) return false;
        if (list.status_text) {
          // Parsed into a plain local first because obligation_status_arg writes a bare status,
          // while the filter member is optional. The local has no initial value and is copied only
          // after the parser has succeeded.
          payables::PaymentObligationStatus status;
          if (!obligation_status_arg(*list.status_text, status)) return false;
          filter.status = status;
        }
        if (!parse_optional_date_arg(due_text, "due_before", filter.due_before)) return false;
        std::vector<PaymentObligation> stored;
        // The stored rows are fetched first and converted in a second step. If one obligation's
        // outstanding amount cannot be derived, the whole list fails and no shortened list is
        // returned.
        return obligations(c) && c.take(c.database().payment_obligations()->list(std::move(filter)), stored) &&
               convert_all(c, stored, rows, obligation_to_py);
      },
      [&] { return create_py_list(cls::PaymentObligation, std::move(rows)); });
}

KPY_API_METHOD(ob_record_payment) {
  std::string id_text, amount_text;
  ObligationPy updated;
  return run_method(
      kObPay, KPY_ROAD_ARGS,
      [&](Slots s) { return text_arg(s[0], "id", id_text) && text_arg(s[1], "amount", amount_text); },
      [&](Call& c) {
        Uuid id;
        Decimal amount;
        // This step only turns text into values. The documented limits on the amount, above 0 and
        // at most the outstanding amount, are not compared here; a refusal by the repository
        // arrives as a failed result and is recorded by convert_one.
        if (!parse_uuid_arg(id_text, "payment_obligation", id) || !parse_decimal_arg(amount_text, "amount", amount)) {
          return false;
        }
        return obligations(c) &&
               convert_one(c, c.database().payment_obligations()->record_payment(id, amount), updated,
                           obligation_to_py);
      },
      [&] { return obligation_object(updated); });
}

// Passes the parsed status on without looking at the current one, in line with the documented rule
// that no transition is guarded. Setting "paid" this way therefore leaves amount_paid and
// outstanding as they were.
KPY_API_METHOD(ob_set_status) {
  std::string id_text, status_text;
  ObligationPy updated;
  return run_method(
      kObStatus, KPY_ROAD_ARGS,
      [&](Slots s) { return text_arg(s[0], "id", id_text) && text_arg(s[1], "status", status_text); },
      [&](Call& c) {
        Uuid id;
        // Has no initial value. It is read only after obligation_status_arg has returned true,
        // which the early return below ensures.
        payables::PaymentObligationStatus status;
        if (!parse_uuid_arg(id_text, "payment_obligation", id) || !obligation_status_arg(status_text, status)) {
          return false;
        }
        return obligations(c) &&
               convert_one(c, c.database().payment_obligations()->set_status(id, status), updated, obligation_to_py);
      },
      [&] { return obligation_object(updated); });
}

// Returns the updated obligation and not the link, so the caller sees the full list of bill ids
// straight away. The two UUID labels differ, which tells the caller which of the two ids was
// malformed.
KPY_API_METHOD(ob_link_bill) {
  std::string id_text, bill_text;
  ObligationPy updated;
  return run_method(
      kObLink, KPY_ROAD_ARGS,
      [&](Slots s) { return text_arg(s[0], "id", id_text) && text_arg(s[1], "bill_id", bill_text); },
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

// The reference date comes from the caller and not from a clock, so the same data and the same
// date give the same figures. An obligation due on that very date is not yet overdue.
KPY_API_METHOD(ob_dashboard) {
  std::string today_text;
  payables::PaymentObligationDashboard d;
  return run_method(
      kObDash, KPY_ROAD_ARGS, [&](Slots s) { return text_arg(s[0], "today", today_text); },
      [&](Call& c) {
        Date today;
        if (!parse_date_arg(today_text, "today", today)) return false;
        return obligations(c) && c.take(c.database().payment_obligations()->dashboard(today), d);
      },
      [&] {
        // Built in the last callback because copying two counts and two decimals has no failing
        // step. The native struct is copied, not exposed, so Python sees only these four members.
        return create_py_object(cls::PaymentObligationDashboard,
                                DashboardPy{d.open_count, d.total_outstanding, d.overdue_count, d.overdue_amount});
      });
}

// ---- Vendor credits ----

constexpr Param kVcCreateParams[] = {
    {"supplier_id", "str"},
    {"amount", "str"},
    {"vendor_return_id", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"memo", "str | None", "None"},
};
// Also fixes the slots of vc_create: vendor_return_id is s[2], ahead of currency at s[3] and memo
// at s[4].
constexpr Method kVcCreate{"VendorCredits.create()", kVcCreateParams, "Failed to create vendor credit: "};
constexpr Param kVcGetParams[] = {{"id", "str"}};
constexpr Method kVcGet{"VendorCredits.get()", kVcGetParams, "Failed to get vendor credit: "};
constexpr Param kVcListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"status", "str | None @VendorCreditStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
// Its table has exactly the layout ListArgs::take expects: supplier_id, status, limit, offset in
// slots 0 to 3.
constexpr Method kVcList{"VendorCredits.list()", kVcListParams, "Failed to list vendor credits: "};
constexpr Param kVcApplyParams[] = {
    {"id", "str"},
    {"target_type", "str @ApplicationTargetType"},
    {"target_id", "str"},
    {"amount", "str"},
};
constexpr Method kVcApply{"VendorCredits.apply()", kVcApplyParams, "Failed to apply vendor credit: "};
constexpr Param kVcListApplicationsParams[] = {{"id", "str"}};
constexpr Method kVcApps{"VendorCredits.list_applications()", kVcListApplicationsParams,
                         "Failed to list vendor credit applications: "};
constexpr Param kVcReverseParams[] = {{"id", "str"}, {"application_id", "str"}};
constexpr Method kVcReverse{"VendorCredits.reverse_application()", kVcReverseParams,
                            "Failed to reverse vendor credit application: "};
constexpr Param kVcCancelParams[] = {{"id", "str"}};
constexpr Method kVcCancel{"VendorCredits.cancel()", kVcCancelParams, "Failed to cancel vendor credit: "};

// Gate for the credit calls, used like obligations(): it has to come before vendor_credits() in
// the chain so that an unsupported backend ends in a recorded error.
bool credits(Call& c) { return c.require(BackendCapability::VendorCredits); }

// Converts and wraps in one step, which is possible because credit_to_py cannot fail. For this
// reason the credit methods keep a native VendorCredit between callbacks, while the obligation and
// return methods keep the converted record.
PyObject* credit_object(VendorCredit& v) { return create_py_object(cls::VendorCredit, credit_to_py(std::move(v))); }

KPY_API_METHOD(vc_create) {
  std::string supplier_text, amount_text;
  std::optional<std::string> return_text, currency_text, memo;
  VendorCredit created;
  return run_method(
      kVcCreate, KPY_ROAD_ARGS,
      [&](Slots s) {
        return text_arg(s[0], "supplier_id", supplier_text) && text_arg(s[1], "amount", amount_text) &&
               optional_text_arg(s[2], "vendor_return_id", return_text) &&
               optional_text_arg(s[3], "currency", currency_text) && optional_text_arg(s[4], "memo", memo);
      },
      [&](Call& c) {
        payables::CreateVendorCredit in;
        // As in ob_create, the optional id is checked before the amount although it comes later in
        // the signature, so a malformed vendor_return_id is reported first.
        if (!parse_uuid_arg(supplier_text, "supplier_id", in.supplier_id) ||
            !parse_optional_uuid_arg(return_text, "vendor_return_id", in.vendor_return_id) ||
            !parse_decimal_arg(amount_text, "amount", in.amount) ||
            !parse_optional_currency_code_arg(currency_text, in.currency)) {
          return false;
        }
        in.memo = std::move(memo);
        // take stores the created credit on success or records the error and returns false. No
        // further conversion belongs here, since credit_object does it later.
        return credits(c) && c.take(c.database().vendor_credits()->create(std::move(in)), created);
      },
      [&] { return credit_object(created); });
}

// The credit's id argument: "Invalid vendor credit UUID".
bool credit_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "vendor credit", out); }

// run_id_method covers methods whose only argument is an id. It is given credit_id as the parser
// and hands the callback a finished Uuid, so the callback holds only the capability check and the
// repository call.
KPY_API_METHOD(vc_get) {
  std::optional<VendorCredit> found;
  return run_id_method(
      kVcGet, KPY_ROAD_ARGS, credit_id,
      [&](Call& c, const Uuid& id) { return credits(c) && c.take(c.database().vendor_credits()->get(id), found); },
      [&] { return optional_record(cls::VendorCredit, found, [](VendorCredit&& v) { return credit_to_py(std::move(v)); }); });
}

KPY_API_METHOD(vc_list) {
  ListArgs list;
  payables::VendorCreditFilter filter;
  std::vector<VendorCredit> rows;
  return run_method(
      kVcList, KPY_ROAD_ARGS, [&](Slots s) { return list.take(s, filter); },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(list.supplier_text, "supplier_id", filter.supplier_id)) return false;
        if (list.status_text) {
          // The parser's optional result goes directly into the optional filter member, so an
          // unreadable status leaves the filter empty. An empty filter means any status, so
          // without the next check a misspelled status would list credits of every status.
          filter.status = payables::parse_vendor_credit_status(*list.status_text);
          if (!filter.status) return fail_value("Invalid vendor credit status");
        }
        return credits(c) && c.take(c.database().vendor_credits()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::VendorCredit, rows, [](VendorCredit&& v) { return credit_to_py(std::move(v)); }); });
}

// The credit id travels apart from the rest: it selects the credit, while ApplyVendorCredit
// carries the target and the amount. Errors are found in signature order: id, target type, target
// id, amount.
KPY_API_METHOD(vc_apply) {
  std::string id_text, type_text, target_text, amount_text;
  VendorCredit updated;
  return run_method(
      kVcApply, KPY_ROAD_ARGS,
      [&](Slots s) {
        return text_arg(s[0], "id", id_text) && text_arg(s[1], "target_type", type_text) &&
               text_arg(s[2], "target_id", target_text) && text_arg(s[3], "amount", amount_text);
      },
      [&](Call& c) {
        Uuid id;
        payables::ApplyVendorCredit in;
        if (!credit_id(id_text, id)) return false;
        auto type = payables::parse_vendor_credit_target_type(type_text);
        if (!type) return fail_value("Invalid vendor credit target type");
        in.target_type = *type;
        if (!parse_uuid_arg(target_text, "target_id", in.target_id) ||
            !parse_decimal_arg(amount_text, "amount", in.amount)) {
          return false;
        }
        // The result is the updated credit, not the new application. Applying 20.00 to a credit
        // with 50.00 remaining gives back a credit with 30.00 remaining; the application itself,
        // with the id needed for a reversal, is read through list_applications.
        return credits(c) && c.take(c.database().vendor_credits()->apply(id, std::move(in)), updated);
      },
      [&] { return credit_object(updated); });
}

// Gives an empty list both for a credit without applications and for an unknown id. A caller that
// has to tell these apart needs vc_get, which returns None for the unknown one.
KPY_API_METHOD(vc_list_applications) {
  std::vector<VendorCreditApplication> rows;
  return run_id_method(
      kVcApps, KPY_ROAD_ARGS, credit_id,
      [&](Call& c, const Uuid& id) {
        return credits(c) && c.take(c.database().vendor_credits()->list_applications(id), rows);
      },
      [&] {
        return record_list(cls::VendorCreditApplication, rows,
                           [](VendorCreditApplication&& a) { return application_to_py(std::move(a)); });
      });
}

KPY_API_METHOD(vc_reverse) {
  std::string id_text, app_text;
  VendorCredit updated;
  return run_method(
      kVcReverse, KPY_ROAD_ARGS,
      [&](Slots s) { return text_arg(s[0], "id", id_text) && text_arg(s[1], "application_id", app_text); },
      [&](Call& c) {
        Uuid id, app;
        if (!credit_id(id_text, id) || !parse_uuid_arg(app_text, "application", app)) return false;
        return credits(c) && c.take(c.database().vendor_credits()->reverse_application(id, app), updated);
      },
      [&] { return credit_object(updated); });
}

// Returns the cancelled credit with its remaining balance unchanged, so a balance above zero does
// not by itself mean that the credit can still be used. The status has to be read with it.
KPY_API_METHOD(vc_cancel) {
  VendorCredit updated;
  return run_id_method(
      kVcCancel, KPY_ROAD_ARGS, credit_id,
      [&](Call& c, const Uuid& id) { return credits(c) && c.take(c.database().vendor_credits()->cancel(id), updated); },
      [&] { return credit_object(updated); });
}

// ---- Vendor returns ----

constexpr Param kVrCreateParams[] = {
    {"supplier_id", "str"},
    {"items", "Sequence[VendorReturnItemInput]"},
    {"purchase_order_id", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"notes", "str | None", "None"},
};
// items sits in slot 1 as a required argument, which puts the optional ones at 2, 3 and 4 in
// vr_create.
constexpr Method kVrCreate{"VendorReturns.create()", kVrCreateParams, "Failed to create vendor return: "};
constexpr Param kVrGetParams[] = {{"id", "str"}};
constexpr Method kVrGet{"VendorReturns.get()", kVrGetParams, "Failed to get vendor return: "};
constexpr Param kVrListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"status", "str | None @VendorReturnStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
constexpr Method kVrList{"VendorReturns.list()", kVrListParams, "Failed to list vendor returns: "};
constexpr Param kVrSubmitParams[] = {{"id", "str"}};
constexpr Method kVrSubmit{"VendorReturns.submit()", kVrSubmitParams, "Failed to submit vendor return: "};
constexpr Param kVrProcessParams[] = {{"id", "str"}, {"generate_credit", "bool"}};
// generate_credit has no default in its table, so the caller has to state it on each call.
constexpr Method kVrProcess{"VendorReturns.process()", kVrProcessParams, "Failed to process vendor return: "};
constexpr Param kVrCancelParams[] = {{"id", "str"}};
constexpr Method kVrCancel{"VendorReturns.cancel()", kVrCancelParams, "Failed to cancel vendor return: "};

// Gate for the return calls. It is evaluated before vendor_returns() is dereferenced, also in
// move_return, where the dereference happens while the arguments of op are being formed.
bool returns(Call& c) { return c.require(BackendCapability::VendorReturns); }
// Has the parser signature run_id_method expects. vr_process calls it directly, since its second
// argument rules out the id-only helper.
bool return_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "vendor_return", out); }

// Unlike credit_object it takes a converted record, because the totals were already derived in the
// repository callback, where a failure could still be reported.
PyObject* return_object(ReturnPy& r) { return create_py_object(cls::VendorReturn, std::move(r)); }

// One stored return through the derivations, or the failure recorded.
bool take_return(Call& c, Result<VendorReturn, CommerceError>&& result, ReturnPy& out) {
  return convert_one(c, std::move(result), out, return_to_py);
}

KPY_API_METHOD(vr_create) {
  std::string supplier_text;
  // Receives the line inputs as plain C++ values, so the parsing callback works on them without
  // reading any Python object.
  std::vector<ReturnItemInputPy> inputs;
  std::optional<std::string> po_text, currency_text, notes;
  ReturnPy created;
  return run_method(
      kVrCreate, KPY_ROAD_ARGS,
      [&](Slots s) {
        return text_arg(s[0], "supplier_id", supplier_text) &&
               input_list_arg(s[1], "items", cls::VendorReturnItemInput, inputs) &&
               optional_text_arg(s[2], "purchase_order_id", po_text) &&
               optional_text_arg(s[3], "currency", currency_text) && optional_text_arg(s[4], "notes", notes);
      },
      [&](Call& c) {
        payables::CreateVendorReturn in;
        // Lines are parsed before supplier_id and the other scalar arguments, so a bad line is
        // reported first. The first bad field ends the call before anything is stored. An empty
        // sequence passes this loop untouched; the rule of at least one item is not tested in this
        // callback.
        for (const ReturnItemInputPy& input : inputs) {
          payables::CreateVendorReturnItem item;
          if (!parse_uuid_arg(input.product_id, "product_id", item.product_id) ||
              !parse_decimal_arg(input.quantity, "quantity", item.quantity) ||
              !parse_decimal_arg(input.unit_cost, "unit_cost", item.unit_cost)) {
            return false;
          }
          // The reason is assigned only when one was given. Otherwise the item keeps the default
          // set by its own type, so omitting the argument and passing None have the same effect.
          if (input.reason) {
            auto reason = payables::parse_vendor_return_reason(*input.reason);
            if (!reason) return fail_value("Invalid vendor return reason: " + *input.reason);
            item.reason = *reason;
          }
          in.items.push_back(item);
        }
        if (!parse_uuid_arg(supplier_text, "supplier_id", in.supplier_id) ||
            !parse_optional_uuid_arg(po_text, "purchase_order_id", in.purchase_order_id) ||
            !parse_optional_currency_code_arg(currency_text, in.currency)) {
          return false;
        }
        in.notes = std::move(notes);
        // The created return goes through the same derivation as one that is read later, so
        // line_total and total_credit are present in the result of create and match those of a
        // following get.
        return returns(c) && take_return(c, c.database().vendor_returns()->create(std::move(in)), created);
      },
      [&] { return return_object(created); });
}

KPY_API_METHOD(vr_get) {
  // Holds the converted type and not the native one, because return_to_py can fail and therefore
  // has to run before the result callback.
  std::optional<ReturnPy> found;
  return run_id_method(
      kVrGet, KPY_ROAD_ARGS, return_id,
      [&](Call& c, const Uuid& id) {
        return returns(c) && convert_optional(c, c.database().vendor_returns()->get(id), found, return_to_py);
      },
      [&] { return optional_record(cls::VendorReturn, found); });
}

KPY_API_METHOD(vr_list) {
  ListArgs list;
  payables::VendorReturnFilter filter;
  std::vector<ReturnPy> rows;
  return run_method(
      kVrList, KPY_ROAD_ARGS, [&](Slots s) { return list.take(s, filter); },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(list.supplier_text, "supplier_id", filter.supplier_id)) return false;
        if (list.status_text) {
          // Works as in vc_list: an unknown status leaves the filter empty, and the check below
          // keeps that from being taken as "any status". The message here quotes the text given.
          filter.status = payables::parse_vendor_return_status(*list.status_text);
          if (!filter.status) return fail_value("Invalid vendor return status: " + *list.status_text);
        }
        // Native rows stay local to this callback; only the converted rows outlive it. One return
        // whose totals leave the decimal range fails the whole list.
        std::vector<VendorReturn> stored;
        return returns(c) && c.take(c.database().vendor_returns()->list(std::move(filter)), stored) &&
               convert_all(c, stored, rows, return_to_py);
      },
      [&] { return create_py_list(cls::VendorReturn, std::move(rows)); });
}

// Common path of submit and cancel, which differ only in the repository call. op receives the
// repository and the parsed id and has to return a Result holding the changed return. The four
// parameters after method are what KPY_ROAD_ARGS supplies at the call sites, so their order is
// fixed.
template <typename Op>
PyObject* move_return(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, Op op) {
  ReturnPy moved;
  return run_id_method(
      method, self, args, nargs, kwnames, return_id,
      [&](Call& c, const Uuid& id) { return returns(c) && take_return(c, op(*c.database().vendor_returns(), id), moved); },
      [&] { return return_object(moved); });
}

// Moves a draft to "pending". The lambda is all that is particular to this method; argument
// handling, the capability check and the derivation of totals happen in move_return.
KPY_API_METHOD(vr_submit) {
  return move_return(kVrSubmit, KPY_ROAD_ARGS,
                     [](payables::VendorReturnRepository& r, const Uuid& id) { return r.submit(id); });
}

// Written out in full because the extra flag does not fit move_return. The flag is handed to the
// repository and comes back as credit_generated. No credit is made here, so a caller who wants one
// creates it through VendorCredits.create, where vendor_return_id can name this return.
KPY_API_METHOD(vr_process) {
  std::string id_text;
  bool generate_credit = false;
  ReturnPy moved;
  return run_method(
      kVrProcess, KPY_ROAD_ARGS,
      [&](Slots s) {
        return text_arg(s[0], "id", id_text) && noted(to_bool(s[1], generate_credit), "generate_credit");
      },
      [&](Call& c) {
        Uuid id;
        if (!return_id(id_text, id)) return false;
        return returns(c) && take_return(c, c.database().vendor_returns()->process(id, generate_credit), moved);
      },
      [&] { return return_object(moved); });
}

// Returns the cancelled return with its lines and totals still filled in. Cancelling one that is
// already cancelled is accepted, while a processed one is refused.
KPY_API_METHOD(vr_cancel) {
  return move_return(kVrCancel, KPY_ROAD_ARGS,
                     [](payables::VendorReturnRepository& r, const Uuid& id) { return r.cancel(id); });
}

constexpr Param kConstructVendorReturnItemInputParams[] = {
    {"product_id", "str"},
    {"quantity", "str"},
    {"unit_cost", "str"},
    {"reason", "str | None @VendorReturnReason", "None"},
};
// Called as a type's constructor, so the arguments arrive as a tuple and a dict and not in the
// array form of the methods above. It checks only that the values are text; a malformed UUID or
// decimal is accepted here and raises later, in VendorReturns.create.
PyObject* construct_VendorReturnItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  static constexpr Signature kSignature{"VendorReturnItemInput.__new__()",
                                        kConstructVendorReturnItemInputParams};
  // One entry for each row of kConstructVendorReturnItemInputParams, in the same order. A new
  // parameter needs a larger array as well as a new table row, because the size is written out
  // here.
  PyObject* slots[4];
  if (!take_tuple_args(kSignature, args, kwargs, slots)) return nullptr;
  ReturnItemInputPy in;
  if (!text_arg(slots[0], "product_id", in.product_id) || !text_arg(slots[1], "quantity", in.quantity) ||
      !text_arg(slots[2], "unit_cost", in.unit_cost) || !optional_text_arg(slots[3], "reason", in.reason)) {
    return nullptr;
  }
  return create_py_object(cls::VendorReturnItemInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

// ---- Tables ----

const MethodRow kPaymentObligationsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<19>)), METH_NOARGS, {},
     "Whether the payment-obligations backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(ob_create), kArgs, kObCreateParams,
     "Create a payment obligation.",
     "-> PaymentObligation",
     "The obligation starts \"pending\" with nothing paid.\n\n"
     "Args:\n"
     "    supplier_id: UUID text of the supplier owed (not looked up)\n"
     "    amount: Amount owed, exact decimal text greater than 0 (for example \"100.50\"; the scale is kept)\n"
     "    due_date: Due date as YYYY-MM-DD\n"
     "    purchase_order_id: UUID text of the purchase order it is for (not looked up); None: none\n"
     "    currency: Three-letter currency code, any case (default \"USD\"; None: \"USD\"); any other text is\n"
     "        refused\n"
     "    notes: Free text; None: none"},
    {"get", KPY_METHOD(ob_get), kArgs, kObGetParams, "Get a payment obligation by ID.",
     "-> PaymentObligation | None",
     "Args:\n"
     "    id: UUID text of the obligation\n\n"
     "Returns:\n"
     "    The obligation, or None when no obligation has that id."},
    {"list", KPY_METHOD(ob_list), kArgs, kObListParams,
     "List payment obligations matching the filter.",
     "-> list[PaymentObligation]",
     "Args:\n"
     "    supplier_id: Only obligations owed to this supplier (UUID text); None: any\n"
     "    status: Only obligations in this PaymentObligationStatus; None: any\n"
     "    due_before: Only obligations due on or before this date (YYYY-MM-DD; the day itself is\n"
     "        included); None: any\n"
     "    limit: Most rows returned, earliest due first (default 500; None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"record_payment", KPY_METHOD(ob_record_payment), kArgs, kObRecordPaymentParams,
     "Record a payment against an obligation.",
     "-> PaymentObligation",
     "The status becomes \"paid\" once the paid amount reaches the amount, else \"partially_paid\"; a\n"
     "cancelled obligation refuses payments.\n\n"
     "Args:\n"
     "    id: UUID text of the obligation\n"
     "    amount: Amount paid, exact decimal text greater than 0 and at most the outstanding amount"},
    {"set_status", KPY_METHOD(ob_set_status), kArgs, kObSetStatusParams,
     "Set the obligation status (e.g. `scheduled`, `cancelled`).",
     "-> PaymentObligation",
     "No transition is guarded: any status may be set from any status, and the paid amount is not touched.\n\n"
     "Args:\n"
     "    id: UUID text of the obligation\n"
     "    status: The new PaymentObligationStatus"},
    {"link_bill", KPY_METHOD(ob_link_bill), kArgs, kObLinkBillParams, "Link an AP bill to an obligation.",
     "-> PaymentObligation",
     "Args:\n"
     "    id: UUID text of the obligation\n"
     "    bill_id: UUID text of the AP bill; a bill already linked is not added twice"},
    {"dashboard", KPY_METHOD(ob_dashboard), kArgs, kObDashboardParams,
     "Aggregate dashboard summary as of the given date (YYYY-MM-DD).",
     "-> PaymentObligationDashboard",
     "Args:\n"
     "    today: The date the figures are taken at, YYYY-MM-DD: obligations due strictly before it count\n"
     "        as overdue"},
};

// Each row names the same parameter table as the matching Method constant, so the arguments a
// method accepts and its published signature change together. The doc texts hold rules the
// wrappers do not check themselves, such as the target's supplier and currency in apply, so they
// have to be kept in step with the repository.
const MethodRow kVendorCreditsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<18>)), METH_NOARGS, {},
     "Whether the vendor-credits backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(vc_create), kArgs, kVcCreateParams,
     "Create a vendor credit.",
     "-> VendorCredit",
     "The credit starts \"open\" with its whole amount remaining.\n\n"
     "Args:\n"
     "    supplier_id: UUID text of the supplier that owes the credit (not looked up)\n"
     "    amount: Credit amount, exact decimal text greater than 0 (the scale is kept)\n"
     "    vendor_return_id: UUID text of the vendor return the credit is for (not looked up); None: none\n"
     "    currency: Three-letter currency code, any case (default \"USD\"; None: \"USD\"); any other text is\n"
     "        refused\n"
     "    memo: Free text; None: none"},
    {"get", KPY_METHOD(vc_get), kArgs, kVcGetParams, "Get a vendor credit by ID.",
     "-> VendorCredit | None",
     "Args:\n"
     "    id: UUID text of the credit\n\n"
     "Returns:\n"
     "    The credit, or None when no credit has that id."},
    {"list", KPY_METHOD(vc_list), kArgs, kVcListParams,
     "List vendor credits matching the filter.",
     "-> list[VendorCredit]",
     "Args:\n"
     "    supplier_id: Only credits of this supplier (UUID text); None: any\n"
     "    status: Only credits in this VendorCreditStatus; None: any\n"
     "    limit: Most rows returned, newest first (default 500; None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"apply", KPY_METHOD(vc_apply), kArgs, kVcApplyParams,
     "Apply a vendor credit against a bill or payment obligation.\n`target_type` is bill or payment_obligation.",
     "-> VendorCredit",
     "Applying lowers the credit's remaining balance only: the bill's or obligation's own amounts do not\n"
     "change. The target must exist, not be cancelled, and belong to the credit's supplier and currency.\n\n"
     "Args:\n"
     "    id: UUID text of the credit\n"
     "    target_type: What the credit is applied to, an ApplicationTargetType text\n"
     "    target_id: UUID text of the bill or payment obligation\n"
     "    amount: Amount applied, exact decimal text greater than 0 and at most the remaining balance"},
    {"list_applications", KPY_METHOD(vc_list_applications), kArgs, kVcListApplicationsParams,
     "List applications for a vendor credit.",
     "-> list[VendorCreditApplication]",
     "Args:\n"
     "    id: UUID text of the credit\n\n"
     "Returns:\n"
     "    Every application of the credit, oldest first, reversed ones included; an unknown id gives an\n"
     "    empty list."},
    {"reverse_application", KPY_METHOD(vc_reverse), kArgs, kVcReverseParams,
     "Reverse a previously-recorded application.",
     "-> VendorCredit",
     "Args:\n"
     "    id: UUID text of the credit\n"
     "    application_id: UUID text of one of this credit's applications; its amount returns to the credit"},
    {"cancel", KPY_METHOD(vc_cancel), kArgs, kVcCancelParams, "Cancel a vendor credit.",
     "-> VendorCredit",
     "Refused while any application is not reversed; the remaining balance is kept.\n\n"
     "Args:\n"
     "    id: UUID text of the credit"},
};

// The texts describe the life of a return: create gives a "draft", submit makes it "pending", and
// process accepts either of the two. cancel works until the return is processed. The wrappers do
// not test these states, so the rules come from the repository.
const MethodRow kVendorReturnsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<17>)), METH_NOARGS, {},
     "Whether the vendor-returns backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(vr_create), kArgs, kVrCreateParams,
     "Create a vendor return (draft). At least one item is required.",
     "-> VendorReturn",
     "The return starts as a \"draft\"; no stock, credit or ledger entry is touched.\n\n"
     "Args:\n"
     "    supplier_id: UUID text of the supplier the goods go back to (not looked up)\n"
     "    items: The lines returned, at least one\n"
     "    purchase_order_id: UUID text of the purchase order the goods came in on (not looked up); None:\n"
     "        none\n"
     "    currency: Three-letter currency code, any case (default \"USD\"; None: \"USD\"); any other text is\n"
     "        refused\n"
     "    notes: Free text; None: none"},
    {"get", KPY_METHOD(vr_get), kArgs, kVrGetParams, "Get a vendor return by ID.",
     "-> VendorReturn | None",
     "Args:\n"
     "    id: UUID text of the return\n\n"
     "Returns:\n"
     "    The return with its lines, or None when no return has that id."},
    {"list", KPY_METHOD(vr_list), kArgs, kVrListParams,
     "List vendor returns, optionally filtered.",
     "-> list[VendorReturn]",
     "Args:\n"
     "    supplier_id: Only returns to this supplier (UUID text); None: any\n"
     "    status: Only returns in this VendorReturnStatus; None: any\n"
     "    limit: Most rows returned (default 500; None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"submit", KPY_METHOD(vr_submit), kArgs, kVrSubmitParams, "Submit a draft vendor return to the supplier.",
     "-> VendorReturn",
     "Only a draft can be submitted; it becomes \"pending\".\n\n"
     "Args:\n"
     "    id: UUID text of the return"},
    {"process", KPY_METHOD(vr_process), kArgs, kVrProcessParams,
     "Process a vendor return, optionally generating a vendor credit.",
     "-> VendorReturn",
     "No vendor credit is created, whatever generate_credit says: the flag is only recorded as\n"
     "credit_generated (create the credit with VendorCredits.create). A draft need not be submitted first.\n\n"
     "Args:\n"
     "    id: UUID text of the return (draft or pending)\n"
     "    generate_credit: Recorded as the return's credit_generated; must be a bool"},
    {"cancel", KPY_METHOD(vr_cancel), kArgs, kVrCancelParams, "Cancel a vendor return.",
     "-> VendorReturn",
     "A processed return cannot be cancelled; a draft, pending or already cancelled one can.\n\n"
     "Args:\n"
     "    id: UUID text of the return"},
};

// The getter has to suit the member's type: get_uuid_text for Uuid, get_decimal_text for Decimal,
// get_instant_text for Instant, and get_field for members already in the form Python sees. The
// null third column means there is no setter, which makes the attributes read-only.
const AttrRow kObligationFields[] = {
    {"id", get_uuid_text<ObligationPy, &ObligationPy::id>, nullptr, nullptr},
    {"number", get_field<ObligationPy, &ObligationPy::number>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<ObligationPy, &ObligationPy::supplier_id>, nullptr, nullptr},
    {"purchase_order_id", get_optional_uuid_text<ObligationPy, &ObligationPy::purchase_order_id>, nullptr, nullptr},
    {"amount", get_decimal_text<ObligationPy, &ObligationPy::amount>, nullptr, kExact},
    {"amount_paid", get_decimal_text<ObligationPy, &ObligationPy::amount_paid>, nullptr, kExact},
    {"outstanding", get_decimal_text<ObligationPy, &ObligationPy::outstanding>, nullptr,
     "Exact decimal string: amount - amount_paid (never negative)"},
    {"currency", get_field<ObligationPy, &ObligationPy::currency>, nullptr, nullptr},
    {"due_date", get_field<ObligationPy, &ObligationPy::due_date>, nullptr, "ISO date (YYYY-MM-DD)"},
    {"status", get_field<ObligationPy, &ObligationPy::status>, nullptr,
     "pending, scheduled, partially_paid, paid, cancelled"},
    {"linked_bill_ids", get_field<ObligationPy, &ObligationPy::linked_bill_ids>, nullptr, nullptr},
    {"notes", get_field<ObligationPy, &ObligationPy::notes>, nullptr, nullptr},
    {"created_at", get_instant_text<ObligationPy, &ObligationPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<ObligationPy, &ObligationPy::updated_at>, nullptr, nullptr},
};

// The two counts go through get_field and reach Python as integers, while the two amounts become
// text so that no precision is lost in a float.
const AttrRow kDashboardFields[] = {
    {"open_count", get_field<DashboardPy, &DashboardPy::open_count>, nullptr, nullptr},
    {"total_outstanding", get_decimal_text<DashboardPy, &DashboardPy::total_outstanding>, nullptr, kExact},
    {"overdue_count", get_field<DashboardPy, &DashboardPy::overdue_count>, nullptr, nullptr},
    {"overdue_amount", get_decimal_text<DashboardPy, &DashboardPy::overdue_amount>, nullptr, kExact},
};

// amount is the original size of the credit and remaining what is left of it, so their difference
// is what has been used. Neither is computed when the attribute is read.
const AttrRow kCreditFields[] = {
    {"id", get_uuid_text<CreditPy, &CreditPy::id>, nullptr, nullptr},
    {"number", get_field<CreditPy, &CreditPy::number>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<CreditPy, &CreditPy::supplier_id>, nullptr, nullptr},
    {"vendor_return_id", get_optional_uuid_text<CreditPy, &CreditPy::vendor_return_id>, nullptr, nullptr},
    {"amount", get_decimal_text<CreditPy, &CreditPy::amount>, nullptr, kExact},
    {"remaining", get_decimal_text<CreditPy, &CreditPy::remaining>, nullptr, kExact},
    {"currency", get_field<CreditPy, &CreditPy::currency>, nullptr, nullptr},
    {"status", get_field<CreditPy, &CreditPy::status>, nullptr, "open, applied, cancelled"},
    {"memo", get_field<CreditPy, &CreditPy::memo>, nullptr, nullptr},
    {"created_at", get_instant_text<CreditPy, &CreditPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<CreditPy, &CreditPy::updated_at>, nullptr, nullptr},
};

// vendor_credit_id together with id are the two values reverse_application asks for, so a row read
// from list_applications is enough to undo it.
const AttrRow kApplicationFields[] = {
    {"id", get_uuid_text<ApplicationPy, &ApplicationPy::id>, nullptr, nullptr},
    {"vendor_credit_id", get_uuid_text<ApplicationPy, &ApplicationPy::vendor_credit_id>, nullptr, nullptr},
    {"target_type", get_field<ApplicationPy, &ApplicationPy::target_type>, nullptr, "bill or payment_obligation"},
    {"target_id", get_uuid_text<ApplicationPy, &ApplicationPy::target_id>, nullptr, nullptr},
    {"amount", get_decimal_text<ApplicationPy, &ApplicationPy::amount>, nullptr, kExact},
    {"reversed", get_field<ApplicationPy, &ApplicationPy::reversed>, nullptr, nullptr},
    {"created_at", get_instant_text<ApplicationPy, &ApplicationPy::created_at>, nullptr, nullptr},
};

// Handles the one optional timestamp in these records. The other timestamps are plain Instant
// members and use get_instant_text.
PyObject* get_processed_at(PyObject* self, void*) {
  return read_converted<ReturnPy, &ReturnPy::processed_at>(self, [](const std::optional<Instant>& t) -> PyObject* {
    // Must come before the conversion below, which dereferences the optional. A return that has
    // not been processed reads as None.
    if (!t) Py_RETURN_NONE;
    return text_to_py(t->to_rfc3339());
  });
}

// Two rows carry more columns than the rest. items names the class its elements are wrapped in,
// and processed_at states its Python type outright, since its getter is written by hand and not
// taken from the typed templates.
const AttrRow kReturnFields[] = {
    {"id", get_uuid_text<ReturnPy, &ReturnPy::id>, nullptr, nullptr},
    {"number", get_field<ReturnPy, &ReturnPy::number>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<ReturnPy, &ReturnPy::supplier_id>, nullptr, nullptr},
    {"purchase_order_id", get_optional_uuid_text<ReturnPy, &ReturnPy::purchase_order_id>, nullptr, nullptr},
    {"status", get_field<ReturnPy, &ReturnPy::status>, nullptr, "draft, pending, processed, cancelled"},
    {"currency", get_field<ReturnPy, &ReturnPy::currency>, nullptr, nullptr},
    {"items", get_record_list<ReturnPy, ReturnItemPy, &ReturnPy::items>, nullptr, nullptr, &cls::VendorReturnItem},
    {"total_credit", get_decimal_text<ReturnPy, &ReturnPy::total_credit>, nullptr, kExact},
    {"credit_generated", get_field<ReturnPy, &ReturnPy::credit_generated>, nullptr, nullptr},
    {"notes", get_field<ReturnPy, &ReturnPy::notes>, nullptr, nullptr},
    {"processed_at", get_processed_at, nullptr, nullptr, nullptr, "str | None"},
    {"created_at", get_instant_text<ReturnPy, &ReturnPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<ReturnPy, &ReturnPy::updated_at>, nullptr, nullptr},
};

// quantity is text like the money values, so fractional quantities stay exact. The product of
// quantity and unit_cost was already checked when the record was built, so reading line_total does
// no arithmetic.
const AttrRow kReturnItemFields[] = {
    {"id", get_uuid_text<ReturnItemPy, &ReturnItemPy::id>, nullptr, nullptr},
    {"vendor_return_id", get_uuid_text<ReturnItemPy, &ReturnItemPy::vendor_return_id>, nullptr, nullptr},
    {"product_id", get_uuid_text<ReturnItemPy, &ReturnItemPy::product_id>, nullptr, nullptr},
    {"sku", get_field<ReturnItemPy, &ReturnItemPy::sku>, nullptr, nullptr},
    {"quantity", get_decimal_text<ReturnItemPy, &ReturnItemPy::quantity>, nullptr, kExact},
    {"unit_cost", get_decimal_text<ReturnItemPy, &ReturnItemPy::unit_cost>, nullptr, kExact},
    {"line_total", get_decimal_text<ReturnItemPy, &ReturnItemPy::line_total>, nullptr,
     "Exact decimal string: quantity * unit_cost"},
    {"reason", get_field<ReturnItemPy, &ReturnItemPy::reason>, nullptr, "defective, overage, wrong_item, other"},
};

// The only table here with setters, because the caller builds these objects. The fifth column
// passes the attribute name along to the accessor; const_cast only drops the const of the string
// literal to fit that column. Assigned text is not parsed until the item is used in create.
const AttrRow kReturnItemInputFields[] = {
    {"product_id", get_field<ReturnItemInputPy, &ReturnItemInputPy::product_id>,
     set_field<ReturnItemInputPy, &ReturnItemInputPy::product_id>, nullptr, const_cast<char*>("product_id")},
    {"quantity", get_field<ReturnItemInputPy, &ReturnItemInputPy::quantity>,
     set_field<ReturnItemInputPy, &ReturnItemInputPy::quantity>, kExact, const_cast<char*>("quantity")},
    {"unit_cost", get_field<ReturnItemInputPy, &ReturnItemInputPy::unit_cost>,
     set_field<ReturnItemInputPy, &ReturnItemInputPy::unit_cost>, kExact, const_cast<char*>("unit_cost")},
    {"reason", get_field<ReturnItemInputPy, &ReturnItemInputPy::reason>,
     set_field<ReturnItemInputPy, &ReturnItemInputPy::reason>,
     "Snake-case reason: defective, overage, wrong_item, other", const_cast<char*>("reason")},
};

}  // namespace

namespace cls {

// Holds operations and no record data, so it uses the ApiObject layout with the matching
// deallocator. No constructor is declared here.
ClassDecl VendorCredits{
    .name = "VendorCredits",
    .doc = "Vendor credit operations. Money is exchanged as exact decimal strings,\n"
        "enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kVendorCreditsMethods,
    .enums = kVendorCreditsEnums,
};

// basicsize, dealloc and the getters in kCreditFields all have to name CreditPy. With a different
// struct in one of them, the object would be allocated, read or destroyed with the wrong layout.
// The same holds for every record class below.
ClassDecl VendorCredit{
    .name = "VendorCredit",
    .doc = "A vendor credit balance owed by a supplier. Money values are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<CreditPy>),
    .dealloc = dealloc_record<CreditPy>,
    .fields = kCreditFields,
};

// Instances come from list_applications only; apply and reverse_application return the credit
// instead.
ClassDecl VendorCreditApplication{
    .name = "VendorCreditApplication",
    .doc = "An application of a vendor credit against a bill or payment obligation.",
    .basicsize = sizeof(RecordObject<ApplicationPy>),
    .dealloc = dealloc_record<ApplicationPy>,
    .fields = kApplicationFields,
};

// Returned by every method of PaymentObligations apart from is_supported and dashboard. Each call
// builds a new object, so records obtained earlier are not updated.
ClassDecl PaymentObligation{
    .name = "PaymentObligation",
    .doc = "A scheduled amount owed to a supplier. Money values are exact decimal\n"
        "strings; dates are ISO strings (YYYY-MM-DD).",
    .basicsize = sizeof(RecordObject<ObligationPy>),
    .dealloc = dealloc_record<ObligationPy>,
    .fields = kObligationFields,
};

// Created only by ob_dashboard. It does not carry the date it was computed for, so a caller who
// keeps several has to remember which is which.
ClassDecl PaymentObligationDashboard{
    .name = "PaymentObligationDashboard",
    .doc = "Aggregate summary across payment obligations. Counts are integers, money\n"
        "values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<DashboardPy>),
    .dealloc = dealloc_record<DashboardPy>,
    .fields = kDashboardFields,
};

// The enum table is attached to the class whose parameters cite it, here for the status arguments
// of list and set_status.
ClassDecl PaymentObligations{
    .name = "PaymentObligations",
    .doc = "Payment obligation operations. Money is exchanged as exact decimal strings,\n"
        "dates as ISO strings (YYYY-MM-DD), enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPaymentObligationsMethods,
    .enums = kPaymentObligationsEnums,
};

ClassDecl VendorReturns{
    .name = "VendorReturns",
    .doc = "Vendor return operations. Money and quantities are exchanged as exact\n"
        "decimal strings, timestamps as RFC 3339 strings, enums as snake_case.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kVendorReturnsMethods,
    .enums = kVendorReturnsEnums,
};

// Its items attribute wraps the nested line records in VendorReturnItem objects, so the two
// classes have to be declared together and both be ready before a return is read.
ClassDecl VendorReturn{
    .name = "VendorReturn",
    .doc = "A return of goods to a supplier. Money values are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings.",
    .basicsize = sizeof(RecordObject<ReturnPy>),
    .dealloc = dealloc_record<ReturnPy>,
    .fields = kReturnFields,
};

// Has no method that returns it directly; lines are reached through the items attribute of a
// VendorReturn.
ClassDecl VendorReturnItem{
    .name = "VendorReturnItem",
    .doc = "A single line on a vendor return. Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<ReturnItemPy>),
    .dealloc = dealloc_record<ReturnItemPy>,
    .fields = kReturnItemFields,
};

// The one record class here with a constructor, since the data flows from Python inwards.
// init_params is the same table the constructor's Signature uses, so the documented parameters
// match the accepted ones. input_list_arg in vr_create is given this class for the elements of
// items.
ClassDecl VendorReturnItemInput{
    .name = "VendorReturnItemInput",
    .doc = "A line on a create-vendor-return request. Quantities and money are exact\n"
        "decimal strings; `reason` is one of defective, overage, wrong_item, other.",
    .basicsize = sizeof(RecordObject<ReturnItemInputPy>),
    .dealloc = dealloc_record<ReturnItemInputPy>,
    .constructor = construct_VendorReturnItemInput,
    .fields = kReturnItemInputFields,
    .init_params = kConstructVendorReturnItemInputParams,
    .init_stub_doc =
        "Nothing is checked here: the texts are read when the item is passed to VendorReturns.create.\n\n"
        "Args:\n"
        "    product_id: UUID text of the product returned\n"
        "    quantity: Quantity returned, exact decimal text\n"
        "    unit_cost: Cost per unit, exact decimal text\n"
        "    reason: A VendorReturnReason text (default \"defective\"; None: \"defective\")",
};

}  // namespace cls
}  // namespace kestrune::py
