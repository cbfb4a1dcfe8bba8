// Python classes of the credit and loyalty area: one declaration per class,
// from which the binding runtime builds its type object. Record classes hold
// the engine's record as read and render an attribute only when Python reads
// it. CreditApi shows amounts as floats and the account status by its
// variant name ("OnHold"); Loyalty shows enumerations by their stored texts,
// points as integers and a reward's value as exact decimal text.

#include "bindings/commerce/api_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/credit_loyalty/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/credit/model.hpp"
#include "engine/domains/loyalty/model.hpp"

namespace kestrune::py {
namespace {

using credit::CreditAccount;
using credit::CreditCheckResult;
using loyalty::LoyaltyAccount;
using loyalty::LoyaltyProgram;
using loyalty::LoyaltyTier;
using loyalty::LoyaltyTransaction;
using loyalty::Reward;


using loyalty::LoyaltyTransactionType;
using loyalty::RewardType;

// Static tables connect Python names to native functions, and the declarations in namespace cls at
// the end gather them class by class. The two API classes combine method rows and enum tables over
// an ApiObject. The record classes combine attribute rows over a RecordObject, whose template
// argument must be the same type the rows read from. Control goes from a Python call through a
// method row to an entry point declared in bindings.hpp; an attribute read goes through a row's
// getter to the record held in the object. A type text with "@" names an entry of an enum table,
// so the names have to match.
const EnumDecl kLoyaltyEnums[] = {
    {"LoyaltyTransactionType",
     enum_texts<LoyaltyTransactionType, loyalty::kLoyaltyTransactionTypeCount, loyalty::loyalty_transaction_type_text>,
     "case is ignored; any other text is refused"},
    {"RewardType", enum_texts<RewardType, loyalty::kRewardTypeCount, loyalty::reward_type_text>,
     "case is ignored; any other text is refused"},
    {"LoyaltyProgramStatus", enum_texts<loyalty::LoyaltyProgramStatus, loyalty::loyalty_program_status_text>,
     "the texts a record reads back"},
};

// ---- CreditApi ----

const MethodRow kCreditMethods[] = {
    {"create_credit_account", KPY_METHOD(credit_create_credit_account), kCreditCreateCreditAccountParams,
     "",
     "-> CreditAccount",
     "Args:\n"
     "    customer_id: The customer's UUID text (any case, with or without hyphens, braces or\n"
     "        \"urn:uuid:\"), not looked up (a company's id opens an account too); a customer has at most\n"
     "        one account, a second fails with \"Conflict: \"\n"
     "    credit_limit: Most the customer may owe, in the account's currency \"USD\"; the available credit\n"
     "        starts equal to it; zero and negative values are stored unchecked\n"
     "    payment_terms: Free text such as \"Net 30\", stored and shown only (default None: none)"},
    {"get_credit_account_by_customer", KPY_METHOD(credit_get_credit_account_by_customer),
     kCreditGetCreditAccountByCustomerParams,
     "",
     "-> CreditAccount | None",
     "Args:\n"
     "    customer_id: The customer's UUID text; None when the customer has no account"},
    {"check_credit", KPY_METHOD(credit_check_credit), kCreditCheckCreditParams, "",
     "-> CreditCheckResult",
     "The check only reads: it reserves nothing, so two orders checked one after the other may both be\n"
     "approved against the same available credit. Nothing from Python moves the balance it checks against\n"
     "(orders, checkouts, invoices and payments leave the account as it was, and no method holds, charges\n"
     "or credits it), so the available credit is the account's limit; a host that sells on credit keeps\n"
     "what the customer owes itself.\n\n"
     "Args:\n"
     "    customer_id: The customer's UUID text; a customer without an account gets approved False and\n"
     "        requires_approval True\n"
     "    order_amount: The amount to fit in the available credit, compared exactly (an equal amount is\n"
     "        approved)"},
    {"adjust_credit_limit", KPY_METHOD(credit_adjust_credit_limit), kCreditAdjustCreditLimitParams,
     "",
     "-> CreditAccount",
     "Args:\n"
     "    customer_id: The customer's UUID text; a customer without an account fails with \"Record not\n"
     "        found\"\n"
     "    new_limit: The new credit limit, replacing the old one (not added to it); not checked, so a\n"
     "        limit below the balance is stored and leaves a negative available credit\n"
     "    reason: Note recorded with the \"limit_change\" journal entry of the change"},
    {"get_over_limit_customers", KPY_METHOD(credit_get_over_limit_customers), {},
     "",
     "-> list[CreditAccount]",
     "Answers every row it matches, however many (docs/lists.md)."},
};

// Shows the status by its variant name, not by a stored text. The CreditAccountStatusName table is
// built from the same function, so the documented texts and the texts read back cannot drift
// apart.
PyObject* get_account_status(PyObject* self, void*) {
  // read_converted picks the member out of the record behind self and hands it to the lambda,
  // which needs no access to the Python object. The other enum getters below work the same way.
  return read_converted<CreditAccount, &CreditAccount::status>(self, [](credit::CreditAccountStatus status) {
    return text_to_py(credit::credit_account_status_variant_name(status));
  });
}

// The third column is the setter, and nullptr there makes an attribute read-only. Amounts pass
// through a conversion to double, so a decimal such as 0.1 arrives as the nearest binary value and
// not exactly. The status row states its type in the last column because its getter is a plain
// function, whereas the template getters carry the member's type.
const AttrRow kCreditAccountFields[] = {
    {"id", get_uuid_text<CreditAccount, &CreditAccount::id>, nullptr, nullptr},
    {"customer_id", get_uuid_text<CreditAccount, &CreditAccount::customer_id>, nullptr, nullptr},
    {"credit_limit", get_decimal_f64<CreditAccount, &CreditAccount::credit_limit>, nullptr, nullptr},
    {"current_balance", get_decimal_f64<CreditAccount, &CreditAccount::current_balance>, nullptr, nullptr},
    {"available_credit", get_decimal_f64<CreditAccount, &CreditAccount::available_credit>, nullptr, nullptr},
    {"status", get_account_status, nullptr, nullptr, nullptr, "str @CreditAccountStatusName"},
    {"payment_terms", get_field<CreditAccount, &CreditAccount::payment_terms>, nullptr, nullptr},
};

// The outcome of one check, frozen at the time of the call: a later limit change does not alter an
// object already returned. The available_credit shown is a float, while the comparison behind
// approved is made on exact decimals, so repeating it in Python from this value can differ at the
// boundary.
const AttrRow kCreditCheckFields[] = {
    {"approved", get_field<CreditCheckResult, &CreditCheckResult::approved>, nullptr, nullptr},
    {"reason", get_field<CreditCheckResult, &CreditCheckResult::reason>, nullptr, nullptr},
    {"available_credit", get_decimal_f64<CreditCheckResult, &CreditCheckResult::available_credit>, nullptr, nullptr},
    {"requires_approval", get_field<CreditCheckResult, &CreditCheckResult::requires_approval>, nullptr, nullptr},
};

// ---- Loyalty ----

const MethodRow kLoyaltyMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<7, 8>)), {},
     "Whether the loyalty backend is available on this engine build.",
     "-> bool"},
    {"create_program", KPY_METHOD(loyalty_create_program), kLoyaltyCreateProgramParams,
     "Create a loyalty program. `tiers` is a list of LoyaltyTierInput.",
     "-> LoyaltyProgram",
     "Programs and their tiers are records the engine never applies: no call earns points from\n"
     "points_per_dollar, moves an account between tiers (accounts stay \"bronze\") or uses a multiplier.\n\n"
     "Args:\n"
     "    name: Display name of the program\n"
     "    points_per_dollar: Points per currency unit spent, from 0 to 4294967295; stored and shown only\n"
     "    description: Free text describing the program (default None: none)\n"
     "    tiers: LoyaltyTierInput objects in the order kept (default: no tiers; None is refused); each\n"
     "        input's fields are copied at the call, a negative min_points becomes 0 and a multiplier that\n"
     "        is not finite fails the call"},
    {"get_program", KPY_METHOD(loyalty_get_program), kLoyaltyGetProgramParams, "",
     "-> LoyaltyProgram | None",
     "Args:\n"
     "    id: The program's UUID text (any case, with or without hyphens, braces or \"urn:uuid:\"); None\n"
     "        when no program has it"},
    {"list_programs", KPY_METHOD(loyalty_list_programs), {}, "",
     "-> list[LoyaltyProgram]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"enroll", KPY_METHOD(loyalty_enroll), kLoyaltyEnrollParams,
     "Enroll a customer in a loyalty program.",
     "-> LoyaltyAccount",
     "Nothing is checked: the program and the customer need not exist, and enrolling the same customer\n"
     "again opens a second account. A new account has 0 points and the tier \"bronze\".\n\n"
     "Args:\n"
     "    customer_id: The customer's UUID text\n"
     "    program_id: The program's UUID text"},
    {"get_account", KPY_METHOD(loyalty_get_account), kLoyaltyGetAccountParams, "",
     "-> LoyaltyAccount | None",
     "Args:\n"
     "    id: The loyalty account's UUID text; None when no account has it"},
    {"adjust_points", KPY_METHOD(loyalty_adjust_points), kLoyaltyAdjustPointsParams,
     "Adjust an account's points. `transaction_type` is e.g. \"earn\", \"redeem\".",
     "-> LoyaltyTransaction",
     "The sign of points alone decides whether the balance grows or shrinks; transaction_type is a label\n"
     "stored with the transaction (a \"redeem\" of +100 adds 100 points).\n\n"
     "Args:\n"
     "    account_id: The loyalty account's UUID text; an unknown one fails with \"Record not found\"\n"
     "    points: Signed change of the balance: positive adds (and counts into lifetime_points), negative\n"
     "        takes away; a result below 0 fails with \"Insufficient points balance\"\n"
     "    transaction_type: Label of the transaction: a LoyaltyTransactionType text\n"
     "    reference_id: Free text tying the transaction to something else, such as an order number\n"
     "        (default None: none)\n"
     "    description: Note stored with the transaction (default None: none)"},
    {"get_transactions", KPY_METHOD(loyalty_get_transactions), kLoyaltyGetTransactionsParams,
     "",
     "-> list[LoyaltyTransaction]",
     "Answers every row it matches, however many, without a limit; a limit is taken as given (docs/lists.md).\n\n"
     "Args:\n"
     "    account_id: The loyalty account's UUID text; one that names no account gives an empty list\n"
     "    limit: Most transactions returned, newest first (default None: all of them; 0 returns none)"},
    {"create_reward", KPY_METHOD(loyalty_create_reward), kLoyaltyCreateRewardParams,
     "Create a reward. `value` is an exact decimal string (optional).",
     "-> Reward",
     "Rewards are catalogue records: no call redeems one or takes its points_cost from an account (use\n"
     "adjust_points for that).\n\n"
     "Args:\n"
     "    program_id: UUID text of the program the reward belongs to; the program need not exist\n"
     "    name: Display name of the reward\n"
     "    points_cost: Points the reward costs; a negative value is stored as 0\n"
     "    reward_type: Kind of reward: a RewardType text\n"
     "    description: Free text describing the reward (default None: none)\n"
     "    value: Worth of the reward as a decimal text such as \"10.50\", kept with its decimal places;\n"
     "        stored and shown only (default None: none)"},
    {"get_reward", KPY_METHOD(loyalty_get_reward), kLoyaltyGetRewardParams, "",
     "-> Reward | None",
     "Args:\n"
     "    id: The reward's UUID text; None when no reward has it"},
    {"delete_reward", KPY_METHOD(loyalty_delete_reward), kLoyaltyDeleteRewardParams, "",
     "-> None",
     "Args:\n"
     "    id: The reward's UUID text; removes the reward for good, and an id that names no reward is not\n"
     "        an error"},
    {"get_account_by_customer", KPY_METHOD(loyalty_get_account_by_customer), kLoyaltyGetAccountByCustomerParams,
     "",
     "-> LoyaltyAccount | None",
     "Args:\n"
     "    customer_id: The customer's UUID text\n"
     "    program_id: The program's UUID text; None when the customer has no account in it (with several,\n"
     "        any one of them)"},
    {"list_accounts", KPY_METHOD(loyalty_list_accounts), kLoyaltyListAccountsParams,
     "",
     "-> list[LoyaltyAccount]",
     "Args:\n"
     "    customer_id: Only this customer's accounts, a UUID text (default None: every customer)\n"
     "    program_id: Only accounts of this program, a UUID text (default None: every program)\n"
     "    tier: Only accounts whose tier name equals this text exactly, case included (default None: every\n"
     "        tier)\n"
     "    limit: Most accounts returned, newest first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Accounts skipped before the first returned (default None: none)"},
    {"list_rewards", KPY_METHOD(loyalty_list_rewards), kLoyaltyListRewardsParams,
     "",
     "-> list[Reward]",
     "Args:\n"
     "    program_id: Only this program's rewards, a UUID text (default None: every program)\n"
     "    reward_type: Only rewards of this kind: a RewardType text (default None: every kind)\n"
     "    is_active: Only active (True) or inactive (False) rewards (default None: both)\n"
     "    limit: Most rewards returned, newest first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Rewards skipped before the first returned (default None: none)"},
};

// The rate is held in 32 signed bits and shown unsigned, as it was given.
PyObject* get_points_per_dollar(PyObject* self, void*) {
  // The cast to 32 unsigned bits has to come before the widening. A rate given as 4294967295 is
  // held as -1 and the cast restores 4294967295; without it, -1 would widen to
  // 18446744073709551615 where unsigned long has 64 bits. Likewise 3000000000 is held as
  // -1294967296 and comes back as 3000000000. Rates up to 2147483647 are the same in both forms.
  return read_converted<LoyaltyProgram, &LoyaltyProgram::points_per_dollar>(
      self, [](std::int32_t rate) { return PyLong_FromUnsignedLong(static_cast<std::uint32_t>(rate)); });
}

// Uses the stored text of the status, in contrast to the credit account's variant name. The
// LoyaltyProgramStatus table takes its texts from the same function, so a changed spelling appears
// in both places at once.
PyObject* get_program_status(PyObject* self, void*) {
  return read_converted<LoyaltyProgram, &LoyaltyProgram::status>(
      self, [](loyalty::LoyaltyProgramStatus s) { return text_to_py(loyalty::loyalty_program_status_text(s)); });
}

// Returns the label stored with the transaction. It says nothing about direction: a "redeem" may
// carry positive points, so code that needs the direction must look at the sign of points.
PyObject* get_transaction_type(PyObject* self, void*) {
  return read_converted<LoyaltyTransaction, &LoyaltyTransaction::transaction_type>(
      self, [](loyalty::LoyaltyTransactionType t) { return text_to_py(loyalty::loyalty_transaction_type_text(t)); });
}

// Gives the same spelling that create_reward and list_rewards document for their reward_type
// argument, so a value read here can be passed back to either of them.
PyObject* get_reward_type(PyObject* self, void*) {
  return read_converted<Reward, &Reward::reward_type>(
      self, [](loyalty::RewardType t) { return text_to_py(loyalty::reward_type_text(t)); });
}

// The fifth column is extra data for the getter: tiers passes the LoyaltyTier class there, because
// the list getter needs to know which Python class wraps the elements. That address can be taken
// before the definition further down because the class is declared in the registry header. The
// points_per_dollar row needs its own getter, since a plain field read would show large rates as
// negative numbers.
const AttrRow kProgramFields[] = {
    {"id", get_uuid_text<LoyaltyProgram, &LoyaltyProgram::id>, nullptr, nullptr},
    {"name", get_field<LoyaltyProgram, &LoyaltyProgram::name>, nullptr, nullptr},
    {"description", get_field<LoyaltyProgram, &LoyaltyProgram::description>, nullptr, nullptr},
    {"points_per_dollar", get_points_per_dollar, nullptr, nullptr, nullptr, "int"},
    {"tiers", get_record_list<LoyaltyProgram, LoyaltyTier, &LoyaltyProgram::tiers>, nullptr, nullptr,
     &cls::LoyaltyTier},
    {"status", get_program_status, nullptr, nullptr, nullptr, "str @LoyaltyProgramStatus"},
    {"created_at", get_instant_text<LoyaltyProgram, &LoyaltyProgram::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<LoyaltyProgram, &LoyaltyProgram::updated_at>, nullptr, nullptr},
};

// These are the tiers as stored, not as given. A LoyaltyTierInput with min_points -5 keeps -5 on
// the input object, while the tier of the created program reads 0. There are no setters, so a tier
// cannot be edited through a program that was read.
const AttrRow kTierFields[] = {
    {"name", get_field<LoyaltyTier, &LoyaltyTier::name>, nullptr, nullptr},
    {"min_points", get_field<LoyaltyTier, &LoyaltyTier::min_points>, nullptr, nullptr},
    {"multiplier", get_field<LoyaltyTier, &LoyaltyTier::multiplier>, nullptr, nullptr},
    {"perks", get_field<LoyaltyTier, &LoyaltyTier::perks>, nullptr, nullptr},
};

// The one attribute table here with setters, since this object is filled by the caller before
// create_program reads it. The fifth column passes the attribute's own name along. That slot also
// takes a class pointer in the program table, so the const of the literal is cast away to fit it,
// and nothing may write through the pointer. Assigning min_points = 500 after the program is
// created changes this object alone.
const AttrRow kTierInputFields[] = {
    {"name", get_field<LoyaltyTierInputPy, &LoyaltyTierInputPy::name>,
     set_field<LoyaltyTierInputPy, &LoyaltyTierInputPy::name>, nullptr, const_cast<char*>("name")},
    {"min_points", get_field<LoyaltyTierInputPy, &LoyaltyTierInputPy::min_points>,
     set_field<LoyaltyTierInputPy, &LoyaltyTierInputPy::min_points>, nullptr, const_cast<char*>("min_points")},
    {"multiplier", get_field<LoyaltyTierInputPy, &LoyaltyTierInputPy::multiplier>,
     set_field<LoyaltyTierInputPy, &LoyaltyTierInputPy::multiplier>, nullptr, const_cast<char*>("multiplier")},
    {"perks", get_field<LoyaltyTierInputPy, &LoyaltyTierInputPy::perks>,
     set_field<LoyaltyTierInputPy, &LoyaltyTierInputPy::perks>, nullptr, const_cast<char*>("perks")},
};

// The two point counts differ by design. On a new account, +100 followed by -30 leaves
// points_balance at 70 while lifetime_points stays at 100, because negative adjustments do not
// count into the lifetime figure. The tier is a plain text and not an enum, so its row carries no
// "@" name, and list_accounts compares it exactly, case included.
const AttrRow kAccountFields[] = {
    {"id", get_uuid_text<LoyaltyAccount, &LoyaltyAccount::id>, nullptr, nullptr},
    {"customer_id", get_uuid_text<LoyaltyAccount, &LoyaltyAccount::customer_id>, nullptr, nullptr},
    {"program_id", get_uuid_text<LoyaltyAccount, &LoyaltyAccount::program_id>, nullptr, nullptr},
    {"points_balance", get_field<LoyaltyAccount, &LoyaltyAccount::points_balance>, nullptr, nullptr},
    {"lifetime_points", get_field<LoyaltyAccount, &LoyaltyAccount::lifetime_points>, nullptr, nullptr},
    {"tier", get_field<LoyaltyAccount, &LoyaltyAccount::tier>, nullptr, nullptr},
    {"created_at", get_instant_text<LoyaltyAccount, &LoyaltyAccount::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<LoyaltyAccount, &LoyaltyAccount::updated_at>, nullptr, nullptr},
};

// A transaction has a creation time but no update time, unlike the other dated loyalty records.
// The points value keeps its sign, so a deduction of 30 reads as -30. reference_id is free text
// and therefore read as a plain field, not through the UUID getter used for id and account_id.
const AttrRow kTransactionFields[] = {
    {"id", get_uuid_text<LoyaltyTransaction, &LoyaltyTransaction::id>, nullptr, nullptr},
    {"account_id", get_uuid_text<LoyaltyTransaction, &LoyaltyTransaction::account_id>, nullptr, nullptr},
    {"points", get_field<LoyaltyTransaction, &LoyaltyTransaction::points>, nullptr, nullptr},
    {"transaction_type", get_transaction_type, nullptr, nullptr, nullptr, "str @LoyaltyTransactionType"},
    {"reference_id", get_field<LoyaltyTransaction, &LoyaltyTransaction::reference_id>, nullptr, nullptr},
    {"description", get_field<LoyaltyTransaction, &LoyaltyTransaction::description>, nullptr, nullptr},
    {"created_at", get_instant_text<LoyaltyTransaction, &LoyaltyTransaction::created_at>, nullptr, nullptr},
};

// The value goes out as decimal text and not as a float, so "10.50" keeps its trailing zero and
// its exact amount; switching to the float getter used for credit amounts would lose both. The
// points_cost read here is the stored one, so a reward created with -20 shows 0.
const AttrRow kRewardFields[] = {
    {"id", get_uuid_text<Reward, &Reward::id>, nullptr, nullptr},
    {"program_id", get_uuid_text<Reward, &Reward::program_id>, nullptr, nullptr},
    {"name", get_field<Reward, &Reward::name>, nullptr, nullptr},
    {"description", get_field<Reward, &Reward::description>, nullptr, nullptr},
    {"points_cost", get_field<Reward, &Reward::points_cost>, nullptr, nullptr},
    {"reward_type", get_reward_type, nullptr, nullptr, nullptr, "str @RewardType"},
    {"value", get_decimal_text<Reward, &Reward::value>, nullptr, "Exact decimal string, if set"},
    {"is_active", get_field<Reward, &Reward::is_active>, nullptr, nullptr},
    {"created_at", get_instant_text<Reward, &Reward::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<Reward, &Reward::updated_at>, nullptr, nullptr},
};

// What a credit account reads back: its status by the status's name ("Active").
const EnumDecl kCreditEnums[] = {
    {"CreditAccountStatusName", enum_texts<credit::CreditAccountStatus, credit::credit_account_status_variant_name>,
     "the texts a record reads back"},
};

}  // namespace

namespace cls {

// The size and the dealloc function must both belong to ApiObject, since the runtime allocates by
// one and destroys by the other. In the is_supported row the template name stands in extra
// parentheses, because the preprocessor would otherwise split it at the comma between its template
// arguments.
ClassDecl Loyalty{
    .name = "Loyalty",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kLoyaltyMethods,
    .enums = kLoyaltyEnums,
};

// Inside this namespace the plain name LoyaltyProgram means this variable, so the engine's type
// has to be written with its loyalty:: prefix. The type appears in both the size and the dealloc
// line, and the getters in the field table read the same one; a mismatch would make them treat the
// object's memory as another type.
ClassDecl LoyaltyProgram{
    .name = "LoyaltyProgram",
    .basicsize = sizeof(RecordObject<loyalty::LoyaltyProgram>),
    .dealloc = dealloc_record<loyalty::LoyaltyProgram>,
    .fields = kProgramFields,
};

// Instances come from reading LoyaltyProgram.tiers, whose row holds the address of this
// declaration. No constructor is given: Python code describes new tiers with LoyaltyTierInput
// instead.
ClassDecl LoyaltyTier{
    .name = "LoyaltyTier",
    .basicsize = sizeof(RecordObject<loyalty::LoyaltyTier>),
    .dealloc = dealloc_record<loyalty::LoyaltyTier>,
    .fields = kTierFields,
};

// The one class here with a constructor of its own, and the record it wraps is the binding's
// struct and not an engine type. The constructor, the parameter list and the argument text below
// describe the same four values, so a change to one of them has to be carried into the other two
// and into the struct's defaults. Values are kept as given, and the checks the text mentions take
// place when a program is created.
ClassDecl LoyaltyTierInput{
    .name = "LoyaltyTierInput",
    .doc = "",
    .basicsize = sizeof(RecordObject<LoyaltyTierInputPy>),
    .dealloc = dealloc_record<LoyaltyTierInputPy>,
    .constructor = construct_loyalty_tier_input,
    .fields = kTierInputFields,
    .init_params = kConstructLoyaltyTierInputParams,
    .init_stub_doc =
        "A tier is a record only: the engine never moves an account into it or applies its multiplier.\n\n"
        "Args:\n"
        "    name: Name of the tier\n"
        "    min_points: Points threshold of the tier (default 0); a negative value is kept here and stored\n"
        "        as 0\n"
        "    multiplier: Factor recorded for the tier's earning rate (default 1.0); must be finite when the\n"
        "        program is created\n"
        "    perks: Texts naming the tier's perks, a sequence other than a str (default: none)",
};

// The shared result type of enroll, the two account lookups and list_accounts. An object is a
// snapshot: after adjust_points, an account read earlier still shows the old balance and has to be
// read again.
ClassDecl LoyaltyAccount{
    .name = "LoyaltyAccount",
    .basicsize = sizeof(RecordObject<loyalty::LoyaltyAccount>),
    .dealloc = dealloc_record<loyalty::LoyaltyAccount>,
    .fields = kAccountFields,
};

// Returned by adjust_points and get_transactions. It has no balance attribute, so a caller that
// wants the new balance after an adjustment has to read the account.
ClassDecl LoyaltyTransaction{
    .name = "LoyaltyTransaction",
    .basicsize = sizeof(RecordObject<loyalty::LoyaltyTransaction>),
    .dealloc = dealloc_record<loyalty::LoyaltyTransaction>,
    .fields = kTransactionFields,
};

// Without a constructor, a reward reaches Python as the result of create_reward, get_reward or
// list_rewards. Deleting the reward leaves objects already held readable, because they carry their
// own record.
ClassDecl Reward{
    .name = "Reward",
    .basicsize = sizeof(RecordObject<loyalty::Reward>),
    .dealloc = dealloc_record<loyalty::Reward>,
    .fields = kRewardFields,
};

// The enum table describes output alone: no credit method takes a status text, so
// CreditAccountStatusName is used by the status attribute of CreditAccount. A parameter row that
// names another enum needs a matching entry in this table.
ClassDecl CreditApi{
    .name = "CreditApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCreditMethods,
    .enums = kCreditEnums,
};

// What each credit method except check_credit hands back, singly, as an optional or in a list. A
// new attribute needs just a row in the field table; the size follows from the engine's struct.
ClassDecl CreditAccount{
    .name = "CreditAccount",
    .basicsize = sizeof(RecordObject<credit::CreditAccount>),
    .dealloc = dealloc_record<credit::CreditAccount>,
    .fields = kCreditAccountFields,
};

// A customer without an account still gets one of these, with approved False and requires_approval
// True, so callers test the attributes and do not expect an exception or None.
ClassDecl CreditCheckResult{
    .name = "CreditCheckResult",
    .basicsize = sizeof(RecordObject<credit::CreditCheckResult>),
    .dealloc = dealloc_record<credit::CreditCheckResult>,
    .fields = kCreditCheckFields,
};

}  // namespace cls
}  // namespace kestrune::py
