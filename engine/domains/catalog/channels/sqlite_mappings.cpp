// Channel product mappings over SQLite: one all-or-nothing sync unit of
// upserts and deletes, and the listing of a channel's mappings. The channel's
// lock and status play no part here.
#include "engine/domains/catalog/channels/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Keeps the table that ties a channel's SKUs to products, with at most one row for each pair of
// channel and channel SKU. A sync walks its entries in order inside one write unit, deleting or
// upserting by that pair, and adds up the rows changed. The listing reads on a pooled connection
// and decodes rows with map_mapping_row. Neither looks up the channel itself, so listing an
// unknown channel gives an empty list and no NotFound.
constexpr std::string_view kRecord = "mapping";
// The conflict branch leaves created_at out, so a replaced mapping keeps its first creation time.
// The ON CONFLICT target needs a unique index or primary key over exactly these two columns.
constexpr std::string_view kUpsert =
    "INSERT INTO channel_product_mappings (channel_id, channel_sku, product_id, internal_sku, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(channel_id, channel_sku) DO UPDATE SET "
    "product_id = excluded.product_id, internal_sku = excluded.internal_sku, updated_at = excluded.updated_at";

// The first column that fails to read or parse ends the mapping, and with it the whole listing.
Result<ChannelProductMapping, SqliteAccessError> map_mapping_row(const Statement& row, const ColumnIndex& cols) {
  ChannelProductMapping m;
  KR_ASSIGN(std::string channel_text, text_at(row, cols, "channel_id"));
  KR_ASSIGN(m.channel_id, storage::parse_uuid_sql(channel_text, kRecord, "channel_id"));
  KR_ASSIGN(m.channel_sku, text_at(row, cols, "channel_sku"));
  KR_ASSIGN(std::string product_text, text_at(row, cols, "product_id"));
  KR_ASSIGN(m.product_id, storage::parse_uuid_sql(product_text, kRecord, "product_id"));
  KR_ASSIGN(m.internal_sku, text_at(row, cols, "internal_sku"));
  KR_ASSIGN(std::string created_text, text_at(row, cols, "created_at"));
  KR_ASSIGN(m.created_at, storage::parse_datetime_sql(created_text, kRecord, "created_at"));
  KR_ASSIGN(std::string updated_text, text_at(row, cols, "updated_at"));
  KR_ASSIGN(m.updated_at, storage::parse_datetime_sql(updated_text, kRecord, "updated_at"));
  return m;
}

}  // namespace

Result<std::uint64_t, CommerceError> SqliteChannelRepository::sync_product_mappings(
    const Uuid& channel_id, const std::vector<ChannelProductSyncEntry>& items) const {
  const std::string channel = channel_id.to_string();
  // One time taken before the unit serves all entries, so the rows written by a sync share the
  // same updated_at, also after a retry.
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    std::uint64_t changed = 0;  // counted afresh by every attempt
    // Order matters when an SKU appears twice: the later entry wins. Deleting an absent SKU,
    // inserting it and then upserting it again counts 0 + 1 + 1 = 2 changed rows, though one
    // mapping results.
    for (const ChannelProductSyncEntry& item : items) {
      // The delete flag is tested first, so a product_id given along with it is ignored.
      if (item.delete_mapping) {
        KR_ASSIGN(Statement remove, c.prepare_cached(
                                        "DELETE FROM channel_product_mappings WHERE channel_id = ? AND channel_sku = ?"));
        remove.bind_text(1, channel).bind_text(2, item.channel_sku);
        KR_ASSIGN(std::int64_t n, remove.execute());
        changed += static_cast<std::uint64_t>(n);
        continue;
      }
      if (!item.product_id)
        return boxed(CommerceError::validation_error("product_id is required when delete is false"));
      KR_ASSIGN(Statement upsert, c.prepare_cached(kUpsert));
      // An entry without internal_sku stores an empty text, which also overwrites a value set by
      // an earlier sync.
      upsert.bind_text(1, channel)
          .bind_text(2, item.channel_sku)
          .bind_text(3, item.product_id->to_string())
          .bind_text(4, item.internal_sku.value_or(""))
          .bind_text(5, now)
          .bind_text(6, now);
      KR_ASSIGN(std::int64_t n, upsert.execute());
      changed += static_cast<std::uint64_t>(n);
    }
    return changed;
  });
}

Result<std::vector<ChannelProductMapping>, CommerceError> SqliteChannelRepository::list_product_mappings(
    const Uuid& channel_id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto read = [&]() -> Result<std::vector<ChannelProductMapping>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(
                                    "SELECT * FROM channel_product_mappings WHERE channel_id = ? ORDER BY channel_sku"));
    select.bind_text(1, channel_id.to_string());
    std::vector<ChannelProductMapping> out;
    const ColumnIndex columns(select);
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(ChannelProductMapping m, map_mapping_row(select, columns));
      out.push_back(std::move(m));
    }
    return out;
  };
  return mapped(read());
}

}  // namespace kestrune::catalog
