// The supplier records' Python-facing records (payment obligations, vendor
// credits, vendor returns and the return line input), the method entry points
// that classes.cpp lists, and what the three APIs' methods share: the
// conversion of stored records in phase 2 and the list arguments.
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
  Decimal outstanding;
  std::string currency;
  std::string due_date;
  std::string status;
  std::vector<std::string> linked_bill_ids;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

struct PaymentObligationDashboardPy {
  std::uint64_t open_count = 0;
  Decimal total_outstanding;
  std::uint64_t overdue_count = 0;
  Decimal overdue_amount;
};

struct VendorCreditPy {
  Uuid id;
  std::string number;
  Uuid supplier_id;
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
  bool credit_generated = false;
  std::optional<std::string> notes;
  std::optional<Instant> processed_at;
  Instant created_at;
  Instant updated_at;
};

struct VendorReturnItemInputPy {
  std::string product_id;
  std::string quantity;
  std::string unit_cost;
  std::optional<std::string> reason;
};

// ---- Entry points ----

KPY_API_METHOD(ob_create);
KPY_API_METHOD(ob_get);
KPY_API_METHOD(ob_list);
KPY_API_METHOD(ob_record_payment);
KPY_API_METHOD(ob_set_status);
KPY_API_METHOD(ob_link_bill);
KPY_API_METHOD(ob_dashboard);

KPY_API_METHOD(vc_create);
KPY_API_METHOD(vc_get);
KPY_API_METHOD(vc_list);
KPY_API_METHOD(vc_apply);
KPY_API_METHOD(vc_list_applications);
KPY_API_METHOD(vc_reverse);
KPY_API_METHOD(vc_cancel);

KPY_API_METHOD(vr_create);
KPY_API_METHOD(vr_get);
KPY_API_METHOD(vr_list);
KPY_API_METHOD(vr_submit);
KPY_API_METHOD(vr_process);
KPY_API_METHOD(vr_cancel);
PyObject* construct_VendorReturnItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs);

// ---- Shared by the three APIs' methods ----

// Converts in phase 2 so that a failing derivation raises like a storage failure.
template <typename Native, typename Py, typename Convert>
bool convert_all(Call& c, std::vector<Native>& rows, std::vector<Py>& out, Convert convert) {
  for (Native& row : rows) {
    auto converted = convert(std::move(row));
    if (!converted.ok()) {
      c.fail(CommerceError::validation_error(converted.error()));
      return false;
    }
    out.push_back(std::move(converted).value());
  }
  return true;
}

template <typename Native, typename Py, typename Convert>
bool convert_one(Call& c, Result<Native, CommerceError>&& result, Py& out, Convert convert) {
  Native value;
  if (!c.take(std::move(result), value)) return false;
  std::vector<Native> rows;
  rows.push_back(std::move(value));
  std::vector<Py> converted;
  if (!convert_all(c, rows, converted, convert)) return false;
  out = std::move(converted.front());
  return true;
}

// A record that may be absent, through the same conversion: none stays none.
template <typename Native, typename Py, typename Convert>
bool convert_optional(Call& c, Result<std::optional<Native>, CommerceError>&& result, std::optional<Py>& out,
                      Convert convert) {
  std::optional<Native> stored;
  if (!c.take(std::move(result), stored)) return false;
  if (!stored) return true;
  Py converted;
  if (!convert_one(c, Result<Native, CommerceError>(std::move(*stored)), converted, convert)) return false;
  out = std::move(converted);
  return true;
}

// The arguments the three lists share, converted in their order: supplier_id
// and status first, then limit and offset at `page_at`, after any filter of
// the list's own.
struct SupplierListArgs {
  std::optional<std::string> supplier_text, status_text;

  bool take_filters(Slots s) {
    return optional_text_arg(s[0], "supplier_id", supplier_text) && optional_text_arg(s[1], "status", status_text);
  }
  template <typename Filter>
  static bool take_page(Slots s, std::size_t page_at, Filter& filter) {
    return optional_u32_arg(s[page_at], "limit", filter.limit) &&
           optional_u32_arg(s[page_at + 1], "offset", filter.offset);
  }
  template <typename Filter>
  bool take(Slots s, Filter& filter) {
    return take_filters(s) && take_page(s, 2, filter);
  }
};

}  // namespace kestrune::py
