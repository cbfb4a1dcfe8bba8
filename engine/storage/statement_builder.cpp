// The statement builder's spellings: one per filter, SET item and paging
// form, each appended with its values bound in step.
#include "engine/storage/statement_builder.hpp"

#include <algorithm>

#include "engine/storage/sql_text.hpp"

namespace kestrune::storage {

namespace {

// The columns of a walk entry, separated by spaces.
template <typename Visit>
void for_each_column(std::string_view walk, Visit visit) {
  // Empty pieces are skipped, so repeated or trailing spaces do no harm. For "subject_type
  // subject_id" the first pass visits 12 characters and drops 13; the second finds no space,
  // visits the remaining 10 and ends.
  while (!walk.empty()) {
    const std::size_t end = std::min(walk.find(' '), walk.size());
    if (end > 0) visit(walk.substr(0, end));
    // The min keeps the last column, which has no space after it, from removing more than is left,
    // which would be undefined.
    walk.remove_prefix(std::min(end + 1, walk.size()));
  }
}

}  // namespace

// Whole names are compared, so "status" is not found in an entry naming only "order_status".
bool walk_holds(std::string_view walk, std::string_view column) {
  bool found = false;
  for_each_column(walk, [&](std::string_view c) { found = found || c == column; });
  return found;
}

bool walks_name(std::span<const std::string_view> rarest_first, std::string_view column) {
  return std::any_of(rarest_first.begin(), rarest_first.end(),
                     [&](std::string_view walk) { return walk_holds(walk, column); });
}

std::optional<std::string_view> rarest_walk(std::span<const std::string_view> rarest_first,
                                            std::span<const std::string_view> given) {
  // List order decides, not the order of the filters. An entry without columns leaves `all` true
  // and is returned at once.
  for (std::string_view walk : rarest_first) {
    bool all = true;
    for_each_column(walk, [&](std::string_view c) {
      all = all && std::find(given.begin(), given.end(), c) != given.end();
    });
    if (all) return walk;
  }
  return std::nullopt;
}

// Must run before the column is appended to sql_, because the current size is taken as the place
// where the name starts.
void StatementBuilder::note_equality(std::string_view column) {
  equalities_.push_back({std::string(column), sql_.size()});
}

StatementBuilder& StatementBuilder::walk_rarest(std::span<const std::string_view> rarest_first) {
  std::vector<std::string_view> given;
  for (const Equality& e : equalities_) given.push_back(e.column);
  const std::optional<std::string_view> walked = rarest_walk(rarest_first, given);
  // With no entry fully given, the text stays unchanged and SQLite's own choice stands.
  if (!walked) return *this;
  // From the end, so that each insertion leaves the places before it.
  for (auto e = equalities_.rbegin(); e != equalities_.rend(); ++e) {
    // Equalities on columns the list doesn't name are left alone, as are the walked entry's own
    // columns.
    if (!walks_name(rarest_first, e->column) || walk_holds(*walked, e->column)) continue;
    // With "status" at 30 and "user_id" at 45, walking "user_id" puts the plus at 30 and moves
    // "user_id" to 46. The parameters are untouched, as no mark is added or moved.
    sql_.insert(e->at, 1, '+');
    for (Equality& later : equalities_)
      if (later.at > e->at) ++later.at;
  }
  return *this;
}

StatementBuilder& StatementBuilder::compare(std::string_view column, std::string_view op, SqlParam value) {
  sql_ += " AND ";
  // Only the exact spelling that equal() passes is noted; range filters never count as given for
  // walk_rarest.
  if (op == " = ?") note_equality(column);
  sql_ += column;
  sql_ += op;
  params_.push_back(std::move(value));
  return *this;
}

StatementBuilder& StatementBuilder::equal(std::string_view column, SqlParam value) {
  return compare(column, " = ?", std::move(value));
}
StatementBuilder& StatementBuilder::at_least(std::string_view column, SqlParam value) {
  return compare(column, " >= ?", std::move(value));
}
StatementBuilder& StatementBuilder::at_most(std::string_view column, SqlParam value) {
  return compare(column, " <= ?", std::move(value));
}
StatementBuilder& StatementBuilder::below(std::string_view column, SqlParam value) {
  return compare(column, " < ?", std::move(value));
}
StatementBuilder& StatementBuilder::above(std::string_view column, SqlParam value) {
  return compare(column, " > ?", std::move(value));
}

StatementBuilder& StatementBuilder::in(std::string_view column, SqlParams values) {
  sql_ += " AND ";
  // An IN list counts as an equality, so walk_rarest may walk by it or turn it into "+column IN
  // (...)".
  note_equality(column);
  sql_ += column;
  sql_ += " IN (";
  sql_ += placeholders(values.size());
  sql_ += ')';
  for (SqlParam& value : values) params_.push_back(std::move(value));
  return *this;
}

StatementBuilder& StatementBuilder::in(std::string_view column, const std::vector<std::string>& values) {
  return in(column, SqlParams(values.begin(), values.end()));
}

// The condition isn't noted as an equality, even if it holds one, so walk_rarest neither counts
// nor rewrites it.
StatementBuilder& StatementBuilder::where(std::string_view condition, SqlParams values) {
  sql_ += " AND ";
  sql_ += condition;
  for (SqlParam& value : values) params_.push_back(std::move(value));
  return *this;
}

StatementBuilder& StatementBuilder::set(std::string_view column, SqlParam value) {
  sql_ += ", ";
  sql_ += column;
  sql_ += " = ?";
  params_.push_back(std::move(value));
  return *this;
}

StatementBuilder& StatementBuilder::append(std::string_view text) {
  sql_ += text;
  return *this;
}

// Adds no text: the value belongs to the next unfilled mark, so calls must follow the order of the
// marks.
StatementBuilder& StatementBuilder::bind(SqlParam value) {
  params_.push_back(std::move(value));
  return *this;
}

StatementBuilder& StatementBuilder::append(const StatementBuilder& part) {
  // The part's places are shifted by the length of the text before it, so this must precede the
  // append: a filter at 5 in the part, added to 40 characters, is noted at 45.
  for (const Equality& e : part.equalities_) equalities_.push_back({e.column, sql_.size() + e.at});
  sql_ += part.sql_;
  params_.insert(params_.end(), part.params_.begin(), part.params_.end());
  return *this;
}

StatementBuilder& StatementBuilder::page(std::optional<std::uint32_t> limit, std::optional<std::uint32_t> offset) {
  append_limit_offset(sql_, limit, offset);
  return *this;
}

StatementBuilder& StatementBuilder::optional_page(std::optional<std::uint32_t> limit,
                                                  std::optional<std::uint32_t> offset) {
  append_optional_limit_offset(sql_, limit, offset);
  return *this;
}

StatementBuilder& StatementBuilder::bound_page(std::int64_t limit, std::int64_t offset) {
  sql_ += " LIMIT ? OFFSET ?";
  // Limit goes in before offset, matching the order of the two marks.
  params_.emplace_back(limit);
  params_.emplace_back(offset);
  return *this;
}

StatementBuilder& StatementBuilder::bound_limit(std::int64_t limit) {
  sql_ += " LIMIT ?";
  params_.emplace_back(limit);
  return *this;
}

}  // namespace kestrune::storage
