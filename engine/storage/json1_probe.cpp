// The probe for SQLite's JSON functions.
#include "engine/storage/json1_probe.hpp"

#include "engine/storage/statement.hpp"

namespace kestrune::storage {

namespace {

constexpr const char* kProbeJson1 = "SELECT json_valid('[]')";

}  // namespace

bool probe_json1_support(Connection& connection) {
  auto statement = connection.prepare_cached(kProbeJson1);
  // Where SQLite lacks json_valid, preparing already fails, as function names are resolved then.
  if (!statement.ok()) return false;
  auto has_row = statement->step();
  if (!has_row.ok() || !has_row.value()) return false;
  // Checked before the read, so a value of another type is not accepted through conversion.
  if (statement->column_type(0) != SqlValueType::Integer) return false;
  auto value = statement->get_i64(0);
  return value.ok() && value.value() == 1;
}

}  // namespace kestrune::storage
