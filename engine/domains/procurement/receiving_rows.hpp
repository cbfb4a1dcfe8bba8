// Row mapping of receipts, receipt lines and put-away tasks, and the reads
// and writes on a held connection that several receiving operations share
// (inside their write unit or not).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/procurement/receiving_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::procurement {

// A "SELECT *" row of each table; every failure names the record ("receipt",
// "receipt_item", "put_away") and column, and ends the mapping.
Result<Receipt, storage::SqliteAccessError> map_receipt_row(const storage::Statement& row);
Result<ReceiptLine, storage::SqliteAccessError> map_receipt_line_row(const storage::Statement& row);
Result<PutAway, storage::SqliteAccessError> map_put_away_row(const storage::Statement& row);

// One receipt or task by id on `connection`, or none.
Result<std::optional<Receipt>, storage::SqliteAccessError> select_receipt(storage::Connection& connection,
                                                                          const Uuid& id);
Result<std::optional<PutAway>, storage::SqliteAccessError> select_put_away(storage::Connection& connection,
                                                                           const Uuid& id);

// A core error carried out of a write unit's body.
storage::SqliteAccessError boxed(CommerceError error);
// An exact sum: its overflow text ("Addition overflowed") as a ValidationError.
Result<Decimal, storage::SqliteAccessError> checked_sum(Result<Decimal, std::string> sum);

// What create_receipt writes, worked out before its statements run.
struct ReceiptDraft {
  Uuid id;
  std::string id_text;
  std::string receipt_number;
  bool number_generated = false;  // only a generated number is drawn again on a clash
  std::string now;                // created_at and updated_at of the receipt and its lines
  std::string expected_quantity;  // sum of the lines
  CreateReceipt input;
};

// The id, number, clock reading and expected sum of a new receipt
// ("Addition overflowed" as a ValidationError).
Result<ReceiptDraft, CommerceError> draft_receipt(CreateReceipt input);

// Inserts the receipt and its lines on `connection`, inside the caller's
// unit, drawing a new number when a generated one is taken (at most
// kReceiptNumberAttempts inserts), and reads the receipt back.
Result<Receipt, storage::SqliteAccessError> insert_receipt(storage::Connection& connection, ReceiptDraft& draft);

}  // namespace kestrune::procurement
