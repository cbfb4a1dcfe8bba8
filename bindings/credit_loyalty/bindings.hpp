// The method entry points of CreditApi and Loyalty that classes.cpp lists,
// and the native value of a LoyaltyTierInput object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// What a LoyaltyTierInput holds: the values as given, a negative threshold
// and any multiplier included (create_program decides what to do with them).
struct LoyaltyTierInputPy {
  std::string name;
  // Signed, so that a negative threshold can be held as given. The default repeats the "0" in the
  // parameter list below, and the two must change together.
  std::int64_t min_points = 0;
  // Repeats the "1.0" of the parameter list; a different value here would make the documented
  // default wrong.
  double multiplier = 1.0;
  std::vector<std::string> perks;
};

// Builds the Python object around a LoyaltyTierInputPy. Just the name has no default in the list
// below.
PyObject* construct_loyalty_tier_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
// A row gives the parameter's name, its type text and, when it may be left out, its default text.
// A row without the third value is a required argument. The "..." stands where the default is not
// spelled out as a value.
inline constexpr Param kConstructLoyaltyTierInputParams[] = {
    {"name", "str"},
    {"min_points", "int", "0"},
    {"multiplier", "float", "1.0"},
    {"perks", "Sequence[str]", "..."},
};

KPY_API_METHOD(credit_create_credit_account);
// The method's row in classes.cpp points at this list, so names and order here are what Python
// callers see.
inline constexpr Param kCreditCreateCreditAccountParams[] = {
    {"customer_id", "str"},
    {"credit_limit", "float"},
    {"payment_terms", "str | None", "None"},
};
KPY_API_METHOD(credit_get_credit_account_by_customer);
inline constexpr Param kCreditGetCreditAccountByCustomerParams[] = {{"customer_id", "str"}};
KPY_API_METHOD(credit_check_credit);
inline constexpr Param kCreditCheckCreditParams[] = {{"customer_id", "str"}, {"order_amount", "float"}};
KPY_API_METHOD(credit_adjust_credit_limit);
inline constexpr Param kCreditAdjustCreditLimitParams[] = {
    {"customer_id", "str"},
    {"new_limit", "float"},
    {"reason", "str"},
};
// Takes no arguments, so it has no parameter list and its row in classes.cpp passes {} instead.
KPY_API_NOARGS(credit_get_over_limit_customers);

KPY_API_METHOD(loyalty_create_program);
// None is not part of the type of tiers: leaving it out means no tiers, while passing None is
// refused.
inline constexpr Param kLoyaltyCreateProgramParams[] = {
    {"name", "str"},
    {"points_per_dollar", "int"},
    {"description", "str | None", "None"},
    {"tiers", "Sequence[LoyaltyTierInput]", "..."},
};
KPY_API_METHOD(loyalty_get_program);
inline constexpr Param kLoyaltyGetProgramParams[] = {{"id", "str"}};
KPY_API_NOARGS(loyalty_list_programs);
KPY_API_METHOD(loyalty_enroll);
inline constexpr Param kLoyaltyEnrollParams[] = {{"customer_id", "str"}, {"program_id", "str"}};
KPY_API_METHOD(loyalty_get_account);
inline constexpr Param kLoyaltyGetAccountParams[] = {{"id", "str"}};
KPY_API_METHOD(loyalty_adjust_points);
// The name after "@" refers to an entry of the enum table in classes.cpp; renaming one side breaks
// the link. The sign belongs to points, not to transaction_type.
inline constexpr Param kLoyaltyAdjustPointsParams[] = {
    {"account_id", "str"},
    {"points", "int"},
    {"transaction_type", "str @LoyaltyTransactionType"},
    {"reference_id", "str | None", "None"},
    {"description", "str | None", "None"},
};
KPY_API_METHOD(loyalty_get_transactions);
// No offset is offered here, unlike the two list methods below.
inline constexpr Param kLoyaltyGetTransactionsParams[] = {
    {"account_id", "str"},
    {"limit", "int | None", "None"},
};
KPY_API_METHOD(loyalty_create_reward);
inline constexpr Param kLoyaltyCreateRewardParams[] = {
    {"program_id", "str"},
    {"name", "str"},
    {"points_cost", "int"},
    {"reward_type", "str @RewardType"},
    {"description", "str | None", "None"},
    {"value", "str | None", "None"},
};
KPY_API_METHOD(loyalty_get_reward);
inline constexpr Param kLoyaltyGetRewardParams[] = {{"id", "str"}};
KPY_API_METHOD(loyalty_delete_reward);
inline constexpr Param kLoyaltyDeleteRewardParams[] = {{"id", "str"}};
KPY_API_METHOD(loyalty_get_account_by_customer);
inline constexpr Param kLoyaltyGetAccountByCustomerParams[] = {{"customer_id", "str"}, {"program_id", "str"}};
KPY_API_METHOD(loyalty_list_accounts);
inline constexpr Param kLoyaltyListAccountsParams[] = {
    {"customer_id", "str | None", "None"},
    {"program_id", "str | None", "None"},
    {"tier", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(loyalty_list_rewards);
// For an optional enum argument the "@" name follows "| None", so the row states both that None is
// accepted and which texts are.
inline constexpr Param kLoyaltyListRewardsParams[] = {
    {"program_id", "str | None", "None"},
    {"reward_type", "str | None @RewardType", "None"},
    {"is_active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};

}  // namespace kestrune::py
