// Escrow and dispute rows read by position.
#include "engine/domains/a2a/escrow_rows.hpp"

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::a2a {

using storage::SqliteAccessError;
using storage::SqlValueType;
using storage::Statement;

namespace {

constexpr std::string_view kEscrowEntity = "a2a_escrow";
constexpr std::string_view kDisputeEntity = "a2a_dispute";

template <typename E>
Result<E, SqliteAccessError> enum_at(const Statement& row, int index,
                                     Result<E, std::string> (*parse)(std::string_view)) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  auto value = parse(text);
  if (!value.ok()) return Err(SqliteAccessError::value_conversion(index, SqlValueType::Text, value.error()));
  return value.value();
}

// The whole text as one JSON array, each element kept as it stands.
Result<std::vector<json::Value>, SqliteAccessError> json_list_at(const Statement& row, int index) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  std::vector<json::Value> out;
  auto read = json::decode_text(text, [&out](const json::Decoder& dec, const json::Value& v) -> Status<json::JsonError> {
    return dec.sequence(v, [&out](const json::Value& item) -> Status<json::JsonError> {
      out.push_back(item);
      return Unit{};
    });
  });
  if (!read.ok()) return Err(SqliteAccessError::value_conversion(index, SqlValueType::Text, read.error().message()));
  return out;
}

// NULL gives none; text is one JSON value of any kind ("null" is a present null).
Result<std::optional<json::Value>, SqliteAccessError> optional_json_at(const Statement& row, int index) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text) return std::optional<json::Value>();
  auto value = json::parse(*text);
  if (!value.ok()) return Err(SqliteAccessError::value_conversion(index, SqlValueType::Text, value.error().message()));
  return std::optional<json::Value>(std::move(value).value());
}

Result<Instant, SqliteAccessError> instant_at(const Statement& row, int index, std::string_view entity,
                                              std::string_view column) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return storage::parse_datetime_sql(text, entity, column);
}

Result<std::optional<Instant>, SqliteAccessError> optional_instant_at(const Statement& row, int index,
                                                                      std::string_view entity,
                                                                      std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, row.get_optional_text(index));
  return storage::parse_optional_datetime_sql(text, entity, column);
}

Result<std::optional<Decimal>, SqliteAccessError> optional_decimal_at(const Statement& row, int index,
                                                                      std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, row.get_optional_text(index));
  if (!text) return std::optional<Decimal>();
  KR_ASSIGN(Decimal value, storage::parse_decimal_sql(*text, kDisputeEntity, column));
  return std::optional<Decimal>(value);
}

}  // namespace

Result<A2AEscrow, SqliteAccessError> map_a2a_escrow_row(const Statement& row) {
  A2AEscrow e;
  KR_ASSIGN(e.status, enum_at<A2AEscrowStatus>(row, 1, parse_a2a_escrow_status));
  KR_ASSIGN(e.release_conditions, json_list_at(row, 10));
  KR_ASSIGN(e.metadata, optional_json_at(row, 17));
  KR_ASSIGN(e.id, row.get_text(0));
  KR_ASSIGN(e.tenant_id, row.get_text(20));
  KR_ASSIGN(e.store_id, row.get_text(21));
  KR_ASSIGN(e.quote_id, row.get_optional_text(2));
  KR_ASSIGN(e.payment_id, row.get_optional_text(3));
  KR_ASSIGN(e.buyer_address, row.get_text(4));
  KR_ASSIGN(e.seller_address, row.get_text(5));
  KR_ASSIGN(e.amount, row.get_i64(6));
  KR_ASSIGN(std::string_view amount_text, row.get_text_view(7));
  KR_ASSIGN(e.amount_decimal, storage::parse_decimal_sql(amount_text, kEscrowEntity, "amount_decimal"));
  KR_ASSIGN(e.asset, row.get_text(8));
  KR_ASSIGN(e.network, row.get_text(9));
  KR_ASSIGN(e.funded_at, optional_instant_at(row, 11, kEscrowEntity, "funded_at"));
  KR_ASSIGN(e.released_at, optional_instant_at(row, 12, kEscrowEntity, "released_at"));
  KR_ASSIGN(e.disputed_at, optional_instant_at(row, 13, kEscrowEntity, "disputed_at"));
  KR_ASSIGN(e.dispute_id, row.get_optional_text(14));
  KR_ASSIGN(e.expires_at, instant_at(row, 15, kEscrowEntity, "expires_at"));
  KR_ASSIGN(e.auto_release_after, optional_instant_at(row, 16, kEscrowEntity, "auto_release_after"));
  KR_ASSIGN(e.created_at, instant_at(row, 18, kEscrowEntity, "created_at"));
  KR_ASSIGN(e.updated_at, instant_at(row, 19, kEscrowEntity, "updated_at"));
  return e;
}

Result<A2ADispute, SqliteAccessError> map_a2a_dispute_row(const Statement& row) {
  A2ADispute d;
  KR_ASSIGN(d.status, enum_at<A2ADisputeStatus>(row, 3, parse_a2a_dispute_status));
  KR_ASSIGN(std::optional<std::string_view> resolution, row.get_optional_text_view(12));
  if (resolution) {
    auto type = parse_a2a_resolution_type(*resolution);
    if (!type.ok()) return Err(SqliteAccessError::value_conversion(12, SqlValueType::Text, type.error()));
    d.resolution_type = type.value();
  }
  KR_ASSIGN(d.buyer_amount, optional_decimal_at(row, 13, "buyer_amount_decimal"));
  KR_ASSIGN(d.seller_amount, optional_decimal_at(row, 14, "seller_amount_decimal"));
  KR_ASSIGN(d.metadata, optional_json_at(row, 19));
  KR_ASSIGN(d.id, row.get_text(0));
  KR_ASSIGN(d.tenant_id, row.get_text(1));
  KR_ASSIGN(d.store_id, row.get_text(2));
  KR_ASSIGN(d.escrow_id, row.get_text(4));
  KR_ASSIGN(d.quote_id, row.get_optional_text(5));
  KR_ASSIGN(d.claimant_address, row.get_text(6));
  KR_ASSIGN(d.respondent_address, row.get_text(7));
  KR_ASSIGN(d.reason, row.get_text(8));
  KR_ASSIGN(d.category, row.get_text(9));
  KR_ASSIGN(std::string_view amount_text, row.get_text_view(10));
  KR_ASSIGN(d.amount, storage::parse_decimal_sql(amount_text, kDisputeEntity, "amount_decimal"));
  KR_ASSIGN(d.asset, row.get_text(11));
  KR_ASSIGN(d.resolution_note, row.get_optional_text(15));
  KR_ASSIGN(d.resolved_by, row.get_optional_text(16));
  KR_ASSIGN(d.evidence_deadline, instant_at(row, 17, kDisputeEntity, "evidence_deadline"));
  KR_ASSIGN(d.review_deadline, instant_at(row, 18, kDisputeEntity, "review_deadline"));
  KR_ASSIGN(d.created_at, instant_at(row, 20, kDisputeEntity, "created_at"));
  KR_ASSIGN(d.updated_at, instant_at(row, 21, kDisputeEntity, "updated_at"));
  KR_ASSIGN(d.resolved_at, optional_instant_at(row, 22, kDisputeEntity, "resolved_at"));
  return d;
}

Result<std::optional<A2AEscrow>, SqliteAccessError> load_a2a_escrow(storage::Connection& connection,
                                                                   std::string_view escrow_id,
                                                                   std::string_view tenant_id,
                                                                   std::string_view store_id) {
  static const std::string sql = "SELECT " + std::string(kA2AEscrowColumns) +
                                 " FROM a2a_escrows WHERE id = ? AND tenant_id = ? AND store_id = ?";
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  statement.bind_text(1, escrow_id).bind_text(2, tenant_id).bind_text(3, store_id);
  return storage::first_row<A2AEscrow>(statement, map_a2a_escrow_row);
}

Result<std::optional<A2ADispute>, SqliteAccessError> load_a2a_dispute(storage::Connection& connection,
                                                                     std::string_view dispute_id,
                                                                     std::string_view tenant_id,
                                                                     std::string_view store_id) {
  static const std::string sql = "SELECT " + std::string(kA2ADisputeColumns) +
                                 " FROM a2a_disputes WHERE id = ? AND tenant_id = ? AND store_id = ?";
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  statement.bind_text(1, dispute_id).bind_text(2, tenant_id).bind_text(3, store_id);
  return storage::first_row<A2ADispute>(statement, map_a2a_dispute_row);
}

}  // namespace kestrune::a2a
