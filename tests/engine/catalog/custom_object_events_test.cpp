// The custom objects service publishes one event per successful create,
// update and delete of a type or a record, with the fields the caller gave,
// and nothing for a failed call or for records removed with their type.
#include <gtest/gtest.h>

#include "engine/domains/catalog/custom_objects/repository.hpp"
#include "engine/domains/catalog/custom_objects/service.hpp"
#include "tests/engine/catalog/catalog_test_support.hpp"

namespace kestrune::catalog {
namespace {

// Calls CustomObjectsService on a real SQLite repository and reads what it published from the
// store of the event bus. A test makes a call, takes the newest event through last(), and compares
// its fields with the returned type or record. The store keeps growing through a test, so its size
// after each step tells whether that step published. Failed calls and updates that give nothing
// must leave the size as it was.
class CustomObjectEventsTest : public testing::CatalogDbTest {
 protected:
  void SetUp() override {
    CatalogDbTest::SetUp();
    repo_ = make_sqlite_custom_object_repository(pool_);
    // The service is built from the repository, so repo_ has to be filled first; hence the
    // optional, which stays empty until here.
    service_.emplace(*repo_, bus_);
  }
  // The newest event; stays valid until the next call.
  const events::CommerceEvent& last() {
    // The snapshot is kept in a member because get() hands out pointers into the event; a local
    // copy would leave them dangling on return. The store must not be empty, as back() on an empty
    // vector is undefined.
    seen_ = bus_.store().snapshot();
    return seen_.back();
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : bus_.store().snapshot()) out.emplace_back(e.event_type());
    return out;
  }
  static json::Value doc(const char* text) { return json::parse(text).value(); }

  events::EventBus bus_;
  std::vector<events::CommerceEvent> seen_;
  std::unique_ptr<CustomObjectRepository> repo_;
  // Declared last, so it is destroyed before the repository and the bus it was built on.
  std::optional<CustomObjectsService> service_;
};

TEST_F(CustomObjectEventsTest, TypeEvents) {
  auto type = service_->create_type({"color", "Color", std::nullopt, {}});
  ASSERT_TRUE(type.ok());
  const auto* created = last().get<events::CustomObjectTypeCreated>();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->type_id, type->id);
  EXPECT_EQ(created->handle, "color");
  EXPECT_EQ(created->timestamp, type->created_at);

  ASSERT_TRUE(service_->update_type(type->id, {}).ok());  // nothing given: no event
  EXPECT_EQ(bus_.store().size(), 1u);
  UpdateCustomObjectType all;
  all.display_name = "Colour";
  // An empty description and an empty field list still count as given, because the optionals are
  // set; both appear in fields_changed.
  all.description = "";
  all.fields = std::vector<CustomFieldDefinition>{};
  auto updated = service_->update_type(type->id, all);
  ASSERT_TRUE(updated.ok());
  const auto* changed = last().get<events::CustomObjectTypeUpdated>();
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->fields_changed, (std::vector<std::string>{"display_name", "description", "fields"}));
  EXPECT_EQ(changed->timestamp, updated->updated_at);

  // Gives the type a record, so that deleting the type removes one as well; the list of events
  // below has no deletion for it.
  ASSERT_TRUE(service_->create_object({"color", std::nullopt, std::nullopt, std::nullopt, doc("{}")}).ok());
  ASSERT_TRUE(service_->delete_type(type->id).ok());
  const auto* deleted = last().get<events::CustomObjectTypeDeleted>();
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->handle, "color");
  EXPECT_EQ(types(), (std::vector<std::string>{"custom_object_type_created", "custom_object_type_updated",
                                               "custom_object_created", "custom_object_type_deleted"}));

  // Failures publish nothing.
  EXPECT_FALSE(service_->create_type({"bad handle", "X", std::nullopt, {}}).ok());
  // The type is already gone, so both this update and the deletion after it fail.
  EXPECT_FALSE(service_->update_type(type->id, all).ok());
  EXPECT_FALSE(service_->delete_type(type->id).ok());
  EXPECT_EQ(bus_.store().size(), 4u);
}

TEST_F(CustomObjectEventsTest, RecordEvents) {
  ASSERT_TRUE(service_->create_type({"note", "Note", std::nullopt,
                                     {{"text", CustomFieldType::String, false, false, std::nullopt}}})
                  .ok());
  auto record = service_->create_object({"note", std::string("n1"), std::string("customer"), std::string("c1"),
                                         doc("{\"text\":\"hi\"}")});
  ASSERT_TRUE(record.ok());
  const auto* created = last().get<events::CustomObjectCreated>();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->object_id, record->id);
  EXPECT_EQ(created->type_handle, "note");
  EXPECT_EQ(created->owner_type, std::optional<std::string>("customer"));
  EXPECT_EQ(created->owner_id, std::optional<std::string>("c1"));
  EXPECT_EQ(created->timestamp, record->created_at);

  auto touched = service_->update_object(record->id, {});
  ASSERT_TRUE(touched.ok());
  // The empty update still writes the record and raises its version from 1 to 2; just the event is
  // left out. An empty update is thus not free of effect.
  EXPECT_EQ(touched->version, 2);
  EXPECT_EQ(bus_.store().size(), 2u);  // no optional part given: no event

  UpdateCustomObject change;
  change.handle = "n1";  // the same handle still counts as given
  // The type and id of the owner are two members of the request but are reported as the single
  // entry "owner".
  change.owner_type = "product";
  change.owner_id = "p1";
  change.values = doc("{}");
  auto updated = service_->update_object(record->id, change);
  ASSERT_TRUE(updated.ok());
  const auto* changed = last().get<events::CustomObjectUpdated>();
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->fields_changed, (std::vector<std::string>{"handle", "owner", "values"}));
  EXPECT_EQ(changed->timestamp, updated->updated_at);

  ASSERT_TRUE(service_->delete_object(record->id).ok());
  const auto* deleted = last().get<events::CustomObjectDeleted>();
  ASSERT_NE(deleted, nullptr);
  // The handle must still be known after the record's row is gone, so it cannot be looked up from
  // the record after the deletion.
  EXPECT_EQ(deleted->type_handle, "note");

  const std::size_t before = bus_.store().size();
  // Four ways to fail: a record already deleted, an unknown type, a value "x" that the type does
  // not define, and an update of the deleted record.
  EXPECT_FALSE(service_->delete_object(record->id).ok());
  EXPECT_FALSE(service_->create_object({"missing", std::nullopt, std::nullopt, std::nullopt, doc("{}")}).ok());
  EXPECT_FALSE(service_->create_object({"note", std::nullopt, std::nullopt, std::nullopt, doc("{\"x\":1}")}).ok());
  EXPECT_FALSE(service_->update_object(record->id, change).ok());
  EXPECT_EQ(bus_.store().size(), before);
}

}  // namespace
}  // namespace kestrune::catalog

namespace kestrune::catalog {
namespace {

// A trigger that silently skips the guarded update stands in for a writer
// that changed the version in between; the failed call publishes nothing.
TEST_F(CustomObjectEventsTest, LostRacesAreVersionConflicts) {
  auto type = service_->create_type({"t", "T", std::nullopt, {}});
  ASSERT_TRUE(type.ok());
  auto record = service_->create_object({"t", std::nullopt, std::nullopt, std::nullopt, doc("{}")});
  ASSERT_TRUE(record.ok());
  // RAISE(IGNORE) in a BEFORE trigger drops the change to that row without an error, so the UPDATE
  // succeeds with no row changed. The triggers fire on updates alone and come after both creates,
  // which have to work normally.
  exec("CREATE TRIGGER skip_types BEFORE UPDATE ON custom_object_types BEGIN SELECT RAISE(IGNORE); END");
  exec("CREATE TRIGGER skip_records BEFORE UPDATE ON custom_object_records BEGIN SELECT RAISE(IGNORE); END");
  UpdateCustomObjectType rename;
  rename.display_name = "U";
  auto t = service_->update_type(type->id, rename);
  ASSERT_FALSE(t.ok());
  // A new type and a new record start at version 1, the version each update expects to find.
  EXPECT_EQ(t.error().message(), "Version conflict on custom_object_type " + type->id.to_string() +
                                     ": expected version 1");
  UpdateCustomObject values;
  values.values = doc("{}");
  auto o = service_->update_object(record->id, values);
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.error().message(), "Version conflict on custom_object " + record->id.to_string() + ": expected version 1");
  // The two events are those of the creates.
  EXPECT_EQ(bus_.store().size(), 2u);
}

}  // namespace
}  // namespace kestrune::catalog
