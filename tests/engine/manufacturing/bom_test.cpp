// Bills of materials: the batch operations both ways (item by item and all
// or nothing) with the batch limit, component edits and their order, the
// literal search, and the writes that must not outlive a read-back that
// fails (SQLite triggers plant the fault after the write).
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/manufacturing/bom_repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::manufacturing {
namespace {

// Drives the bill-of-materials repository through the Boms fixture and compares what each call
// returns with what raw SQL finds in the tables. Tests build their data with input and part, store
// it through repo_, and read single columns back without the repository's own parsing. Faults are
// planted by triggers: refuse_name aborts an insert, while the spoil triggers damage a row just
// after an update so that reading it back fails. The order matters there, since a BOM needed as a
// starting point is made before the spoil trigger is installed.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class Boms : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    // The base set-up has to run before the repository takes the inherited pool_.
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteBomRepository>(pool_);
  }

  // Each call draws a new product_id. With an empty list the components field keeps its default
  // and is not assigned.
  static CreateBom input(std::string name, std::vector<CreateBomComponent> components = {}) {
    CreateBom in;
    in.product_id = Uuid::new_v4();
    in.name = std::move(name);
    if (!components.empty()) in.components = std::move(components);
    return in;
  }
  // Leaves the SKU, unit and notes at their defaults; the tests of default units and cleared
  // fields depend on that.
  static CreateBomComponent part(std::string name, const char* quantity, std::optional<std::string> position = {}) {
    CreateBomComponent c;
    c.name = std::move(name);
    c.quantity = dec(quantity);
    c.position = std::move(position);
    return c;
  }
  // Uses EXPECT because a gtest ASSERT cannot return from a function with a result. After a
  // failure the test goes on with an empty Bom, the failure being already recorded.
  Bom make(std::string name, std::vector<CreateBomComponent> components = {}) {
    auto created = repo_->create(input(std::move(name), std::move(components)));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Bom{};
  }
  long long boms() const { return value("SELECT COUNT(*) FROM manufacturing_boms"); }
  // Reads the text as stored, so it also works on a value the repository would refuse to parse.
  // The column name goes into the SQL as it is and must be a plain identifier.
  std::string column(const Bom& b, const char* name) const {
    return text(std::string("SELECT ") + name + " FROM manufacturing_boms WHERE id = '" + b.id.to_string() + "'");
  }
  // Refuses inserts of BOMs or components carrying `name`.
  void refuse_name(const char* table, const char* name) {
    // The trigger is named after its table, so one database can hold one refusal per table. The
    // name is quoted without escaping and must contain no quote. RAISE(ABORT) undoes only the
    // failing statement and leaves an open transaction open, so undoing earlier inserts is left to
    // the repository's own rollback.
    exec(std::string("CREATE TRIGGER refuse_") + table + " BEFORE INSERT ON " + table + " WHEN NEW.name = '" +
         name + "' BEGIN SELECT RAISE(ABORT, 'refused " + name + "'); END");
  }

  std::unique_ptr<BomRepository> repo_;
};

std::vector<Uuid> ids_of(const std::vector<Bom>& boms) {
  std::vector<Uuid> ids;
  for (const Bom& b : boms) ids.push_back(b.id);
  return ids;
}

TEST_F(Boms, EveryBatchOperationTakesAThousandItemsAndRefusesOneMore) {
  std::vector<CreateBom> thousand;
  // Exactly 1000 must pass; the refusals below start at 1001.
  for (int i = 0; i < 1000; ++i) thousand.push_back(input("b" + std::to_string(i)));
  auto created = repo_->create_batch_atomic(thousand);
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_EQ(created.value().size(), 1000u);
  const std::vector<Uuid> ids = ids_of(created.value());
  EXPECT_EQ(repo_->get_batch(ids).value().size(), 1000u);
  EXPECT_TRUE(repo_->delete_batch_atomic(ids).ok());
  // Deleting marks a BOM obsolete and keeps its row, which is why the table still counts 1000 at
  // the end.
  EXPECT_EQ(value("SELECT COUNT(*) FROM manufacturing_boms WHERE status = 'obsolete'"), 1000);

  const std::string refusal = "Validation error: Batch size 1001 exceeds maximum of 1000";
  std::vector<CreateBom> creates(1001, input("x"));
  // Updates and deletes repeat a single id 1001 times: the limit counts entries, not distinct
  // BOMs.
  std::vector<std::pair<Uuid, UpdateBom>> updates(1001, {ids[0], UpdateBom{}});
  std::vector<Uuid> many(1001, ids[0]);
  EXPECT_EQ(repo_->create_batch(creates).error().message(), refusal);
  EXPECT_EQ(repo_->create_batch_atomic(creates).error().message(), refusal);
  EXPECT_EQ(repo_->update_batch(updates).error().message(), refusal);
  EXPECT_EQ(repo_->update_batch_atomic(updates).error().message(), refusal);
  EXPECT_EQ(repo_->delete_batch(many).error().message(), refusal);
  EXPECT_EQ(repo_->delete_batch_atomic(many).error().message(), refusal);
  EXPECT_EQ(repo_->get_batch(many).error().message(), refusal);
  EXPECT_EQ(boms(), 1000);
  // Neither create form may have stored a part of its oversized batch before refusing it.
  EXPECT_EQ(value("SELECT COUNT(*) FROM manufacturing_boms WHERE name = 'x'"), 0);
}

TEST_F(Boms, ItemByItemBatchesReportEachItemAndKeepTheOthers) {
  refuse_name("manufacturing_boms", "bad");
  auto created = repo_->create_batch({input("a"), input("bad"), input("c")});
  ASSERT_TRUE(created.ok());
  const BatchResult<Bom>& c = created.value();
  EXPECT_EQ(c.total, 3u);
  EXPECT_EQ(c.succeeded_count, 2u);
  ASSERT_EQ(c.failed.size(), 1u);
  // The index is the position in the input, here 1 of 0 to 2. A failed create has no key to
  // report, unlike the failed update below, which carries its id.
  EXPECT_EQ(c.failed[0].index, 1u);
  EXPECT_FALSE(c.failed[0].key.has_value());
  EXPECT_EQ(c.failed[0].message, "Database error: refused bad");
  EXPECT_EQ(c.failed[0].category, 4);
  EXPECT_EQ(boms(), 2);

  const Uuid unknown = Uuid::new_v4();
  UpdateBom rename;
  rename.name = "renamed";
  // The succeeded list is packed: its entry 1 is "c", which was entry 2 of the input. Positions in
  // it must not be matched against input positions.
  auto updated = repo_->update_batch({{c.succeeded[0].id, rename}, {unknown, rename}, {c.succeeded[1].id, rename}});
  ASSERT_TRUE(updated.ok());
  const BatchResult<Bom>& u = updated.value();
  EXPECT_EQ(u.total, 3u);
  EXPECT_EQ(u.succeeded_count, 2u);
  EXPECT_EQ(u.failed_count, 1u);
  EXPECT_EQ(u.failed[0].index, 1u);
  EXPECT_EQ(u.failed[0].key, unknown.to_string());
  EXPECT_EQ(u.failed[0].message, "Record not found");
  // Categories tell the kinds of failure apart: 0 here for the missing record, 4 above for the
  // database error.
  EXPECT_EQ(u.failed[0].category, 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM manufacturing_boms WHERE name = 'renamed'"), 2);

  auto deleted = repo_->delete_batch({unknown, c.succeeded[0].id});
  ASSERT_TRUE(deleted.ok());
  // Deleting an unknown id counts as a success and is listed in input order, whereas updating one
  // is a failure.
  EXPECT_EQ(deleted.value().succeeded, (std::vector<Uuid>{unknown, c.succeeded[0].id}));
  EXPECT_EQ(deleted.value().failed_count, 0u);

  auto empty = repo_->update_batch({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value().total, 0u);
}

TEST_F(Boms, AtomicCreateStoresAllOrNothing) {
  refuse_name("manufacturing_bom_components", "broken");
  // The first BOM and its component are valid on their own, so the zero counts below show that
  // they are undone with the second.
  auto failed = repo_->create_batch_atomic({input("a", {part("leg", "4")}), input("b", {part("broken", "1")})});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Database error: refused broken");
  EXPECT_EQ(boms(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM manufacturing_bom_components"), 0);

  // The trigger is still installed but does not fire, as no component here is named "broken".
  CreateBom revised = input("c", {part("seat", "1"), part("leg", "4")});
  revised.revision = "C";
  auto created = repo_->create_batch_atomic({input("a"), revised});
  ASSERT_TRUE(created.ok()) << created.error();
  const Bom& second = created.value()[1];
  // The first input gave no revision and gets "A"; the second keeps its own "C".
  EXPECT_EQ(created.value()[0].revision, "A");
  EXPECT_EQ(second.revision, "C");
  EXPECT_EQ(second.status, BomStatus::Draft);
  ASSERT_EQ(second.components.size(), 2u);
  EXPECT_EQ(second.components[1].name, "leg");
  // part sets no unit, so this is the default.
  EXPECT_EQ(second.components[1].unit_of_measure, "each");
  EXPECT_EQ(second.components[1].created_at, second.created_at);
  // Numbers must differ even between BOMs created in the same batch.
  EXPECT_NE(created.value()[0].bom_number, second.bom_number);
}

TEST_F(Boms, AtomicUpdateAppliesInOrderOrNotAtAll) {
  Bom a = make("a", {part("leg", "4")});
  Bom b = make("b");
  UpdateBom rename;
  rename.name = "renamed";
  // The first pair would succeed alone; the unknown id in the second must take its rename back.
  auto missing = repo_->update_batch_atomic({{a.id, rename}, {Uuid::new_v4(), rename}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
  EXPECT_EQ(column(a, "name"), "a");

  UpdateBom activate;
  activate.status = BomStatus::Active;
  activate.updated_by = Uuid::new_v4();
  // The result has one entry per pair, not per BOM, and each shows the state after its own pair.
  // Entry 0 carries updated_by; entry 1, the same BOM, has the new name, keeps the Active status
  // and has lost updated_by.
  auto twice = repo_->update_batch_atomic({{a.id, activate}, {a.id, rename}, {b.id, UpdateBom{}}});
  ASSERT_TRUE(twice.ok()) << twice.error();
  ASSERT_EQ(twice.value().size(), 3u);
  EXPECT_EQ(twice.value()[0].updated_by, activate.updated_by);
  EXPECT_EQ(twice.value()[1].name, "renamed");
  EXPECT_EQ(twice.value()[1].status, BomStatus::Active);
  EXPECT_FALSE(twice.value()[1].updated_by.has_value());  // not given: cleared
  ASSERT_EQ(twice.value()[1].components.size(), 1u);
  EXPECT_EQ(twice.value()[2].name, "b");
  EXPECT_EQ(column(a, "status"), "active");

  exec("UPDATE manufacturing_boms SET status = 'bogus' WHERE id = '" + b.id.to_string() + "'");
  // The error quotes the old status although the pair would set Active, so the stored row is
  // parsed before the new status replaces it.
  auto bogus = repo_->update_batch_atomic({{a.id, rename}, {b.id, activate}});
  ASSERT_FALSE(bogus.ok());
  EXPECT_EQ(bogus.error().message(), "Database error: Invalid bom.status 'bogus': Matching variant not found");
}

TEST_F(Boms, AtomicDeleteSharesOneInstantAndGetBatchReadsEachBomOnce) {
  Bom a = make("a", {part("two", "1", "2"), part("ten", "1", "10"), part("none", "1")});
  Bom b = make("b");
  // Neither the repeated id nor the unknown one makes the batch fail.
  ASSERT_TRUE(repo_->delete_batch_atomic({a.id, b.id, a.id, Uuid::new_v4()}).ok());
  EXPECT_EQ(column(a, "status"), "obsolete");
  EXPECT_EQ(column(a, "updated_at"), column(b, "updated_at"));
  // Deletion leaves the components stored.
  EXPECT_EQ(value("SELECT COUNT(*) FROM manufacturing_bom_components"), 3);

  // Three ids give one BOM: the repetition is merged and the unknown id is left out without an
  // error.
  auto read = repo_->get_batch({a.id, a.id, Uuid::new_v4()});
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read.value().size(), 1u);
  const std::vector<BomComponent>& parts = read.value()[0].components;
  ASSERT_EQ(parts.size(), 3u);
  // Positions order as text, none first.
  EXPECT_EQ(parts[0].name, "none");
  // As text "10" sorts before "2", because '1' is less than '2'. SQLite puts NULL first in
  // ascending order, hence "none" at the front.
  EXPECT_EQ(parts[1].name, "ten");
  EXPECT_EQ(parts[2].name, "two");
  EXPECT_TRUE(repo_->get_batch({}).value().empty());
  EXPECT_TRUE(repo_->delete_batch_atomic({}).ok());
}

TEST_F(Boms, ComponentEditsReplaceEveryFieldAndUnknownIdsBehaveAsStated) {
  Bom a = make("a");
  CreateBomComponent full = part("leg", "4", "1");
  // Every optional field is filled so that the edit below has something to clear.
  full.component_sku = "LEG-1";
  full.unit_of_measure = "pcs";
  full.notes = "oak";
  auto added = repo_->add_component(a.id, full);
  ASSERT_TRUE(added.ok()) << added.error();

  // This part has no SKU, position or notes, so the edit resets them instead of keeping the old
  // values, and the unit returns to "each". The owning BOM and the creation time survive.
  auto edited = repo_->update_component(added.value().id, part("leg", "2.50"));
  ASSERT_TRUE(edited.ok()) << edited.error();
  EXPECT_EQ(edited.value().bom_id, a.id);
  EXPECT_EQ(edited.value().created_at, added.value().created_at);
  EXPECT_EQ(edited.value().unit_of_measure, "each");
  const std::string where = " FROM manufacturing_bom_components WHERE id = '" + added.value().id.to_string() + "'";
  // The trailing zero is kept: the quantity is stored as decimal text, not as a rounded number.
  EXPECT_EQ(text("SELECT quantity" + where), "2.50");
  EXPECT_EQ(text("SELECT component_sku" + where), "<null>");
  EXPECT_EQ(text("SELECT position" + where), "<null>");
  EXPECT_EQ(text("SELECT notes" + where), "<null>");

  auto unknown = repo_->update_component(Uuid::new_v4(), part("x", "1"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Database error: Query returned no rows");
  // Removing an unknown component succeeds, while updating one is an error.
  EXPECT_TRUE(repo_->remove_component(Uuid::new_v4()).ok());
  EXPECT_TRUE(repo_->remove_component(added.value().id).ok());
  EXPECT_TRUE(repo_->get_components(a.id).value().empty());
  // A component cannot be added to a BOM that does not exist.
  auto orphan = repo_->add_component(Uuid::new_v4(), part("x", "1"));
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().kind(), CommerceError::Kind::DatabaseError);
}

TEST_F(Boms, SearchTakesWildcardsLiterally) {
  make("Frame 100%");
  make("Frame_2");
  make("Wheel");
  auto count = [&](const char* search) {
    BomFilter f;
    f.search = search;
    return repo_->count(f).value();
  };
  // Taken as wildcards, "%" and "_" would each match all three BOMs.
  EXPECT_EQ(count("%"), 1);
  EXPECT_EQ(count("_"), 1);
  // Case is ignored, so "frame" finds both names that start with "Frame".
  EXPECT_EQ(count("frame"), 2);
  // No name contains "BOM-"; all three match through their generated numbers.
  EXPECT_EQ(count("BOM-"), 3);
  BomFilter f;
  // Literally this fits only "Frame_2". As a pattern it would also match "Frame 100%" and "Wheel",
  // where another character follows an e.
  f.search = "e_";
  EXPECT_EQ(repo_->list(f).value().size(), 1u);
}

// A write whose result cannot be read back is taken back with the failure.
TEST_F(Boms, UpdateThatCannotBeReadBackLeavesTheBomAsItWas) {
  Bom a = make("a");
  // The trigger reacts to updates that set the name and itself sets only the status, so it does
  // not fire itself again. The row then holds a status that cannot be parsed.
  exec("CREATE TRIGGER spoil AFTER UPDATE OF name ON manufacturing_boms BEGIN "
       "UPDATE manufacturing_boms SET status = 'bogus' WHERE id = NEW.id; END");
  UpdateBom rename;
  rename.name = "renamed";
  auto updated = repo_->update(a.id, rename);
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error().message(), "Database error: Invalid bom.status 'bogus': Matching variant not found");
  EXPECT_EQ(column(a, "name"), "a");
  // The trigger's own change is undone as well, so the write and its side effects share one
  // transaction with the read-back.
  EXPECT_EQ(column(a, "status"), "draft");
  // The batch form reads its BOMs back before it commits too.
  auto batch = repo_->update_batch_atomic({{a.id, rename}});
  ASSERT_FALSE(batch.ok());
  EXPECT_EQ(column(a, "name"), "a");
}

TEST_F(Boms, ComponentUpdateThatCannotBeReadBackChangesNothing) {
  Bom a = make("a", {part("leg", "4")});
  const BomComponent leg = a.components[0];
  // Spoils created_at, a column the edit does not replace but does return, so the failure comes
  // from reading the component back.
  exec("CREATE TRIGGER spoil AFTER UPDATE OF quantity ON manufacturing_bom_components BEGIN "
       "UPDATE manufacturing_bom_components SET created_at = 'bogus' WHERE id = NEW.id; END");
  auto edited = repo_->update_component(leg.id, part("leg", "9"));
  ASSERT_FALSE(edited.ok());
  EXPECT_EQ(edited.error().message(),
            "Database error: Invalid datetime for bom_component.created_at: 'bogus' - expected RFC3339 or SQLite "
            "datetime");
  // The table holds a single component, so no WHERE is needed; "4" shows that the 9 was taken
  // back.
  EXPECT_EQ(text("SELECT quantity FROM manufacturing_bom_components"), "4");
}

TEST_F(Boms, CreateWithComponentsIsOneTransaction) {
  refuse_name("manufacturing_bom_components", "broken");
  // The valid "leg" precedes the refused part; neither it nor the BOM row may remain.
  auto created = repo_->create(input("a", {part("leg", "4"), part("broken", "1")}));
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message(), "Database error: refused broken");
  EXPECT_EQ(boms(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM manufacturing_bom_components"), 0);
}

}  // namespace
}  // namespace kestrune::manufacturing
