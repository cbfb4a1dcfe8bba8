// Python classes of the agent identity and reputation area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

}  // namespace

namespace cls {

ClassDecl AgentIdentity{
    .name = "AgentIdentity",
    .doc = "An ERC-8004 agent identity record.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AgentFeedback{
    .name = "AgentFeedback",
    .doc = "A feedback entry about an agent.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FeedbackSummary{
    .name = "FeedbackSummary",
    .doc = "Aggregate feedback summary for an agent.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AgentValidationRequest{
    .name = "AgentValidationRequest",
    .doc = "A validation request submitted for an agent.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AgentValidationResponse{
    .name = "AgentValidationResponse",
    .doc = "A validator's response to a validation request.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AgentValidationStatus{
    .name = "AgentValidationStatus",
    .doc = "Current validation status for a request hash.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ValidationSummary{
    .name = "ValidationSummary",
    .doc = "Aggregate validation summary for an agent.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Erc8004{
    .name = "Erc8004",
    .doc = "ERC-8004 trustless agent registries: identity, reputation and validation.\n"
        "\n"
        "Large integers (chain ids, feedback indexes, counts, signed feedback values)\n"
        "cross as exact decimal strings; timestamps as RFC3339 strings; enums as\n"
        "snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

}  // namespace cls
}  // namespace kestrune::py
