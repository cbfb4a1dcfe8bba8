// Python methods of Fraud: assessments from submitted signals, manual
// reviews, and the stored rules. Values are parsed under the lock in a fixed
// order (signal types, then the id, then the enumerations), so the first bad
// value is the one reported and nothing is written.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/analytics_integrations/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/fraud/repository.hpp"

namespace kestrune::py {
namespace {

using namespace fraud;

// The bodies below test this with c.require before they touch the fraud repository. The calls are
// joined with &&, so a failed require ends the method before any repository call runs.
constexpr auto kCapability = database::BackendCapability::Fraud;

// Each Method joins the name shown to Python, the parameter table and the prefix for failures. The
// lambdas look parameters up by name, as in kCreate["order_id"], so renaming a parameter means
// changing both the table and its lookup.
constexpr Method kCreate{"Fraud.create_assessment()", kFraudCreateAssessmentParams,
                         "Failed to create fraud assessment: "};
constexpr Method kGet{"Fraud.get_assessment()", kFraudGetAssessmentParams,
                      "Failed to get fraud assessment: "};
constexpr Method kList{"Fraud.list_assessments()", kFraudListAssessmentsParams,
                       "Failed to list fraud assessments: "};
constexpr Method kReview{"Fraud.review_assessment()", kFraudReviewAssessmentParams,
                         "Failed to review fraud assessment: "};
constexpr Method kCreateRule{"Fraud.create_rule()", kFraudCreateRuleParams, "Failed to create fraud rule: "};
constexpr Method kGetRule{"Fraud.get_rule()", kFraudGetRuleParams, "Failed to get fraud rule: "};
constexpr Method kUpdateRule{"Fraud.update_rule()", kFraudUpdateRuleParams, "Failed to update fraud rule: "};
constexpr Method kListRules{"Fraud.list_rules()", kFraudListRulesParams, "Failed to list fraud rules: "};
constexpr Method kDeleteRule{"Fraud.delete_rule()", kFraudDeleteRuleParams, "Failed to delete fraud rule: "};
// The empty parameter list goes with the no-argument entry point at the end, which has no
// argument-reading step.
constexpr Method kActiveRules{"Fraud.get_active_rules()", {}, "Failed to get active fraud rules: "};

// A Signature rather than a Method: building the input object makes no database call, so there is
// no failure prefix to carry.
constexpr Signature kSignalInputSignature{"FraudSignalInput.__new__()", kConstructFraudSignalInputParams};

// Writes out only when the text is known; on failure out keeps its old value and the message
// quotes the text. The parameter shape (text in, enumeration out, bool result) is what
// optional_enum expects of a parser, so keep it when changing this function.
bool signal_type(std::string_view text, FraudSignalType& out) {
  auto parsed = parse_fraud_signal_type(text);
  if (!parsed) return fail_value("Invalid fraud signal type: " + std::string(text));
  out = *parsed;
  return true;
}

// Also parses the action of a rule, since actions and decisions share one enumeration. A bad
// action passed to create_rule is therefore reported as "Invalid fraud decision: ...", not as an
// invalid action.
bool decision(std::string_view text, FraudDecision& out) {
  auto parsed = parse_fraud_decision(text);
  if (!parsed) return fail_value("Invalid fraud decision: " + std::string(text));
  out = *parsed;
  return true;
}

// Absent text counts as success and leaves out untouched, which the callers use for "no filter" or
// "no change". Present text must parse. E is deduced from both the parser and out, so pairing a
// parser with the wrong field does not compile.
template <typename E>
bool optional_enum(const std::optional<std::string>& text, bool (*parse)(std::string_view, E&),
                   std::optional<E>& out) {
  if (!text) return true;
  // Parsing goes into a local so that a failed parse cannot leave out holding a default
  // enumerator, which would look like a real choice.
  E value{};
  if (!parse(*text, value)) return false;
  out = value;
  return true;
}

// Assessments are addressed by the order's id, not by an id of their own. This has the parser
// shape that run_id_method takes, so it serves both there and in direct calls.
bool order_id(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "order_id", out); }
// The label handed to the parser is "fraud_rule", although update_rule names its parameter "id".
bool rule_id(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "fraud_rule", out); }

}  // namespace

// Casts 0 up to kFraudSignalTypeCount - 1 to the enumeration, so the enumerators must run from
// zero without gaps and the count must match them. A count left too low would drop the last texts
// from the result.
std::vector<std::string> fraud_signal_type_texts() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kFraudSignalTypeCount; ++i)
    out.emplace_back(fraud_signal_type_text(static_cast<FraudSignalType>(i)));
  return out;
}

std::vector<std::string> fraud_decision_texts() {
  std::vector<std::string> out;
  // Listed by hand, unlike the signal types: a new decision must be added here too. The order
  // written here is the order of the returned texts.
  for (auto d : {FraudDecision::Accept, FraudDecision::Review, FraudDecision::Reject})
    out.emplace_back(fraud_decision_text(d));
  return out;
}

// Keeps the signal type as plain text and does not check it against the enumeration. An unknown
// type is therefore reported by create_assessment, when the signal is submitted, and not by this
// constructor.
PyObject* construct_fraud_signal_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kSignalInputSignature.params.size()];
  // The slots array starts uninitialised, so nothing may read it until take_tuple_args has
  // succeeded.
  if (!take_tuple_args(kSignalInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSignalInputSignature>(slots);
  FraudSignalInputPy input;
  if (!text_arg(s, kSignalInputSignature["signal_type"], input.signal_type) ||
      !f64_arg(s, kSignalInputSignature["score"], input.score) ||
      !text_arg(s, kSignalInputSignature["details"], input.details)) {
    return nullptr;
  }
  return create_py_object(cls::FraudSignalInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

// Runs in three stages that share the locals above them: the first lambda reads the arguments, the
// second converts and stores, the third builds the Python result from created. The locals live
// outside run_method because the lambdas capture them by reference.
KPY_API_METHOD(fraud_create_assessment) {
  std::string_view id_text;
  std::vector<FraudSignalInputPy> signals;
  FraudAssessment created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["order_id"], id_text) &&
               input_list_arg(s, kCreate["signals"], cls::FraudSignalInput, signals);
      },
      [&](Call& c) {
        CreateFraudAssessment input;
        input.signals.reserve(signals.size());
        // The signal types are converted before the id is looked at. With signals [known, unknown]
        // and a malformed order id, the loop returns at the second signal, the id is never parsed
        // and the repository is never called.
        for (FraudSignalInputPy& s : signals) {
          FraudSignalInput signal;
          if (!signal_type(s.signal_type, signal.signal_type)) return false;
          signal.score = s.score;
          // Moves out of this call's own vector, which is not read again after the loop.
          signal.details = std::move(s.details);
          input.signals.push_back(std::move(signal));
        }
        // The left-to-right order matters: id, then capability, then write. The input is moved
        // only in the last operand, once nothing else can refuse the call.
        return order_id(id_text, input.order_id) && c.require(kCapability) &&
               c.take(c.database().fraud()->create_assessment(std::move(input)), created);
      },
      [&] { return create_py_object(cls::FraudAssessment, std::move(created)); });
}

// A lookup that succeeds without finding anything leaves found empty, and optional_record receives
// that empty optional; it is not turned into a failure here.
KPY_API_METHOD(fraud_get_assessment) {
  std::optional<FraudAssessment> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, order_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().fraud()->get_assessment(id), found);
      },
      [&] { return optional_record(cls::FraudAssessment, found); });
}

KPY_API_METHOD(fraud_list_assessments) {
  std::optional<std::string> decision_text;
  std::optional<bool> unreviewed;
  FraudAssessmentFilter filter;
  std::vector<FraudAssessment> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["decision"], decision_text) &&
               optional_f64_arg(s, kList["min_risk_score"], filter.min_risk_score) &&
               optional_bool_arg(s, kList["unreviewed_only"], unreviewed) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // Omitted and False both become false, so the caller has two states here, not three. The
        // enabled filter of list_rules differs: it is read straight into the filter, and an
        // omitted value is not folded into False.
        filter.unreviewed_only = unreviewed.value_or(false);
        return optional_enum(decision_text, decision, filter.decision) && c.require(kCapability) &&
               c.take(c.database().fraud()->list_assessments(filter), rows);
      },
      [&] { return create_py_list(cls::FraudAssessment, std::move(rows)); });
}

KPY_API_METHOD(fraud_review_assessment) {
  std::string_view id_text, decision_text;
  std::string reviewer;
  std::optional<std::string> notes;
  FraudAssessment reviewed;
  return run_method<kReview>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kReview["order_id"], id_text) && text_view_arg(s, kReview["decision"], decision_text) &&
               text_arg(s, kReview["reviewer"], reviewer) && optional_text_arg(s, kReview["notes"], notes);
      },
      [&](Call& c) {
        Uuid id;
        // The starting value is only a placeholder; decision() overwrites it before the repository
        // call can run.
        FraudDecision d{};
        // The id is parsed before the decision, so when both are bad the id is the one reported.
        return order_id(id_text, id) && decision(decision_text, d) && c.require(kCapability) &&
               c.take(c.database().fraud()->review_assessment(id, d, reviewer, notes), reviewed);
      },
      [&] { return create_py_object(cls::FraudAssessment, std::move(reviewed)); });
}

// Name, threshold and description go straight into input while the arguments are read. The two
// enumerations wait as text for the second stage, where the signal type is checked before the
// action.
KPY_API_METHOD(fraud_create_rule) {
  std::string_view type_text, action_text;
  CreateFraudRule input;
  FraudRule created;
  return run_method<kCreateRule>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateRule["name"], input.name) &&
               text_view_arg(s, kCreateRule["signal_type"], type_text) &&
               f64_arg(s, kCreateRule["threshold"], input.threshold) &&
               text_view_arg(s, kCreateRule["action"], action_text) &&
               optional_text_arg(s, kCreateRule["description"], input.description);
      },
      [&](Call& c) {
        return signal_type(type_text, input.signal_type) && decision(action_text, input.action) &&
               c.require(kCapability) && c.take(c.database().fraud()->create_rule(std::move(input)), created);
      },
      [&] { return create_py_object(cls::FraudRule, std::move(created)); });
}

KPY_API_METHOD(fraud_get_rule) {
  std::optional<FraudRule> found;
  return run_id_method(
      kGetRule, KPY_ROAD_ARGS, rule_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().fraud()->get_rule(id), found);
      },
      [&] { return optional_record(cls::FraudRule, found); });
}

// Values the caller omits stay unset in changes, so the update names only the fields to alter. The
// signal type is not among the parameters: a rule cannot change it through this method.
KPY_API_METHOD(fraud_update_rule) {
  std::string_view id_text;
  // Both are held outside changes because they need a further step: the description is wrapped in
  // an optional of its own, and the action text must be parsed.
  std::optional<std::string> description, action_text;
  UpdateFraudRule changes;
  FraudRule updated;
  return run_method<kUpdateRule>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdateRule["id"], id_text) &&
               optional_text_arg(s, kUpdateRule["name"], changes.name) &&
               optional_text_arg(s, kUpdateRule["description"], description) &&
               optional_f64_arg(s, kUpdateRule["threshold"], changes.threshold) &&
               optional_text_arg(s, kUpdateRule["action"], action_text) &&
               optional_bool_arg(s, kUpdateRule["enabled"], changes.enabled);
      },
      [&](Call& c) {
        Uuid id;
        // None leaves the description as it is; the method cannot clear it.
        if (description) changes.description = std::optional<std::string>(std::move(*description));
        return rule_id(id_text, id) && optional_enum(action_text, decision, changes.action) &&
               c.require(kCapability) && c.take(c.database().fraud()->update_rule(id, changes), updated);
      },
      [&] { return create_py_object(cls::FraudRule, std::move(updated)); });
}

KPY_API_METHOD(fraud_list_rules) {
  std::optional<std::string> type_text, action_text;
  FraudRuleFilter filter;
  std::vector<FraudRule> rows;
  return run_method<kListRules>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListRules["signal_type"], type_text) &&
               optional_text_arg(s, kListRules["action"], action_text) &&
               optional_bool_arg(s, kListRules["enabled"], filter.enabled) &&
               optional_u32_arg(s, kListRules["limit"], filter.limit) &&
               optional_u32_arg(s, kListRules["offset"], filter.offset);
      },
      [&](Call& c) {
        // An omitted signal type or action leaves its filter field as it was; a present but
        // unknown one ends the call before the query. When both are unknown, the signal type is
        // reported.
        return optional_enum(type_text, signal_type, filter.signal_type) &&
               optional_enum(action_text, decision, filter.action) && c.require(kCapability) &&
               c.take(c.database().fraud()->list_rules(filter), rows);
      },
      [&] { return create_py_list(cls::FraudRule, std::move(rows)); });
}

// Uses c.check where the other methods use c.take, because a delete yields no value to store, only
// success or failure. Success returns None.
KPY_API_METHOD(fraud_delete_rule) {
  return run_id_method(
      kDeleteRule, KPY_ROAD_ARGS, rule_id,
      [&](Call& c, const Uuid& id) { return c.require(kCapability) && c.check(c.database().fraud()->delete_rule(id)); },
      [&] { return py_none(); });
}

// Without arguments there is no reading stage, so run_method gets self directly and only two
// lambdas. Which rules count as active is decided by the repository; nothing is filtered here.
KPY_API_NOARGS(fraud_get_active_rules) {
  std::vector<FraudRule> rows;
  return run_method(
      kActiveRules, self,
      [&](Call& c) { return c.require(kCapability) && c.take(c.database().fraud()->get_active_rules(), rows); },
      [&] { return create_py_list(cls::FraudRule, std::move(rows)); });
}

}  // namespace kestrune::py
