// Python methods of CreditApi: each converts its arguments, runs one credit
// storage operation and hands back CreditAccount or CreditCheckResult
// objects. Failures of the engine are raised with the error's own message,
// without a method prefix.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/credit_loyalty/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/credit/repository.hpp"

namespace kestrune::py {
namespace {

using credit::CreditAccount;
using credit::CreditCheckResult;

// Each Method ties the name shown to Python to its parameter table. The argument lambdas look a
// slot up by parameter name, as in kCreate["credit_limit"], so a name used there must match an
// entry of that table; rename both together.
constexpr Method kCreate{"CreditApi.create_credit_account()", kCreditCreateCreditAccountParams, ""};
constexpr Method kByCustomer{"CreditApi.get_credit_account_by_customer()", kCreditGetCreditAccountByCustomerParams,
                             ""};
constexpr Method kCheck{"CreditApi.check_credit()", kCreditCheckCreditParams, ""};
constexpr Method kAdjust{"CreditApi.adjust_credit_limit()", kCreditAdjustCreditLimitParams, ""};
constexpr Method kOverLimit{"CreditApi.get_over_limit_customers()", {}, ""};

// The customer (first) and then the amount, as every amount-taking method
// parses them; ValueError for the first that does not read.
bool customer_and_amount(std::string_view customer_text, double value, std::string_view label, Uuid& customer,
                         Decimal& amount) {
  // The order decides which error the caller sees: an unreadable customer is reported before the
  // amount is looked at. exact is dereferenced only after both conversions returned true, and
  // label puts the caller's own parameter name into the amount error.
  std::optional<Decimal> exact;
  if (!plain_uuid_text(customer_text, customer) || !decimal_from_f64_arg(value, label, exact)) return false;
  amount = *exact;
  return true;
}

}  // namespace

// The locals are captured by reference and carry the data between three steps: the first lambda
// fills them from the Python arguments, the second parses them further and writes created, the
// third turns created into the Python object. They must therefore be declared outside the lambdas.
KPY_API_METHOD(credit_create_credit_account) {
  std::string_view customer_text;
  double limit = 0.0;
  credit::CreateCreditAccount input;
  CreditAccount created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["customer_id"], customer_text) && f64_arg(s, kCreate["credit_limit"], limit) &&
               optional_text_arg(s, kCreate["payment_terms"], input.payment_terms);
      },
      [&](Call& c) {
        // Both remaining fields of input are written before it is moved from, and a failed
        // conversion stops the chain, so storage never receives a half-filled request.
        return customer_and_amount(customer_text, limit, "credit_limit", input.customer_id, input.credit_limit) &&
               c.take(c.database().credit()->create_credit_account(std::move(input)), created);
      },
      [&] { return create_py_object(cls::CreditAccount, std::move(created)); });
}

// found separates two outcomes: a failed take ends the call with an error, while a successful
// lookup that yields no account reaches optional_record as an empty optional.
KPY_API_METHOD(credit_get_credit_account_by_customer) {
  std::optional<CreditAccount> found;
  return run_id_method(
      kByCustomer, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& customer) {
        return c.take(c.database().credit()->get_credit_account_by_customer(customer), found);
      },
      [&] { return optional_record(cls::CreditAccount, found); });
}

KPY_API_METHOD(credit_check_credit) {
  std::string_view customer_text;
  double order_amount = 0.0;
  CreditCheckResult result;
  return run_method<kCheck>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCheck["customer_id"], customer_text) &&
               f64_arg(s, kCheck["order_amount"], order_amount);
      },
      [&](Call& c) {
        // The parsed values are needed only for the storage call, so they live inside this lambda;
        // result is outside because the last lambda reads it.
        Uuid customer;
        Decimal amount;
        return customer_and_amount(customer_text, order_amount, "order_amount", customer, amount) &&
               c.take(c.database().credit()->check_credit(customer, amount), result);
      },
      [&] { return create_py_object(cls::CreditCheckResult, std::move(result)); });
}

// customer_text is a view, as it is only parsed into a Uuid, while reason is an owned string
// handed to storage as it came.
KPY_API_METHOD(credit_adjust_credit_limit) {
  std::string_view customer_text;
  double new_limit = 0.0;
  std::string reason;
  CreditAccount adjusted;
  return run_method<kAdjust>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kAdjust["customer_id"], customer_text) && f64_arg(s, kAdjust["new_limit"], new_limit) &&
               text_arg(s, kAdjust["reason"], reason);
      },
      [&](Call& c) {
        Uuid customer;
        Decimal limit;
        return customer_and_amount(customer_text, new_limit, "new_limit", customer, limit) &&
               c.take(c.database().credit()->adjust_credit_limit(customer, limit, reason), adjusted);
      },
      [&] { return create_py_object(cls::CreditAccount, std::move(adjusted)); });
}

// With no arguments to convert there is no slot lambda, and the Method is passed as an ordinary
// argument instead of a template argument. When storage returns no rows, create_py_list receives
// an empty vector.
KPY_API_NOARGS(credit_get_over_limit_customers) {
  std::vector<CreditAccount> rows;
  return run_method(
      kOverLimit, self, [&](Call& c) { return c.take(c.database().credit()->get_over_limit_customers(), rows); },
      [&] { return create_py_list(cls::CreditAccount, std::move(rows)); });
}

}  // namespace kestrune::py
