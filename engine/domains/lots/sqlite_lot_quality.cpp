// SQLite lot quality and history: quarantine and its release, the journal
// read, certificates, the expiry lists and the trace of where a lot came
// from and where it went.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/lots/repository.hpp"
#include "engine/domains/lots/rows.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::lots {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Holds and releases lots, keeps their certificates, lists lots by expiry and traces where a lot
// came from and went. Quarantine and release each change the lot and journal the change in one
// unit, then read the lot again after the commit to return it. The expiry lists share lot_query,
// while the trace joins references stored on the lot with its consumed and shipped journal rows.
// Certificate writes are single statements and need no unit.
constexpr std::string_view kQuarantine =
    "UPDATE lots SET status = ?, quantity_quarantined = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kSelectQuarantined = "SELECT quantity_quarantined FROM lots WHERE id = ?";
// Sets the lot to active whatever its status was, and writes zero as text like the other stored
// decimals.
constexpr std::string_view kReleaseQuarantine =
    "UPDATE lots SET status = 'active', quantity_quarantined = '0', updated_at = ? WHERE id = ?";
constexpr std::string_view kSelectTransactions =
    "SELECT * FROM lot_transactions WHERE lot_id = ? ORDER BY created_at DESC LIMIT ?";
constexpr std::string_view kInsertCertificate =
    "INSERT INTO lot_certificates (id, lot_id, certificate_type, certificate_number,\n"
    "document_url, issued_by, issued_at, expires_at, notes,\n"
    "created_at)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectCertificates =
    "SELECT * FROM lot_certificates WHERE lot_id = ? ORDER BY created_at DESC";
constexpr std::string_view kDeleteCertificate = "DELETE FROM lot_certificates WHERE id = ?";
// The stored expiry is RFC 3339 text and datetime('now') has a blank where
// it has a "T": on the current UTC day every stored expiry sorts after
// "now", so the lists work by whole UTC days.
constexpr std::string_view kSelectExpiring =
    "SELECT * FROM lots WHERE status = 'active' AND expiration_date IS NOT NULL\n"
    "AND expiration_date <= ? AND expiration_date > datetime('now')\n"
    "ORDER BY expiration_date ASC";
// Complements the expiring list: one takes expiries after "now", the other those up to it. At
// 12:00 UTC a lot that expired at 08:00 the same day is not listed here yet, because "T" sorts
// after a blank; it appears once the UTC day has changed.
constexpr std::string_view kSelectExpired =
    "SELECT * FROM lots WHERE status = 'active' AND expiration_date IS NOT NULL\n"
    "AND expiration_date <= datetime('now') ORDER BY expiration_date ASC";
// The trace reads these columns by position, from reference_type at 1 to created_at at 4. The
// transaction type at 0 serves only the filter and is not read.
constexpr std::string_view kSelectDownstream =
    "SELECT transaction_type, reference_type, reference_id, quantity, created_at\n"
    "FROM lot_transactions WHERE lot_id = ? AND transaction_type IN ('consumed', 'shipped')\n"
    "ORDER BY created_at ASC";

constexpr std::string_view kTransactionRecord = "lot_transaction";
constexpr std::string_view kQuarantineReason = "Released from quarantine";

// The cutoff is compared as RFC 3339 text, which orders instants only while
// the year has four digits.
constexpr std::int32_t kLastComparableYear = 9999;

// An unknown reference type becomes Other instead of failing, so one unusual journal row does not
// stop the whole trace. The match is exact, including case.
LotTraceEntryKind trace_kind(std::string_view reference_type) {
  if (reference_type == "work_order") return LotTraceEntryKind::WorkOrder;
  if (reference_type == "order") return LotTraceEntryKind::Order;
  if (reference_type == "shipment") return LotTraceEntryKind::Shipment;
  return LotTraceEntryKind::Other;
}

Result<std::vector<Lot>, CommerceError> lot_query(const storage::DbPool& pool, std::string_view sql,
                                                  const storage::SqlParams& params) {
  return storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<std::vector<Lot>, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(sql));
    // Must come before query_lot_rows, which reads the rows but binds nothing. The vector is
    // complete before the connection is given back.
    storage::bind_params(select, params);
    return query_lot_rows(select);
  });
}

}  // namespace

// A repeated call keeps what quarantine already holds: the hold is always
// remaining minus reserved, so the free part computed with the old hold
// subtracted never replaces the whole hold.
Result<Lot, CommerceError> SqliteLotRepository::quarantine(const Uuid& id, const std::string& reason) const {
  auto unit = run_lot_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    // A missing lot leaves the unit here, before anything is written.
    KR_ASSIGN(Lot lot, query_lot_by_id(c, id));
    // With 10 remaining, 3 reserved and nothing held, the hold is 7 and the change 7. A second
    // call gives 7 again and a change of 0. If reservations have grown to 5 by then, the hold
    // drops to 5 and the change is -2.
    KR_ASSIGN(Decimal held, checked(lot.quantity_remaining.checked_sub(lot.quantity_reserved)));
    // If more is reserved than remains, nothing is free to hold. The lot still goes into
    // quarantine, with a hold of zero.
    if (held.is_negative()) held = Decimal::zero();
    KR_ASSIGN(Decimal change, checked(held.checked_sub(lot.quantity_quarantined)));
    KR_TRY(storage::run_statement(c, kQuarantine, {std::string(lot_status_text(LotStatus::Quarantine)),
                                                   held.to_string(), now, lot.id.to_string()}));
    // Journals the change rather than the hold, so repeated calls do not count the same quantity
    // twice. A change of zero still leaves a row, which keeps the reason given.
    KR_TRY(insert_lot_transaction(c, lot.id, LotTransactionType::Quarantined, change, "quarantine", lot.id,
                                  std::nullopt, std::nullopt, reason, std::nullopt));
    return Unit{};
  });
  KR_TRY(unit);
  // Read after the commit, so the caller gets the stored state. The lot can be gone by then if
  // another writer removed it, hence the check that follows.
  KR_ASSIGN(std::optional<Lot> lot, get(id));
  if (!lot) return Err(CommerceError::not_found());
  return std::move(*lot);
}

Result<Lot, CommerceError> SqliteLotRepository::release_quarantine(const Uuid& id) const {
  const std::string id_text = id.to_string();
  auto unit = run_lot_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectQuarantined));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool found, select.step());
    // The update below would simply match no row for an unknown id, so the missing lot has to be
    // caught here, before a journal row is written for it.
    if (!found) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(std::string text, select.get_text(0));
    // The held quantity must be read before the update overwrites it with zero, as the journal
    // records how much was released. A lot that held 7 gets a row of 7; one that held nothing gets
    // a row of 0.
    auto held = storage::parse_decimal_field(text, "lot", "quantity_quarantined");
    if (!held.ok()) return boxed(std::move(held).error());
    KR_TRY(storage::run_statement(c, kReleaseQuarantine, {now, id_text}));
    KR_TRY(insert_lot_transaction(c, id, LotTransactionType::QuarantineReleased, held.value(),
                                  "quarantine_release", id, std::nullopt, std::nullopt,
                                  std::string(kQuarantineReason), std::nullopt));
    return Unit{};
  });
  KR_TRY(unit);
  KR_ASSIGN(std::optional<Lot> lot, get(id));
  if (!lot) return Err(CommerceError::not_found());
  return std::move(*lot);
}

Result<std::vector<LotTransaction>, CommerceError> SqliteLotRepository::get_transactions(
    const Uuid& lot_id, std::uint32_t limit) const {
  // The limit is widened to 64 bits so that its full unsigned range stays positive; SQLite takes a
  // negative limit as no limit. A limit of 0 gives an empty list.
  return storage::query_rows<LotTransaction>(pool_, kSelectTransactions,
                                             {lot_id.to_string(), std::int64_t{limit}}, map_lot_transaction_row);
}

Result<LotCertificate, CommerceError> SqliteLotRepository::add_certificate(CreateLotCertificate input) const {
  // The record is filled first and then both bound and returned, so the caller gets the new id and
  // creation instant without another read. The bound values must follow the column order of the
  // insert.
  LotCertificate c;
  c.id = Uuid::new_v4();
  c.lot_id = input.lot_id;
  c.certificate_type = input.certificate_type;
  c.certificate_number = std::move(input.certificate_number);
  c.document_url = std::move(input.document_url);
  c.issued_by = std::move(input.issued_by);
  c.issued_at = input.issued_at;
  c.expires_at = input.expires_at;
  c.notes = std::move(input.notes);
  c.created_at = Instant::now();
  KR_TRY(storage::execute_autocommit(
      pool_, kInsertCertificate,
      {c.id.to_string(), c.lot_id.to_string(), std::string(certificate_type_text(c.certificate_type)),
       storage::optional_text_param(c.certificate_number), storage::optional_text_param(c.document_url),
       storage::optional_text_param(c.issued_by), optional_instant_param(c.issued_at),
       optional_instant_param(c.expires_at), storage::optional_text_param(c.notes), c.created_at.to_rfc3339()}));
  return c;
}

Result<std::vector<LotCertificate>, CommerceError> SqliteLotRepository::get_certificates(const Uuid& lot_id) const {
  return storage::query_rows<LotCertificate>(pool_, kSelectCertificates, {lot_id.to_string()},
                                             map_lot_certificate_row);
}

Status<CommerceError> SqliteLotRepository::delete_certificate(const Uuid& certificate_id) const {
  return storage::execute_autocommit(pool_, kDeleteCertificate, {certificate_id.to_string()});
}

Result<std::vector<Lot>, CommerceError> SqliteLotRepository::get_expiring(std::int32_t days) const {
  const Instant now = Instant::now();
  // A window ending before now holds no lot expiring after now, however far
  // back it reaches, as long as its cutoff is a date at all.
  if (days < 0) {
    // The date is worked out only to reject an offset that leaves the calendar, so an absurd
    // negative value fails while an ordinary one, such as -5, gives an empty list without a query.
    if (!now.date().plus_days(days)) return Err(CommerceError::validation_error("expiry horizon out of range"));
    return std::vector<Lot>{};
  }
  const Instant cutoff = now.plus_days(days);
  const std::int32_t year = cutoff.date().year();
  // As text "10000" sorts before "2999", so a cutoff with a five-digit year would shut out lots
  // that expire well before it. Such a horizon is refused instead of returning a list that is too
  // short.
  if (year < 0 || year > kLastComparableYear) {
    return Err(CommerceError::validation_error("expiry horizon out of range"));
  }
  return lot_query(pool_, kSelectExpiring, {cutoff.to_rfc3339()});
}

Result<std::vector<Lot>, CommerceError> SqliteLotRepository::get_expired() const {
  return lot_query(pool_, kSelectExpired, {});
}

Result<LotTrace, CommerceError> SqliteLotRepository::trace(const Uuid& id) const {
  KR_ASSIGN(std::optional<Lot> found, get(id));
  if (!found) return Err(CommerceError::not_found());
  LotTrace trace;
  trace.lot = std::move(*found);
  // Refers to the lot inside the trace, as the local one has just been moved from. The entries
  // below and the row lambda read through it.
  const Lot& lot = trace.lot;
  // A lot can carry both a purchase order and a work order, and then gets two upstream entries,
  // the purchase order first. Both use the produced quantity and the creation instant of the lot,
  // since these links come from the lot itself and not from the journal.
  if (lot.purchase_order_id) {
    trace.upstream.push_back(LotTraceEntry{LotTraceEntryKind::PurchaseOrder, *lot.purchase_order_id,
                                           lot.lot_number, lot.quantity_produced, lot.created_at});
  }
  if (lot.work_order_id) {
    trace.upstream.push_back(LotTraceEntry{LotTraceEntryKind::WorkOrder, *lot.work_order_id, lot.lot_number,
                                           lot.quantity_produced, lot.created_at});
  }
  // Each consumed or shipped row becomes one entry, oldest first and without merging, so two
  // shipments under one reference stay separate. A bad id, quantity or instant fails the whole
  // trace.
  auto downstream_entry = [&](const Statement& row) -> Result<LotTraceEntry, SqliteAccessError> {
    LotTraceEntry e;
    e.lot_number = lot.lot_number;
    KR_ASSIGN(std::string reference_type, row.get_text(1));
    e.kind = trace_kind(reference_type);
    KR_ASSIGN(std::string reference_id, row.get_text(2));
    KR_ASSIGN(e.reference_id, storage::parse_uuid_sql(reference_id, kTransactionRecord, "reference_id"));
    KR_ASSIGN(std::string quantity, row.get_text(3));
    KR_ASSIGN(e.quantity, storage::parse_decimal_sql(quantity, kTransactionRecord, "quantity"));
    KR_ASSIGN(std::string created, row.get_text(4));
    KR_ASSIGN(e.occurred_at, storage::parse_datetime_sql(created, kTransactionRecord, "created_at"));
    return e;
  };
  // The lambda captures by reference, which holds because the rows are all mapped before this call
  // returns. The lot was read earlier and on its own, so a journal row written in between can
  // still appear here.
  KR_ASSIGN(trace.downstream,
            storage::query_rows<LotTraceEntry>(pool_, kSelectDownstream, {id.to_string()}, downstream_entry));
  return trace;
}

}  // namespace kestrune::lots
