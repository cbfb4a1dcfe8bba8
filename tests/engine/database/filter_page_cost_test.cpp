// What the first page of a list filtered by one column reads when that
// column used to have no index of its own: the same work beside 20,000 older
// rows the filter excludes (another reason, subject, kind of actor, rating,
// reference, order, invoice, flag, tier, location, agent; completed work
// orders beside the overdue ones), and the same page, rows of one instant
// included, with and without the indexes that lead with the filter; and the
// page of an identity's key given beside other filters. Counted in SQLite's
// steps per statement (see statement_steps.hpp), not in time.
// Each page asks for more rows than match, so that a walk of the table to
// test the filter would go through every row of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/database/sqlite_database.hpp"
#include "engine/domains/agent_identity/repository.hpp"
#include "engine/domains/customers/activity_logs/repository.hpp"
#include "engine/domains/customers/reviews/repository.hpp"
#include "engine/domains/customers/wishlists/repository.hpp"
#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/loyalty/repository.hpp"
#include "engine/domains/payments/store_credits/repository.hpp"
#include "engine/domains/quality/repository.hpp"
#include "engine/domains/revenue/repository.hpp"
#include "engine/domains/work_orders/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/row_growth.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::database::filter_page_cost {
namespace {

using storage::testing::Answer;

// The indexes that lead with each filter of these pages.
constexpr std::string_view kFilterIndexScript = "084_filter_first_pages";
// The active and revoked halves of the feedback's page indexes.
constexpr std::string_view kFeedbackIndexScript = "085_feedback_and_log_pages";
constexpr long long kPageSlackSteps = 20;
constexpr int kExcludedRows = 20000;
// The rows a page matches, and the page: room for twice as many.
constexpr std::uint32_t kMatching = 3;
constexpr std::uint32_t kRoomyPage = 2 * kMatching;
// The copies of the newest matching row written with its very created_at.
constexpr std::size_t kTieCopies = 2;

Decimal amount(std::string_view text) { return Decimal::parse(text).value(); }

template <typename Row>
Answer ids_of(const Result<std::vector<Row>, CommerceError>& rows) {
  EXPECT_TRUE(rows.ok()) << rows.error();
  Answer out;
  if (rows.ok())
    for (const Row& r : rows.value()) out.push_back(r.id.to_string());
  return out;
}

// A page and the rows it does not return; a page too short to hold the tie
// of the newest rows is left out of the comparison of ties.
struct Case {
  std::string name;
  std::function<Answer()> page;
  std::function<void()> grow;
  bool holds_the_tie = true;
};

// The row whose copies make a tie, with the columns that keep a copy in
// the pages of its original where the table's unique keys would number it.
struct Newest {
  std::string table;
  std::string id;
  std::map<std::string, std::string> values;
};

class FilterPageCost : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    path_ = dir_.file("shop.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    db_ = std::make_unique<SqliteDatabase>(std::move(pool).value());
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    raw_.reset();
    db_.reset();
    recorder_.reset();
  }

  // `make` run kMatching times, a few milliseconds apart so that no two
  // rows share a created_at; gives the id text of the last (newest) row.
  template <typename Make>
  std::string fresh(Make make) {
    std::string last;
    for (std::uint32_t i = 0; i < kMatching; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      last = make();
    }
    return last;
  }

  // kExcludedRows copies of the row of `table` with id `id`, each a day
  // older, with `values` (SQL expressions) for the columns that make the
  // page's filter exclude them.
  std::function<void()> excluded(std::string table, std::string id, std::map<std::string, std::string> values) {
    return [this, table, id, values]() mutable {
      values["created_at"] = storage::testing::days_before("created_at");
      storage::testing::clone_rows(raw_->get(), table, "id = '" + id + "'", kExcludedRows, values);
    };
  }

  // Each page does the same work after its rows are grown; then, with rows
  // of one instant (copies of the newest row of each table, written after
  // it with its very created_at), each answers the same without the
  // script's indexes. The tie leads each page and has no fixed order: it is
  // compared as a set, the older rows after it in order.
  void expect_flat_and_same(const std::vector<Case>& cases, const std::vector<Newest>& newest) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      storage::testing::expect_flat(*recorder_, c.page, c.grow, kPageSlackSteps);
    }
    for (const Newest& n : newest) {
      storage::testing::clone_rows(raw_->get(), n.table, "id = '" + n.id + "'", static_cast<int>(kTieCopies),
                                   n.values);
    }
    constexpr std::size_t kTie = kTieCopies + 1;
    std::vector<std::function<Answer()>> tied;
    for (const Case& c : cases) {
      if (!c.holds_the_tie) continue;
      const Answer rows = c.page();
      EXPECT_GE(rows.size(), kTie + 1) << c.name << ": the page holds the tie and older rows";
      auto page = c.page;
      tied.push_back([page] {
        Answer a = page();
        if (a.size() >= kTie) std::sort(a.begin(), a.begin() + kTie);
        return a;
      });
    }
    storage::testing::expect_same_without_script_indexes(raw_->get(), kFilterIndexScript, tied);
  }

  storage::testing::TempDir dir_;
  std::string path_;
  std::unique_ptr<storage::testing::StepRecorder> recorder_;
  std::unique_ptr<SqliteDatabase> db_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

std::string quoted(const Uuid& id) { return "'" + id.to_string() + "'"; }

TEST_F(FilterPageCost, StoreCreditsOfOneReasonAndActivityOfOneSubjectOrKindOfActor) {
  auto credits = db_->store_credits();
  const Uuid customer = Uuid::new_v4();
  const std::string credit = fresh([&] {
    payments::CreateStoreCredit in;
    in.customer_id = customer;
    in.amount = amount("10");
    in.currency = CurrencyCode::parse("USD").value();
    in.reason = payments::StoreCreditReason::Loyalty;
    return credits->issue(in).value().id.to_string();
  });
  auto loyalty_credits = [&] {
    payments::StoreCreditFilter f;
    f.reason = payments::StoreCreditReason::Loyalty;
    f.limit = kRoomyPage;
    return ids_of(credits->list(f));
  };

  auto log = db_->activity_logs();
  const Uuid subject = Uuid::new_v4();
  auto record = [&](customers::ActorKind kind) {
    customers::NewActivityLogEntry in;
    in.subject_type = "order";
    in.subject_id = subject;
    in.action = "updated";
    in.summary = "Order updated";
    in.actor_kind = kind;
    return log->record(in).value().id.to_string();
  };
  const std::string entry = fresh([&] { return record(customers::ActorKind::Agent); });
  auto subject_entries = [&] {
    customers::ActivityLogFilter f;
    f.subject_id = subject;
    f.limit = kRoomyPage;
    return ids_of(log->list(f));
  };
  auto agent_entries = [&] {
    customers::ActivityLogFilter f;
    f.actor_kind = customers::ActorKind::Agent;
    f.limit = kRoomyPage;
    return ids_of(log->list(f));
  };

  expect_flat_and_same(
      {{"store credits of one reason behind credits of another", loyalty_credits,
        excluded("store_credits", credit, {{"reason", "'return'"}})},
       {"one subject's entries behind another subject's", subject_entries,
        excluded("activity_logs", entry, {{"subject_id", quoted(Uuid::new_v4())}, {"actor_kind", "'user'"}})},
       {"an agent's entries behind a user's", agent_entries,
        excluded("activity_logs", entry, {{"actor_kind", "'user'"}, {"subject_id", quoted(Uuid::new_v4())}})}},
      {{"store_credits", credit, {}}, {"activity_logs", entry, {}}});
}

// A minimum rating is read one rating at a time: the reviews of lower
// ratings behind the page are never read, nor, beyond the page, the
// older ones of the ratings it keeps.
TEST_F(FilterPageCost, ReviewsOfAMinimumRatingOrAVerifiedPurchase) {
  auto reviews = db_->reviews();
  const Uuid product = Uuid::new_v4();
  int made = 0;
  const std::string review = fresh([&] {
    customers::CreateReview in;
    in.product_id = product;
    in.customer_id = Uuid::new_v4();
    in.rating = static_cast<std::uint8_t>(++made % 2 == 0 ? 4 : 5);
    in.verified_purchase = true;
    return reviews->create(in).value().id.to_string();
  });
  auto good_reviews = [&] {
    customers::ReviewFilter f;
    f.min_rating = 4;
    f.limit = kRoomyPage;
    return ids_of(reviews->list(f));
  };
  auto verified_reviews = [&] {
    customers::ReviewFilter f;
    f.verified_purchase = true;
    f.limit = kRoomyPage;
    return ids_of(reviews->list(f));
  };
  // The newest review is a 5: the page of 5s alone, beside older 5s,
  // which it returns and the walk of the 5s must not read beyond the page.
  auto top_review = [&] {
    customers::ReviewFilter f;
    f.min_rating = 5;
    f.limit = 1;
    return ids_of(reviews->list(f));
  };
  // The reviews behind the first two pages are excluded from both.
  const std::map<std::string, std::string> low_unverified = {{"rating", "1 + n.i % 3"}, {"verified_purchase", "0"}};
  expect_flat_and_same({{"4 and 5 stars behind lower ratings", good_reviews, excluded("reviews", review, low_unverified)},
                        {"verified purchases behind unverified ones", verified_reviews,
                         excluded("reviews", review, low_unverified)},
                        {"the newest 5 stars behind older 5 stars", top_review,
                         excluded("reviews", review, {{"rating", "5"}}), false}},
                       {{"reviews", review, {}}});
  // A minimum above any rating the table holds answers nothing.
  customers::ReviewFilter none;
  none.min_rating = 6;
  EXPECT_TRUE(reviews->list(none).value().empty());
}

// The walks of each rating kept, merged by the time, answer what one walk
// of the time over every review would, at every minimum and page: reviews
// of every rating, each at its own instant.
TEST_F(FilterPageCost, AMinimumRatingAnswersTheReviewsOfEachRatingItKeepsNewestFirst) {
  auto reviews = db_->reviews();
  constexpr int kReviews = 15;
  for (int i = 0; i < kReviews; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    customers::CreateReview in;
    in.product_id = Uuid::new_v4();
    in.customer_id = Uuid::new_v4();
    in.rating = static_cast<std::uint8_t>(1 + (i * 3) % 5);
    in.verified_purchase = i % 2 == 0;
    ASSERT_TRUE(reviews->create(in).ok());
  }
  customers::ReviewFilter all_filter;
  const std::vector<customers::Review> all = reviews->list(all_filter).value();
  ASSERT_EQ(all.size(), std::size_t{kReviews});
  struct Page {
    std::uint32_t min_rating;
    std::optional<bool> verified;
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> offset;
  };
  const std::vector<Page> pages = {{0, {}, {}, {}},  {1, {}, {}, {}},   {2, {}, {}, {}},  {3, {}, 4, {}},
                                   {3, {}, 4, 4},    {4, {}, 2, 1},     {5, {}, {}, {}},  {2, true, {}, {}},
                                   {4, false, 3, 1}, {2, {}, 100, 14}, {6, {}, {}, {}}, {255, {}, {}, {}}};
  for (const Page& p : pages) {
    SCOPED_TRACE(::testing::Message() << "min_rating " << p.min_rating << " limit " << p.limit.value_or(0)
                                    << " offset " << p.offset.value_or(0));
    Answer expected;
    for (const customers::Review& r : all) {
      if (r.rating >= p.min_rating && (!p.verified || r.verified_purchase == *p.verified))
        expected.push_back(r.id.to_string());
    }
    const std::size_t from = std::min<std::size_t>(p.offset.value_or(0), expected.size());
    const std::size_t to = std::min<std::size_t>(from + p.limit.value_or(500), expected.size());
    expected = Answer(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.begin() + static_cast<std::ptrdiff_t>(to));
    customers::ReviewFilter f;
    f.min_rating = static_cast<std::uint8_t>(p.min_rating);
    f.verified_purchase = p.verified;
    f.limit = p.limit;
    f.offset = p.offset;
    EXPECT_EQ(ids_of(reviews->list(f)), expected);
  }
}

TEST_F(FilterPageCost, InspectionsOfOneReferenceAndContractsOfOneOrderOrInvoice) {
  auto quality = db_->quality();
  const Uuid order = Uuid::new_v4();
  const std::string inspection = fresh([&] {
    quality::CreateInspection in;
    in.reference_type = "order";
    in.reference_id = order;
    return quality->create_inspection(in).value().id.to_string();
  });
  auto order_inspections = [&] {
    quality::InspectionFilter f;
    f.reference_id = order;
    f.limit = kRoomyPage;
    return ids_of(quality->list_inspections(f));
  };

  auto revenue = db_->revenue_recognition();
  const Uuid invoice = Uuid::new_v4();
  const std::string contract = fresh([&] {
    revenue::CreateRevenueContract in;
    in.customer_id = Uuid::new_v4();
    in.transaction_price = amount("100");
    in.effective_date = Date::parse("2026-01-01").value();
    in.order_id = order;
    in.invoice_id = invoice;
    in.obligations.push_back({"Beans", amount("100"), std::nullopt, revenue::RecognitionMethod::point_in_time()});
    return revenue->create_contract(in).value().id.to_string();
  });
  auto order_contracts = [&] {
    revenue::RevenueContractFilter f;
    f.order_id = order;
    f.limit = kRoomyPage;
    return ids_of(revenue->list_contracts(f));
  };
  auto invoice_contracts = [&] {
    revenue::RevenueContractFilter f;
    f.invoice_id = invoice;
    f.limit = kRoomyPage;
    return ids_of(revenue->list_contracts(f));
  };
  expect_flat_and_same(
      {{"one order's inspections behind other orders'", order_inspections,
        excluded("inspections", inspection, {{"reference_id", quoted(Uuid::new_v4())}})},
       {"one order's contracts behind contracts of no order", order_contracts,
        excluded("revenue_contracts", contract, {{"order_id", "NULL"}, {"invoice_id", "NULL"}})},
       {"one invoice's contracts behind other invoices'", invoice_contracts,
        excluded("revenue_contracts", contract, {{"order_id", "NULL"}, {"invoice_id", quoted(Uuid::new_v4())}})}},
      {{"inspections", inspection, {}}, {"revenue_contracts", contract, {}}});
}

// The overdue work orders: behind the completed ones (what a shop
// accumulates) and the open ones without an end date; one work center's
// behind another's.
TEST_F(FilterPageCost, OverdueWorkOrdersAndOneWorkCentersOnes) {
  auto orders = db_->work_orders();
  const std::string order = fresh([&] {
    work_orders::CreateWorkOrder in;
    in.product_id = Uuid::new_v4();
    in.quantity_to_build = amount("10");
    in.work_center_id = "WC-1";
    in.scheduled_end = Instant::now().plus_days(-2);
    return orders->create(in).value().id.to_string();
  });
  auto overdue = [&] {
    work_orders::WorkOrderFilter f;
    f.overdue_only = true;
    f.limit = kRoomyPage;
    return ids_of(orders->list(f));
  };
  auto work_center = [&] {
    work_orders::WorkOrderFilter f;
    f.work_center_id = "WC-1";
    f.limit = kRoomyPage;
    return ids_of(orders->list(f));
  };
  expect_flat_and_same(
      {{"overdue work orders behind completed ones", overdue,
        excluded("manufacturing_work_orders", order, {{"status", "'completed'"}, {"work_center_id", "'WC-2'"}})},
       {"overdue work orders behind cancelled ones", overdue,
        excluded("manufacturing_work_orders", order, {{"status", "'cancelled'"}, {"work_center_id", "'WC-2'"}})},
       {"one work center's work orders behind another's", work_center,
        excluded("manufacturing_work_orders", order, {{"work_center_id", "'WC-2'"}, {"status", "'completed'"}})}},
      {{"manufacturing_work_orders", order, {}}});
}

TEST_F(FilterPageCost, PublicWishlistsAccountsOfOneTierAssetsOfOneLocationAndOneAgentsFeedback) {
  auto wishlists = db_->wishlists();
  const std::string wishlist = fresh([&] {
    customers::CreateWishlist in;
    in.customer_id = Uuid::new_v4();
    in.name = "Later";
    in.is_public = true;
    return wishlists->create(in).value().id.to_string();
  });
  auto public_wishlists = [&] {
    customers::WishlistFilter f;
    f.is_public = true;
    f.limit = kRoomyPage;
    return ids_of(wishlists->list(f));
  };

  auto loyalty = db_->loyalty();
  loyalty::CreateLoyaltyProgram program_in;
  program_in.name = "Beans club";
  const Uuid program = loyalty->create_program(program_in).value().id;
  const std::string account = fresh([&] { return loyalty->enroll(Uuid::new_v4(), program).value().id.to_string(); });
  ASSERT_EQ(raw_->exec("UPDATE loyalty_accounts SET tier = 'gold'"), SQLITE_OK);
  auto gold_accounts = [&] {
    loyalty::LoyaltyAccountFilter f;
    f.tier = "gold";
    f.limit = kRoomyPage;
    return ids_of(loyalty->list_accounts(f));
  };

  auto assets = db_->fixed_assets();
  const Uuid location = Uuid::new_v4();
  const std::string asset = fresh([&] {
    fixed_assets::CreateFixedAsset in;
    in.name = "Roaster";
    in.acquisition_date = Date::parse("2025-01-01").value();
    in.acquisition_cost = amount("1000");
    in.salvage_value = amount("100");
    in.useful_life_months = 60;
    in.depreciation_method = fixed_assets::DepreciationMethod::straight_line();
    in.location_id = location;
    return assets->create(in).value().id.to_string();
  });
  auto location_assets = [&] {
    fixed_assets::FixedAssetFilter f;
    f.location_id = location;
    f.limit = kRoomyPage;
    return ids_of(assets->list(f));
  };

  auto reputation = db_->agent_reputation();
  const std::string feedback = fresh([&] {
    agent_identity::GiveFeedback in;
    in.agent_registry = "eip155:1:0x" + std::string(40, 'a');
    in.agent_id = "7";
    in.client_address = "0x" + std::string(40, 'b');
    in.value = 90;
    return reputation->give_feedback(in).value().id.to_string();
  });
  auto agent_feedback = [&] {
    agent_identity::FeedbackFilter f;
    f.agent_id = "7";
    f.include_revoked = true;
    f.limit = kRoomyPage;
    return ids_of(reputation->read_all_feedback(f));
  };
  // The everyday call: the agent's feedback not revoked.
  auto agent_active_feedback = [&] {
    agent_identity::FeedbackFilter f;
    f.agent_id = "7";
    f.limit = kRoomyPage;
    return ids_of(reputation->read_all_feedback(f));
  };
  expect_flat_and_same(
      {{"public wishlists behind private ones", public_wishlists,
        excluded("wishlists", wishlist, {{"is_public", "0"}})},
       {"gold accounts behind bronze ones", gold_accounts,
        excluded("loyalty_accounts", account, {{"tier", "'bronze'"}, {"customer_id", std::string(storage::testing::kNewRowId)}})},
       {"one location's assets behind assets of none", location_assets,
        excluded("fixed_assets", asset, {{"location_id", "NULL"}})},
       {"one agent's feedback behind another agent's", agent_feedback,
        excluded("agent_feedback", feedback,
                 {{"agent_id", "'8'"}, {"agent_registry", "agent_registry"}, {"client_address", "client_address"},
                  {"feedback_index", "100 + n.i"}})},
       {"one agent's feedback not revoked behind another agent's", agent_active_feedback,
        excluded("agent_feedback", feedback,
                 {{"agent_id", "'9'"}, {"agent_registry", "agent_registry"}, {"client_address", "client_address"},
                  {"feedback_index", "100 + n.i"}})},
       // Last: the page of every feedback of the agent returns these.
       {"one agent's feedback not revoked behind its revoked feedback", agent_active_feedback,
        excluded("agent_feedback", feedback,
                 {{"is_revoked", "1"}, {"agent_registry", "agent_registry"}, {"client_address", "client_address"},
                  {"feedback_index", "100000 + n.i"}})}},
      {{"wishlists", wishlist, {}},
       {"loyalty_accounts", account, {}},
       {"fixed_assets", asset, {}},
       {"agent_feedback", feedback,
        {{"agent_registry", "agent_registry"}, {"agent_id", "agent_id"}, {"client_address", "client_address"},
         {"feedback_index", "200 + n.i"}}}});
}

// The feedback of one tag, one client or one registry, not revoked (every
// page of the feedback asks for that unless include_revoked): beside 10,000
// active rows of every other tag, client and registry, and beside the
// revoked feedback of its own, each page does the work it does beside none.
// The page of the whole feedback with the revoked rows merges the active and
// the revoked halves and stops at the page as well.
TEST_F(FilterPageCost, FeedbackOfOneTagClientOrRegistryNotRevoked) {
  constexpr int kOtherFeedback = 10000;
  const std::string registry = "eip155:1:0x" + std::string(40, 'a');
  const std::string client = "0x" + std::string(40, 'b');
  auto reputation = db_->agent_reputation();
  const std::string feedback = fresh([&] {
    agent_identity::GiveFeedback in;
    in.agent_registry = registry;
    in.agent_id = "7";
    in.client_address = client;
    in.value = 90;
    in.tag1 = "speed";
    in.tag2 = "price";
    return reputation->give_feedback(in).value().id.to_string();
  });
  auto page = [&](agent_identity::FeedbackFilter f) {
    return [&reputation, f]() mutable {
      f.limit = kRoomyPage;
      return ids_of(reputation->read_all_feedback(f));
    };
  };
  agent_identity::FeedbackFilter of_tag1, of_tag2, of_client, of_registry, every_one;
  of_tag1.tag1 = "speed";
  of_tag2.tag2 = "price";
  of_client.client_addresses = std::vector<std::string>{client};
  of_registry.agent_registry = registry;
  every_one.include_revoked = true;
  every_one.tag1 = "speed";
  // Copies of the feedback a day older each, numbered apart from every
  // other grow's (the key of the registry, agent, client and number).
  int grows = 0;
  auto others = [&](std::map<std::string, std::string> values) {
    return [this, feedback, values, &grows]() mutable {
      values["created_at"] = storage::testing::days_before("created_at");
      values["feedback_index"] = std::to_string(++grows * 100000) + " + n.i";
      storage::testing::clone_rows(raw_->get(), "agent_feedback", "id = '" + feedback + "'", kOtherFeedback, values);
    };
  };
  // Active feedback of another agent, client, registry and tags: none of
  // it is on any page below.
  const std::map<std::string, std::string> elsewhere = {
      {"agent_id", "'8'"},
      {"agent_registry", "'eip155:1:0x' || printf('%040x', n.i)"},
      {"client_address", "'0x' || printf('%040x', n.i)"},
      {"tag1", "'uptime'"},
      {"tag2", "'support'"}};
  // The feedback's own, revoked.
  const std::map<std::string, std::string> revoked_own = {{"is_revoked", "1"},
                                                          {"agent_registry", "agent_registry"},
                                                          {"agent_id", "agent_id"},
                                                          {"client_address", "client_address"}};
  std::vector<Case> cases = {
      {"one tag's feedback behind other tags'", page(of_tag1), others(elsewhere)},
      {"one second tag's feedback behind other tags'", page(of_tag2), others(elsewhere)},
      {"one client's feedback behind other clients'", page(of_client), others(elsewhere)},
      {"one registry's feedback behind other registries'", page(of_registry), others(elsewhere)},
      {"a tag's feedback and its revoked feedback behind other tags'", page(every_one), others(elsewhere)},
      // Last: the revoked copies are on the page with include_revoked.
      {"one tag's feedback not revoked behind its revoked feedback", page(of_tag1), others(revoked_own)},
      {"one client's feedback not revoked behind its revoked feedback", page(of_client), others(revoked_own)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage::testing::expect_flat(*recorder_, c.page, c.grow, kPageSlackSteps);
  }
  // Beside them all, the pages answer the same without the script's
  // indexes (each then reads and sorts the rows of its filter).
  std::vector<std::function<Answer()>> pages = {page(of_tag1), page(of_tag2), page(of_client), page(of_registry),
                                                page(every_one)};
  storage::testing::expect_same_without_script_indexes(raw_->get(), kFeedbackIndexScript, pages);
}

// A page of an agent (or a client) and a tag: beside 10,000 active rows of
// that tag given to other agents by other clients, it walks the agent's (or
// the client's) feedback and tests the tag, as beside none, whichever of the
// two indexes was made last; a walk of the tag's rows would read all 10,000.
TEST_F(FilterPageCost, FeedbackOfOneAgentOrClientAndOneTagWalksTheAgentsOrClients) {
  constexpr int kTagsFeedback = 10000;
  const std::string registry = "eip155:1:0x" + std::string(40, 'a');
  const std::string client = "0x" + std::string(40, 'b');
  auto reputation = db_->agent_reputation();
  const std::string feedback = fresh([&] {
    agent_identity::GiveFeedback in;
    in.agent_registry = registry;
    in.agent_id = "7";
    in.client_address = client;
    in.value = 90;
    in.tag1 = "speed";
    in.tag2 = "price";
    return reputation->give_feedback(in).value().id.to_string();
  });
  auto page = [&](agent_identity::FeedbackFilter f) {
    return [&reputation, f]() mutable {
      f.limit = kRoomyPage;
      return ids_of(reputation->read_all_feedback(f));
    };
  };
  agent_identity::FeedbackFilter agent_tag1, registry_agent_tag2, client_tag1, agent_client_revoked;
  agent_tag1.agent_id = "7";
  agent_tag1.tag1 = "speed";
  registry_agent_tag2.agent_registry = registry;
  registry_agent_tag2.agent_id = "7";
  registry_agent_tag2.tag2 = "price";
  client_tag1.client_addresses = std::vector<std::string>{client};
  client_tag1.tag1 = "speed";
  agent_client_revoked.agent_id = "7";
  agent_client_revoked.client_addresses = std::vector<std::string>{client};
  agent_client_revoked.tag1 = "speed";
  agent_client_revoked.include_revoked = true;
  int grows = 0;
  // The tags' feedback, active, of other agents from other clients.
  auto tags_elsewhere = [&] {
    const std::map<std::string, std::string> values = {
        {"agent_id", "'8'"},
        {"client_address", "'0x' || printf('%040x', n.i)"},
        {"created_at", storage::testing::days_before("created_at")},
        {"feedback_index", std::to_string(++grows * 100000) + " + n.i"}};
    storage::testing::clone_rows(raw_->get(), "agent_feedback", "id = '" + feedback + "'", kTagsFeedback, values);
  };
  const std::vector<Case> cases = {
      {"one agent's feedback of one tag behind the tag's feedback of other agents", page(agent_tag1),
       tags_elsewhere},
      {"one agent of one registry, of one second tag, behind the tag's of other agents", page(registry_agent_tag2),
       tags_elsewhere},
      {"one client's feedback of one tag behind the tag's feedback of other clients", page(client_tag1),
       tags_elsewhere},
      {"one agent's and client's feedback of one tag, with the revoked, behind the tag's of others",
       page(agent_client_revoked), tags_elsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage::testing::expect_flat(*recorder_, c.page, c.grow, kPageSlackSteps);
  }
}

// A page and a count given an identity's key (a registry and an agent id,
// unique together) beside other filters: the key names one identity at most,
// so each seeks it and tests the others on that row, beside 2,000 other
// identities of the same owner, wallet and registry as beside none; a walk
// of the owner's (or the wallet's) identities would read them all.
TEST_F(FilterPageCost, IdentitiesGivenTheirKeyBesideOtherFiltersReadTheOneTheKeyNames) {
  constexpr int kOwnersOtherIdentities = 2000;
  const std::string registry = "eip155:1:0x" + std::string(40, 'a');
  const std::string wallet = "0x" + std::string(40, 'b');
  const std::string owner = "0x" + std::string(40, 'c');
  auto identities = db_->agent_identities();
  agent_identity::RegisterAgentIdentity in;
  in.agent_registry = registry;
  in.agent_id = "7";
  in.agent_uri = "https://agent.example/card.json";
  in.agent_wallet = wallet;
  in.owner_address = owner;
  const std::string identity = identities->register_identity(in).value().id.to_string();
  // The page's ids, then the count of the same filter.
  auto page = [&](agent_identity::AgentIdentityFilter f) {
    f.agent_registry = registry;
    f.agent_id = "7";
    return [&identities, f] {
      Answer out = ids_of(identities->list_identities(f));
      auto count = identities->count_identities(f);
      EXPECT_TRUE(count.ok()) << count.error();
      out.push_back("count " + std::to_string(count.ok() ? count.value() : 0));
      return out;
    };
  };
  agent_identity::AgentIdentityFilter of_owner, of_wallet, of_owner_active, every_one;
  of_owner.owner_address = owner;
  of_wallet.agent_wallet = wallet;
  of_owner_active.owner_address = owner;
  of_owner_active.active = true;
  every_one.agent_wallet = wallet;
  every_one.owner_address = owner;
  every_one.active = true;
  // Older identities of the registry, the owner and the wallet, of other agents.
  auto owners_others = [&] {
    storage::testing::clone_rows(raw_->get(), "agent_identities", "id = '" + identity + "'", kOwnersOtherIdentities,
                                 {{"agent_registry", "agent_registry"},
                                  {"created_at", storage::testing::days_before("created_at")}});
  };
  const std::vector<Case> cases = {
      {"the key and its owner behind the owner's other identities", page(of_owner), owners_others},
      {"the key and its wallet behind the wallet's other identities", page(of_wallet), owners_others},
      {"the key, its owner and the flag behind the owner's other identities", page(of_owner_active), owners_others},
      {"the key and every other filter but the card behind the owner's other identities", page(every_one),
       owners_others},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage::testing::expect_flat(*recorder_, c.page, c.grow, kPageSlackSteps);
    EXPECT_EQ(c.page(), (Answer{identity, "count 1"}));
  }
}

}  // namespace
}  // namespace kestrune::database::filter_page_cost
