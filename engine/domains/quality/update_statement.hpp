// The partial UPDATE of a quality record (inspection, non-conformance): the
// change time always, then one column per field the caller changes, in the
// caller's order; the record's id closes the statement. Values are bound.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "engine/core/uuid.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::quality {

struct UpdateStatement {
  std::string sql;
  storage::SqlParams params;

  UpdateStatement(std::string_view table, std::string now)
      : sql("UPDATE " + std::string(table) + " SET updated_at = ?"), params{std::move(now)} {}

  void set(const char* column, storage::SqlParam value) {
    sql += ", ";
    sql += column;
    sql += " = ?";
    params.push_back(std::move(value));
  }

  void where_id(const Uuid& id) {
    sql += " WHERE id = ?";
    params.emplace_back(id.to_string());
  }
};

}  // namespace kestrune::quality
