// Warranty batches: the size limit in all seven operations, empty lists,
// failures recorded entry by entry or undoing the whole batch, deletes that
// void, and the read of many ids.
#include "tests/engine/warranties/warranty_test_support.hpp"

namespace kestrune::warranties::testing {
namespace {

// Drives the batch calls of repo_ and checks what they return as well as the table itself, read
// with plain SQL. The item-by-item calls succeed as calls even when entries fail and hand back a
// report; the atomic creates and updates return rows or one error, and after an error the table
// must look as it did before.
class WarrantyBatches : public WarrantyStore {
 protected:
  // Refused before anything is written: its end would fall past year 9999.
  static CreateWarranty out_of_range() {
    CreateWarranty input{Uuid::new_v4()};
    input.duration_months = 2000000;
    return input;
  }
  // Counts rows whatever their status, so voiding a warranty does not lower it.
  long long stored() const { return value("SELECT COUNT(*) FROM warranties"); }
};

TEST_F(WarrantyBatches, AThousandEntriesPassAndOneMoreIsRefusedEverywhere) {
  const std::string too_many = "Validation error: Batch size 1001 exceeds maximum of 1000";
  // The entries are copies of one value and share its Uuid, so the later create of exactly 1000
  // also shows that equal entries are accepted, with a row for each.
  std::vector<CreateWarranty> inputs(1001, CreateWarranty{Uuid::new_v4()});
  std::vector<Uuid> ids(1001);
  for (Uuid& id : ids) id = Uuid::new_v4();
  std::vector<WarrantyUpdateEntry> updates;
  for (const Uuid& id : ids) updates.emplace_back(id, UpdateWarranty{});
  EXPECT_EQ(failure(repo_->create_batch(inputs)), too_many);
  EXPECT_EQ(failure(repo_->create_batch_atomic(inputs)), too_many);
  EXPECT_EQ(failure(repo_->update_batch(updates)), too_many);
  EXPECT_EQ(failure(repo_->update_batch_atomic(updates)), too_many);
  EXPECT_EQ(failure(repo_->delete_batch(ids)), too_many);
  EXPECT_EQ(failure(repo_->delete_batch_atomic(ids)), too_many);
  EXPECT_EQ(failure(repo_->get_batch(ids)), too_many);
  // The item-by-item create must leave no rows either: the size is checked before the first entry
  // is taken, not after 1000 of them.
  EXPECT_EQ(stored(), 0);

  inputs.pop_back();
  ids.pop_back();
  updates.pop_back();
  auto created = repo_->create_batch_atomic(inputs);
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_EQ(created->size(), 1000u);
  EXPECT_EQ(stored(), 1000);
  std::vector<Uuid> known;
  std::vector<WarrantyUpdateEntry> known_updates;
  UpdateWarranty notes;
  notes.notes = "batch";
  for (const Warranty& w : *created) {
    known.push_back(w.id);
    known_updates.emplace_back(w.id, notes);
  }
  EXPECT_EQ(repo_->get_batch(known)->size(), 1000u);
  EXPECT_EQ(repo_->update_batch_atomic(known_updates)->size(), 1000u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM warranties WHERE notes = 'batch'"), 1000);
  ASSERT_TRUE(repo_->delete_batch_atomic(known).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM warranties WHERE status = 'voided'"), 1000);
  // The item-by-item forms take 1000 entries too; these all fail on their own.
  auto failed_creates = repo_->create_batch(std::vector<CreateWarranty>(1000, out_of_range()));
  ASSERT_TRUE(failed_creates.ok());
  EXPECT_EQ(failed_creates->failed_count, 1000u);
  auto unknown_updates = repo_->update_batch(updates);
  ASSERT_TRUE(unknown_updates.ok());
  // total counts the entries handed in, not the ones that worked: none of these ids is stored, yet
  // it is 1000.
  EXPECT_EQ(unknown_updates->total, 1000u);
  auto unknown_deletes = repo_->delete_batch(ids);
  ASSERT_TRUE(unknown_deletes.ok());
  EXPECT_EQ(unknown_deletes->failed_count, 1000u);
  EXPECT_EQ(stored(), 1000);
}

TEST_F(WarrantyBatches, EmptyListsGiveEmptyResults) {
  auto created = repo_->create_batch({});
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created->total + created->succeeded.size() + created->failed.size(), 0u);
  EXPECT_TRUE(repo_->create_batch_atomic({})->empty());
  EXPECT_EQ(repo_->update_batch({})->total, 0u);
  EXPECT_TRUE(repo_->update_batch_atomic({})->empty());
  EXPECT_EQ(repo_->delete_batch({})->total, 0u);
  EXPECT_TRUE(repo_->delete_batch_atomic({}).ok());
  EXPECT_TRUE(repo_->get_batch({})->empty());
}

TEST_F(WarrantyBatches, CreateRecordsFailuresOrUndoesEverything) {
  // The bad entry stands in the middle: index 1 is its zero-based place in the input, and the
  // success of the third entry shows that work goes on after a failure.
  auto mixed = repo_->create_batch({CreateWarranty{Uuid::new_v4()}, out_of_range(), CreateWarranty{Uuid::new_v4()}});
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(mixed->total, 3u);
  EXPECT_EQ(mixed->succeeded_count, 2u);
  EXPECT_EQ(mixed->failed_count, 1u);
  ASSERT_EQ(mixed->failed.size(), 1u);
  EXPECT_EQ(mixed->failed[0].index, 1u);
  // A failed create has no key, so index is what points to the entry; a failed update or delete
  // carries the id as key.
  EXPECT_FALSE(mixed->failed[0].key.has_value());
  EXPECT_EQ(mixed->failed[0].category, kBatchCategoryValidation);
  EXPECT_EQ(stored(), 2);

  CreateWarranty year{Uuid::new_v4()};
  year.start_date = at("2025-01-01T00:00:00Z");
  year.duration_months = 12;
  // The bad entry comes last, behind two good ones that must leave no row: the count stays at the
  // 2 from the batch above.
  auto atomic_fail = repo_->create_batch_atomic({year, CreateWarranty{Uuid::new_v4()}, out_of_range()});
  ASSERT_FALSE(atomic_fail.ok());
  EXPECT_EQ(atomic_fail.error().kind(), CommerceError::Kind::ValidationError);
  EXPECT_EQ(stored(), 2);
  auto atomic = repo_->create_batch_atomic({year, CreateWarranty{Uuid::new_v4()}});
  ASSERT_TRUE(atomic.ok()) << atomic.error();
  // A month counts as 30 days here: 12 months are 360 days, and 2025-01-01 plus 360 days is
  // 2025-12-27, not 2026-01-01.
  EXPECT_EQ((*atomic)[0].end_date, at("2025-12-27T00:00:00Z"));
  EXPECT_NE((*atomic)[0].id, (*atomic)[1].id);
  EXPECT_NE((*atomic)[0].warranty_number, (*atomic)[1].warranty_number);
  auto read = repo_->get_warranty((*atomic)[0].id);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((*read)->created_at, (*atomic)[0].created_at);
  EXPECT_EQ((*read)->warranty_number, (*atomic)[0].warranty_number);
  // A repeated number undoes the batch as a conflict.
  exec("CREATE TRIGGER same_number BEFORE INSERT ON warranties BEGIN "
       "SELECT RAISE(ABORT, 'UNIQUE constraint failed: warranties.warranty_number'); END");
  // The trigger fails the insert with the text SQLite gives for a repeated number. It stays in
  // place for the rest of the test, so no successful create can follow it.
  EXPECT_EQ(repo_->create_batch_atomic({CreateWarranty{Uuid::new_v4()}}).error().kind(),
            CommerceError::Kind::Conflict);
  EXPECT_EQ(stored(), 4);
}

TEST_F(WarrantyBatches, UpdatesRecordUnknownIdsOrFailAsAWhole) {
  Warranty a = make();
  Warranty b = make();
  const Uuid ghost = Uuid::new_v4();
  UpdateWarranty notes;
  notes.notes = "atomic";
  // The unknown id sits between two real ones, so a change already made to a must not survive; the
  // next query finds no notes on any row.
  auto refused = repo_->update_batch_atomic({{a.id, notes}, {ghost, notes}, {b.id, notes}});
  EXPECT_EQ(failure(refused), "Record not found");
  EXPECT_EQ(value("SELECT COUNT(*) FROM warranties WHERE notes IS NOT NULL"), 0);

  UpdateWarranty expire;
  expire.status = WarrantyStatus::Expired;
  auto mixed = repo_->update_batch({{a.id, expire}, {ghost, expire}, {b.id, notes}});
  ASSERT_TRUE(mixed.ok());
  ASSERT_EQ(mixed->succeeded.size(), 2u);
  // succeeded keeps the input order without a gap for the failure: place 1 holds b, which was
  // index 2 of the input.
  EXPECT_EQ(mixed->succeeded[0].status, WarrantyStatus::Expired);
  EXPECT_EQ(mixed->succeeded[1].notes, "atomic");
  ASSERT_EQ(mixed->failed.size(), 1u);
  EXPECT_EQ(mixed->failed[0].index, 1u);
  EXPECT_EQ(mixed->failed[0].key, ghost.to_string());
  EXPECT_EQ(mixed->failed[0].category, kBatchCategoryNotFound);
  EXPECT_EQ(mixed->failed[0].message, "Record not found");

  // a is already expired from the batch above and still takes new notes, as this update leaves its
  // status out.
  auto both = repo_->update_batch_atomic({{a.id, notes}, {b.id, expire}});
  ASSERT_TRUE(both.ok()) << both.error();
  EXPECT_EQ((*both)[0].notes, "atomic");
  EXPECT_EQ((*both)[1].status, WarrantyStatus::Expired);
}

TEST_F(WarrantyBatches, DeletesVoidEntryByEntryOrAllAtOnce) {
  // Both forms get an active, an expired and an unknown warranty but judge them differently. Item
  // by item, the expired one is refused and the unknown one reported; the atomic form voids the
  // expired one, passes over the unknown id and accepts a repeated id.
  for (bool atomic : {false, true}) {
    Warranty active = make();
    Warranty expired = make();
    set_status("warranties", expired.id, "expired");
    const Uuid ghost = Uuid::new_v4();
    if (atomic) {
      ASSERT_TRUE(repo_->delete_batch_atomic({active.id, expired.id, ghost, active.id}).ok());
      EXPECT_EQ(column("warranties", "status", expired.id), "voided");
    } else {
      auto report = repo_->delete_batch({active.id, expired.id, ghost});
      ASSERT_TRUE(report.ok());
      EXPECT_EQ(report->succeeded, std::vector<Uuid>{active.id});
      ASSERT_EQ(report->failed.size(), 2u);
      EXPECT_EQ(report->failed[0].message, "Validation error: Cannot void an expired warranty");
      EXPECT_EQ(report->failed[0].category, kBatchCategoryValidation);
      EXPECT_EQ(report->failed[0].key, expired.id.to_string());
      EXPECT_EQ(report->failed[1].category, kBatchCategoryNotFound);
      EXPECT_EQ(column("warranties", "status", expired.id), "expired");
    }
    EXPECT_EQ(column("warranties", "status", active.id), "voided");
  }
}

TEST_F(WarrantyBatches, GetBatchReturnsWhatIsFoundOnce) {
  Warranty a = make();
  Warranty b = make();
  auto found = repo_->get_batch({a.id, Uuid::new_v4(), b.id});
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->size(), 2u);
  // A repeated id gives its warranty once and an unknown id gives none, so the result can be
  // shorter than the list and must not be matched to it by position.
  EXPECT_EQ(repo_->get_batch({a.id, a.id})->size(), 1u);
  // A date that cannot be parsed, written past the store. One such row fails the whole read, even
  // though a is intact.
  exec("UPDATE warranties SET purchase_date = 'yesterday' WHERE id = '" + b.id.to_string() + "'");
  EXPECT_EQ(repo_->get_batch({a.id, b.id}).error().kind(), CommerceError::Kind::DatabaseError);
}

}  // namespace
}  // namespace kestrune::warranties::testing
