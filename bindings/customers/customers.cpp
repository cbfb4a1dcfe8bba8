// Python methods of Customers and the computed parts of Customer (full_name,
// repr). create publishes CustomerCreated after the write has committed,
// with the shared mutex still held.
#include <string>

#include "bindings/customers/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/customers/repository.hpp"
#include "engine/domains/customers/service.hpp"

namespace kestrune::py {
namespace {

constexpr const char* kCreateParams[] = {"email", "first_name", "last_name", "phone",
                                         "accepts_marketing"};
constexpr Signature kCreateSignature{"Customers.create()", kCreateParams, 3};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetSignature{"Customers.get()", kIdParams, 1};
constexpr const char* kEmailParams[] = {"email"};
constexpr Signature kGetByEmailSignature{"Customers.get_by_email()", kEmailParams, 1};

PyObject* optional_customer(std::optional<customers::Customer>& found) {
  if (!found) Py_RETURN_NONE;
  return create_py_object(cls::Customer, customer_to_py(std::move(*found)));
}

}  // namespace

PyObject* customers_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[5];
  if (!take_fastcall_args(kCreateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::CreateCustomer input;
  if (!text_arg(slots[0], "email", input.email)) return nullptr;
  if (!text_arg(slots[1], "first_name", input.first_name)) return nullptr;
  if (!text_arg(slots[2], "last_name", input.last_name)) return nullptr;
  if (!optional_text_arg(slots[3], "phone", input.phone)) return nullptr;
  if (!optional_bool_arg(slots[4], "accepts_marketing", input.accepts_marketing)) return nullptr;

  LockedCall call(receiver, "Failed to create customer: ");
  if (!call.ok()) return nullptr;
  customers::Customer created;
  if (!call.take(customers::create_customer(*call.database().customers(), call.state().events(),
                                            std::move(input)),
                 created))
    return nullptr;
  call.finish();
  return create_py_object(cls::Customer, customer_to_py(std::move(created)));
  KPY_GUARD_END(nullptr)
}

PyObject* customers_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kGetSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string_view id_text;
  if (!text_view_arg(slots[0], "id", id_text)) return nullptr;
  LockedCall call(receiver, "Failed to get customer: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!uuid_arg_or(id_text, "Invalid UUID", id)) return nullptr;
  std::optional<customers::Customer> found;
  if (!call.take(call.database().customers()->get(id), found)) return nullptr;
  call.finish();
  return optional_customer(found);
  KPY_GUARD_END(nullptr)
}

PyObject* customers_get_by_email(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kGetByEmailSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string email;
  if (!text_arg(slots[0], "email", email)) return nullptr;
  LockedCall call(receiver, "Failed to get customer: ");
  if (!call.ok()) return nullptr;
  std::optional<customers::Customer> found;
  if (!call.take(call.database().customers()->get_by_email(email), found)) return nullptr;
  call.finish();
  return optional_customer(found);
  KPY_GUARD_END(nullptr)
}

PyObject* customers_list(PyObject* self, PyObject*) {
  KPY_GUARD_BEGIN
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to list customers: ");
  if (!call.ok()) return nullptr;
  std::vector<customers::Customer> rows;
  if (!call.take(call.database().customers()->list(customers::CustomerFilter{}), rows))
    return nullptr;
  call.finish();
  std::vector<CustomerPy> out;
  out.reserve(rows.size());
  for (customers::Customer& c : rows) out.push_back(customer_to_py(std::move(c)));
  return create_py_list(cls::Customer, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* customers_count(PyObject* self, PyObject*) {
  KPY_GUARD_BEGIN
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to count customers: ");
  if (!call.ok()) return nullptr;
  std::int64_t count = 0;
  if (!call.take(call.database().customers()->count(customers::CustomerFilter{}), count))
    return nullptr;
  call.finish();
  // The whole count, as the product count gives it (no truncation to 32 bits).
  return PyLong_FromLongLong(count);
  KPY_GUARD_END(nullptr)
}

PyObject* customer_full_name(PyObject* self, void*) {
  KPY_GUARD_BEGIN
  auto* o = as_record<CustomerPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  return field_to_py(o->record.first_name + " " + o->record.last_name);
  KPY_GUARD_END(nullptr)
}

PyObject* customer_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<CustomerPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const CustomerPy& c = o->record;
  return field_to_py("Customer(id='" + c.id + "', email='" + c.email + "', name='" +
                     c.first_name + " " + c.last_name + "')");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
