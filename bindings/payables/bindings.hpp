// The supplier records' Python-facing records (payment obligations, vendor
// credits, vendor returns and the return line input), the method entry points
// that classes.cpp lists with their parameters, and what the three APIs'
// methods share: the conversion of stored records in phase 2 and the list
// arguments.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::py {

// ---- Records as Python reads them ----

struct PaymentObligationPy {
  Uuid id;
  std::string number;
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  Decimal amount;
  Decimal amount_paid;
  // Carried as a value of its own; nothing here derives it from amount and amount_paid, so the
  // conversion has to fill all three consistently.
  Decimal outstanding;
  std::string currency;
  // Already text, unlike the Instant fields below, so its format is settled when the record is
  // converted and not when Python reads it.
  std::string due_date;
  std::string status;
  std::vector<std::string> linked_bill_ids;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

struct PaymentObligationDashboardPy {
  // The counts need their zeros spelled out, since a plain integer member would otherwise start
  // with an indeterminate value.
  std::uint64_t open_count = 0;
  Decimal total_outstanding;
  std::uint64_t overdue_count = 0;
  Decimal overdue_amount;
};

struct VendorCreditPy {
  Uuid id;
  std::string number;
  Uuid supplier_id;
  // A credit can exist without a vendor return; vc_create accepts it without one too.
  std::optional<Uuid> vendor_return_id;
  Decimal amount;
  Decimal remaining;
  std::string currency;
  std::string status;
  std::optional<std::string> memo;
  Instant created_at;
  Instant updated_at;
};

struct VendorCreditApplicationPy {
  Uuid id;
  Uuid vendor_credit_id;
  // Needed to make sense of target_id, which alone does not say what kind of record it points to.
  std::string target_type;
  Uuid target_id;
  Decimal amount;
  bool reversed = false;
  Instant created_at;
};

struct VendorReturnItemPy {
  Uuid id;
  Uuid vendor_return_id;
  Uuid product_id;
  std::string sku;
  Decimal quantity;
  Decimal unit_cost;
  Decimal line_total;
  std::string reason;
};

struct VendorReturnPy {
  Uuid id;
  std::string number;
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  std::string status;
  std::string currency;
  std::vector<VendorReturnItemPy> items;
  Decimal total_credit;
  // Kept apart from status, because vr_process takes generate_credit as an argument and a return
  // can be processed without a credit.
  bool credit_generated = false;
  std::optional<std::string> notes;
  std::optional<Instant> processed_at;
  Instant created_at;
  Instant updated_at;
};

struct VendorReturnItemInputPy {
  // Product, quantity and cost are held as the text the caller gave, not as Uuid and Decimal, so
  // whoever uses the item still has to parse them and report bad values.
  std::string product_id;
  std::string quantity;
  std::string unit_cost;
  std::optional<std::string> reason;
};

// ---- Entry points ----

KPY_API_METHOD(ob_create);
// The arrays are inline so that every source including this header shares one definition. Their
// order is the order of positional arguments, with the optional ones last.
inline constexpr Param kObCreateParams[] = {
    {"supplier_id", "str"},
    {"amount", "str"},
    {"due_date", "str"},
    {"purchase_order_id", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"notes", "str | None", "None"},
};
KPY_API_METHOD(ob_get);
inline constexpr Param kObGetParams[] = {{"id", "str"}};
KPY_API_METHOD(ob_list);
// SupplierListArgs looks up supplier_id, status, limit and offset by these exact names, so a
// rename has to be made there and in all three list arrays. The due_before filter is this list's
// own.
inline constexpr Param kObListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"status", "str | None @PaymentObligationStatus", "None"},
    {"due_before", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(ob_record_payment);
inline constexpr Param kObRecordPaymentParams[] = {{"id", "str"}, {"amount", "str"}};
KPY_API_METHOD(ob_set_status);
inline constexpr Param kObSetStatusParams[] = {{"id", "str"}, {"status", "str @PaymentObligationStatus"}};
KPY_API_METHOD(ob_link_bill);
inline constexpr Param kObLinkBillParams[] = {{"id", "str"}, {"bill_id", "str"}};
KPY_API_METHOD(ob_dashboard);
inline constexpr Param kObDashboardParams[] = {{"today", "str"}};

KPY_API_METHOD(vc_create);
inline constexpr Param kVcCreateParams[] = {
    {"supplier_id", "str"},
    {"amount", "str"},
    {"vendor_return_id", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"memo", "str | None", "None"},
};
KPY_API_METHOD(vc_get);
inline constexpr Param kVcGetParams[] = {{"id", "str"}};
KPY_API_METHOD(vc_list);
inline constexpr Param kVcListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"status", "str | None @VendorCreditStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(vc_apply);
inline constexpr Param kVcApplyParams[] = {
    {"id", "str"},
    {"target_type", "str @ApplicationTargetType"},
    {"target_id", "str"},
    {"amount", "str"},
};
KPY_API_METHOD(vc_list_applications);
inline constexpr Param kVcListApplicationsParams[] = {{"id", "str"}};
KPY_API_METHOD(vc_reverse);
inline constexpr Param kVcReverseParams[] = {{"id", "str"}, {"application_id", "str"}};
KPY_API_METHOD(vc_cancel);
inline constexpr Param kVcCancelParams[] = {{"id", "str"}};

KPY_API_METHOD(vr_create);
inline constexpr Param kVrCreateParams[] = {
    {"supplier_id", "str"},
    {"items", "Sequence[VendorReturnItemInput]"},
    {"purchase_order_id", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"notes", "str | None", "None"},
};
KPY_API_METHOD(vr_get);
inline constexpr Param kVrGetParams[] = {{"id", "str"}};
KPY_API_METHOD(vr_list);
inline constexpr Param kVrListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"status", "str | None @VendorReturnStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(vr_submit);
inline constexpr Param kVrSubmitParams[] = {{"id", "str"}};
KPY_API_METHOD(vr_process);
// The flag has no default, so each caller must say whether processing should create a credit.
inline constexpr Param kVrProcessParams[] = {{"id", "str"}, {"generate_credit", "bool"}};
KPY_API_METHOD(vr_cancel);
inline constexpr Param kVrCancelParams[] = {{"id", "str"}};
// Has the shape of a CPython tp_new function: type, positional arguments, keyword arguments.
PyObject* construct_VendorReturnItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructVendorReturnItemInputParams[] = {
    {"product_id", "str"},
    {"quantity", "str"},
    {"unit_cost", "str"},
    {"reason", "str | None @VendorReturnReason", "None"},
};

// ---- Shared by the three APIs' methods ----

// Converts in phase 2 so that a failing derivation raises like a storage failure.
template <typename Native, typename Py, typename Convert>
bool convert_all(Call& c, std::vector<Native>& rows, std::vector<Py>& out, Convert convert) {
  // Uses up the rows and stops at the first failure. Results are appended without clearing out, so
  // if the third of five rows fails, out already holds two and the caller must discard it.
  for (Native& row : rows) {
    auto converted = convert(std::move(row));
    if (!converted.ok()) {
      // The conversion's own message becomes a validation error on the call; the caller has just
      // to return false.
      c.fail(CommerceError::validation_error(converted.error()));
      return false;
    }
    out.push_back(std::move(converted).value());
  }
  return true;
}

template <typename Native, typename Py, typename Convert>
bool convert_one(Call& c, Result<Native, CommerceError>&& result, Py& out, Convert convert) {
  // The native type must be default-constructible, because take fills an existing value.
  Native value;
  if (!c.take(std::move(result), value)) return false;
  // Goes through a vector of one so that the handling of a failed conversion lives in convert_all
  // alone.
  std::vector<Native> rows;
  rows.push_back(std::move(value));
  std::vector<Py> converted;
  if (!convert_all(c, rows, converted, convert)) return false;
  // The front exists here: a successful convert_all gives one output for each input row.
  out = std::move(converted.front());
  return true;
}

// A record that may be absent, through the same conversion: none stays none.
template <typename Native, typename Py, typename Convert>
bool convert_optional(Call& c, Result<std::optional<Native>, CommerceError>&& result, std::optional<Py>& out,
                      Convert convert) {
  std::optional<Native> stored;
  if (!c.take(std::move(result), stored)) return false;
  // Success without touching out, so the caller must pass it in empty for an absent record to stay
  // absent.
  if (!stored) return true;
  Py converted;
  // The value is wrapped as a successful result again to fit convert_one, whose take then simply
  // unwraps it.
  if (!convert_one(c, Result<Native, CommerceError>(std::move(*stored)), converted, convert)) return false;
  out = std::move(converted);
  return true;
}

// The arguments the three lists share: supplier_id and status, then limit
// and offset, beside any filter of the list's own.
struct SupplierListArgs {
  // Status stays text because each list has an enum of its own to parse it with.
  std::optional<std::string> supplier_text, status_text;

  template <const Method& M>
  bool take_filters(MethodSlots<M> s) {
    // The && stops at the first bad argument, so a later one is not read once an error has been
    // found.
    return optional_text_arg(s, M["supplier_id"], supplier_text) && optional_text_arg(s, M["status"], status_text);
  }
  // Separate from take_filters so that a list with a filter of its own, such as due_before, can
  // read it in between and keep the order of its parameters. Static, as it writes to the filter
  // alone.
  template <const Method& M, typename Filter>
  static bool take_page(MethodSlots<M> s, Filter& filter) {
    return optional_u32_arg(s, M["limit"], filter.limit) && optional_u32_arg(s, M["offset"], filter.offset);
  }
  template <const Method& M, typename Filter>
  bool take(MethodSlots<M> s, Filter& filter) {
    // For lists without a filter of their own. Supplier and status end up in this object as text,
    // limit and offset directly in the filter, so the caller still has to parse and copy the first
    // two.
    return take_filters<M>(s) && take_page<M>(s, filter);
  }
};

}  // namespace kestrune::py
