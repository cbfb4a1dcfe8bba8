// Escrow and dispute rows read by position.
#include "engine/domains/a2a/escrow_rows.hpp"

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::a2a {

using storage::SqliteAccessError;
using storage::Statement;
using storage::instant_at;
using storage::optional_instant_at;

namespace {

// Loads a single escrow or dispute by id, tenant and store, and turns the stored row into its
// record. Each loader prepares a SELECT built from the header's column list, binds the three keys
// and hands the matching mapper to the first-row helper. The mappers read by fixed zero-based
// positions, so a column list and the index numbers of its mapper must change together. The first
// column that fails to read or convert ends the mapping with its error, so a partly filled record
// is never returned.
constexpr std::string_view kEscrowEntity = "a2a_escrow";
constexpr std::string_view kDisputeEntity = "a2a_dispute";

}  // namespace

// Indexes follow the SELECT list, not the struct: tenant_id is the second member but sits at 20.
// The order of the calls also decides which error is reported when several columns are bad: a row
// with an unknown status and an unreadable expires_at fails on the status.
Result<A2AEscrow, SqliteAccessError> map_a2a_escrow_row(const Statement& row) {
  A2AEscrow e;
  KR_ASSIGN(e.status, storage::converted_at(row, 1, parse_a2a_escrow_status));
  KR_ASSIGN(e.release_conditions, storage::converted_at(row, 10, storage::json_array_elements));
  // Only SQL NULL leaves metadata absent; the stored text null is parsed and kept as a present
  // JSON null, so the two stay distinct.
  KR_ASSIGN(e.metadata, storage::optional_converted_at(row, 17, storage::json_document, storage::Absence::kNullOnly));
  KR_ASSIGN(e.id, row.get_text(0));
  KR_ASSIGN(e.tenant_id, row.get_text(20));
  KR_ASSIGN(e.store_id, row.get_text(21));
  KR_ASSIGN(e.quote_id, row.get_optional_text(2));
  KR_ASSIGN(e.payment_id, row.get_optional_text(3));
  KR_ASSIGN(e.buyer_address, row.get_text(4));
  KR_ASSIGN(e.seller_address, row.get_text(5));
  // Taken from its own column and not derived from or compared with amount_decimal: for 12.50 the
  // stored integer is 125, which is no usable sum.
  KR_ASSIGN(e.amount, row.get_i64(6));
  // The SELECT casts this column to text, so the decimal is parsed from digits and not from a
  // floating-point value. The view is consumed by the next line and not kept.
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

// Here the positions match the member order, but the calls do not run in that order: status,
// resolution type, both split amounts and metadata are converted before the plain columns, so
// their errors win over a bad id or deadline.
Result<A2ADispute, SqliteAccessError> map_a2a_dispute_row(const Statement& row) {
  A2ADispute d;
  KR_ASSIGN(d.status, storage::converted_at(row, 3, parse_a2a_dispute_status));
  KR_ASSIGN(d.resolution_type,
            storage::optional_converted_at(row, 12, parse_a2a_resolution_type, storage::Absence::kNullOnly));
  // The two shares are read independently and are not compared with each other or with the
  // dispute's amount; a caller that needs them to add up has to check that itself.
  KR_ASSIGN(d.buyer_amount,
            storage::optional_decimal_at(row, 13, kDisputeEntity, "buyer_amount_decimal", storage::Absence::kNullOnly));
  KR_ASSIGN(d.seller_amount, storage::optional_decimal_at(row, 14, kDisputeEntity, "seller_amount_decimal",
                                                          storage::Absence::kNullOnly));
  KR_ASSIGN(d.metadata, storage::optional_converted_at(row, 19, storage::json_document, storage::Absence::kNullOnly));
  KR_ASSIGN(d.id, row.get_text(0));
  KR_ASSIGN(d.tenant_id, row.get_text(1));
  KR_ASSIGN(d.store_id, row.get_text(2));
  KR_ASSIGN(d.escrow_id, row.get_text(4));
  KR_ASSIGN(d.quote_id, row.get_optional_text(5));
  KR_ASSIGN(d.claimant_address, row.get_text(6));
  KR_ASSIGN(d.respondent_address, row.get_text(7));
  KR_ASSIGN(d.reason, row.get_text(8));
  KR_ASSIGN(d.category, row.get_text(9));
  KR_ASSIGN(d.amount, storage::decimal_at(row, 10, kDisputeEntity, "amount_decimal"));
  KR_ASSIGN(d.asset, row.get_text(11));
  KR_ASSIGN(d.resolution_note, row.get_optional_text(15));
  KR_ASSIGN(d.resolved_by, row.get_optional_text(16));
  KR_ASSIGN(d.evidence_deadline, instant_at(row, 17, kDisputeEntity, "evidence_deadline"));
  KR_ASSIGN(d.review_deadline, instant_at(row, 18, kDisputeEntity, "review_deadline"));
  KR_ASSIGN(d.created_at, instant_at(row, 20, kDisputeEntity, "created_at"));
  KR_ASSIGN(d.updated_at, instant_at(row, 21, kDisputeEntity, "updated_at"));
  // Read without regard to status or resolution_type: an escalated dispute can carry a resolution
  // type and still have no resolution time.
  KR_ASSIGN(d.resolved_at, optional_instant_at(row, 22, kDisputeEntity, "resolved_at"));
  return d;
}

Result<std::optional<A2AEscrow>, SqliteAccessError> load_a2a_escrow(storage::Connection& connection,
                                                                   std::string_view escrow_id,
                                                                   std::string_view tenant_id,
                                                                   std::string_view store_id) {
  // Built once, on the first call, and reused afterwards; the values are bound separately, so the
  // text is the same for each lookup.
  static const std::string sql = "SELECT " + std::string(kA2AEscrowColumns) +
                                 " FROM a2a_escrows WHERE id = ? AND tenant_id = ? AND store_id = ?";
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  // Bind positions count from 1, unlike the column indexes in the mapper, which count from 0. They
  // follow the order of the question marks: id, tenant, store.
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
  // No matching row is a successful result holding none, while a row that cannot be mapped is an
  // error; callers have to handle the two apart.
  return storage::first_row<A2ADispute>(statement, map_a2a_dispute_row);
}

}  // namespace kestrune::a2a
