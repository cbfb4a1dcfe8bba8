// The word side of search: which tokens of a query are looked for (rarest
// first, by the records of a fixture index that hold each, until their
// summed counts pass the bound), and the word ranking's place in the pool
// (its wait for the search share is spent from its time budget).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/domains/search/vector_search.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::search {
namespace {

struct KeepCase {
  const char* name;
  std::vector<std::uint64_t> counts;
  std::uint64_t bound;
  std::vector<bool> kept;
};

class KeepRarestTokens : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepRarestTokens, KeepsTheRarestUntilTheirSumPassesTheBound) {
  EXPECT_EQ(keep_rarest_tokens(GetParam().counts, GetParam().bound), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeepRarestTokens,
    ::testing::Values(
        KeepCase{"none", {}, 10, {}},
        KeepCase{"rare_tokens_all_kept", {5, 5, 5}, 100, {true, true, true}},
        // Six words every one of 10 records holds, bound 40: four sum to 40,
        // not past it, so a fifth is kept and passes it.
        KeepCase{"every_record_holds", {10, 10, 10, 10, 10, 10}, 40, {true, true, true, true, true, false}},
        KeepCase{"rarest_first_commonest_dropped", {100, 1, 50, 2}, 10, {false, true, true, true}},
        KeepCase{"one_token_past_the_bound_is_still_looked_for", {1000}, 10, {true}},
        KeepCase{"equal_counts_in_query_order", {7, 7, 7}, 6, {true, false, false}},
        KeepCase{"tokens_no_record_holds_cost_nothing", {0, 20, 0}, 4, {true, true, true}}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

constexpr FullTextIndex kNotes{"CREATE VIRTUAL TABLE IF NOT EXISTS temp.notes_vocab USING fts5vocab(main, notes, row)",
                               "SELECT doc FROM temp.notes_vocab WHERE term = ?1", "SELECT count(*) FROM notes"};

// A fixture index of `records` notes: every one holds the words c0 ... c9
// (a shared paragraph) and a word of its own; the first ten also hold the
// rare words r0 ... r9.
std::unique_ptr<storage::Connection> notes_index(int records) {
  auto opened = storage::Connection::open(":memory:", storage::default_open_flags());
  EXPECT_TRUE(opened.ok());
  std::unique_ptr<storage::Connection> c = std::move(opened).value();
  EXPECT_TRUE(c->execute_batch("CREATE VIRTUAL TABLE notes USING fts5(body); BEGIN").ok());
  for (int i = 0; i < records; ++i) {
    std::string body = "c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 own" + std::to_string(i);
    if (i < 10) body += " r0 r1 r2 r3 r4 r5 r6 r7 r8 r9";
    auto st = c->prepare("INSERT INTO notes (body) VALUES (?1)");
    EXPECT_TRUE(st.ok());
    st.value().bind_text(1, body);
    EXPECT_TRUE(st.value().step().ok());
  }
  EXPECT_TRUE(c->execute_batch("COMMIT").ok());
  return c;
}

std::string bounded(storage::Connection& c, std::string_view query) {
  auto expression = fts5_bounded_query_text(c, kNotes, query);
  EXPECT_TRUE(expression.ok()) << expression.error().render();
  return expression.ok() ? expression.value() : std::string();
}

// 1,100 notes: the bound is 4 x 1,100 = 4,400 summed record counts.
class BoundedQueryTokens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { index_ = notes_index(1100).release(); }
  static void TearDownTestSuite() { delete index_; }
  static storage::Connection* index_;
};
storage::Connection* BoundedQueryTokens::index_ = nullptr;

TEST_F(BoundedQueryTokens, WordsEveryRecordHoldsStopAtTheBound) {
  // Four of them sum to 4,400, not past the bound; the fifth passes it.
  EXPECT_EQ(bounded(*index_, "c0 c1 c2 c3 c4 c5 c6 c7 c8 c9"), "\"c0\" \"c1\" \"c2\" \"c3\" \"c4\"");
  // A rare word comes first and the commonest are the ones left out; the
  // kept tokens stay in the order they were typed.
  EXPECT_EQ(bounded(*index_, "c0 c1 c2 c3 c4 c5 r0"), "\"c0\" \"c1\" \"c2\" \"c3\" \"r0\"");
}

TEST_F(BoundedQueryTokens, RarerTokensAreAllKeptAsTyped) {
  for (const char* query : {"r0 r1 r2 r3 r4 r5 r6 r7 r8 r9", "c9 r0 c8 r1 r2 r3", "Own7 zebra R1 c0 c0 c1 c2 c3",
                            "c0 c1 c2 c3"}) {
    EXPECT_EQ(bounded(*index_, query), fts5_query_text(index_->handle(), query)) << query;
  }
  std::string sixty_four;
  for (int i = 0; i < 70; ++i) sixty_four += "own" + std::to_string(i) + " ";
  const std::string all = fts5_query_text(index_->handle(), sixty_four);
  EXPECT_EQ(bounded(*index_, sixty_four), all);
  EXPECT_NE(all.find("\"own63\""), std::string::npos);
}

TEST(BoundedQueryTokensOfASmallIndex, EveryTokenIsKeptUnderTheFloor) {
  // 100 notes: four times the records is 400, below the floor, which ten
  // words every record holds (1,000) do not pass.
  auto index = notes_index(100);
  EXPECT_EQ(bounded(*index, "c0 c1 c2 c3 c4 c5 c6 c7 c8 c9"), fts5_query_text(index->handle(), "c0 c1 c2 c3 c4 c5 c6 c7 c8 c9"));
}

// A shop of one product, "Oak lamp", over a pool of two connections.
storage::DbPool one_lamp_shop(storage::testing::TempDir& dir) {
  auto opened = storage::open_database(storage::DatabaseConfig{dir.file("shop.db"), 2});
  EXPECT_TRUE(opened.ok()) << opened.error().message();
  if (!opened.ok()) return nullptr;
  storage::testing::RawDb raw(dir.file("shop.db"));
  EXPECT_EQ(raw.exec("INSERT INTO products (id, name, slug, description, status) VALUES "
                     "('00000000-0000-4000-8000-000000000001', 'Oak lamp', 'oak-lamp', '', 'active')"),
            SQLITE_OK);
  return opened.value();
}

// The names a ranking found, or its error.
using Ranked = Result<std::vector<std::string>, CommerceError>;
struct RankingCase {
  const char* name;
  Ranked (*rank)(const storage::DbPool& pool, const std::string& query);
  std::vector<const char*> queries;  // each waits for the search share in vain
};

template <typename Hits, typename Name>
Ranked names_of(Result<Hits, CommerceError> ranked, Name name) {
  if (!ranked.ok()) return Err(std::move(ranked).error());
  std::vector<std::string> names;
  for (const auto& hit : ranked.value()) names.push_back(name(hit));
  return names;
}

// A search waits for its turn at the search share of the pool, and that
// wait is spent from its budget: with every search connection held it fails
// with the budget's text (while a write still gets a connection), not after
// the pool's 30-second wait, and it answers once one goes back. The word
// ranking alone and a whole search (its vector side and word side take one
// turn; a blank query has a vector side only) alike.
class SearchTurn : public ::testing::TestWithParam<RankingCase> {};

TEST_P(SearchTurn, AWaitForTheSearchShareCountsInTheBudget) {
  storage::testing::TempDir dir;
  storage::DbPool pool = one_lamp_shop(dir);
  ASSERT_TRUE(pool);
  // A pool of two leaves searches one connection: this holds it.
  std::optional<Result<storage::PooledConnection, std::string>> held =
      pool->get_for_search(storage::ConnectionPool::Clock::now());
  ASSERT_TRUE(held->ok());
  for (const char* query : GetParam().queries) {
    const auto started = std::chrono::steady_clock::now();
    Ranked refused = GetParam().rank(pool, query);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(refused.ok()) << query;
    EXPECT_EQ(refused.error().message(), "Database error: full-text search took longer than 2000 ms");
    EXPECT_GE(waited, kFullTextBudget);
    EXPECT_LT(waited, std::chrono::seconds(20));  // not the pool's 30 s wait
  }
  EXPECT_TRUE(storage::get_pooled_connection(pool).ok());

  std::jthread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.reset();
  });
  Ranked found = GetParam().rank(pool, "lamp");
  ASSERT_TRUE(found.ok()) << found.error().message();
  EXPECT_EQ(found.value(), std::vector<std::string>{"Oak lamp"});
}

INSTANTIATE_TEST_SUITE_P(
    Rankings, SearchTurn,
    ::testing::Values(
        RankingCase{"words",
                    [](const storage::DbPool& pool, const std::string& query) {
                      return names_of(rank_products_by_words(pool, query, 5),
                                      [](const catalog::Product& p) { return p.name; });
                    },
                    {"lamp"}},
        RankingCase{"whole_search",
                    [](const storage::DbPool& pool, const std::string& query) {
                      return names_of(rank_products(pool, query, {1.0f, 0.0f, 0.0f}, 5),
                                      [](const ProductHit& hit) { return hit.product.name; });
                    },
                    {"lamp", ""}}),
    [](const ::testing::TestParamInfo<RankingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::search
