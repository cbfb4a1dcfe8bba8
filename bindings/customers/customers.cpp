// Python methods of Customers and the computed parts of Customer (full_name,
// repr). create publishes CustomerCreated after the write has committed,
// with the shared mutex still held.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/customers/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "engine/domains/customers/repository.hpp"
#include "engine/domains/customers/service.hpp"

namespace kestrune::py {
namespace {

// Binds the customer calls to the engine through run_method, which is given the steps of each call
// as lambdas: read the arguments into locals, work on the database through Call, then build the
// Python result. The locals are captured by reference and carry the data from one step to the
// next. Each constant here joins a method's public name, its parameters and the prefix of its
// failure message. The full name and the repr skip that path and read the record directly under a
// read borrow.
constexpr Method kCreate{"Customers.create()", kCustomersCreateParams, "Failed to create customer: "};
constexpr Method kGet{"Customers.get()", kCustomersGetParams, "Failed to get customer: "};
constexpr Method kGetByEmail{"Customers.get_by_email()", kCustomersGetByEmailParams,
                             "Failed to get customer: "};
constexpr Method kList{"Customers.list()", {}, "Failed to list customers: "};
constexpr Method kCount{"Customers.count()", {}, "Failed to count customers: "};

}  // namespace

KPY_API_METHOD(customers_create) {
  customers::CreateCustomer input;
  customers::Customer created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreate["email"], input.email) &&
               text_arg(s, kCreate["first_name"], input.first_name) &&
               text_arg(s, kCreate["last_name"], input.last_name) &&
               optional_text_arg(s, kCreate["phone"], input.phone) &&
               optional_bool_arg(s, kCreate["accepts_marketing"], input.accepts_marketing);
      },
      [&](Call& c) {
        // take puts the new customer into created, or returns false on failure. The early return
        // keeps a failed create out of the customers_created counter.
        if (!c.take(customers::create_customer(c.database().customers(), c.events(), std::move(input)), created))
          return false;
        c.metrics().count(c.metrics().customers_created);
        return true;
      },
      [&] { return create_py_object(cls::Customer, customer_to_py(std::move(created))); });
}

KPY_API_METHOD(customers_get) {
  std::string_view id_text;
  std::optional<customers::Customer> found;
  return run_method<kGet>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kGet["id"], id_text); },
      [&](Call& c) {
        Uuid id;
        // A malformed id stops at the left operand and never reaches the database. get_into fills
        // found itself, so only its outcome is left to check.
        return uuid_arg_or(id_text, "Invalid UUID", id) &&
               c.check(c.database().customers().get_into(id, found));
      },
      [&] { return optional_record(cls::Customer, found, customer_to_py); });
}

KPY_API_METHOD(customers_get_by_email) {
  std::string_view email;
  std::optional<customers::Customer> found;
  return run_method<kGetByEmail>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kGetByEmail["email"], email); },
      [&](Call& c) { return c.take(c.database().customers().get_by_email(std::string(email)), found); },
      [&] { return optional_record(cls::Customer, found, customer_to_py); });
}

KPY_API_NOARGS(customers_list) {
  std::vector<customers::Customer> rows;
  return run_method(
      kList, self,
      [&](Call& c) { return c.take(c.database().customers().list(customers::CustomerFilter{}), rows); },
      [&] { return record_list(cls::Customer, rows, customer_to_py); });
}

KPY_API_NOARGS(customers_count) {
  std::int64_t count = 0;
  return run_method(
      kCount, self,
      [&](Call& c) { return c.take(c.database().customers().count(customers::CustomerFilter{}), count); },
      // The whole count, as the product count gives it (no truncation to 32 bits).
      [&] { return PyLong_FromLongLong(count); });
}

PyObject* customer_full_name(PyObject* self, void*) {
  KPY_GUARD_BEGIN
  auto* o = as_record<CustomerPy>(self);
  // The borrow must succeed before the record is read. It lives until the function returns, so it
  // still covers the building of the result.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  // The single space is always added: first name "Ada" with an empty last name gives "Ada " with a
  // trailing space.
  return field_to_py(o->record.first_name + " " + o->record.last_name);
  KPY_GUARD_END(nullptr)
}

PyObject* customer_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<CustomerPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const CustomerPy& c = o->record;
  // The name part is joined in the same way as in customer_full_name.
  return field_to_py("Customer(id='" + c.id.to_string() + "', email='" + c.email + "', name='" +
                     c.first_name + " " + c.last_name + "')");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
