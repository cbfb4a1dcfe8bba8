// The one way a statement whose text depends on its call is built: a head
// ("SELECT * FROM t WHERE 1=1", "UPDATE t SET updated_at = ?"), then the
// filters, SET items and paging the call asks for, each appending its fixed
// spelling and binding its value in step. Every value goes in through a
// bound parameter; only the page numbers of the paging forms that write
// them are written into the text, as they have always been, so that each
// list's statement text (the key of its cached statement, and the text the
// plan test reads) stays what it is.
//
//   StatementBuilder q("SELECT * FROM gift_cards WHERE 1=1");
//   if (filter.status) q.equal("status", std::string(gift_card_status_text(*filter.status)));
//   q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
//   return query_rows<GiftCard>(pool_, q.sql(), q.params(), map_card);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/sql_param.hpp"

namespace kestrune::storage {

class StatementBuilder {
 public:
  StatementBuilder() = default;
  explicit StatementBuilder(std::string head) : sql_(std::move(head)) {}

  // Filters, each " AND <column> <op> ?" with `value` bound.
  StatementBuilder& equal(std::string_view column, SqlParam value);     // =
  StatementBuilder& at_least(std::string_view column, SqlParam value);  // >=
  StatementBuilder& at_most(std::string_view column, SqlParam value);   // <=
  StatementBuilder& below(std::string_view column, SqlParam value);     // <
  StatementBuilder& above(std::string_view column, SqlParam value);     // >
  // " AND <column> IN (?, ?, ...)" with every value bound, in order; an
  // empty list is " IN ()", which SQLite reads as matching nothing.
  StatementBuilder& in(std::string_view column, SqlParams values);
  StatementBuilder& in(std::string_view column, const std::vector<std::string>& values);
  // " AND <condition>", its marks bound to `values` in order: the filters
  // no column operator spells (an OR of two columns, a LIKE, a cursor).
  StatementBuilder& where(std::string_view condition, SqlParams values = {});

  // One item of a SET list: ", <column> = ?" with `value` bound. The head
  // holds the first item (the list is never empty: updated_at leads it).
  StatementBuilder& set(std::string_view column, SqlParam value);

  // Text as it is (ORDER BY, a join, a closing part) and values bound next.
  StatementBuilder& append(std::string_view text);
  StatementBuilder& bind(SqlParam value);
  // Another builder's text and values (a WHERE part shared by a list and
  // its count).
  StatementBuilder& append(const StatementBuilder& part);

  // Of a page's equality filters (equal and in, this builder's or an
  // appended part's), the ones it walks: `rarest_first` names the filters
  // an index leads with, each alone or as the columns one index holds
  // together ("subject_type subject_id"), the rarer first (the filter that
  // names one party before a status a whole table shares). The first whose
  // every column the call gave is walked; every other equality of a column
  // the list names is rewritten with a unary plus ("+status = ?"), which
  // keeps SQLite from reading by it and leaves it a test of the rows the
  // walk finds. Without statistics SQLite picks between two indexes of one
  // equality by the order they were made in, and would walk the busier
  // filter to test the rarer on each of its rows. Call it once, after the
  // filters and before the order.
  StatementBuilder& walk_rarest(std::span<const std::string_view> rarest_first);

  // Paging. The forms differ in their defaults, and each list keeps its own:
  // page: " LIMIT n" (500 without a limit, at most 1000), " OFFSET m" with an
  //   offset (storage's default page, append_limit_offset);
  StatementBuilder& page(std::optional<std::uint32_t> limit, std::optional<std::uint32_t> offset);
  // optional_page: no default page: " LIMIT n OFFSET m", " LIMIT n",
  //   " LIMIT -1 OFFSET m" or nothing (append_optional_limit_offset);
  StatementBuilder& optional_page(std::optional<std::uint32_t> limit, std::optional<std::uint32_t> offset);
  // bound_page: " LIMIT ? OFFSET ?" with both bound, for lists whose caller
  //   has settled the numbers (a cursor's page starts at 0).
  StatementBuilder& bound_page(std::int64_t limit, std::int64_t offset);
  // bound_limit: " LIMIT ?" with the limit bound.
  StatementBuilder& bound_limit(std::int64_t limit);

  const std::string& sql() const { return sql_; }
  const SqlParams& params() const { return params_; }

 private:
  StatementBuilder& compare(std::string_view column, std::string_view op, SqlParam value);
  void note_equality(std::string_view column);

  // An equality filter's column and where its name starts in sql_.
  struct Equality {
    std::string column;
    std::size_t at;
  };

  std::string sql_;
  SqlParams params_;
  std::vector<Equality> equalities_;
};

// The entry of `rarest_first` (as StatementBuilder::walk_rarest reads it)
// that a page given the equality filters `given` walks: the first whose
// every column is given; none when no entry is.
std::optional<std::string_view> rarest_walk(std::span<const std::string_view> rarest_first,
                                            std::span<const std::string_view> given);
// Whether `column` is one of the columns the entry `walk` names.
bool walk_holds(std::string_view walk, std::string_view column);
// Whether any entry of `rarest_first` names `column`.
bool walks_name(std::span<const std::string_view> rarest_first, std::string_view column);

}  // namespace kestrune::storage
