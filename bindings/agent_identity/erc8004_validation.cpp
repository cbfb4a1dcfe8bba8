// Validation methods of Erc8004: requests, scored answers, the latest
// answer of a request and the average score of an agent. The 0 to 100
// score range is the registry's to refuse; this layer only keeps the score
// within a byte.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/agent_identity/bindings.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/agent_identity/repository.hpp"

namespace kestrune::py {
namespace {

using agent_identity::AgentValidationRequest;
using agent_identity::AgentValidationResponse;
using agent_identity::AgentValidationStatus;
using agent_identity::ValidationSummary;

// The Python-facing name, the parameter table and the prefix for failure texts of one method. It
// is constexpr at namespace scope because run_method takes it as a template argument, and the
// lambdas below reach a parameter's slot by its name, as in kRequest["agent_id"], rather than by
// position.
constexpr Method kRequest{"Erc8004.request_validation()", kErc8004RequestValidationParams,
                          "Failed to request validation: "};
constexpr Method kRespond{"Erc8004.respond_validation()", kErc8004RespondValidationParams,
                          "Failed to respond to validation: "};
constexpr Method kStatus{"Erc8004.validation_status()", kErc8004ValidationStatusParams,
                         "Failed to get validation status: "};
constexpr Method kSummary{"Erc8004.validation_summary()", kErc8004ValidationSummaryParams,
                          "Failed to get validation summary: "};

// The largest value a std::uint8_t holds, not the top of the score scale: 150 passes this layer
// and is left to the registry, while 256 is refused here.
constexpr std::uint32_t kMaxResponseArgument = 255;

}  // namespace

KPY_API_METHOD(erc8004_request_validation) {
  // The locals live outside run_method because the three lambdas share them by reference: the
  // first fills input, the second moves it into the repository call and keeps the answer in
  // stored, the third moves stored into the Python object.
  agent_identity::RequestValidation input;
  AgentValidationRequest stored;
  return run_method<kRequest>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kRequest["request_hash"], input.request_hash) &&
               text_arg(s, kRequest["agent_registry"], input.agent_registry) &&
               text_arg(s, kRequest["agent_id"], input.agent_id) &&
               text_arg(s, kRequest["validator_address"], input.validator_address) &&
               text_arg(s, kRequest["request_uri"], input.request_uri);
      },
      [&](Call& c) { return c.take(c.database().agent_validation()->request_validation(std::move(input)), stored); },
      [&] { return create_py_object(cls::AgentValidationRequest, std::move(stored)); });
}

KPY_API_METHOD(erc8004_respond_validation) {
  std::string request_hash;
  // Read at 32 bits, wider than input.response, so that a too large number arrives whole and can
  // be refused instead of being cut to a byte.
  std::uint32_t score = 0;
  agent_identity::RespondValidation input;
  AgentValidationResponse stored;
  return run_method<kRespond>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kRespond["request_hash"], request_hash) && u32_arg(s, kRespond["response"], score) &&
               optional_text_arg(s, kRespond["response_uri"], input.response_uri) &&
               optional_text_arg(s, kRespond["response_hash"], input.response_hash) &&
               optional_text_arg(s, kRespond["tag"], input.tag);
      },
      [&](Call& c) {
        // This test must come before the cast below, which keeps the low eight bits: 256 would
        // become 0 and 300 would become 44, both plausible scores.
        if (score > kMaxResponseArgument) return fail_value("Invalid response: out of range");
        input.response = static_cast<std::uint8_t>(score);
        return c.take(c.database().agent_validation()->respond_validation(request_hash, std::move(input)), stored);
      },
      [&] { return create_py_object(cls::AgentValidationResponse, std::move(stored)); });
}

KPY_API_METHOD(erc8004_validation_status) {
  std::string request_hash;
  // Optional so that an absent status is a result and not a failure: the lookup can succeed with
  // found empty, and optional_record() gets it in that state.
  std::optional<AgentValidationStatus> found;
  return run_method<kStatus>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kStatus["request_hash"], request_hash); },
      [&](Call& c) { return c.take(c.database().agent_validation()->validation_status(request_hash), found); },
      [&] { return optional_record(cls::AgentValidationStatus, found); });
}

KPY_API_METHOD(erc8004_validation_summary) {
  std::string registry;
  std::string agent_id;
  // The two filters stay optional up to the repository call, so an omitted list is passed on as
  // absent, distinct from an empty one.
  std::optional<std::vector<std::string>> validators;
  std::optional<std::string> tag;
  ValidationSummary summary;
  return run_method<kSummary>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kSummary["agent_registry"], registry) && text_arg(s, kSummary["agent_id"], agent_id) &&
               optional_text_list_arg(s, kSummary["validator_addresses"], validators) &&
               optional_text_arg(s, kSummary["tag"], tag);
      },
      [&](Call& c) {
        return c.take(c.database().agent_validation()->validation_summary(registry, agent_id, validators, tag),
                      summary);
      },
      [&] { return create_py_object(cls::ValidationSummary, summary); });
}

}  // namespace kestrune::py
