// Feedback methods of Erc8004: feedback values cross as signed integer
// text (128-bit wide at this layer; storage keeps 64 bits), indexes as
// unsigned integer text, and the storage limits (18 decimals, the 64-bit
// value range, a non-empty client list) are the registry's to refuse.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/agent_identity/bindings.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/agent_identity/repository.hpp"

namespace kestrune::py {
namespace {

using agent_identity::AgentFeedback;
using agent_identity::FeedbackSummary;

// Each constant ties a method's display name to its parameter list and failure prefix. The names
// looked up later, as in kGive["value"], must be present in that list.
constexpr Method kGive{"Erc8004.give_feedback()", kErc8004GiveFeedbackParams,
                       "Failed to give agent feedback: "};
constexpr Method kRevoke{"Erc8004.revoke_feedback()", kErc8004RevokeFeedbackParams,
                         "Failed to revoke agent feedback: "};
constexpr Method kRead{"Erc8004.read_feedback()", kErc8004ReadFeedbackParams,
                       "Failed to read agent feedback: "};
// Shares its failure prefix with kRead, so the prefix alone does not tell which of the two methods
// failed.
constexpr Method kReadAll{"Erc8004.read_all_feedback()", kErc8004ReadAllFeedbackParams,
                          "Failed to read agent feedback: "};
constexpr Method kSummary{"Erc8004.feedback_summary()", kErc8004FeedbackSummaryParams,
                          "Failed to get feedback summary: "};

// The largest count of decimals this layer passes on (the registry allows 18).
constexpr std::uint32_t kMaxDecimalsArgument = 255;

// The key of one feedback as Python passed it.
struct KeyArgs {
  // Registry, agent, client and index together pick out one feedback. Revoking and reading both
  // use this struct, so they accept the same key.
  std::string registry;
  std::string agent_id;
  std::string client;
  // A view, because the text is just parsed into a number and not kept. It must be parsed while
  // the text it points to is still alive.
  std::string_view index_text;

  // Of a method whose parameters name the four (checked where it compiles).
  template <const Method& M>
  bool take(MethodSlots<M> s) {
    // The four parts are required. The index is still unparsed after this step, so a caller of
    // take must convert index_text itself before it reaches the registry.
    return text_arg(s, M["agent_registry"], registry) && text_arg(s, M["agent_id"], agent_id) &&
           text_arg(s, M["client_address"], client) && text_view_arg(s, M["feedback_index"], index_text);
  }
};

// Moves the record into the Python object, so the argument must not be read again afterwards.
PyObject* feedback_object(AgentFeedback& record) { return create_py_object(cls::AgentFeedback, std::move(record)); }

}  // namespace

KPY_API_METHOD(erc8004_give_feedback) {
  agent_identity::GiveFeedback input;
  // The value arrives as text because it may be wider than 64 bits; it becomes a number in the
  // second lambda.
  std::string_view value_text;
  // Held in 32 bits although the record stores 8, so that a number which is too large can be seen
  // and refused before it is narrowed.
  std::uint32_t decimals = 0;
  AgentFeedback stored;
  return run_method<kGive>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kGive["agent_registry"], input.agent_registry) &&
               text_arg(s, kGive["agent_id"], input.agent_id) &&
               text_arg(s, kGive["client_address"], input.client_address) &&
               text_view_arg(s, kGive["value"], value_text) &&
               u32_arg(s, kGive["value_decimals"], decimals) && optional_text_arg(s, kGive["tag1"], input.tag1) &&
               optional_text_arg(s, kGive["tag2"], input.tag2) &&
               optional_text_arg(s, kGive["endpoint"], input.endpoint) &&
               optional_text_arg(s, kGive["feedback_uri"], input.feedback_uri) &&
               optional_text_arg(s, kGive["feedback_hash"], input.feedback_hash);
      },
      [&](Call& c) {
        // The value is checked before the decimals, so when both are bad the error is about the
        // value.
        if (!parse_i128_text_arg(value_text, "value", input.value)) return false;
        // This must come before the cast below, which would wrap silently: 256 would become 0 and
        // 300 would become 44. A number such as 20 passes here and is left to the registry's own
        // limit.
        if (decimals > kMaxDecimalsArgument) return fail_value("Invalid value_decimals: out of range");
        input.value_decimals = static_cast<std::uint8_t>(decimals);
        // input is complete only at this point, with value and value_decimals set in the lines
        // above; the move then gives it up to the registry.
        return c.take(c.database().agent_reputation()->give_feedback(std::move(input)), stored);
      },
      [&] { return feedback_object(stored); });
}

KPY_API_METHOD(erc8004_revoke_feedback) {
  KeyArgs key;
  // A plain record, where read_feedback uses an optional: a successful revoke has a record to
  // return.
  AgentFeedback stored;
  return run_method<kRevoke>(
      KPY_ROAD_ARGS, [&](auto s) { return key.take<kRevoke>(s); },
      [&](Call& c) {
        std::uint64_t index = 0;
        // A bad index text ends the call here, before the registry is asked to revoke, so nothing
        // changes in that case.
        return parse_u64_text_arg(key.index_text, "feedback_index", index) &&
               c.take(c.database().agent_reputation()->revoke_feedback(key.registry, key.agent_id, key.client, index),
                      stored);
      },
      [&] { return feedback_object(stored); });
}

KPY_API_METHOD(erc8004_read_feedback) {
  KeyArgs key;
  // Empty when the key matches no feedback, which is a result and not an error.
  std::optional<AgentFeedback> found;
  return run_method<kRead>(
      KPY_ROAD_ARGS, [&](auto s) { return key.take<kRead>(s); },
      [&](Call& c) {
        std::uint64_t index = 0;
        return parse_u64_text_arg(key.index_text, "feedback_index", index) &&
               c.take(c.database().agent_reputation()->read_feedback(key.registry, key.agent_id, key.client, index),
                      found);
      },
      [&] { return optional_record(cls::AgentFeedback, found); });
}

KPY_API_METHOD(erc8004_read_all_feedback) {
  agent_identity::FeedbackFilter filter;
  std::vector<AgentFeedback> rows;
  return run_method<kReadAll>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The registry and agent id are optional here, unlike in the other feedback methods, so a
        // call may leave both open. The arguments land directly in the filter and need no parsing,
        // which is why the second lambda has no check before the query.
        return optional_text_arg(s, kReadAll["agent_registry"], filter.agent_registry) &&
               optional_text_arg(s, kReadAll["agent_id"], filter.agent_id) &&
               optional_text_list_arg(s, kReadAll["client_addresses"], filter.client_addresses) &&
               optional_text_arg(s, kReadAll["tag1"], filter.tag1) &&
               optional_text_arg(s, kReadAll["tag2"], filter.tag2) &&
               optional_bool_arg(s, kReadAll["include_revoked"], filter.include_revoked) &&
               optional_u32_arg(s, kReadAll["limit"], filter.limit) &&
               optional_u32_arg(s, kReadAll["offset"], filter.offset);
      },
      [&](Call& c) { return c.take(c.database().agent_reputation()->read_all_feedback(filter), rows); },
      [&] { return create_py_list(cls::AgentFeedback, std::move(rows)); });
}

KPY_API_METHOD(erc8004_feedback_summary) {
  std::string registry;
  std::string agent_id;
  // Starts as an optional so that an omitted argument can be read without an error; it is
  // flattened to a plain list before the call.
  std::optional<std::vector<std::string>> clients;
  std::optional<std::string> tag1;
  std::optional<std::string> tag2;
  FeedbackSummary summary;
  return run_method<kSummary>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Registry and agent id are required because the summary is for one agent; the tags stay
        // unset when omitted and are passed on that way.
        return text_arg(s, kSummary["agent_registry"], registry) && text_arg(s, kSummary["agent_id"], agent_id) &&
               optional_text_list_arg(s, kSummary["client_addresses"], clients) &&
               optional_text_arg(s, kSummary["tag1"], tag1) &&
               optional_text_arg(s, kSummary["tag2"], tag2);
      },
      [&](Call& c) {
        // An omitted list is handed on as an empty one, which the registry refuses.
        const std::vector<std::string> addresses = clients ? std::move(*clients) : std::vector<std::string>();
        // An omitted list and a given empty list look the same by now, so both meet the same
        // answer from the registry. clients has been moved from if it held a list; use addresses
        // from here on.
        return c.take(c.database().agent_reputation()->feedback_summary(registry, agent_id, addresses, tag1, tag2),
                      summary);
      },
      [&] { return create_py_object(cls::FeedbackSummary, summary); });
}

}  // namespace kestrune::py
