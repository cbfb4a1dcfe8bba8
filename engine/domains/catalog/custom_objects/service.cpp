// Custom object writes with their events.
#include "engine/domains/catalog/custom_objects/service.hpp"

namespace kestrune::catalog {

// Passes each write to the repository and publishes the matching event on the bus after it has
// succeeded. An error leaves the method at once, before the publish line. Updates note which parts
// the caller gave, while deletes read the row first, because its handle can't be looked up once it
// is gone. The service holds only references, so the repository and the bus must outlive it.
Result<CustomObjectType, CommerceError> CustomObjectsService::create_type(const CreateCustomObjectType& input) const {
  KR_ASSIGN(CustomObjectType type, repository_.create_type(input));
  bus_.publish(events::CustomObjectTypeCreated{type.id, type.handle, type.created_at});
  return type;
}

Result<CustomObjectType, CommerceError> CustomObjectsService::update_type(
    const Uuid& id, const UpdateCustomObjectType& input) const {
  std::vector<std::string> changed;
  if (input.display_name) changed.emplace_back("display_name");
  if (input.description) changed.emplace_back("description");
  if (input.fields) changed.emplace_back("fields");
  KR_ASSIGN(CustomObjectType type, repository_.update_type(id, input));
  // An update with no parts given still reaches the repository and moves the version there, but no
  // event tells of it.
  if (!changed.empty())
    bus_.publish(events::CustomObjectTypeUpdated{type.id, type.handle, std::move(changed), type.updated_at});
  return type;
}

Status<CommerceError> CustomObjectsService::delete_type(const Uuid& id) const {
  KR_ASSIGN(std::optional<CustomObjectType> found, repository_.get_type(id));
  KR_TRY(repository_.delete_type(id));
  // An unknown id has already returned from the delete above. The event time is taken here, since
  // no stored row is left to supply one.
  if (found) bus_.publish(events::CustomObjectTypeDeleted{found->id, found->handle, Instant::now()});
  return Unit{};
}

Result<CustomObject, CommerceError> CustomObjectsService::create_object(const CreateCustomObject& input) const {
  KR_ASSIGN(CustomObject record, repository_.create_object(input));
  bus_.publish(events::CustomObjectCreated{record.id, record.type_handle, record.owner_type, record.owner_id,
                                           record.created_at});
  return record;
}

Result<CustomObject, CommerceError> CustomObjectsService::update_object(const Uuid& id,
                                                                       const UpdateCustomObject& input) const {
  std::vector<std::string> changed;
  if (input.handle) changed.emplace_back("handle");
  // Either owner field adds the single name "owner", so an input with handle, owner_type and
  // owner_id yields {"handle", "owner"}.
  if (input.owner_type || input.owner_id) changed.emplace_back("owner");
  if (input.values) changed.emplace_back("values");
  KR_ASSIGN(CustomObject record, repository_.update_object(id, input));
  if (!changed.empty())
    bus_.publish(events::CustomObjectUpdated{record.id, record.type_handle, std::move(changed), record.updated_at});
  return record;
}

Status<CommerceError> CustomObjectsService::delete_object(const Uuid& id) const {
  KR_ASSIGN(std::optional<CustomObject> found, repository_.get_object(id));
  KR_TRY(repository_.delete_object(id));
  if (found) bus_.publish(events::CustomObjectDeleted{found->id, found->type_handle, Instant::now()});
  return Unit{};
}

}  // namespace kestrune::catalog
