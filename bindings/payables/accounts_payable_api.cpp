// Python classes of accounts payable: AccountsPayableApi and the read-only
// Bill, ApAgingSummary, ThreeWayMatchResult and ThreeWayMatchLine. Every
// method but three_way_match raises the engine's message alone, without a
// prefix naming the method.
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
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/domains/payables/service.hpp"
#include "engine/domains/procurement/repository.hpp"

namespace kestrune::py {
namespace {

using payables::Bill;

// What Python reads of a bill.
struct BillPy {
  // Ids stay binary in the record; kBillFields turns them into text through get_uuid_text when
  // Python reads the attribute.
  Uuid id;
  std::string bill_number;
  Uuid supplier_id;
  // The three amounts stay exact decimals in the record, but kBillFields reads them through
  // get_decimal_f64, so Python gets floats here. The match records below give decimal text
  // instead.
  Decimal total_amount;
  Decimal amount_paid;
  Decimal amount_due;
  payables::BillStatus status = payables::BillStatus::Draft;
  Instant due_date;
};

// Fills BillPy by position, so the order here must follow the struct's fields: the three amounts
// share one type, and swapping two of them would still compile. Just the bill number is moved out;
// the other values are copied.
BillPy bill_to_py(Bill&& b) {
  return BillPy{b.id, std::move(b.bill_number), b.supplier_id, b.total_amount, b.amount_paid, b.amount_due,
                b.status, b.due_date};
}

struct MatchLinePy {
  // Optional where bill_item_id is not: a match line starts from a billed item, which need not
  // have an order line to compare with.
  std::optional<Uuid> po_line_id;
  Uuid bill_item_id;
  std::string description;
  // The two ordered figures can be absent, the received and billed ones cannot. kMatchLineFields
  // reads both kinds through get_decimal_text.
  std::optional<Decimal> ordered_quantity;
  std::optional<Decimal> ordered_unit_cost;
  Decimal received_quantity;
  Decimal billed_quantity;
  Decimal billed_unit_cost;
  // The sign tells the direction: 12 billed against 10 received gives 2, and 8 billed against 10
  // received gives -2.
  Decimal quantity_variance;
  Decimal price_variance;
  bool matched = false;
  std::vector<std::string> issues;
};

struct MatchResultPy {
  std::string match_status;
  // Empty unless the match ended in a variance, so that Python can tell "does not apply" (None)
  // from a count.
  std::optional<std::uint64_t> variance_line_count;
  Decimal tolerance_percent;
  std::vector<MatchLinePy> lines;
};

// Uses up the engine's result: the descriptions and issue lists are moved out of its lines, so the
// caller must not read them from r afterwards.
MatchResultPy match_to_py(payables::ThreeWayMatchResult&& r) {
  MatchResultPy out;
  // The text comes from the same function that lists ThreeWayMatchStatus in kApEnums, so the value
  // a record reads back is one of the listed texts.
  out.match_status = std::string(payables::three_way_match_status_text(r.match_status));
  // For any other status the optional stays empty, whatever count the engine's result carries, and
  // get_variance_count then answers None.
  if (r.match_status == payables::ThreeWayMatchStatus::Variance) out.variance_line_count = r.variance_line_count;
  out.tolerance_percent = r.tolerance_percent;
  // The loop variable is a non-const reference so that the moves below really move. The twelve
  // values are matched to MatchLinePy by position, and neighbouring decimals would swap without a
  // compile error.
  for (payables::ThreeWayMatchLine& l : r.lines) {
    out.lines.push_back(MatchLinePy{l.po_line_id, l.bill_item_id, std::move(l.description), l.ordered_quantity,
                                    l.ordered_unit_cost, l.received_quantity, l.billed_quantity, l.billed_unit_cost,
                                    l.quantity_variance, l.price_variance, l.matched, std::move(l.issues)});
  }
  return out;
}


// pay_bill reads the first five texts and takes any other text as "other".
const EnumDecl kApEnums[] = {
    {"BillPaymentMethod",
     enum_texts<payables::PaymentMethodAP, payables::payment_method_text, payables::PaymentMethodAP::Other>,
     "ASCII case is ignored; any other text is taken as other"},
    // A three-way match reads its status, from the table its conversion
    // renders by.
    {"ThreeWayMatchStatus", enum_texts<payables::ThreeWayMatchStatus, payables::three_way_match_status_text>,
     "the texts a record reads back"},
    // A bill reads its status by the status's name ("Draft").
    {"BillStatusName", enum_texts<payables::BillStatus, payables::bill_status_variant_name>,
     "the texts a record reads back"},
};

// One array serves both the Method constant, which parses the call, and the row in kApMethods,
// which describes it. Changing a parameter here changes both together.
constexpr Param kApCreateBillParams[] = {{"supplier_id", "str"}, {"due_date", "str"}};
// The last value is the prefix put before an engine error; empty means that the message is raised
// as it is. Argument slots are looked up by name through this constant, as in
// kCreateBill["supplier_id"].
constexpr Method kCreateBill{"AccountsPayableApi.create_bill()", kApCreateBillParams, ""};
constexpr Param kApGetBillParams[] = {{"id", "str"}};
constexpr Method kGetBill{"AccountsPayableApi.get_bill()", kApGetBillParams, ""};
constexpr Method kListBills{"AccountsPayableApi.list_bills()", {}, ""};
constexpr Param kApApproveBillParams[] = {{"id", "str"}};
constexpr Method kApproveBill{"AccountsPayableApi.approve_bill()", kApApproveBillParams, ""};
// The part after @ names an entry of kApEnums, so it must be spelled as it is there. The third
// value marks a parameter that may be left out, which is why payment_method stands last.
constexpr Param kApPayBillParams[] = {
    {"id", "str"},
    {"amount", "float"},
    {"payment_method", "str | None @BillPaymentMethod", "None"},
};
constexpr Method kPayBill{"AccountsPayableApi.pay_bill()", kApPayBillParams, ""};
constexpr Method kAging{"AccountsPayableApi.get_aging_summary()", {}, ""};
constexpr Method kOverdue{"AccountsPayableApi.get_overdue_bills()", {}, ""};
constexpr Param kApThreeWayMatchParams[] = {{"bill_id", "str"}, {"tolerance_percent", "str | None", "None"}};
// The one method here with an error prefix, so its engine failures read differently from those of
// the other methods.
constexpr Method kMatch{"AccountsPayableApi.three_way_match()", kApThreeWayMatchParams,
                        "Failed to three-way match bill: "};

// Takes a plain reference but moves from it, so the bill is spent afterwards. The methods call it
// once, as their last step.
PyObject* bill_object(Bill& b) { return create_py_object(cls::Bill, bill_to_py(std::move(b))); }
// Empties the bills in rows as it converts them; the vector must be a local that nobody reads
// again.
PyObject* bill_list(std::vector<Bill>& rows) {
  return record_list(cls::Bill, rows, [](Bill&& b) { return bill_to_py(std::move(b)); });
}

// Works in three steps: read the arguments, run the engine call, build the Python object. The
// locals declared before run_method carry values from one step to the next, which is why the
// lambdas capture by reference.
KPY_API_METHOD(ap_create_bill) {
  // Views do not own their text, and the second step still parses them, so the argument strings
  // they point into must stay alive until then.
  std::string_view supplier_text, due_text;
  Bill created;
  return run_method<kCreateBill>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kCreateBill["supplier_id"], supplier_text) &&
                            text_view_arg(s, kCreateBill["due_date"], due_text); },
      [&](Call& c) {
        payables::CreateBill input;
        // The supplier is parsed before the date, so a call with both wrong reports the supplier.
        // This checks the form of the id, not whether such a supplier exists.
        if (!plain_uuid_text(supplier_text, input.supplier_id)) return false;
        auto due = Instant::parse_rfc3339(due_text);
        // A fixed message replaces the parser's own error, so callers see the same text for every
        // kind of bad date.
        if (!due.ok()) return fail_value("Invalid due_date format");
        input.due_date = due.value();
        // Just the supplier and the due date were set; everything else in the input keeps the
        // defaults of CreateBill.
        return c.take(c.database().accounts_payable()->create_bill(std::move(input)), created);
      },
      [&] { return bill_object(created); });
}

KPY_API_METHOD(ap_get_bill) {
  // Two outcomes are kept apart: a storage failure makes take answer false and raises, while a
  // missing bill is a success that leaves this empty and is returned as None.
  std::optional<Bill> found;
  return run_id_method(
      kGetBill, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().accounts_payable()->get_bill(id), found); },
      [&] { return optional_record(cls::Bill, found, [](Bill&& b) { return bill_to_py(std::move(b)); }); });
}

// Takes no arguments, so run_method gets no argument step and the list is asked for with a
// default-built filter.
KPY_API_NOARGS(ap_list_bills) {
  std::vector<Bill> rows;
  return run_method(
      kListBills, self,
      [&](Call& c) { return c.take(c.database().accounts_payable()->list_bills(payables::BillFilter{}), rows); },
      [&] { return bill_list(rows); });
}

// The object returned is built from the bill that approve_bill answers, so no second read is
// needed to show its status.
KPY_API_METHOD(ap_approve_bill) {
  Bill approved;
  return run_id_method(
      kApproveBill, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().accounts_payable()->approve_bill(id), approved); },
      [&] { return bill_object(approved); });
}

// The checks before the payment read the bill outside the payment's unit so
// that their messages name the single bill; create_payment checks it again
// under the write lock, which is what keeps two payers from overpaying it.
KPY_API_METHOD(ap_pay_bill) {
  std::string_view id_text;
  // The amount arrives as a double and is turned into a Decimal before it is compared with
  // anything, so the checks below and the stored payment use the same exact value.
  double amount_f64 = 0;
  // Stays an optional down to payment_method_for_pay_bill, so that a method left out can be told
  // from one given as unknown text.
  std::optional<std::string> method_text;
  Bill result;
  return run_method<kPayBill>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kPayBill["id"], id_text) && f64_arg(s, kPayBill["amount"], amount_f64) &&
               optional_text_arg(s, kPayBill["payment_method"], method_text);
      },
      [&](Call& c) {
        Uuid id;
        if (!plain_uuid_text(id_text, id)) return false;
        // No check follows, because an unknown text is not an error: it is recorded as other.
        const payables::PaymentMethodAP method = payables::payment_method_for_pay_bill(method_text);
        // Dereferenced below without a test, which relies on decimal_from_f64_arg having filled it
        // whenever it answers true.
        std::optional<Decimal> amount;
        if (!decimal_from_f64_arg(amount_f64, "amount", amount)) return false;
        auto repo = c.database().accounts_payable();
        std::optional<Bill> bill;
        // False here means that the read itself failed. A bill that does not exist passes this
        // line with an empty optional and is handled next.
        if (!c.take(repo->get_bill(id), bill)) return false;
        // Unlike get_bill, which answers None for an unknown id, a payment needs its bill, so a
        // missing one is an error.
        if (!bill) {
          c.fail(CommerceError::not_found());
          return false;
        }
        // Records the error on the call and answers false, so that each check below can refuse in
        // one return statement.
        auto refuse = [&](const char* message) {
          c.fail(CommerceError::validation_error(message));
          return false;
        };
        // Tested before the status, so paying 0 on a draft bill reports the amount and not the
        // status.
        if (!amount->is_positive()) return refuse("Payment amount must be greater than zero");
        // Goes by the stored status alone. A bill already paid is turned away here and never
        // reaches the comparison with the amount due.
        if (bill->status != payables::BillStatus::Approved && bill->status != payables::BillStatus::PartiallyPaid &&
            bill->status != payables::BillStatus::Overdue) {
          return refuse("Bill is not in a payable status");
        }
        // Equality passes, since that pays the bill in full: with 100.00 due, 100.00 is accepted
        // and 100.01 refused.
        if (*amount > bill->amount_due) return refuse("Payment amount exceeds bill amount due");
        // Kept for a bill that vanishes between the payment and the read back.
        Bill fallback = *bill;
        // Works out what the bill should look like afterwards. With 40 paid, 60 due and a payment
        // of 25 this gives 65 and 35; with a payment of 60 it gives 100 and 0.
        auto paid = fallback.amount_paid.checked_add(*amount);
        auto due = fallback.amount_due.checked_sub(*amount);
        // An overflow in either sum stops the call before create_payment has run, so nothing has
        // been written. When both fail, the error of the paid sum is the one reported.
        if (!paid.ok() || !due.ok()) {
          c.fail(CommerceError::validation_error(!paid.ok() ? paid.error() : due.error()));
          return false;
        }
        fallback.amount_paid = paid.value();
        fallback.amount_due = due.value();
        // The amount was checked to be at most what is due, so the remainder cannot be negative,
        // and "not positive" means exactly zero.
        fallback.status =
            due.value().is_positive() ? payables::BillStatus::PartiallyPaid : payables::BillStatus::Paid;
        // Supplier and currency are copied from the bill, because the Python method takes neither.
        // The amount is therefore always understood in the bill's currency.
        payables::CreateBillPayment payment;
        payment.supplier_id = bill->supplier_id;
        payment.payment_method = method;
        payment.amount = *amount;
        payment.currency = bill->currency;
        // A single allocation carries the whole amount, so the payment has no unallocated rest and
        // touches this bill alone.
        payment.allocations.push_back(payables::CreateBillPaymentAllocation{id, *amount});
        // Needed as a target for take, which reports success or failure; the payment itself is not
        // handed to Python.
        payables::BillPayment made;
        if (!c.take(repo->create_payment(std::move(payment)), made)) return false;
        // Read again because the engine derives the totals from the bill's lines and payments, and
        // those stored values, not the sums worked out above, are what the caller should see.
        std::optional<Bill> after;
        if (!c.take(repo->get_bill(id), after)) return false;
        result = after ? std::move(*after) : std::move(fallback);
        return true;
      },
      [&] { return bill_object(result); });
}

KPY_API_NOARGS(ap_get_aging_summary) {
  // The engine's own struct is used as the Python record, without a Py twin, since the getters can
  // read its decimals directly.
  payables::ApAgingSummary summary;
  return run_method(
      kAging, self, [&](Call& c) { return c.take(c.database().accounts_payable()->get_aging_summary(), summary); },
      [&] { return create_py_object(cls::ApAgingSummary, std::move(summary)); });
}

// Which bills count as overdue is decided in the repository; this method passes no date and
// filters nothing itself.
KPY_API_NOARGS(ap_get_overdue_bills) {
  std::vector<Bill> rows;
  return run_method(
      kOverdue, self, [&](Call& c) { return c.take(c.database().accounts_payable()->get_overdue_bills(), rows); },
      [&] { return bill_list(rows); });
}

// Reads from three repositories and hands them to the engine's match; the result is reshaped by
// match_to_py only after the engine step has succeeded.
KPY_API_METHOD(ap_three_way_match) {
  std::string_view bill_text;
  std::optional<std::string> tolerance_text;
  payables::ThreeWayMatchResult result;
  return run_method<kMatch>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kMatch["bill_id"], bill_text) &&
               optional_text_arg(s, kMatch["tolerance_percent"], tolerance_text);
      },
      [&](Call& c) {
        Uuid bill_id;
        if (!plain_uuid_text(bill_text, bill_id)) return false;
        Decimal tolerance;
        // With no text given the parse is skipped and the default-built Decimal is used, which
        // stands for exact matching. A text that does not parse fails the call before any
        // repository is opened.
        if (tolerance_text && !parse_decimal_arg(*tolerance_text, "tolerance_percent", tolerance)) return false;
        auto& db = c.database();
        // The three handles are kept in named locals because the match works on what they point
        // to, so they must live until it returns.
        auto bills = db.accounts_payable();
        auto orders = db.purchase_orders();
        auto receiving = db.receiving();
        // The event sink is passed along because a variance is published as an event from inside
        // the match.
        return c.take(payables::three_way_match(*bills, *orders, *receiving, c.events(), bill_id, tolerance), result);
      },
      [&] { return create_py_object(cls::ThreeWayMatchResult, match_to_py(std::move(result))); });
}

// ---- Records ----

PyObject* get_bill_status(PyObject* self, void*) {
  return read_converted<BillPy, &BillPy::status>(
      self, [](payables::BillStatus s) { return text_to_py(payables::bill_status_variant_name(s)); });
}

PyObject* get_variance_count(PyObject* self, void*) {
  return read_converted<MatchResultPy, &MatchResultPy::variance_line_count>(
      self, [](const std::optional<std::uint64_t>& n) -> PyObject* {
        // The optional is empty for every status but variance, so "matched" and "pending" results
        // read None here, not 0.
        if (!n) Py_RETURN_NONE;
        return PyLong_FromUnsignedLongLong(*n);
      });
}

// Each row must carry the same parameter array as the Method constant its function parses with;
// otherwise the described signature and the accepted arguments would differ. The texts are what
// Python users read, so a change in a method's behaviour belongs here too.
const MethodRow kApMethods[] = {
    {"create_bill", KPY_METHOD(ap_create_bill), kApCreateBillParams, "",
     "-> Bill",
     "The bill starts as \"Draft\" with no lines and every amount 0, in USD; approve it before paying it.\n"
     "This API has no method that adds lines. A host that fills the bill in with its own SQL writes, in one\n"
     "transaction, its lines into ap_bill_items (id, bill_id, line_number, description, quantity, unit_price,\n"
     "amount, tax_rate, tax_amount, created_at; account_code and po_line_id may stay NULL) and its amounts\n"
     "into the ap_bills row, all amounts decimal texts of at most 4 places, as the engine's own line\n"
     "operations keep them: line_number counts 1, 2, 3 ... within the bill, a line's amount is quantity *\n"
     "unit_price and its tax_amount is amount * tax_rate / 100 (tax_rate a percentage such as \"7.5\"; NULL:\n"
     "tax_amount 0); the row's subtotal is the sum of the lines' amount, tax_amount the sum of their\n"
     "tax_amount, total_amount is subtotal + tax_amount, and amount_due is total_amount - amount_paid.\n"
     "get_bill, list_bills, get_aging_summary and pay_bill's check of the amount read the row. Every payment\n"
     "derives the bill's totals from its lines again (subtotal, tax_amount and total_amount, amount_paid\n"
     "from its payments, amount_due) and writes them over the row's, so a bill whose row alone holds its\n"
     "amounts takes no payment (pay_bill refuses one past what the lines leave due).\n\n"
     "Args:\n"
     "    supplier_id: UUID text of the supplier (not looked up)\n"
     "    due_date: Due instant as RFC 3339 text with time and offset, such as \"2027-01-31T00:00:00Z\";\n"
     "        a plain date (\"2027-01-31\") or any other text raises ValueError \"Invalid due_date\n"
     "        format\"; only its UTC calendar date is kept"},
    {"get_bill", KPY_METHOD(ap_get_bill), kApGetBillParams, "",
     "-> Bill | None",
     "Args:\n"
     "    id: UUID text of the bill\n\n"
     "Returns:\n"
     "    The bill, or None when no bill has that id."},
    {"list_bills", KPY_METHOD(ap_list_bills), {}, "",
     "-> list[Bill]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"approve_bill", KPY_METHOD(ap_approve_bill), kApApproveBillParams, "",
     "-> Bill",
     "Only a draft or pending bill changes; a bill in any other status is returned unchanged, without an\n"
     "error.\n\n"
     "Args:\n"
     "    id: UUID text of the bill"},
    {"pay_bill", KPY_METHOD(ap_pay_bill), kApPayBillParams, "",
     "-> Bill",
     "Only an approved, partially paid or overdue bill takes payments; the bill becomes \"Paid\" when\n"
     "nothing is left due, else \"PartiallyPaid\". The payment derives the bill's totals from its lines\n"
     "(create_bill tells how a host writes them): an amount past what they leave due raises RuntimeError\n"
     "\"Validation error: Payment of 1000.00 USD exceeds the 0.00 USD that the lines of bill <bill_number>\n"
     "leave due\", with the amounts in the bill's currency, and nothing is written.\n\n"
     "Args:\n"
     "    id: UUID text of the bill\n"
     "    amount: Amount paid, in the bill's currency: greater than 0 and at most the amount due\n"
     "    payment_method: A BillPaymentMethod text (default None: \"check\"; any other text is\n"
     "        recorded as \"other\")"},
    {"get_aging_summary", KPY_METHOD(ap_get_aging_summary), {}, "",
     "-> ApAgingSummary"},
    {"get_overdue_bills", KPY_METHOD(ap_get_overdue_bills), {}, "",
     "-> list[Bill]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"three_way_match", KPY_METHOD(ap_three_way_match), kApThreeWayMatchParams,
     "Three-way match a bill against its purchase order and receipts.\n\n"
     "`tolerance_percent` is an exact decimal string (e.g. \"5\" for 5%);\n"
     "omit it for exact matching.",
     "-> ThreeWayMatchResult",
     "A bill without a purchase order gives \"not_required\"; nothing stored changes, but a variance\n"
     "publishes an event.\n\n"
     "Args:\n"
     "    bill_id: UUID text of the bill\n"
     "    tolerance_percent: Allowed difference in percent of the expected value, as decimal text (\"5\"\n"
     "        lets 105 pass against 100); None: 0, exact matching; a negative value counts as 0"},
};

// The getters name BillPy members by pointer, so renaming a field there fails to compile here.
// Status also carries a type text, which ties it to the BillStatusName entry of kApEnums.
const AttrRow kBillFields[] = {
    {"id", get_uuid_text<BillPy, &BillPy::id>, nullptr, nullptr},
    {"bill_number", get_field<BillPy, &BillPy::bill_number>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<BillPy, &BillPy::supplier_id>, nullptr, nullptr},
    {"total_amount", get_decimal_f64<BillPy, &BillPy::total_amount>, nullptr, nullptr},
    {"amount_paid", get_decimal_f64<BillPy, &BillPy::amount_paid>, nullptr, nullptr},
    {"amount_due", get_decimal_f64<BillPy, &BillPy::amount_due>, nullptr, nullptr},
    {"status", get_bill_status, nullptr, nullptr, nullptr, "str @BillStatusName"},
    {"due_date", get_instant_text<BillPy, &BillPy::due_date>, nullptr, nullptr},
};

using payables::ApAgingSummary;
// These getters point straight into the engine's summary, so a bucket renamed in the engine breaks
// the build here. Like a bill's amounts, they are read as floats.
const AttrRow kAgingFields[] = {
    {"current", get_decimal_f64<ApAgingSummary, &ApAgingSummary::current>, nullptr, nullptr},
    {"days_1_30", get_decimal_f64<ApAgingSummary, &ApAgingSummary::days_1_30>, nullptr, nullptr},
    {"days_31_60", get_decimal_f64<ApAgingSummary, &ApAgingSummary::days_31_60>, nullptr, nullptr},
    {"days_61_90", get_decimal_f64<ApAgingSummary, &ApAgingSummary::days_61_90>, nullptr, nullptr},
    {"days_over_90", get_decimal_f64<ApAgingSummary, &ApAgingSummary::days_over_90>, nullptr, nullptr},
    {"total", get_decimal_f64<ApAgingSummary, &ApAgingSummary::total>, nullptr, nullptr},
};

// Shared by the five plain figures of a match line; the two variances have texts of their own that
// give the formula.
constexpr const char* kExact = "Exact decimal string";

// The lines row names both the element record, MatchLinePy, and the class of the objects built
// from it. The two must belong together, as the declaration of ThreeWayMatchLine is sized for that
// record.
const AttrRow kMatchResultFields[] = {
    {"match_status", get_field<MatchResultPy, &MatchResultPy::match_status>, nullptr,
     "Overall status: not_required, pending, matched, variance", nullptr, "str @ThreeWayMatchStatus"},
    {"variance_line_count", get_variance_count, nullptr,
     "Number of variance lines (set when match_status is \"variance\")", nullptr, "int | None"},
    {"tolerance_percent", get_decimal_text<MatchResultPy, &MatchResultPy::tolerance_percent>, nullptr,
     "Tolerance applied, as an exact decimal string percentage (e.g. \"5\")"},
    {"lines", get_record_list<MatchResultPy, MatchLinePy, &MatchResultPy::lines>, nullptr, nullptr,
     &cls::ThreeWayMatchLine},
};

// Everything numeric is given as text so that no digit is lost: a billed cost of 10.50 against an
// ordered 10.00 reads as a price variance of 0.50, not as a float near it.
const AttrRow kMatchLineFields[] = {
    {"po_line_id", get_optional_uuid_text<MatchLinePy, &MatchLinePy::po_line_id>, nullptr, nullptr},
    {"bill_item_id", get_uuid_text<MatchLinePy, &MatchLinePy::bill_item_id>, nullptr, nullptr},
    {"description", get_field<MatchLinePy, &MatchLinePy::description>, nullptr, nullptr},
    {"ordered_quantity", get_decimal_text<MatchLinePy, &MatchLinePy::ordered_quantity>, nullptr, kExact},
    {"ordered_unit_cost", get_decimal_text<MatchLinePy, &MatchLinePy::ordered_unit_cost>, nullptr, kExact},
    {"received_quantity", get_decimal_text<MatchLinePy, &MatchLinePy::received_quantity>, nullptr, kExact},
    {"billed_quantity", get_decimal_text<MatchLinePy, &MatchLinePy::billed_quantity>, nullptr, kExact},
    {"billed_unit_cost", get_decimal_text<MatchLinePy, &MatchLinePy::billed_unit_cost>, nullptr, kExact},
    {"quantity_variance", get_decimal_text<MatchLinePy, &MatchLinePy::quantity_variance>, nullptr,
     "Exact decimal string: billed_quantity - received_quantity"},
    {"price_variance", get_decimal_text<MatchLinePy, &MatchLinePy::price_variance>, nullptr,
     "Exact decimal string: billed_unit_cost - ordered_unit_cost"},
    {"matched", get_field<MatchLinePy, &MatchLinePy::matched>, nullptr, nullptr},
    {"issues", get_field<MatchLinePy, &MatchLinePy::issues>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// Instances are an ApiObject and hold no record, so they use its own dealloc. The enums are
// attached here because the parameter and field types above refer to them by name.
ClassDecl AccountsPayableApi{
    .name = "AccountsPayableApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kApMethods,
    .enums = kApEnums,
};

// Inside this namespace Bill is the class declaration, not the engine's struct. Size and dealloc
// must name BillPy, the type that bill_to_py hands to create_py_object.
ClassDecl Bill{
    .name = "Bill",
    .basicsize = sizeof(RecordObject<BillPy>),
    .dealloc = dealloc_record<BillPy>,
    .fields = kBillFields,
};

// The struct is written with its payables:: qualifier because the bare name would mean the
// declaration being defined here.
ClassDecl ApAgingSummary{
    .name = "ApAgingSummary",
    .basicsize = sizeof(RecordObject<payables::ApAgingSummary>),
    .dealloc = dealloc_record<payables::ApAgingSummary>,
    .fields = kAgingFields,
};

// Python gets these objects through the lines attribute of a match result; no method of the API
// returns one directly.
ClassDecl ThreeWayMatchLine{
    .name = "ThreeWayMatchLine",
    .doc = "One line of a three-way match. Quantities and costs are decimal strings.",
    .basicsize = sizeof(RecordObject<MatchLinePy>),
    .dealloc = dealloc_record<MatchLinePy>,
    .fields = kMatchLineFields,
};

// Size and dealloc must use the same record type: the record owns strings and a vector of lines,
// whose destructors have to run when the object goes away.
ClassDecl ThreeWayMatchResult{
    .name = "ThreeWayMatchResult",
    .doc = "Result of a three-way match run.",
    .basicsize = sizeof(RecordObject<MatchResultPy>),
    .dealloc = dealloc_record<MatchResultPy>,
    .fields = kMatchResultFields,
};

}  // namespace cls
}  // namespace kestrune::py
