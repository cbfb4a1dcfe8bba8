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
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AgentFeedback{
    .name = "AgentFeedback",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FeedbackSummary{
    .name = "FeedbackSummary",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AgentValidationRequest{
    .name = "AgentValidationRequest",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AgentValidationResponse{
    .name = "AgentValidationResponse",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AgentValidationStatus{
    .name = "AgentValidationStatus",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ValidationSummary{
    .name = "ValidationSummary",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Erc8004{
    .name = "Erc8004",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

}  // namespace cls
}  // namespace kestrune::py
