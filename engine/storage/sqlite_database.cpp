// The SQLite backend of the Database facade.
#include "engine/storage/sqlite_database.hpp"

#include "engine/storage/http_idempotency_repository.hpp"
#include "engine/storage/open_database.hpp"

namespace kestrune::storage {

// Answers the Database facade for SQLite, where every capability counts as supported and each
// http_idempotency() call builds a new repository over the pool that open_sqlite_database opened.
std::string SqliteDatabase::backend_name() const { return "sqlite"; }

bool SqliteDatabase::supports(BackendCapability) const { return true; }

Status<CommerceError> SqliteDatabase::require_capability(BackendCapability) const {
  return Unit{};
}

std::unique_ptr<HttpIdempotencyRepository> SqliteDatabase::http_idempotency() const {
  return std::make_unique<SqliteHttpIdempotencyRepository>(pool_);
}

Result<std::shared_ptr<SqliteDatabase>, CommerceError> open_sqlite_database(const std::string& path) {
  // A failed open returns its error here, before any SqliteDatabase exists.
  KR_ASSIGN(DbPool pool, open_database(default_database_config(path)));
  return std::make_shared<SqliteDatabase>(std::move(pool));
}

}  // namespace kestrune::storage
