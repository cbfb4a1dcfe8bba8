// Texts of the activity log actor kind, read whole with ASCII case folded.
#include "engine/domains/customers/activity_logs/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::customers {

namespace {

constexpr std::array<std::string_view, 4> kActorKindTexts = {"user", "system", "integration",
                                                            "agent"};
constexpr EnumTable<ActorKind> kActorKindTable{{.texts = kActorKindTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view actor_kind_text(ActorKind kind) { return kActorKindTable.text(kind); }

std::optional<ActorKind> parse_actor_kind(std::string_view text) { return kActorKindTable.find(text); }

}  // namespace kestrune::customers
