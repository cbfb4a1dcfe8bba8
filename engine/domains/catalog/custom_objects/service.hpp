// The custom objects service behind CustomObjectsApi: each create, update and
// delete of a type or a record runs its storage operation and, once that has
// succeeded, publishes its event. A failed call publishes nothing.
#pragma once

#include <optional>
#include <string>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/catalog/custom_objects/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::catalog {

class CustomObjectsService {
 public:
  CustomObjectsService(const CustomObjectRepository& repository, events::EventBus& bus)
      : repository_(repository), bus_(bus) {}

  // Publishes CustomObjectTypeCreated.
  Result<CustomObjectType, CommerceError> create_type(const CreateCustomObjectType& input) const;
  // Publishes CustomObjectTypeUpdated naming the given parts ("display_name",
  // "description", "fields"), only when at least one was given.
  Result<CustomObjectType, CommerceError> update_type(const Uuid& id, const UpdateCustomObjectType& input) const;
  // Reads the type, deletes it, and publishes CustomObjectTypeDeleted with the
  // type as read (nothing for the records removed with it).
  Status<CommerceError> delete_type(const Uuid& id) const;

  // Publishes CustomObjectCreated.
  Result<CustomObject, CommerceError> create_object(const CreateCustomObject& input) const;
  // Publishes CustomObjectUpdated naming "handle", "owner" and "values" as
  // given, only when at least one was given.
  Result<CustomObject, CommerceError> update_object(const Uuid& id, const UpdateCustomObject& input) const;
  // Reads the record, deletes it (NotFound when missing) and publishes
  // CustomObjectDeleted with the type handle read before.
  Status<CommerceError> delete_object(const Uuid& id) const;

 private:
  const CustomObjectRepository& repository_;
  events::EventBus& bus_;
};

}  // namespace kestrune::catalog
