// The activity log: an append-only history of what happened to records of
// any kind, named by a free subject type and the subject's UUID. Entries
// are never updated or deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::customers {

enum class ActorKind : std::uint8_t { User, System, Integration, Agent };

// "user", "system", "integration", "agent".
std::string_view actor_kind_text(ActorKind kind);
// The whole text, ASCII case-insensitive; no trimming, no aliases.
std::optional<ActorKind> parse_actor_kind(std::string_view text);

inline constexpr std::string_view kActorKindTypePath =
    "kestrune_core::models::activity_log::ActorKind";

struct ActivityLogEntry {
  Uuid id;
  std::string subject_type;
  Uuid subject_id;
  std::string action;
  std::string summary;
  ActorKind actor_kind = ActorKind::User;
  std::optional<std::string> actor;
  json::Value metadata;
  Instant created_at;
  bool operator==(const ActivityLogEntry&) const = default;
};

struct NewActivityLogEntry {
  std::string subject_type;
  Uuid subject_id;
  std::string action;
  std::string summary;
  ActorKind actor_kind = ActorKind::User;
  std::optional<std::string> actor;
  json::Value metadata;
};

struct ActivityLogFilter {
  std::optional<std::string> subject_type;
  std::optional<Uuid> subject_id;
  std::optional<std::string> action;
  std::optional<ActorKind> actor_kind;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::customers
