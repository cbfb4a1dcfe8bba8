// Inbound shipments: what Python cannot reach (the decimal overflow of a
// receipt) and the line totals over many shipments.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/shipping/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::shipping {
namespace {

// Each test works on its own copy of a migrated database. The repository is exercised through its
// methods, while raw_ opens the same file a second time so a test can plant or read column values
// without the repository's help.
class InboundStore : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("inbound.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteInboundShipmentRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  // Handles are released in the reverse of the order SetUp made them. This also runs after a
  // failed ASSERT in SetUp, when repo_ and raw_ are still null and their resets do nothing.
  void TearDown() override {
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }
  InboundShipment announce(const std::string& expected) {
    CreateInboundShipment in;
    in.supplier_id = Uuid::new_v4();
    in.items.push_back(CreateInboundShipmentItem{Uuid::new_v4(), "A", Decimal::parse(expected).value()});
    auto s = repo_->create(std::move(in));
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return s.value();
  }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteInboundShipmentRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

TEST_F(InboundStore, AnOverflowingReceiptWritesNothing) {
  const std::string max = "79228162514264337593543950335";
  InboundShipment s = announce(max);
  const Uuid line = s.items[0].id;
  ASSERT_TRUE(repo_->receive_line(s.id, line, Decimal::parse(max).value()).ok());
  // The status is planted by hand so that a failing receipt that still wrote a status would show
  // as a change from 'arrived'.
  raw_->exec("UPDATE inbound_shipments SET status = 'arrived'");
  // The line already holds max, so receiving 1 more asks for max + 1, which the decimal type
  // cannot hold.
  auto failed = repo_->receive_line(s.id, line, Decimal::parse("1").value());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Validation error: Addition overflowed");
  EXPECT_EQ(raw_->text("SELECT status FROM inbound_shipments"), "arrived");
  EXPECT_EQ(raw_->text("SELECT quantity_received FROM inbound_shipment_items"), max);
}

TEST_F(InboundStore, TotalsOverLinesDecideTheStatus) {
  CreateInboundShipment in;
  in.supplier_id = Uuid::new_v4();
  in.items.push_back(CreateInboundShipmentItem{Uuid::new_v4(), "B", Decimal::parse("4").value()});
  // The lines go in as B, A and come back with A first, so items[1] below is line B.
  in.items.push_back(CreateInboundShipmentItem{Uuid::new_v4(), "A", Decimal::parse("-2").value()});
  InboundShipment s = repo_->create(std::move(in)).value();
  ASSERT_EQ(s.items[0].sku, "A");
  // A negative expected line lowers the total: 2 of 4 on line B already reaches 4 - 2.
  auto done = repo_->receive_line(s.id, s.items[1].id, Decimal::parse("2").value()).value();
  EXPECT_EQ(done.status, InboundShipmentStatus::Received);
  EXPECT_TRUE(done.received_at);
  // An unknown id is an error for cancel, but for get it is a successful result holding nothing.
  EXPECT_EQ(repo_->cancel(Uuid::new_v4()).error().message(), "Record not found");
  EXPECT_FALSE(repo_->get(Uuid::new_v4()).value());
}

}  // namespace
}  // namespace kestrune::shipping
