// The statement builder's spellings: one per filter, SET item and paging
// form, each appended with its values bound in step.
#include "engine/storage/statement_builder.hpp"

#include "engine/storage/sql_text.hpp"

namespace kestrune::storage {

StatementBuilder& StatementBuilder::compare(std::string_view column, std::string_view op, SqlParam value) {
  sql_ += " AND ";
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

StatementBuilder& StatementBuilder::bind(SqlParam value) {
  params_.push_back(std::move(value));
  return *this;
}

StatementBuilder& StatementBuilder::append(const StatementBuilder& part) {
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
