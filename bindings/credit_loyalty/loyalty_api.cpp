// Python methods of Loyalty: each converts its arguments, parses identifiers,
// enumeration texts and decimals, asks for the loyalty (or rewards) storage
// module, runs one storage operation and hands back record objects.
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/credit_loyalty/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/loyalty/repository.hpp"

namespace kestrune::py {
namespace {

using loyalty::LoyaltyAccount;
using loyalty::LoyaltyProgram;
using loyalty::LoyaltyTransaction;
using loyalty::Reward;

// The capability a method requires must match the accessor it then uses: kLoyaltyModule goes with
// loyalty(), kRewardsModule with rewards(). c.require stands to the left of && before the storage
// call, so the accessor is not reached when the module is refused.
constexpr auto kLoyaltyModule = database::BackendCapability::Loyalty;
constexpr auto kRewardsModule = database::BackendCapability::Rewards;

// `tiers` defaults to an empty list, not to None: an explicit None is refused.
constexpr Method kCreateProgram{"Loyalty.create_program()", kLoyaltyCreateProgramParams,
                                "Failed to create program: "};
// The third field is the prefix for failure messages of this method. It is set per Method, so a
// new method needs its own entry here even when it shares a storage module with others.
constexpr Method kGetProgram{"Loyalty.get_program()", kLoyaltyGetProgramParams, "Failed to get program: "};
constexpr Method kListPrograms{"Loyalty.list_programs()", {}, "Failed to list programs: "};
constexpr Method kEnroll{"Loyalty.enroll()", kLoyaltyEnrollParams, "Failed to enroll: "};
constexpr Method kGetAccount{"Loyalty.get_account()", kLoyaltyGetAccountParams, "Failed to get account: "};
constexpr Method kAdjust{"Loyalty.adjust_points()", kLoyaltyAdjustPointsParams, "Failed to adjust points: "};
constexpr Method kTransactions{"Loyalty.get_transactions()", kLoyaltyGetTransactionsParams,
                               "Failed to get transactions: "};
constexpr Method kCreateReward{"Loyalty.create_reward()", kLoyaltyCreateRewardParams,
                               "Failed to create reward: "};
constexpr Method kGetReward{"Loyalty.get_reward()", kLoyaltyGetRewardParams, "Failed to get reward: "};
constexpr Method kDeleteReward{"Loyalty.delete_reward()", kLoyaltyDeleteRewardParams,
                               "Failed to delete reward: "};
// This prefix is the same as that of kGetAccount, so the message text alone does not tell which of
// the two lookups failed.
constexpr Method kAccountByCustomer{"Loyalty.get_account_by_customer()", kLoyaltyGetAccountByCustomerParams,
                                    "Failed to get account: "};
constexpr Method kListAccounts{"Loyalty.list_accounts()", kLoyaltyListAccountsParams,
                               "Failed to list accounts: "};
constexpr Method kListRewards{"Loyalty.list_rewards()", kLoyaltyListRewardsParams,
                              "Failed to list rewards: "};


// These two helpers keep the error wording the same wherever a method takes a customer or program
// id next to other arguments. Methods whose only argument is an id go through run_id_method with
// plain_uuid_text instead and do not use these texts.
bool customer_uuid(std::string_view text, Uuid& out) { return uuid_arg_or(text, "Invalid customer UUID", out); }
bool program_uuid(std::string_view text, Uuid& out) { return uuid_arg_or(text, "Invalid program UUID", out); }

// Shared by create_reward and list_rewards so that both refuse an unknown type with the same
// message. out is written only on success; on failure the error is already set and the caller just
// returns false.
bool reward_type_arg(std::string_view text, loyalty::RewardType& out) {
  std::optional<loyalty::RewardType> parsed = loyalty::parse_reward_type(text);
  if (!parsed) return fail_value("Invalid reward_type");
  out = *parsed;
  return true;
}

// The tier records of a request: thresholds below zero become 0 (a tier
// counts points from zero up); everything else goes to storage as given.
std::vector<loyalty::LoyaltyTier> tiers_of(std::vector<LoyaltyTierInputPy>& inputs) {
  // The names and perks are moved out of inputs, so the caller must not read those fields
  // afterwards. The order of the tiers is kept, and an empty input gives an empty list.
  std::vector<loyalty::LoyaltyTier> tiers;
  tiers.reserve(inputs.size());
  for (LoyaltyTierInputPy& input : inputs) {
    loyalty::LoyaltyTier tier;
    tier.name = std::move(input.name);
    // The sign is tested before the cast because the target is unsigned: -5 becomes 0 here, while
    // casting it directly would give 18446744073709551611, a threshold that practically no member
    // could reach. A value such as 250 passes unchanged.
    tier.min_points = input.min_points < 0 ? 0 : static_cast<std::uint64_t>(input.min_points);
    tier.multiplier = input.multiplier;
    tier.perks = std::move(input.perks);
    tiers.push_back(std::move(tier));
  }
  return tiers;
}

}  // namespace

// Builds the input object that create_program later accepts in its tiers list. Values are only
// converted here: a negative min_points stays in the object as given and is raised to 0 when
// tiers_of runs, and the multiplier is checked by create_program, not at construction.
PyObject* construct_loyalty_tier_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  // None is not a value of any of the four, so it reaches the conversions.
  static constexpr Signature kSignature{"LoyaltyTierInput.__new__()", kConstructLoyaltyTierInputParams};
  // There is one slot for each declared parameter. The signature is a constant expression, which
  // allows it to size this array and to serve as the template argument of slots_of.
  PyObject* slots[kSignature.params.size()];
  if (!take_tuple_args(kSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSignature>(slots);
  LoyaltyTierInputPy in;
  std::optional<std::vector<std::string>> perks;
  // The conversions run in parameter order and stop at the first failure, whose error is the one
  // raised. perks goes through a local optional because it may be left out.
  if (!text_arg(s, kSignature["name"], in.name) || !i64_arg(s, kSignature["min_points"], in.min_points) ||
      !f64_arg(s, kSignature["multiplier"], in.multiplier) || !optional_text_list_arg(s, kSignature["perks"], perks)) {
    return nullptr;
  }
  // When perks was not given, the field keeps the default it got from LoyaltyTierInputPy.
  if (perks) in.perks = std::move(*perks);
  return create_py_object(cls::LoyaltyTierInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

// Work is split between the lambdas: the first only reads Python values, and the second does the
// conversions that belong to the engine, such as the tier records and the signed rate, before
// storage is asked.
KPY_API_METHOD(loyalty_create_program) {
  loyalty::CreateLoyaltyProgram input;
  std::uint32_t points_per_dollar = 0;
  std::vector<LoyaltyTierInputPy> tier_inputs;
  LoyaltyProgram created;
  return run_method<kCreateProgram>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateProgram["name"], input.name) &&
               u32_arg(s, kCreateProgram["points_per_dollar"], points_per_dollar) &&
               optional_text_arg(s, kCreateProgram["description"], input.description) &&
               input_list_arg(s, kCreateProgram["tiers"], cls::LoyaltyTierInput, tier_inputs);
      },
      [&](Call& c) {
        // The rate is kept in 32 signed bits; a rate above 2^31 - 1 is stored
        // as the negative number with the same bits and read back unsigned.
        input.points_per_dollar = static_cast<std::int32_t>(points_per_dollar);
        input.tiers = tiers_of(tier_inputs);
        // The multipliers are checked on the converted tiers, and before c.require, so a bad
        // multiplier is reported even when the loyalty module is not available. Nothing has been
        // written at this point, so a refusal leaves storage unchanged.
        auto finite = loyalty::check_tier_multipliers(input.tiers);
        if (!finite.ok()) return fail_value(finite.error());
        return c.require(kLoyaltyModule) && c.take(c.database().loyalty()->create_program(std::move(input)), created);
      },
      [&] { return create_py_object(cls::LoyaltyProgram, std::move(created)); });
}

// run_id_method parses the single id with plain_uuid_text and hands the lambda a ready Uuid, so
// the body needs no text handling. A lookup that yields no program is not a failed take: found
// stays empty and optional_record handles it.
KPY_API_METHOD(loyalty_get_program) {
  std::optional<LoyaltyProgram> found;
  return run_id_method(
      kGetProgram, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kLoyaltyModule) && c.take(c.database().loyalty()->get_program(id), found);
      },
      [&] { return optional_record(cls::LoyaltyProgram, found); });
}

// The programs are returned without a filter or a page limit, since the method takes no arguments.
KPY_API_NOARGS(loyalty_list_programs) {
  std::vector<LoyaltyProgram> rows;
  return run_method(
      kListPrograms, self,
      [&](Call& c) { return c.require(kLoyaltyModule) && c.take(c.database().loyalty()->list_programs(), rows); },
      [&] { return create_py_list(cls::LoyaltyProgram, std::move(rows)); });
}

// Both ids arrive as text and are parsed only in the second lambda, so a wrong Python type in
// either argument is reported before a malformed id.
KPY_API_METHOD(loyalty_enroll) {
  std::string_view customer_text;
  std::string_view program_text;
  LoyaltyAccount account;
  return run_method<kEnroll>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kEnroll["customer_id"], customer_text) &&
               text_view_arg(s, kEnroll["program_id"], program_text);
      },
      [&](Call& c) {
        Uuid customer;
        Uuid program;
        // The checks run from left to right: customer, program, module, then storage. If both ids
        // are malformed the caller sees "Invalid customer UUID", and malformed ids are reported
        // before an unavailable module.
        return customer_uuid(customer_text, customer) && program_uuid(program_text, program) &&
               c.require(kLoyaltyModule) && c.take(c.database().loyalty()->enroll(customer, program), account);
      },
      [&] { return create_py_object(cls::LoyaltyAccount, std::move(account)); });
}

// Looks the account up by its own id; get_account_by_customer is the way in when only the customer
// and the program are known.
KPY_API_METHOD(loyalty_get_account) {
  std::optional<LoyaltyAccount> found;
  return run_id_method(
      kGetAccount, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kLoyaltyModule) && c.take(c.database().loyalty()->get_account(id), found);
      },
      [&] { return optional_record(cls::LoyaltyAccount, found); });
}

// input is filled in two stages: points, reference_id and description come straight from the
// arguments, while account_id and transaction_type have to be parsed from text first. Both stages
// must be complete before input is moved into storage.
KPY_API_METHOD(loyalty_adjust_points) {
  std::string_view account_text;
  std::string_view type_text;
  loyalty::AdjustLoyaltyPoints input;
  LoyaltyTransaction written;
  return run_method<kAdjust>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // points is read as a signed 64-bit number and passed on with its sign. Unlike the cost of
        // a reward, a negative value is not raised to 0 here.
        return text_view_arg(s, kAdjust["account_id"], account_text) &&
               i64_arg(s, kAdjust["points"], input.points) &&
               text_view_arg(s, kAdjust["transaction_type"], type_text) &&
               optional_text_arg(s, kAdjust["reference_id"], input.reference_id) &&
               optional_text_arg(s, kAdjust["description"], input.description);
      },
      [&](Call& c) {
        if (!uuid_arg_or(account_text, "Invalid account UUID", input.account_id)) return false;
        // The parser reports an unknown text with an empty optional, which must be tested before
        // it is dereferenced. The type is checked after the account id, so a bad id wins when both
        // are wrong.
        std::optional<loyalty::LoyaltyTransactionType> type = loyalty::parse_loyalty_transaction_type(type_text);
        if (!type) return fail_value("Invalid transaction_type");
        input.transaction_type = *type;
        return c.require(kLoyaltyModule) && c.take(c.database().loyalty()->adjust_points(std::move(input)), written);
      },
      [&] { return create_py_object(cls::LoyaltyTransaction, std::move(written)); });
}

// An omitted limit stays an empty optional and is handed to storage in that form, so this method
// sets no default page size of its own.
KPY_API_METHOD(loyalty_get_transactions) {
  std::string_view account_text;
  std::optional<std::uint32_t> limit;
  std::vector<LoyaltyTransaction> rows;
  return run_method<kTransactions>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kTransactions["account_id"], account_text) &&
               optional_u32_arg(s, kTransactions["limit"], limit);
      },
      [&](Call& c) {
        Uuid account;
        // The account id is read with plain_uuid_text, so a malformed one gives a different error
        // from the "Invalid account UUID" of adjust_points.
        return plain_uuid_text(account_text, account) && c.require(kLoyaltyModule) &&
               c.take(c.database().loyalty()->get_transactions(account, limit), rows);
      },
      [&] { return create_py_list(cls::LoyaltyTransaction, std::move(rows)); });
}

// Three arguments need a second look after their Python type is accepted: the program id, the
// reward type and the decimal value. Their raw text is kept in locals until then, and the other
// fields go directly into input.
KPY_API_METHOD(loyalty_create_reward) {
  std::string_view program_text;
  std::string_view type_text;
  std::optional<std::string> value_text;
  loyalty::CreateReward input;
  Reward created;
  return run_method<kCreateReward>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateReward["program_id"], program_text) &&
               text_arg(s, kCreateReward["name"], input.name) &&
               i64_arg(s, kCreateReward["points_cost"], input.points_cost) &&
               text_view_arg(s, kCreateReward["reward_type"], type_text) &&
               optional_text_arg(s, kCreateReward["description"], input.description) &&
               optional_text_arg(s, kCreateReward["value"], value_text);
      },
      [&](Call& c) {
        // Both results are written directly into input. If the second check fails, program_id has
        // already been set, which does no harm because input is dropped with the call.
        if (!program_uuid(program_text, input.program_id) || !reward_type_arg(type_text, input.reward_type)) {
          return false;
        }
        // The value comes as text and not as a Python float, so the caller's decimal digits do not
        // pass through a binary double on the way to Decimal. If it was omitted, input.value keeps
        // its default; a text that was given but cannot be parsed fails the call.
        if (value_text) {
          Decimal value;
          if (!parse_decimal_arg(*value_text, "value", value)) return false;
          input.value = value;
        }
        // A cost below zero would pay members for taking the reward.
        if (input.points_cost < 0) input.points_cost = 0;
        // Only the rewards capability is required here, although the reward belongs to a program;
        // this method does not check for the loyalty module.
        return c.require(kRewardsModule) && c.take(c.database().rewards()->create_reward(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Reward, std::move(created)); });
}

KPY_API_METHOD(loyalty_get_reward) {
  std::optional<Reward> found;
  return run_id_method(
      kGetReward, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kRewardsModule) && c.take(c.database().rewards()->get_reward(id), found);
      },
      [&] { return optional_record(cls::Reward, found); });
}

// Deleting produces no record, so the outcome goes through c.check instead of c.take and success
// is returned as None. Whether an id without a reward counts as an error is decided by
// delete_reward in storage.
KPY_API_METHOD(loyalty_delete_reward) {
  return run_id_method(
      kDeleteReward, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kRewardsModule) && c.check(c.database().rewards()->delete_reward(id));
      },
      [&] { return py_none(); });
}

// The customer alone is not enough for this lookup: both ids are required and parsed, with the
// same messages and in the same order as in enroll. A pair without an account gives an empty
// found, not an exception raised here.
KPY_API_METHOD(loyalty_get_account_by_customer) {
  std::string_view customer_text;
  std::string_view program_text;
  std::optional<LoyaltyAccount> found;
  return run_method<kAccountByCustomer>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kAccountByCustomer["customer_id"], customer_text) &&
               text_view_arg(s, kAccountByCustomer["program_id"], program_text);
      },
      [&](Call& c) {
        Uuid customer;
        Uuid program;
        return customer_uuid(customer_text, customer) && program_uuid(program_text, program) &&
               c.require(kLoyaltyModule) &&
               c.take(c.database().loyalty()->get_account_by_customer(customer, program), found);
      },
      [&] { return optional_record(cls::LoyaltyAccount, found); });
}

// Every argument is optional. tier, limit and offset are written straight into filter, while the
// two ids wait in locals because they must be parsed first.
KPY_API_METHOD(loyalty_list_accounts) {
  std::optional<std::string> customer_text;
  std::optional<std::string> program_text;
  loyalty::LoyaltyAccountFilter filter;
  std::vector<LoyaltyAccount> rows;
  return run_method<kListAccounts>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListAccounts["customer_id"], customer_text) &&
               optional_text_arg(s, kListAccounts["program_id"], program_text) &&
               optional_text_arg(s, kListAccounts["tier"], filter.tier) &&
               optional_u32_arg(s, kListAccounts["limit"], filter.limit) &&
               optional_u32_arg(s, kListAccounts["offset"], filter.offset);
      },
      [&](Call& c) {
        // An omitted id passes this step without an error and puts no id in the filter, whereas a
        // text that is present but malformed stops the call. The listing is thus not silently
        // widened by a mistyped id.
        return optional_uuid_arg_or(customer_text, "Invalid customer UUID", filter.customer_id) &&
               optional_uuid_arg_or(program_text, "Invalid program UUID", filter.program_id) &&
               c.require(kLoyaltyModule) &&
               c.take(c.database().loyalty()->list_accounts(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::LoyaltyAccount, std::move(rows)); });
}

// Follows list_accounts, but asks the rewards module and has a type text to parse as well.
KPY_API_METHOD(loyalty_list_rewards) {
  std::optional<std::string> program_text;
  std::optional<std::string> type_text;
  loyalty::RewardFilter filter;
  std::vector<Reward> rows;
  return run_method<kListRewards>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // is_active has three states: true, false and not given. Storage must be able to tell
        // false from not given, which is why it is read with optional_bool_arg and not given a
        // default here.
        return optional_text_arg(s, kListRewards["program_id"], program_text) &&
               optional_text_arg(s, kListRewards["reward_type"], type_text) &&
               optional_bool_arg(s, kListRewards["is_active"], filter.is_active) &&
               optional_u32_arg(s, kListRewards["limit"], filter.limit) &&
               optional_u32_arg(s, kListRewards["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!optional_uuid_arg_or(program_text, "Invalid program UUID", filter.program_id)) return false;
        // The type is parsed into a local and copied into the filter only on success. Without a
        // type text the filter's reward_type stays unset.
        if (type_text) {
          loyalty::RewardType type{};
          if (!reward_type_arg(*type_text, type)) return false;
          filter.reward_type = type;
        }
        return c.require(kRewardsModule) && c.take(c.database().rewards()->list_rewards(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::Reward, std::move(rows)); });
}

}  // namespace kestrune::py
