// Reading one escrow or dispute row inside a governed command's write
// transaction, on the command's connection and within its tenant and store.
// A row of another tenant or store cannot be told from a missing one: both
// give none. The readers decide nothing about the record's state.
#pragma once

#include <optional>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/domains/a2a/escrow_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::a2a {

// The 22 columns of an escrow, in record order except that tenant_id and
// store_id come last, as in the table.
inline constexpr std::string_view kA2AEscrowColumns =
    "id, status, quote_id, payment_id, buyer_address, seller_address, amount, CAST(amount_decimal AS TEXT), asset, "
    "network, release_conditions, funded_at, released_at, disputed_at, dispute_id, expires_at, auto_release_after, "
    "metadata, created_at, updated_at, tenant_id, store_id";

// The 23 columns of a dispute, in record order.
inline constexpr std::string_view kA2ADisputeColumns =
    "id, tenant_id, store_id, status, escrow_id, quote_id, claimant_address, respondent_address, reason, category, "
    "CAST(amount_decimal AS TEXT), asset, resolution_type, CAST(buyer_amount_decimal AS TEXT), "
    "CAST(seller_amount_decimal AS TEXT), resolution_note, resolved_by, evidence_deadline, review_deadline, metadata, "
    "created_at, updated_at, resolved_at";

// A row selected with kA2AEscrowColumns. Conversions run status,
// release_conditions and metadata first, then the rest in column order; the
// first failure is returned. A status text that names no status (ASCII case
// ignored) fails at index 1 with "Matching variant not found"; the amount
// column must hold an INTEGER.
Result<A2AEscrow, storage::SqliteAccessError> map_a2a_escrow_row(const storage::Statement& row);

// A row selected with kA2ADisputeColumns. An unknown status fails at index
// 3, an unknown resolution type at index 12 (a NULL one reads as absent),
// unreadable metadata at index 19.
Result<A2ADispute, storage::SqliteAccessError> map_a2a_dispute_row(const storage::Statement& row);

// "SELECT <columns> FROM a2a_escrows WHERE id = ? AND tenant_id = ? AND store_id = ?".
Result<std::optional<A2AEscrow>, storage::SqliteAccessError> load_a2a_escrow(storage::Connection& connection,
                                                                            std::string_view escrow_id,
                                                                            std::string_view tenant_id,
                                                                            std::string_view store_id);

// The same for a2a_disputes.
Result<std::optional<A2ADispute>, storage::SqliteAccessError> load_a2a_dispute(storage::Connection& connection,
                                                                              std::string_view dispute_id,
                                                                              std::string_view tenant_id,
                                                                              std::string_view store_id);

}  // namespace kestrune::a2a
