// Print stations: pairing tokens and their stored hash, revoking, and the
// job queue (oldest first, refusals for revoked and unknown stations).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/crypto/sha.hpp"
#include "engine/domains/print_stations/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::print_stations {
namespace {

// Each test gets its own copy of a migrated database in a temporary directory. The repository
// works through the pool, while raw_ opens the same file separately, so tests can read stored
// columns and plant values that the repository would not write.
class PrintStationQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("print.db");
    // The copy has to be in place before open_database, which then opens a file that already has
    // its tables.
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqlitePrintStationRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    // Everything that uses the file is released here, the repository before the pool it was built
    // on, and all of it before dir_ is destroyed.
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }
  std::string text(const std::string& sql) const { return raw_->text(sql); }
  PrintJob enqueue(const Uuid& station, const std::string& payload) {
    auto job = repo_->enqueue_job(station, EnqueuePrintJob{payload, std::nullopt, PrintPayloadKind::Zpl});
    EXPECT_TRUE(job.ok()) << (job.ok() ? "" : job.error().message());
    return job.value();
  }

  // Members are destroyed in reverse order, so the directory, declared first, goes last.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqlitePrintStationRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

TEST_F(PrintStationQueue, PairingStoresOnlyTheTokenHash) {
  // Station names need not be unique: pairing "Dock" twice gives two stations with their own ids
  // and tokens.
  auto a = repo_->pair(PairStation{"Dock", {}}).value();
  auto b = repo_->pair(PairStation{"Dock", {"zebra-1", "laser"}}).value();
  EXPECT_NE(a.station.id, b.station.id);
  EXPECT_NE(a.token, b.token);
  ASSERT_EQ(a.token.size(), 64u);
  EXPECT_EQ(a.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(a.station.printers.empty());
  EXPECT_EQ(b.station.printers, (std::vector<std::string>{"zebra-1", "laser"}));
  const std::string where = " FROM print_stations WHERE id = '" + a.station.id.to_string() + "'";
  // The hash is taken over the 64 hex characters of the token, not over the bytes they encode.
  // Anything that checks a token must hash the same text.
  EXPECT_EQ(text("SELECT token_hash" + where), crypto::sha256_hex(a.token));
  EXPECT_EQ(text("SELECT printers" + where), "[]");
  // Searches every stored hash for the first 16 characters of the token, which would turn up if
  // the token itself had been written there.
  EXPECT_EQ(text("SELECT COUNT(*) FROM print_stations WHERE token_hash LIKE '%" + a.token.substr(0, 16) + "%'"), "0");
  EXPECT_EQ(repo_->get_station(a.station.id).value(), a.station);
  EXPECT_FALSE(repo_->get_station(Uuid::new_v4()).value());
  auto all = repo_->list_stations().value();
  ASSERT_EQ(all.size(), 2u);
  // Stations are listed newest first, so the one paired second leads.
  EXPECT_EQ(all[0].id, b.station.id);
}

TEST_F(PrintStationQueue, JobsComeOutOldestFirst) {
  const Uuid station = repo_->pair(PairStation{"Pack", {}}).value().station.id;
  // An empty queue is a success with no job, and the next line shows that even such a poll records
  // when the station was last seen.
  EXPECT_FALSE(repo_->next_job(station).value());
  EXPECT_TRUE(repo_->get_station(station).value()->last_seen_at);
  enqueue(station, "one");
  enqueue(station, "two");
  enqueue(station, "three");
  // Polling takes the job: it is marked PickedUp with a time and is not handed out again, so the
  // poll after the loop finds nothing.
  for (const char* payload : {"one", "two", "three"}) {
    auto job = repo_->next_job(station).value();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->payload, payload);
    EXPECT_EQ(job->status, PrintJobStatus::PickedUp);
    EXPECT_TRUE(job->picked_up_at);
  }
  EXPECT_FALSE(repo_->next_job(station).value());

  const PrintJob queued = enqueue(station, "four");
  // A job can be completed without ever being picked up. It goes straight from queued to Printed,
  // and picked_up_at stays empty.
  auto printed = repo_->complete_job(queued.id, true).value();
  EXPECT_EQ(printed.status, PrintJobStatus::Printed);
  EXPECT_FALSE(printed.picked_up_at);
  // Completing a job again is allowed, and the later outcome replaces the earlier one.
  EXPECT_EQ(repo_->complete_job(queued.id, false).value().status, PrintJobStatus::Failed);
  auto unknown = repo_->complete_job(Uuid::new_v4(), true);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");

  PrintJobFilter picked;
  picked.status = PrintJobStatus::PickedUp;
  EXPECT_EQ(repo_->list_jobs(station, picked).value().size(), 3u);
  // Listing runs newest first, the opposite of the order in which jobs are handed out.
  auto newest_first = repo_->list_jobs(station, {}).value();
  ASSERT_EQ(newest_first.size(), 4u);
  EXPECT_EQ(newest_first[0].payload, "four");
  PrintJobFilter none;
  // A limit of 0 means no rows; it is not read as "no limit".
  none.limit = 0;
  EXPECT_TRUE(repo_->list_jobs(station, none).value().empty());
  // For an unknown station, listing and polling return nothing without an error, while enqueue_job
  // refuses it.
  EXPECT_TRUE(repo_->list_jobs(Uuid::new_v4(), {}).value().empty());
  EXPECT_FALSE(repo_->next_job(Uuid::new_v4()).value());
}

TEST_F(PrintStationQueue, RevokedStationsAreRefused) {
  const Uuid station = repo_->pair(PairStation{"Gate", {}}).value().station.id;
  enqueue(station, "waiting");
  auto revoked = repo_->revoke_station(station).value();
  EXPECT_TRUE(revoked.revoked);
  // COALESCE turns a NULL time into readable text. The value is taken after revoking, so the
  // comparison below shows whether the refused poll touched it.
  const std::string last_seen = text("SELECT COALESCE(last_seen_at, 'none') FROM print_stations");

  auto poll = repo_->next_job(station);
  ASSERT_FALSE(poll.ok());
  EXPECT_EQ(poll.error().message(), "Conflict: station is revoked");
  EXPECT_EQ(text("SELECT COALESCE(last_seen_at, 'none') FROM print_stations"), last_seen);
  // The waiting job is neither handed out nor cancelled when its station is revoked.
  EXPECT_EQ(text("SELECT status FROM print_jobs"), "queued");

  auto refused = repo_->enqueue_job(station, EnqueuePrintJob{"x", std::nullopt, PrintPayloadKind::Pdf});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Conflict: station is revoked");
  auto unknown = repo_->enqueue_job(Uuid::new_v4(), EnqueuePrintJob{"x", std::nullopt, PrintPayloadKind::Pdf});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
  // Only the job queued before revoking exists, so neither refused call left a row.
  EXPECT_EQ(text("SELECT COUNT(*) FROM print_jobs"), "1");

  // Revoking twice succeeds with the same result; only an unknown id is an error.
  EXPECT_TRUE(repo_->revoke_station(station).value().revoked);
  auto missing = repo_->revoke_station(Uuid::new_v4());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

TEST_F(PrintStationQueue, UnreadableJobRowsFailWithTheirColumn) {
  const Uuid station = repo_->pair(PairStation{"Bad", {}}).value().station.id;
  enqueue(station, "x");
  // The job was queued as Zpl, so reading Pdf proves that the value comes from the column and that
  // its case is ignored.
  raw_->exec("UPDATE print_jobs SET payload_kind = 'PDF'");
  EXPECT_EQ(repo_->list_jobs(station, {}).value()[0].payload_kind, PrintPayloadKind::Pdf);
  // One row with an unknown status makes the whole listing fail, naming the column and the text,
  // instead of being skipped.
  raw_->exec("UPDATE print_jobs SET status = 'lost'");
  auto bad = repo_->list_jobs(station, {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::print_station::PrintJobStatus for print_job.status: 'lost' - Matching variant not found");
}

}  // namespace
}  // namespace kestrune::print_stations
