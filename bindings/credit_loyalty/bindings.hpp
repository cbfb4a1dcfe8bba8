// The method entry points of CreditApi and Loyalty that classes.cpp lists,
// and the native value of a LoyaltyTierInput object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"

namespace kestrune::py {

// What a LoyaltyTierInput holds: the values as given, a negative threshold
// and any multiplier included (create_program decides what to do with them).
struct LoyaltyTierInputPy {
  std::string name;
  std::int64_t min_points = 0;
  double multiplier = 1.0;
  std::vector<std::string> perks;
};

PyObject* construct_loyalty_tier_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);

KPY_API_METHOD(credit_create_credit_account);
KPY_API_METHOD(credit_get_credit_account_by_customer);
KPY_API_METHOD(credit_check_credit);
KPY_API_METHOD(credit_adjust_credit_limit);
KPY_API_NOARGS(credit_get_over_limit_customers);

KPY_API_METHOD(loyalty_create_program);
KPY_API_METHOD(loyalty_get_program);
KPY_API_NOARGS(loyalty_list_programs);
KPY_API_METHOD(loyalty_enroll);
KPY_API_METHOD(loyalty_get_account);
KPY_API_METHOD(loyalty_adjust_points);
KPY_API_METHOD(loyalty_get_transactions);
KPY_API_METHOD(loyalty_create_reward);
KPY_API_METHOD(loyalty_get_reward);
KPY_API_METHOD(loyalty_delete_reward);
KPY_API_METHOD(loyalty_get_account_by_customer);
KPY_API_METHOD(loyalty_list_accounts);
KPY_API_METHOD(loyalty_list_rewards);

}  // namespace kestrune::py
