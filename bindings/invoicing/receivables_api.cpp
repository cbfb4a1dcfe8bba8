// Python AccountsReceivableApi and its records ArAgingSummary and
// CreditMemo: the aging summary, days sales outstanding and credit memo
// creation. Storage failures raise their own text with no method prefix.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/invoicing/receivables_repository.hpp"

namespace kestrune::py {
namespace {

using invoicing::CreditMemoReason;
using SummaryPy = invoicing::ArAgingSummary;
using MemoPy = invoicing::CreditMemo;

// The window used when days is omitted or None. The text for get_dso in kAccountsReceivableMethods
// also says 30, so the two change together.
constexpr std::int32_t kDefaultDsoDays = 30;

constexpr Method kAgingSummary{"AccountsReceivableApi.get_aging_summary()", {}, ""};
// The word after @ matches the name of a row in kAccountsReceivableEnums; renaming one means
// renaming the other.
constexpr Param kArCreateCreditMemoParams[] = {
    {"customer_id", "str"},
    {"amount", "float"},
    {"reason", "str @CreditMemoReason"},
};
constexpr Method kCreateMemo{"AccountsReceivableApi.create_credit_memo()", kArCreateCreditMemoParams, ""};
// The default is written as None and not as 30, so the number itself is applied later, inside
// ar_get_dso.
constexpr Param kArGetDsoParams[] = {{"days", "int | None", "None"}};
constexpr Method kDso{"AccountsReceivableApi.get_dso()", kArGetDsoParams, ""};

// The reasons a caller may name by its text or a short word; any other text
// is other. The stub lists these same texts.
struct NamedReason {
  // Has to be lower case: lenient_reason lower-cases the caller's text before comparing, so an
  // entry with a capital letter would never match.
  std::string_view text;
  // Several texts may lead to the same reason; the alias that was used is not kept.
  CreditMemoReason reason;
};
// The lookup takes the first match, so a text listed twice would only ever give its first reason.
// The order is also the order in which memo_reason_texts hands the texts out.
constexpr NamedReason kNamedReasons[] = {
    {"returned_goods", CreditMemoReason::ReturnedGoods},
    {"return", CreditMemoReason::ReturnedGoods},
    {"pricing_error", CreditMemoReason::PricingError},
    {"price", CreditMemoReason::PricingError},
    {"overpayment", CreditMemoReason::Overpayment},
    {"damaged", CreditMemoReason::Damaged},
    {"service_credit", CreditMemoReason::ServiceCredit},
    {"service", CreditMemoReason::ServiceCredit},
    {"goodwill_adjustment", CreditMemoReason::GoodwillAdjustment},
    {"goodwill", CreditMemoReason::GoodwillAdjustment},
    {"adjustment", CreditMemoReason::GoodwillAdjustment},
    {"other", CreditMemoReason::Other},
};

// Cannot fail: a text found in no row gives Other. "PRICE" becomes "price" and matches the fourth
// row, giving PricingError, while "refund" runs through the whole table and ends as Other. A
// misspelt reason thus raises nothing and shows only when the memo's reason is read back.
CreditMemoReason lenient_reason(const std::string& text) {
  const std::string lower = to_lower_full(text);
  for (const NamedReason& named : kNamedReasons) {
    // Compares the whole text, so "returned" does not match "return", and surrounding spaces are
    // enough to make a reason Other.
    if (lower == named.text) return named.reason;
  }
  return CreditMemoReason::Other;
}

// Builds the CreditMemoReason list from the lookup table itself, so a row added to kNamedReasons
// is accepted and declared at once. Aliases are listed too: the twelve texts stand for seven
// reasons.
std::vector<std::string> memo_reason_texts() {
  std::vector<std::string> out;
  for (const NamedReason& named : kNamedReasons) out.emplace_back(named.text);
  return out;
}

KPY_API_NOARGS(ar_get_aging_summary) {
  // SummaryPy is the engine's own struct, so the result needs no conversion and is moved as it is
  // into the Python object.
  SummaryPy summary;
  return run_method(
      kAgingSummary, self,
      [&](Call& c) { return c.take(c.database().accounts_receivable()->get_aging_summary(), summary); },
      [&] { return create_py_object(cls::ArAgingSummary, std::move(summary)); });
}

KPY_API_METHOD(ar_create_credit_memo) {
  std::string_view customer_text;
  double amount = 0;
  // An owned string, unlike customer_text, because lenient_reason takes a std::string.
  std::string reason;
  MemoPy created;
  return run_method<kCreateMemo>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Reads types only; whether the customer text is a UUID and the amount acceptable is
        // settled in the storage step. A reason that is not text is therefore reported before a
        // malformed customer id.
        return text_view_arg(s, kCreateMemo["customer_id"], customer_text) &&
               f64_arg(s, kCreateMemo["amount"], amount) &&
               text_arg(s, kCreateMemo["reason"], reason);
      },
      [&](Call& c) {
        invoicing::CreateCreditMemo input;
        // Of the two checks that can fail in this step the customer comes first, so with a
        // malformed id and an unacceptable amount the caller hears about the id.
        if (!uuid_arg_or(customer_text, "Invalid UUID", input.customer_id)) return false;
        // Needs no test, since each text leads to some reason.
        input.reason = lenient_reason(reason);
        std::optional<Decimal> exact;
        if (!decimal_from_f64_arg(amount, "amount", exact)) return false;
        // exact holds a value here because the failing case has already returned.
        input.amount = *exact;
        return c.take(c.database().accounts_receivable()->create_credit_memo(std::move(input)), created);
      },
      [&] { return create_py_object(cls::CreditMemo, std::move(created)); });
}

KPY_API_METHOD(ar_get_dso) {
  // Stays empty when the caller gives None, which keeps that case distinct from an explicit 0.
  std::optional<std::int32_t> days;
  Decimal dso;
  return run_method<kDso>(
      KPY_ROAD_ARGS, [&](auto s) { return optional_i32_arg(s, kDso["days"], days); },
      [&](Call& c) {
        // Only an absent value becomes 30; an explicit 0 goes to storage as 0. With the documented
        // formula, open receivables of 3000 against 9000 invoiced in a window of 30 days give 3000
        // / 9000 * 30 = 10.
        return c.take(c.database().accounts_receivable()->get_dso(days.value_or(kDefaultDsoDays)), dso);
      },
      [&] { return PyFloat_FromDouble(dso.to_f64()); });
}

// Renders by credit_memo_reason_name, not by kNamedReasons, so a memo created with "return" and
// one created with "returned_goods" read back the same text. The declared counterpart is
// CreditMemoReasonName, a list separate from the texts accepted as input.
PyObject* get_memo_reason(PyObject* self, void*) {
  return read_converted<MemoPy, &MemoPy::reason>(
      self, [](CreditMemoReason r) { return text_to_py(invoicing::credit_memo_reason_name(r)); });
}
// Uses the function behind the CreditMemoStatusName row, so the declared texts and those read back
// come from one source.
PyObject* get_memo_status(PyObject* self, void*) {
  return read_converted<MemoPy, &MemoPy::status>(
      self, [](invoicing::CreditMemoStatus s) { return text_to_py(invoicing::credit_memo_status_name(s)); });
}

// Shortens the rows that expose a Decimal as a float. Member is a template argument because the
// getter must be a plain function pointer, with a separate instance for each member. R has to be
// the record type the Python object holds.
template <typename R, auto Member>
constexpr AttrRow float_field(const char* name) {
  return AttrRow{name, get_decimal_f64<R, Member>, nullptr, nullptr};
}

// The summaries are empty, so what a reader gets is the signature and, where present, the longer
// text. get_aging_summary has neither parameters nor a longer text.
const MethodRow kAccountsReceivableMethods[] = {
    {"get_aging_summary", KPY_METHOD(ar_get_aging_summary), {}, "",
     "-> ArAgingSummary"},
    {"create_credit_memo", KPY_METHOD(ar_create_credit_memo), kArCreateCreditMemoParams,
     "",
     "-> CreditMemo",
     "The memo is created \"Open\" for the customer and is applied to no invoice; no invoice's balance\n"
     "changes.\n\n"
     "Args:\n"
     "    customer_id: UUID text of the customer credited (not looked up)\n"
     "    amount: Amount credited: greater than 0, at most two decimal places\n"
     "    reason: Reason: a CreditMemoReason text (\"return\" is returned_goods, \"price\" pricing_error,\n"
     "        \"service\" service_credit, \"goodwill\" and \"adjustment\" goodwill_adjustment), in any case"},
    {"get_dso", KPY_METHOD(ar_get_dso), kArGetDsoParams, "",
     "-> float",
     "Args:\n"
     "    days: Length of the sales window in days, 0 or more (default None: 30)\n\n"
     "Returns:\n"
     "    Days sales outstanding, that is the open receivables divided by the totals of the invoices\n"
     "    created in the window (any status) and multiplied by days; 0 when that window holds no sales."},
};

// Each member appears twice, as a pointer and as the Python name; a mismatch compiles and shows
// one bucket under another's name. total is a member of its own, read as storage gave it and not
// added up from the buckets here.
const AttrRow kAgingSummaryFields[] = {
    float_field<SummaryPy, &SummaryPy::current>("current"),
    float_field<SummaryPy, &SummaryPy::days_1_30>("days_1_30"),
    float_field<SummaryPy, &SummaryPy::days_31_60>("days_31_60"),
    float_field<SummaryPy, &SummaryPy::days_61_90>("days_61_90"),
    float_field<SummaryPy, &SummaryPy::days_over_90>("days_over_90"),
    float_field<SummaryPy, &SummaryPy::total>("total"),
};

// float_field yields a finished AttrRow, and the other rows name the type as well, so both kinds
// stand in one table. reason and status have hand-written getters and therefore state their Python
// type.
const AttrRow kCreditMemoFields[] = {
    AttrRow{"id", get_uuid_text<MemoPy, &MemoPy::id>, nullptr, nullptr},
    AttrRow{"credit_memo_number", get_field<MemoPy, &MemoPy::credit_memo_number>, nullptr, nullptr},
    AttrRow{"customer_id", get_uuid_text<MemoPy, &MemoPy::customer_id>, nullptr, nullptr},
    float_field<MemoPy, &MemoPy::amount>("amount"),
    AttrRow{"reason", get_memo_reason, nullptr, nullptr, nullptr, "str @CreditMemoReasonName"},
    AttrRow{"status", get_memo_status, nullptr, nullptr, nullptr, "str @CreditMemoStatusName"},
};

// What a credit memo reads back: its status by the status's name ("Open").
const EnumDecl kAccountsReceivableEnums[] = {
    {"CreditMemoReason", memo_reason_texts, "the text is lower-cased first; any other text is taken as other"},
    {"CreditMemoStatusName", enum_texts<invoicing::CreditMemoStatus, invoicing::credit_memo_status_name>, "the texts a record reads back"},
    {"CreditMemoReasonName", enum_texts<invoicing::CreditMemoReason, invoicing::credit_memo_reason_name>,
     "the texts a record reads back"},
};

}  // namespace

namespace cls {

// Holds an ApiObject and no receivables data: every method asks the database anew, so two calls to
// get_aging_summary may differ.
ClassDecl AccountsReceivableApi{
    .name = "AccountsReceivableApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kAccountsReceivableMethods,
    .enums = kAccountsReceivableEnums,
};

// Wraps the engine's summary directly, so size, dealloc and the getters must all use SummaryPy;
// changing the record in one place alone would read the object by a wrong layout.
ClassDecl ArAgingSummary{
    .name = "ArAgingSummary",
    .basicsize = sizeof(RecordObject<SummaryPy>),
    .dealloc = dealloc_record<SummaryPy>,
    .fields = kAgingSummaryFields,
};

// The record is a copy taken when the memo was created; it does not follow later changes in
// storage.
ClassDecl CreditMemo{
    .name = "CreditMemo",
    .basicsize = sizeof(RecordObject<MemoPy>),
    .dealloc = dealloc_record<MemoPy>,
    .fields = kCreditMemoFields,
};

}  // namespace cls
}  // namespace kestrune::py
