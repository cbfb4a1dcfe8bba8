// CommerceEvent: the record of one domain change, as it is published on the
// event bus and kept by the event store. Each kind is a plain struct with its
// fields in their fixed order; the event-type name ("product_created", ...) is
// the kind's stable identifier.
//
// Only the kinds of the areas built so far exist (catalog, customers); every
// later area adds its kinds to the payload variant and to event_type().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::events {

struct ProductCreated {
  Uuid product_id;
  std::string name;
  std::string slug;
  Instant timestamp;
};

struct CustomObjectTypeCreated {
  Uuid type_id;
  std::string handle;
  Instant timestamp;
};

struct CustomObjectTypeUpdated {
  Uuid type_id;
  std::string handle;
  std::vector<std::string> fields_changed;
  Instant timestamp;
};

struct CustomObjectTypeDeleted {
  Uuid type_id;
  std::string handle;
  Instant timestamp;
};

struct CustomObjectCreated {
  Uuid object_id;
  std::string type_handle;
  std::optional<std::string> owner_type;
  std::optional<std::string> owner_id;
  Instant timestamp;
};

struct CustomObjectUpdated {
  Uuid object_id;
  std::string type_handle;
  std::vector<std::string> fields_changed;
  Instant timestamp;
};

struct CustomObjectDeleted {
  Uuid object_id;
  std::string type_handle;
  Instant timestamp;
};

struct CustomerCreated {
  Uuid customer_id;
  std::string email;
  Instant timestamp;
};

class CommerceEvent {
 public:
  using Payload = std::variant<ProductCreated, CustomObjectTypeCreated, CustomObjectTypeUpdated,
                               CustomObjectTypeDeleted, CustomObjectCreated, CustomObjectUpdated,
                               CustomObjectDeleted, CustomerCreated>;

  template <typename Kind>
  CommerceEvent(Kind kind) : payload_(std::move(kind)) {}

  // The kind's event-type name, e.g. "custom_object_type_updated".
  std::string_view event_type() const;
  // When the change happened (every kind carries it).
  const Instant& timestamp() const;

  const Payload& payload() const { return payload_; }
  // The kind's fields, or null when the event is of another kind.
  template <typename Kind>
  const Kind* get() const {
    return std::get_if<Kind>(&payload_);
  }

 private:
  Payload payload_;
};

}  // namespace kestrune::events
