// What the first page of each list reads: the same work however many older
// rows the table holds (or the customer, supplier or SKU it filters by), and
// the same page with and without the indexes that make it so. Counted in
// SQLite's steps per statement (see statement_steps.hpp), not in time. The
// rows behind a page are copies of a stored one made with plain SQL, each
// a day older than the last. A page of one status is checked behind older
// rows of that same status, since an index of the status alone finds them
// all and sorts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/database/sqlite_database.hpp"
#include "engine/domains/carts/repository.hpp"
#include "engine/domains/lots/repository.hpp"
#include "engine/domains/payments/gift_cards/repository.hpp"
#include "engine/domains/payments/repository.hpp"
#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/domains/procurement/receiving_repository.hpp"
#include "engine/domains/serials/repository.hpp"
#include "engine/domains/subscriptions/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/row_growth.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::database {
namespace {

using storage::testing::Answer;
using storage::testing::days_before;

constexpr long long kPageSlackSteps = 20;
constexpr int kOlderRows = 600;
constexpr std::uint32_t kPage = 3;

Decimal amount(std::string_view text) { return Decimal::parse(text).value(); }

template <typename Row>
Answer ids_of(const Result<std::vector<Row>, CommerceError>& rows) {
  EXPECT_TRUE(rows.ok()) << rows.error();
  Answer out;
  if (rows.ok())
    for (const Row& r : rows.value()) out.push_back(r.id.to_string());
  return out;
}

class FirstPageCost : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    path_ = dir_.file("shop.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    db_ = std::make_unique<SqliteDatabase>(std::move(pool).value());
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    ASSERT_EQ(raw_->exec("INSERT INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main')"), SQLITE_OK);
    customer_ = customer("ann");
  }
  void TearDown() override {
    raw_.reset();
    db_.reset();
    recorder_.reset();
  }

  Uuid customer(const std::string& name) {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(raw_->exec("INSERT INTO customers (id, email, first_name, last_name) VALUES ('" + id.to_string() +
                         "', '" + name + "@example.com', 'Ann', 'Lee')"),
              SQLITE_OK);
    return id;
  }

  // `make` run kPage times, a few milliseconds apart so that no two rows
  // share a created_at; gives the id text of the last row made.
  template <typename Make>
  std::string fresh(Make make) {
    std::string last;
    for (std::uint32_t i = 0; i < kPage; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      last = make();
    }
    return last;
  }

  // kOlderRows copies of the row of `table` with id `id`, each a day older
  // in `date_columns`, with `values` for other columns.
  std::function<void()> older(std::string table, std::string id, std::vector<std::string> date_columns,
                              std::map<std::string, std::string> values = {}) {
    return [this, table, id, date_columns, values]() mutable {
      for (const std::string& c : date_columns) values[c] = days_before(c);
      storage::testing::clone_rows(raw_->get(), table, "id = '" + id + "'", kOlderRows, values);
    };
  }

  storage::testing::TempDir dir_;
  std::string path_;
  std::unique_ptr<storage::testing::StepRecorder> recorder_;
  std::unique_ptr<SqliteDatabase> db_;
  std::unique_ptr<storage::testing::RawDb> raw_;
  Uuid customer_;
};

TEST_F(FirstPageCost, PaymentsAndGiftCards) {
  auto payments = db_->payments();
  const std::string payment = fresh([&] {
    payments::CreatePayment in;
    in.amount = amount("9.99");
    return payments->create(in).value().id.to_string();
  });
  auto payment_page = [&] {
    payments::PaymentFilter f;
    f.limit = kPage;
    return ids_of(payments->list(f));
  };
  storage::testing::expect_flat(*recorder_, payment_page, older("payments", payment, {"created_at", "updated_at"}),
                                kPageSlackSteps);

  auto cards = db_->gift_cards();
  const std::string card = fresh([&] {
    return cards->create(payments::CreateGiftCard{amount("25"), CurrencyCode::parse("USD").value()})
        .value()
        .id.to_string();
  });
  auto card_page = [&] {
    payments::GiftCardFilter f;
    f.limit = kPage;
    return ids_of(cards->list(f));
  };
  storage::testing::expect_flat(*recorder_, card_page, older("gift_cards", card, {"created_at", "updated_at"}),
                                kPageSlackSteps);
  storage::testing::expect_same_without_growth_indexes(
      raw_->get(), std::vector<std::function<Answer()>>{payment_page, card_page});
}

TEST_F(FirstPageCost, CartsOfTheShopAndOfOneCustomer) {
  auto carts = db_->carts();
  auto make_cart = [&] {
    carts::CreateCart in;
    in.customer_id = customer_;
    return carts->create(in).value().id.to_string();
  };
  const std::string cart = fresh(make_cart);
  // The newest cart is the open one; the customer's earlier carts were
  // checked out, as a regular customer's are.
  ASSERT_EQ(raw_->exec("UPDATE carts SET status = 'completed' WHERE id <> '" + cart + "'"), SQLITE_OK);
  auto shop_page = [&] {
    carts::CartFilter f;
    f.limit = kPage;
    return ids_of(carts->list(f));
  };
  auto customer_page = [&] {
    carts::CartFilter f;
    f.customer_id = customer_;
    f.limit = kPage;
    return ids_of(carts->list(f));
  };
  auto open_cart = [&] {
    auto found = carts->find_open_for_customer(customer_);
    EXPECT_TRUE(found.ok()) << found.error();
    return found.ok() && found.value() ? Answer{found.value()->id.to_string()} : Answer{};
  };
  const std::string completed = raw_->text("SELECT id FROM carts WHERE status = 'completed' LIMIT 1");
  // Another customer's carts behind the shop's page, then the customer's
  // own checked-out carts behind theirs.
  const Uuid other = customer("bob");
  storage::testing::expect_flat(
      *recorder_, shop_page,
      older("carts", completed, {"created_at", "updated_at"}, {{"customer_id", "'" + other.to_string() + "'"}}),
      kPageSlackSteps);
  for (const auto& call : {std::function<Answer()>(customer_page), std::function<Answer()>(open_cart)}) {
    storage::testing::expect_flat(*recorder_, call, older("carts", completed, {"created_at", "updated_at"}),
                                  kPageSlackSteps);
  }
  storage::testing::expect_same_without_growth_indexes(
      raw_->get(), std::vector<std::function<Answer()>>{shop_page, customer_page, open_cart});
}

TEST_F(FirstPageCost, ReceiptsAndPurchaseOrdersOfOneSupplier) {
  auto receiving = db_->receiving();
  const std::string receipt = fresh([&] {
    procurement::CreateReceipt in;
    in.warehouse_id = 1;
    return receiving->create_receipt(in).value().id.to_string();
  });
  auto receipt_page = [&] {
    procurement::ReceiptFilter f;
    f.limit = kPage;
    return ids_of(receiving->list_receipts(f));
  };
  storage::testing::expect_flat(*recorder_, receipt_page, older("receipts", receipt, {"created_at", "updated_at"}),
                                kPageSlackSteps);

  auto orders = db_->purchase_orders();
  procurement::CreateSupplier s;
  s.name = "Hill Roasters";
  const Uuid supplier = orders->create_supplier(s).value().id;
  const std::string order = fresh([&] {
    procurement::CreatePurchaseOrder in;
    in.supplier_id = supplier;
    return orders->create(in).value().id.to_string();
  });
  auto supplier_page = [&] {
    procurement::PurchaseOrderFilter f;
    f.supplier_id = supplier;
    f.limit = kPage;
    return ids_of(orders->list(f));
  };
  storage::testing::expect_flat(*recorder_, supplier_page,
                                older("purchase_orders", order, {"order_date", "created_at", "updated_at"}),
                                kPageSlackSteps);
  storage::testing::expect_same_without_growth_indexes(
      raw_->get(), std::vector<std::function<Answer()>>{receipt_page, supplier_page});
}

TEST_F(FirstPageCost, LotsOfTheShopAndOfOneSku) {
  auto lots = db_->lots();
  int made = 0;
  auto make_lot = [&] {
    lots::CreateLot in;
    in.sku = "HOT";
    in.lot_number = "L-" + std::to_string(++made);
    in.quantity = amount("10");
    return lots->create(in).value().id.to_string();
  };
  const std::string lot = fresh(make_lot);
  auto shop_page = [&] {
    lots::LotFilter f;
    f.limit = kPage;
    return ids_of(lots->list(f));
  };
  auto sku_lots = [&] { return ids_of(lots->get_by_sku("HOT")); };
  storage::testing::expect_flat(*recorder_, shop_page,
                                older("lots", lot, {"created_at", "updated_at"}, {{"sku", "'OTHER'"}}),
                                kPageSlackSteps);
  // The SKU's page is its whole default page of active lots with stock;
  // older ones of the same SKU, just as active, stay behind it.
  constexpr int kSkuPage = 100;
  while (made < kSkuPage) make_lot();
  ASSERT_EQ(sku_lots().size(), std::size_t{kSkuPage});
  storage::testing::expect_flat(*recorder_, sku_lots, older("lots", lot, {"created_at", "updated_at"}),
                                kPageSlackSteps);
  storage::testing::expect_same_without_growth_indexes(raw_->get(),
                                                       std::vector<std::function<Answer()>>{shop_page, sku_lots});
}

TEST_F(FirstPageCost, SerialsAndOneCustomersSubscriptions) {
  auto serials = db_->serials();
  const std::string serial = fresh([&] {
    serials::CreateSerialNumber in;
    in.sku = "PUMP";
    return serials->create(in).value().id.to_string();
  });
  auto serial_page = [&] {
    serials::SerialFilter f;
    f.limit = kPage;
    return ids_of(serials->list(f));
  };
  storage::testing::expect_flat(*recorder_, serial_page,
                                older("serial_numbers", serial, {"created_at", "updated_at"}), kPageSlackSteps);

  auto subscriptions = db_->subscriptions();
  subscriptions::CreateSubscriptionPlan plan_in;
  plan_in.name = "Beans monthly";
  plan_in.code = "BEANS";
  plan_in.price = amount("12");
  plan_in.billing_interval = subscriptions::BillingInterval::Monthly;
  const Uuid plan = subscriptions->create_plan(plan_in).value().id;
  ASSERT_TRUE(subscriptions->activate_plan(plan).ok());
  const std::string subscription = fresh([&] {
    subscriptions::CreateSubscription in;
    in.customer_id = customer_;
    in.plan_id = plan;
    return subscriptions->subscribe(in).value().id.to_string();
  });
  auto customer_page = [&] {
    subscriptions::SubscriptionFilter f;
    f.customer_id = customer_;
    f.limit = kPage;
    return ids_of(subscriptions->list(f));
  };
  storage::testing::expect_flat(*recorder_, customer_page,
                                older("subscriptions", subscription, {"created_at", "updated_at"}),
                                kPageSlackSteps);
  storage::testing::expect_same_without_growth_indexes(
      raw_->get(), std::vector<std::function<Answer()>>{serial_page, customer_page});
}

// The subscriptions' first page alone and of one status, the gift cards'
// and the carts' of one status: the same work behind older rows of the same
// status (and of another), and the same pages, ties of one instant
// included, with and without the indexes that serve them.
TEST_F(FirstPageCost, PagesOfOneStatus) {
  auto subscriptions = db_->subscriptions();
  subscriptions::CreateSubscriptionPlan plan_in;
  plan_in.name = "Beans monthly";
  plan_in.code = "BEANS";
  plan_in.price = amount("12");
  plan_in.billing_interval = subscriptions::BillingInterval::Monthly;
  const Uuid plan = subscriptions->create_plan(plan_in).value().id;
  ASSERT_TRUE(subscriptions->activate_plan(plan).ok());
  const std::string subscription = fresh([&] {
    subscriptions::CreateSubscription in;
    in.customer_id = customer_;
    in.plan_id = plan;
    return subscriptions->subscribe(in).value().id.to_string();
  });
  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET status = 'active'"), SQLITE_OK);
  auto subscription_page = [&] {
    subscriptions::SubscriptionFilter f;
    f.limit = kPage;
    return ids_of(subscriptions->list(f));
  };
  auto active_subscriptions = [&] {
    subscriptions::SubscriptionFilter f;
    f.status = subscriptions::SubscriptionStatus::Active;
    f.limit = kPage;
    return ids_of(subscriptions->list(f));
  };

  auto cards = db_->gift_cards();
  const std::string card = fresh([&] {
    return cards->create(payments::CreateGiftCard{amount("25"), CurrencyCode::parse("USD").value()})
        .value()
        .id.to_string();
  });
  auto active_cards = [&] {
    payments::GiftCardFilter f;
    f.status = payments::GiftCardStatus::Active;
    f.limit = kPage;
    return ids_of(cards->list(f));
  };

  auto carts = db_->carts();
  const std::string cart = fresh([&] {
    carts::CreateCart in;
    in.customer_id = customer_;
    return carts->create(in).value().id.to_string();
  });
  ASSERT_EQ(raw_->exec("UPDATE carts SET status = 'abandoned'"), SQLITE_OK);
  auto abandoned_carts = [&] {
    carts::CartFilter f;
    f.status = carts::CartStatus::Abandoned;
    f.limit = kPage;
    return ids_of(carts->list(f));
  };

  // A customer's page of one status, behind other customers' rows of it;
  // the page is not full, so a walk over the status's rows would go through
  // all of them.
  constexpr std::uint32_t kRoomyPage = 2 * kPage;
  auto customers_active_subscriptions = [&] {
    subscriptions::SubscriptionFilter f;
    f.customer_id = customer_;
    f.status = subscriptions::SubscriptionStatus::Active;
    f.limit = kRoomyPage;
    return ids_of(subscriptions->list(f));
  };
  auto customers_abandoned_carts = [&] {
    carts::CartFilter f;
    f.customer_id = customer_;
    f.status = carts::CartStatus::Abandoned;
    f.limit = kRoomyPage;
    return ids_of(carts->list(f));
  };
  const std::string other = "'" + customer("bob").to_string() + "'";

  struct Case {
    const char* name;
    std::function<Answer()> page;
    std::function<void()> grow;
  };
  const std::vector<Case> cases = {
      // First, while the customer's own rows are few.
      {"a customer's active subscriptions behind others' ones", customers_active_subscriptions,
       older("subscriptions", subscription, {"created_at", "updated_at"}, {{"customer_id", other}})},
      {"a customer's abandoned carts behind others' ones", customers_abandoned_carts,
       older("carts", cart, {"created_at", "updated_at"}, {{"customer_id", other}})},
      {"subscriptions", subscription_page, older("subscriptions", subscription, {"created_at", "updated_at"})},
      {"active subscriptions", active_subscriptions,
       older("subscriptions", subscription, {"created_at", "updated_at"})},
      {"active subscriptions behind cancelled ones", active_subscriptions,
       older("subscriptions", subscription, {"created_at", "updated_at"}, {{"status", "'cancelled'"}})},
      {"active gift cards", active_cards, older("gift_cards", card, {"created_at", "updated_at"})},
      {"active gift cards behind disabled ones", active_cards,
       older("gift_cards", card, {"created_at", "updated_at"}, {{"status", "'disabled'"}})},
      {"abandoned carts", abandoned_carts, older("carts", cart, {"created_at", "updated_at"})},
      {"abandoned carts behind completed ones", abandoned_carts,
       older("carts", cart, {"created_at", "updated_at"}, {{"status", "'completed'"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage::testing::expect_flat(*recorder_, c.page, c.grow, kPageSlackSteps);
  }

  // Rows of one instant: two more copies of each newest row, written after
  // it with its very created_at, so that each page holds a tie.
  for (const auto& [table, id] : {std::pair<std::string, std::string>{"subscriptions", subscription},
                                  {"gift_cards", card},
                                  {"carts", cart}}) {
    storage::testing::clone_rows(raw_->get(), table, "id = '" + id + "'", 2, {});
  }
  EXPECT_EQ(subscription_page().front(), subscription) << "the newest row, written first, leads its tie";
  storage::testing::expect_same_without_script_indexes(
      raw_->get(), storage::testing::kFirstPageIndexScript,
      std::vector<std::function<Answer()>>{subscription_page, active_subscriptions, active_cards, abandoned_carts,
                                           customers_active_subscriptions, customers_abandoned_carts});
}

// The first pages of two equality filters: the same work behind many rows
// of the one filter that the other excludes (a customer's checked-out carts
// behind their abandoned ones, a plan's or a customer's cancelled
// subscriptions behind the active ones, a subscription's paid cycles behind
// its scheduled ones, and other subscriptions' scheduled cycles), and the
// same pages, ties of one instant included, with and without the indexes
// that hold both filters.
TEST_F(FirstPageCost, PagesOfTwoFilters) {
  auto subscriptions = db_->subscriptions();
  subscriptions::CreateSubscriptionPlan plan_in;
  plan_in.name = "Beans monthly";
  plan_in.code = "BEANS";
  plan_in.price = amount("12");
  plan_in.billing_interval = subscriptions::BillingInterval::Monthly;
  const Uuid plan = subscriptions->create_plan(plan_in).value().id;
  ASSERT_TRUE(subscriptions->activate_plan(plan).ok());
  // Another customer's subscription, older than the pages' rows, for cycles
  // of other subscriptions.
  const std::string others_subscription = [&] {
    subscriptions::CreateSubscription in;
    in.customer_id = customer("bob");
    in.plan_id = plan;
    return subscriptions->subscribe(in).value().id.to_string();
  }();
  const std::string subscription = fresh([&] {
    subscriptions::CreateSubscription in;
    in.customer_id = customer_;
    in.plan_id = plan;
    return subscriptions->subscribe(in).value().id.to_string();
  });
  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET status = 'active'"), SQLITE_OK);
  const Uuid subscription_id = Uuid::parse(subscription).value();
  const std::string cycle = fresh([&] {
    subscriptions::CreateBillingCycle in;
    in.subscription_id = subscription_id;
    in.period_start = Instant::now();
    in.period_end = Instant::now().plus_days(30);
    return subscriptions->create_billing_cycle(in).value().id.to_string();
  });
  ASSERT_EQ(raw_->exec("UPDATE billing_cycles SET status = 'scheduled'"), SQLITE_OK);

  auto carts = db_->carts();
  const std::string cart = fresh([&] {
    carts::CreateCart in;
    in.customer_id = customer_;
    return carts->create(in).value().id.to_string();
  });
  ASSERT_EQ(raw_->exec("UPDATE carts SET status = 'abandoned'"), SQLITE_OK);

  constexpr std::uint32_t kRoomyPage = 2 * kPage;
  auto customers_abandoned_carts = [&] {
    carts::CartFilter f;
    f.customer_id = customer_;
    f.status = carts::CartStatus::Abandoned;
    f.limit = kRoomyPage;
    return ids_of(carts->list(f));
  };
  auto plans_active_subscriptions = [&] {
    subscriptions::SubscriptionFilter f;
    f.plan_id = plan;
    f.status = subscriptions::SubscriptionStatus::Active;
    f.limit = kRoomyPage;
    return ids_of(subscriptions->list(f));
  };
  auto customers_active_subscriptions = [&] {
    subscriptions::SubscriptionFilter f;
    f.customer_id = customer_;
    f.status = subscriptions::SubscriptionStatus::Active;
    f.limit = kRoomyPage;
    return ids_of(subscriptions->list(f));
  };
  auto scheduled_cycles = [&] {
    subscriptions::BillingCycleFilter f;
    f.subscription_id = subscription_id;
    f.status = subscriptions::BillingCycleStatus::Scheduled;
    f.limit = kRoomyPage;
    return ids_of(subscriptions->list_billing_cycles(f));
  };
  const std::string other_customer = "'" + customer("cy").to_string() + "'";

  struct Case {
    const char* name;
    std::function<Answer()> page;
    std::function<void()> grow;
  };
  const std::vector<Case> cases = {
      {"a customer's abandoned carts behind their completed ones", customers_abandoned_carts,
       older("carts", cart, {"created_at", "updated_at"}, {{"status", "'completed'"}})},
      {"a plan's active subscriptions behind its cancelled ones", plans_active_subscriptions,
       older("subscriptions", subscription, {"created_at", "updated_at"},
             {{"status", "'cancelled'"}, {"customer_id", other_customer}})},
      {"a customer's active subscriptions behind their cancelled ones", customers_active_subscriptions,
       older("subscriptions", subscription, {"created_at", "updated_at"}, {{"status", "'cancelled'"}})},
      {"a subscription's scheduled cycles behind its paid ones", scheduled_cycles,
       older("billing_cycles", cycle, {"period_start", "period_end", "created_at"}, {{"status", "'paid'"}})},
      {"a subscription's scheduled cycles behind other subscriptions' ones", scheduled_cycles,
       older("billing_cycles", cycle, {"period_start", "period_end", "created_at"},
             {{"subscription_id", "'" + others_subscription + "'"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage::testing::expect_flat(*recorder_, c.page, c.grow, kPageSlackSteps);
  }
  EXPECT_EQ(scheduled_cycles().front(), cycle) << "the latest period first";

  // Rows of one instant: two more copies of each newest row, with its very
  // created_at (and period), so that each page holds a tie.
  for (const auto& [table, id] : {std::pair<std::string, std::string>{"subscriptions", subscription},
                                  {"billing_cycles", cycle},
                                  {"carts", cart}}) {
    storage::testing::clone_rows(raw_->get(), table, "id = '" + id + "'", 2, {});
  }
  const std::vector<std::function<Answer()>> pages = {customers_abandoned_carts, plans_active_subscriptions,
                                                      customers_active_subscriptions, scheduled_cycles};
  // The tie (the newest row and its two copies) leads each page and has no
  // fixed order: it is compared as a set, the older rows after it in order.
  constexpr std::size_t kTie = 3;
  auto tie_as_set = [](Answer a) {
    if (a.size() >= kTie) std::sort(a.begin(), a.begin() + kTie);
    return a;
  };
  std::vector<std::function<Answer()>> tied_pages;
  for (const auto& page : pages) tied_pages.push_back([page, tie_as_set] { return tie_as_set(page()); });
  const std::vector<std::string> newest = {cart, subscription, subscription, cycle};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Answer rows = pages[i]();
    ASSERT_GE(rows.size(), kTie + 1) << "page " << i;
    EXPECT_NE(std::find(rows.begin(), rows.begin() + kTie, newest[i]), rows.begin() + kTie)
        << "page " << i << ": the tie of the newest row leads it";
  }
  storage::testing::expect_same_without_script_indexes(raw_->get(), storage::testing::kTwoFilterIndexScript,
                                                       tied_pages);
}

}  // namespace
}  // namespace kestrune::database
