// The statement builder: each spelling is the text the lists have always
// prepared (their cached statements and the plan test are keyed by it),
// every value is bound in the order of its mark, and the paging forms keep
// their own defaults. The texts are checked against SQLite too: each
// statement prepares with exactly as many marks as values, and answers
// what its filters ask for.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::storage {
namespace {

SqlParams texts(std::vector<std::string> values) {
  SqlParams out;
  for (std::string& v : values) out.emplace_back(std::move(v));
  return out;
}

TEST(StatementBuilder, FiltersSpellTheirFixedFragmentsAndBindInOrder) {
  StatementBuilder q("SELECT * FROM t WHERE 1=1");
  q.equal("status", std::string("open"))
      .at_least("created_at", std::string("2024-01-01"))
      .at_most("created_at", std::string("2024-12-31"))
      .below("due_date", std::string("2025-01-01"))
      .above("rating", std::int64_t{3})
      .in("kind", texts({"a", "b", "c"}))
      .where("(from_id = ? OR to_id = ?)", {std::int64_t{7}, std::int64_t{7}})
      .where("released_at IS NULL")
      .append(" ORDER BY created_at DESC");
  EXPECT_EQ(q.sql(),
            "SELECT * FROM t WHERE 1=1 AND status = ? AND created_at >= ? AND created_at <= ? AND due_date < ?"
            " AND rating > ? AND kind IN (?, ?, ?) AND (from_id = ? OR to_id = ?) AND released_at IS NULL"
            " ORDER BY created_at DESC");
  const SqlParams expected{std::string("open"),       std::string("2024-01-01"), std::string("2024-12-31"),
                           std::string("2025-01-01"), std::int64_t{3},           std::string("a"),
                           std::string("b"),          std::string("c"),          std::int64_t{7},
                           std::int64_t{7}};
  EXPECT_EQ(q.params(), expected);
}

TEST(StatementBuilder, ListsOfOneAndNoneAndSetItems) {
  StatementBuilder one("SELECT 1 WHERE 1=1");
  one.in("x", texts({"only"}));
  EXPECT_EQ(one.sql(), "SELECT 1 WHERE 1=1 AND x IN (?)");
  StatementBuilder none("SELECT 1 WHERE 1=1");
  none.in("x", SqlParams{});
  EXPECT_EQ(none.sql(), "SELECT 1 WHERE 1=1 AND x IN ()");
  EXPECT_TRUE(none.params().empty());

  StatementBuilder update("UPDATE t SET updated_at = ?");
  update.bind(std::string("now")).set("name", std::string("n")).set("notes", nullptr).set("rank", std::int64_t{2});
  update.append(" WHERE id = ?").bind(std::string("id-1"));
  EXPECT_EQ(update.sql(), "UPDATE t SET updated_at = ?, name = ?, notes = ?, rank = ? WHERE id = ?");
  const SqlParams expected{std::string("now"), std::string("n"), nullptr, std::int64_t{2}, std::string("id-1")};
  EXPECT_EQ(update.params(), expected);
}

TEST(StatementBuilder, APartIsAppendedWithItsValues) {
  StatementBuilder where;
  where.equal("a", std::string("1")).equal("b", std::int64_t{2});
  StatementBuilder list("SELECT * FROM t WHERE 1=1");
  list.append(where).append(" ORDER BY a");
  StatementBuilder count("SELECT COUNT(*) FROM t WHERE 1=1");
  count.append(where);
  EXPECT_EQ(list.sql(), "SELECT * FROM t WHERE 1=1 AND a = ? AND b = ? ORDER BY a");
  EXPECT_EQ(count.sql(), "SELECT COUNT(*) FROM t WHERE 1=1 AND a = ? AND b = ?");
  EXPECT_EQ(list.params(), where.params());
  EXPECT_EQ(count.params(), where.params());
}

// Of the equality filters given, the first entry of the list whose every
// column is given is walked; every other equality of a column the list
// names gets a unary plus, in its own part too; columns the list does not
// name, and the values, stay as they were.
TEST(StatementBuilder, APageOfSeveralFiltersWalksTheRarestGiven) {
  constexpr std::string_view kWalks[] = {"subject_type subject_id", "agent_id", "tag", "status"};
  struct Case {
    std::vector<std::string> given;  // in the order the list adds them
    std::string where;
  };
  const std::vector<Case> cases = {
      {{"status", "tag", "agent_id"}, " AND +status = ? AND +tag = ? AND agent_id = ?"},
      {{"tag", "status"}, " AND tag = ? AND +status = ?"},
      {{"status"}, " AND status = ?"},
      {{"subject_id", "agent_id", "subject_type"}, " AND subject_id = ? AND +agent_id = ? AND subject_type = ?"},
      {{"subject_id", "status"}, " AND +subject_id = ? AND status = ?"},
      {{"other", "status", "tag"}, " AND other = ? AND +status = ? AND tag = ?"},
      {{"other", "more"}, " AND other = ? AND more = ?"},
  };
  for (const Case& c : cases) {
    StatementBuilder part;
    StatementBuilder q("SELECT * FROM t WHERE 1=1");
    SqlParams values;
    for (std::size_t i = 0; i < c.given.size(); ++i) {
      // The first filter in a part appended, as the lists that share their WHERE with a count do.
      (i == 0 ? part : q).equal(c.given[i], std::int64_t(i));
      if (i == 0) q.append(part);
      values.emplace_back(std::int64_t(i));
    }
    q.walk_rarest(kWalks).append(" ORDER BY created_at DESC");
    EXPECT_EQ(q.sql(), "SELECT * FROM t WHERE 1=1" + c.where + " ORDER BY created_at DESC");
    EXPECT_EQ(q.params(), values);
  }
  // An IN list is an equality filter too.
  StatementBuilder q("SELECT 1 WHERE 1=1");
  q.in("status", texts({"a", "b"})).equal("agent_id", std::string("7")).walk_rarest(kWalks);
  EXPECT_EQ(q.sql(), "SELECT 1 WHERE 1=1 AND +status IN (?, ?) AND agent_id = ?");
}

// Each paging form with its own defaults: the default page of 500 and the
// cap of 1000, the form without a default page, and the bound forms.
TEST(StatementBuilder, PagingFormsKeepTheirDefaults) {
  struct Case {
    std::optional<std::uint32_t> limit, offset;
    const char* page;
    const char* optional_page;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, " LIMIT 500", ""},
      {20, std::nullopt, " LIMIT 20", " LIMIT 20"},
      {std::nullopt, 40, " LIMIT 500 OFFSET 40", " LIMIT -1 OFFSET 40"},
      {20, 40, " LIMIT 20 OFFSET 40", " LIMIT 20 OFFSET 40"},
      {5000, 0, " LIMIT 1000 OFFSET 0", " LIMIT 5000 OFFSET 0"},
      {0, std::nullopt, " LIMIT 0", " LIMIT 0"},
  };
  for (const Case& c : cases) {
    StatementBuilder paged("S");
    paged.page(c.limit, c.offset);
    EXPECT_EQ(paged.sql(), std::string("S") + c.page);
    StatementBuilder optional("S");
    optional.optional_page(c.limit, c.offset);
    EXPECT_EQ(optional.sql(), std::string("S") + c.optional_page);
    EXPECT_TRUE(paged.params().empty());
    EXPECT_TRUE(optional.params().empty());
  }
  StatementBuilder bound("S");
  bound.bound_page(25, 50);
  EXPECT_EQ(bound.sql(), "S LIMIT ? OFFSET ?");
  EXPECT_EQ(bound.params(), (SqlParams{std::int64_t{25}, std::int64_t{50}}));
  StatementBuilder limit("S");
  limit.bound_limit(9);
  EXPECT_EQ(limit.sql(), "S LIMIT ?");
  EXPECT_EQ(limit.params(), (SqlParams{std::int64_t{9}}));
}

// The texts run: SQLite prepares them with one mark per value, and the
// values reach the marks in order (a swapped pair would answer other rows).
TEST(StatementBuilder, TextsRunOnSqliteWithTheirValues) {
  auto opened = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
  ASSERT_TRUE(opened.ok());
  Connection& c = *opened.value();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, kind TEXT, n INTEGER, note TEXT);"
                              "INSERT INTO t VALUES (1, 'a', 1, NULL), (2, 'b', 5, 'x'), (3, 'c', 9, NULL),"
                              " (4, 'a', 7, NULL);")
                  .ok());
  auto ids = [&](const StatementBuilder& q) {
    auto prepared = c.prepare(q.sql());
    EXPECT_TRUE(prepared.ok()) << q.sql();
    std::vector<std::int64_t> out;
    if (!prepared.ok()) return out;
    EXPECT_EQ(prepared->parameter_count(), static_cast<int>(q.params().size())) << q.sql();
    bind_params(*prepared, q.params());
    for (;;) {
      auto row = prepared->step();
      if (!row.ok() || !row.value()) break;
      out.push_back(prepared->get_i64(0).value());
    }
    return out;
  };
  StatementBuilder q("SELECT id FROM t WHERE 1=1");
  q.in("kind", texts({"a", "c"})).at_least("n", std::int64_t{2}).below("n", std::int64_t{9}).append(" ORDER BY id");
  EXPECT_EQ(ids(q), (std::vector<std::int64_t>{4}));

  StatementBuilder none("SELECT id FROM t WHERE 1=1");
  none.in("kind", SqlParams{});
  EXPECT_TRUE(ids(none).empty());

  StatementBuilder paged("SELECT id FROM t WHERE 1=1");
  paged.where("(kind = ? OR note = ?)", {std::string("a"), std::string("x")})
      .append(" ORDER BY id")
      .bound_page(2, 1);
  EXPECT_EQ(ids(paged), (std::vector<std::int64_t>{2, 4}));

  StatementBuilder update("UPDATE t SET n = ?");
  update.bind(std::int64_t{0}).set("note", std::string("y")).append(" WHERE 1=1").equal("kind", std::string("b"));
  ASSERT_EQ(ids(update).size(), 0u);
  StatementBuilder changed("SELECT id FROM t WHERE 1=1");
  changed.equal("note", std::string("y")).equal("n", std::int64_t{0});
  EXPECT_EQ(ids(changed), (std::vector<std::int64_t>{2}));
}

}  // namespace
}  // namespace kestrune::storage
