// Review decisions racing on one return from two shops on the same file, each
// with its own pool and event bus: both read the return while another writer
// holds the lock, then both decide. One decision is recorded, with one event
// and one outbox row; the other is refused as a later decision would be.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/storage/open_database.hpp"
#include "tests/engine/returns/returns_test_support.hpp"

namespace kestrune::returns {
namespace {

class ReturnReviewRace : public testing::ReturnStore {
 protected:
  using Decide = Result<Return, CommerceError> (*)(const ReturnRepository&, events::EventBus&, const Uuid&);

  static Result<Return, CommerceError> approve(const ReturnRepository& r, events::EventBus& bus, const Uuid& id) {
    return approve_return(r, bus, id);
  }
  static Result<Return, CommerceError> reject(const ReturnRepository& r, events::EventBus& bus, const Uuid& id) {
    return reject_return(r, bus, id, "late");
  }

  // Runs `first` here and `second` in the other shop at once, while the
  // write lock is held elsewhere until both have read the return.
  void race(const Uuid& id, Decide first, Decide second) {
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    SqliteReturnRepository other(pool.value());
    storage::testing::RawDb holder(path_);
    ASSERT_EQ(holder.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    std::thread a([&] { first_.emplace(first(*returns_, bus_, id)); });
    std::thread b([&] { second_.emplace(second(other, other_bus_, id)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(holder.exec("COMMIT"), SQLITE_OK);
    a.join();
    b.join();
  }

  std::size_t events_of(const std::string& type) const {
    std::size_t n = 0;
    for (const events::EventBus* bus : {&bus_, &other_bus_}) {
      for (const events::CommerceEvent& e : bus->store().snapshot()) n += e.event_type() == type ? 1 : 0;
    }
    return n;
  }

  events::EventBus other_bus_;
  std::optional<Result<Return, CommerceError>> first_;
  std::optional<Result<Return, CommerceError>> second_;
};

TEST_F(ReturnReviewRace, TwoApprovalsRecordOneApprovalWithOneEvent) {
  orders::Order o = shipped_order({line("SKU-A", 2)});
  Return r = make_return(o, {{0, 1}});
  race(r.id, approve, approve);
  ASSERT_TRUE(first_ && second_);
  ASSERT_NE(first_->ok(), second_->ok());
  const auto& refused = first_->ok() ? *second_ : *first_;
  EXPECT_EQ(refused.error().message(), "Return cannot be approved in status: approved");
  EXPECT_EQ(events_of("return_approved"), 1u);
  EXPECT_EQ(events_of("return_status_changed"), 1u);
  EXPECT_EQ(rows("kernel_outbox WHERE event_type = 'returns.updated.v1'"), 1);
  EXPECT_EQ(value("SELECT version FROM returns WHERE id = '" + r.id.to_string() + "'"), 2);
}

TEST_F(ReturnReviewRace, AnApprovalAndARejectionRecordOneDecision) {
  orders::Order o = shipped_order({line("SKU-A", 2)});
  Return r = make_return(o, {{0, 1}});
  race(r.id, approve, reject);
  ASSERT_TRUE(first_ && second_);
  ASSERT_NE(first_->ok(), second_->ok());
  const std::string status = text("SELECT status FROM returns WHERE id = '" + r.id.to_string() + "'");
  const auto& refused = first_->ok() ? *second_ : *first_;
  EXPECT_EQ(refused.error().message(), "Return cannot be approved in status: " + status);
  EXPECT_EQ(events_of("return_approved") + events_of("return_rejected"), 1u);
  EXPECT_EQ(rows("kernel_outbox WHERE event_type = 'returns.updated.v1'"), 1);
}

}  // namespace
}  // namespace kestrune::returns
