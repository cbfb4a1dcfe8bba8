// Partial update of a product under its version, and archiving. Both run
// their statements in autocommit mode; the "WHERE id = ? AND version = ?"
// clause and the UNIQUE slug keep concurrent writers apart.
#include <vector>

#include "engine/domains/catalog/products/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace product_sql {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Changes a product in three steps on the caller's connection: read its version, run an UPDATE
// built from the fields present in the input and tied to that version, then read the row back as
// the result. Core failures such as a taken slug travel boxed through the access layer's error
// type, and update turns them back with mapped. Archiving is one separate statement that keeps the
// row and changes its status.
Result<Product, SqliteAccessError> apply_product_update(Connection& connection, const Uuid& id,
                                                        const UpdateProduct& input) {
  const std::string now = Instant::now().to_rfc3339();
  const std::string id_text = id.to_string();

  std::int32_t version = 0;
  {
    KR_ASSIGN(Statement select, connection.prepare_cached("SELECT version FROM products WHERE id = ?"));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool found, select.step());
    // An unknown id ends here, before any write, so zero changed rows further down mean that the
    // row changed or vanished after this read.
    if (!found) return boxed(CommerceError::product_not_found(id_text));
    KR_ASSIGN(version, select.get_i32(0));
  }

  // Setting updated_at first keeps the SET list from being empty: an input with no fields still
  // gives "UPDATE products SET updated_at = ?, version = version + 1 WHERE id = ? AND version =
  // ?".
  storage::StatementBuilder q("UPDATE products SET updated_at = ?");
  q.bind(now);
  if (input.name) q.set("name", *input.name);
  if (input.slug) {
    KR_ASSIGN(Statement owner, connection.prepare_cached("SELECT id FROM products WHERE slug = ?"));
    owner.bind_text(1, *input.slug);
    KR_ASSIGN(bool taken, owner.step());
    if (taken) {
      KR_ASSIGN(std::string owner_id, owner.get_text(0));
      // A product may send its own current slug again; only a different owner makes it a
      // duplicate.
      if (owner_id != id_text) return boxed(CommerceError::duplicate_slug(*input.slug));
    }
    q.set("slug", *input.slug);
  }
  if (input.description) q.set("description", *input.description);
  if (input.status) q.set("status", std::string(product_status_text(*input.status)));
  if (input.attributes) q.set("attributes", serialize_product_attributes_json(*input.attributes));
  if (input.seo) q.set("seo", serialize_seo_metadata_json(*input.seo));
  q.append(", version = version + 1 WHERE id = ? AND version = ?");
  // Values are bound in the order of their placeholders, so id and version must come last. If two
  // writers both read version 4, the first makes it 5 and the second matches no row.
  q.bind(id_text).bind(std::int64_t{version});

  {
    KR_ASSIGN(Statement update, connection.prepare_cached(q.sql()));
    storage::bind_params(update, q.params());
    KR_ASSIGN(std::int64_t changed, update.execute());
    if (changed == 0) return boxed(CommerceError::version_conflict("product", id_text, version));
  }

  KR_ASSIGN(std::optional<Product> stored, query_one_product(connection, kSelectById, id_text));
  // In autocommit mode another connection can remove the row between the UPDATE and this read.
  if (!stored) return boxed(CommerceError::product_not_found(id_text));
  return std::move(*stored);
}

}  // namespace product_sql

Result<Product, CommerceError> SqliteProductRepository::update(const Uuid& id,
                                                               const UpdateProduct& input) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(product_sql::apply_product_update(*connection, id, input));
}

Status<CommerceError> SqliteProductRepository::delete_product(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Status<storage::SqliteAccessError> {
    KR_ASSIGN(storage::Statement archive,
              connection->prepare_cached(
                  "UPDATE products SET status = 'archived', updated_at = ? WHERE id = ?"));
    archive.bind_text(1, Instant::now().to_rfc3339()).bind_text(2, id.to_string());
    // The changed-row count is dropped, so an unknown id also succeeds.
    KR_TRY(archive.execute());
    return Unit{};
  };
  return mapped(run());
}

}  // namespace kestrune::catalog
