// Reading payment-area rows: payments, refunds and saved payment methods are
// mapped from "SELECT *" results by column name (any column order serves),
// with the shared row-parse failures naming the record ("payment", "refund",
// "payment_method") and the column. Also the small statement helpers the
// payment repositories share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/enum_texts.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/payments/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::payments {

using storage::bind_params;
using storage::collect_rows;
using storage::Connection;
using storage::optional_i32_param;
using storage::optional_text_param;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// The row-parse failure of an enumeration column that no variant reads:
// "Invalid <type path> for <record>.<column>: '<text>' - Matching variant not found".
SqliteAccessError enum_column_failure(std::string_view type_path, std::string_view record,
                                      std::string_view column, std::string_view text);

// Enumeration column readers. The status reader always names payment.status;
// the others take the record (and the method reader the column) from the caller.
Result<PaymentTransactionStatus, SqliteAccessError> read_payment_status_column(std::string_view text);
Result<PaymentMethodType, SqliteAccessError> read_payment_method_column(std::string_view text,
                                                                        std::string_view record,
                                                                        std::string_view column);
Result<CardBrand, SqliteAccessError> read_card_brand_column(std::string_view text,
                                                            std::string_view record);
Result<RefundStatus, SqliteAccessError> read_refund_status_column(std::string_view text);

Result<Payment, SqliteAccessError> map_payment_row(const Statement& row);
Result<Refund, SqliteAccessError> map_refund_row(const Statement& row);
Result<PaymentMethod, SqliteAccessError> map_payment_method_row(const Statement& row);

// Binds `value` to the statement's one parameter and maps the first row; no
// row is the access layer's no-row failure. A statement that does not take
// exactly one parameter fails.
Result<Payment, SqliteAccessError> query_payment_row(Statement& statement, std::string_view value);
Result<Refund, SqliteAccessError> query_refund_row(Statement& statement, std::string_view value);

// The payment with `id` on an open connection (inside a unit or not); none
// when there is no row.
Result<std::optional<Payment>, SqliteAccessError> read_payment(Connection& connection,
                                                               std::string_view id);

// The payment or refund stored with an idempotency key, on an open
// connection; none when no row has the key. Creates look keys up on their
// write unit's connection, so that callers racing one key are answered in
// turn and all but the first get the stored record.
Result<std::optional<Payment>, SqliteAccessError> read_payment_by_key(Connection& connection,
                                                                      std::string_view key);
Result<std::optional<Refund>, SqliteAccessError> read_refund_by_key(Connection& connection,
                                                                    std::string_view key);

// Paging of the lists that have no default page: " LIMIT n OFFSET m" with
// both, " LIMIT n" with a limit alone, " LIMIT -1 OFFSET m" with an offset
// alone, nothing with neither.
void append_optional_paging(std::string& sql, std::optional<std::uint32_t> limit,
                            std::optional<std::uint32_t> offset);

using storage::placeholders;

// On a pooled connection outside any transaction: every row of `sql` with
// `params` bound, mapped with `map`; failures mapped by map_sqlite_error.
template <typename T, typename Map>
Result<std::vector<T>, CommerceError> query_all(const storage::DbPool& pool, std::string_view sql,
                                                const SqlParams& params, Map&& map);

// On an open connection: the row of `sql` with `id` bound, mapped with
// `map`; no row is the boxed NotFound.
template <typename T, typename Map>
Result<T, SqliteAccessError> read_one(Connection& connection, std::string_view sql, std::string_view id,
                                      Map&& map) {
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, id);
  KR_ASSIGN(bool found, select.step());
  if (!found) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
  return map(select);
}

// On a pooled connection: the first row of `sql` with `value` bound, or none.
template <typename T, typename Map>
Result<std::optional<T>, CommerceError> lookup_one(const storage::DbPool& pool, std::string_view sql,
                                                   std::string_view value, Map&& map);

// The access layer's result with its failure mapped by map_sqlite_error.
template <typename T>
Result<T, CommerceError> mapped(Result<T, SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

// A core error carried out of a transaction body.
inline Err<SqliteAccessError> boxed(CommerceError error) {
  return Err(SqliteAccessError::boxed(std::move(error)));
}

}  // namespace kestrune::payments

#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

template <typename T, typename Map>
Result<std::vector<T>, CommerceError> query_all(const storage::DbPool& pool, std::string_view sql,
                                                const SqlParams& params, Map&& map) {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  auto statement = connection->prepare_cached(sql);
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  bind_params(*statement, params);
  return mapped(collect_rows<T>(*statement, std::forward<Map>(map)));
}

template <typename T, typename Map>
Result<std::optional<T>, CommerceError> lookup_one(const storage::DbPool& pool, std::string_view sql,
                                                   std::string_view value, Map&& map) {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  auto statement = connection->prepare_cached(sql);
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  statement->bind_text(1, value);
  auto found = statement->step();
  if (!found.ok()) return Err(storage::map_sqlite_error(std::move(found).error()));
  if (!found.value()) return std::optional<T>();
  auto row = map(*statement);
  if (!row.ok()) return Err(storage::map_sqlite_error(std::move(row).error()));
  return std::optional<T>(std::move(row).value());
}

}  // namespace kestrune::payments
