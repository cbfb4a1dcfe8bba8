// SQLite warranties: registration, reads by id, number and serial, updates,
// lists and counts, and the lifecycle steps void, expire and transfer. Every
// write reads its result back inside its own transaction, so a caller never
// sees a failure for a change that stays committed.
#include <utility>

#include "engine/domains/warranties/repository.hpp"
#include "engine/domains/warranties/warranty_rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warranties {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;
using storage::Statement;

// Adds one condition for each filter field that is set and leaves the SQL alone for the rest. The
// caller's text must already end in "WHERE 1=1", so that it stays valid with no filter at all and
// no condition has to know whether it is the first. Paging is left to the caller, because
// list_rows and count share this function and only the list is paged.
void append_filter(storage::StatementBuilder& q, const WarrantyFilter& filter) {
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.product_id) q.equal("product_id", filter.product_id->to_string());
  if (filter.sku) q.equal("sku", *filter.sku);
  if (filter.serial_number) q.equal("serial_number", *filter.serial_number);
  if (filter.warranty_type) q.equal("warranty_type", std::string(warranty_type_text(*filter.warranty_type)));
  if (filter.status) q.equal("status", std::string(warranty_status_text(*filter.status)));
  // Absent and false both add nothing, so false does not ask for inactive rows. A NULL end date
  // needs its own test, since a comparison with NULL is never true in SQL and would drop
  // open-ended warranties. The condition is joined to the others: together with a status filter of
  // expired, no row can match.
  if (filter.active_only.value_or(false))
    q.where("status = 'active' AND (end_date IS NULL OR end_date > datetime('now'))");
}

// A status change checked on the stored row inside the transaction that
// writes it: `refusal` gives the text that refuses the stored status, or
// nothing to let it pass.
template <typename Refusal>
Result<Warranty, CommerceError> change_status(const storage::DbPool& pool, const Uuid& id, WarrantyStatus to,
                                              Refusal&& refusal) {
  // The check and the write use the same connection and transaction, so the status that was
  // checked is the one being replaced. An unknown id ends the step in load_existing_warranty,
  // before the refusal is asked.
  return in_transaction(pool, [&](Connection& c) -> Result<Warranty, SqliteAccessError> {
    KR_ASSIGN(Warranty stored, load_existing_warranty(c, id));
    if (std::optional<std::string_view> text = refusal(stored.status))
      return Err(boxed(CommerceError::validation(std::string(*text))));
    // Only the status is filled in. The write goes through the same helper as update and
    // update_batch_atomic, so a change to that helper also reaches void_warranty and expire.
    UpdateWarranty update;
    update.status = to;
    return update_warranty_on(c, id, update, Instant::now());
  });
}

Result<std::vector<Warranty>, CommerceError> list_rows(const storage::DbPool& pool, const WarrantyFilter& filter) {
  storage::StatementBuilder q("SELECT * FROM warranties WHERE 1=1");
  append_filter(q, filter);
  q.append(" ORDER BY created_at DESC");
  // Paging must come last, because SQLite accepts LIMIT only after ORDER BY.
  q.page(filter.limit, filter.offset);
  return storage::query_rows<Warranty>(pool, q.sql(), q.params(), map_warranty_row);
}

}  // namespace

Result<Warranty, CommerceError> SqliteWarrantyRepository::create(CreateWarranty input) const {
  // Input that cannot be prepared is refused here, before any transaction is opened.
  KR_ASSIGN(Warranty prepared, prepare_warranty(std::move(input)));
  return in_transaction(pool_, [&](Connection& c) -> Result<Warranty, SqliteAccessError> {
    KR_TRY(insert_warranty(c, prepared));
    // The id is already fixed in the prepared value, so the new row can be found without asking
    // SQLite for a row id. The caller gets the row as stored, not the prepared copy.
    return load_existing_warranty(c, prepared.id);
  });
}

// An unknown id gives an empty optional, not an error. create_claim and check_payouts rely on this
// and turn the empty value into not_found themselves.
Result<std::optional<Warranty>, CommerceError> SqliteWarrantyRepository::get_warranty(const Uuid& id) const {
  return storage::query_optional_row<Warranty>(pool_, "SELECT * FROM warranties WHERE id = ?",
                                               {SqlParam(id.to_string())}, map_warranty_row);
}

Result<std::optional<Warranty>, CommerceError> SqliteWarrantyRepository::get_by_number(
    const std::string& number) const {
  return storage::query_optional_row<Warranty>(pool_, "SELECT * FROM warranties WHERE warranty_number = ?",
                                               {SqlParam(number)}, map_warranty_row);
}

// Gives at most one warranty. The serial_number filter of list is the way to get every row with
// that serial.
Result<std::optional<Warranty>, CommerceError> SqliteWarrantyRepository::get_by_serial(
    const std::string& serial_number) const {
  return storage::query_optional_row<Warranty>(pool_, "SELECT * FROM warranties WHERE serial_number = ?",
                                               {SqlParam(serial_number)}, map_warranty_row);
}

// Goes straight to the shared update helper, without the status refusals that void_warranty and
// expire put in front of it.
Result<Warranty, CommerceError> SqliteWarrantyRepository::update(const Uuid& id, UpdateWarranty input) const {
  const Instant now = Instant::now();
  return in_transaction(pool_, [&](Connection& c) { return update_warranty_on(c, id, input, now); });
}

Result<std::vector<Warranty>, CommerceError> SqliteWarrantyRepository::list(WarrantyFilter filter) const {
  return list_rows(pool_, filter);
}

// Only the customer is set, so the page limits are whatever a fresh WarrantyFilter holds.
Result<std::vector<Warranty>, CommerceError> SqliteWarrantyRepository::list_for_customer(
    const Uuid& customer_id) const {
  WarrantyFilter filter;
  filter.customer_id = customer_id;
  return list_rows(pool_, filter);
}

Result<std::vector<Warranty>, CommerceError> SqliteWarrantyRepository::list_for_order(const Uuid& order_id) const {
  WarrantyFilter filter;
  filter.order_id = order_id;
  return list_rows(pool_, filter);
}

// Any status other than expired or voided may be voided, a transferred warranty included. A second
// call on the same id is an error, not a silent success, and delete_batch inherits that for each
// of its items.
Result<Warranty, CommerceError> SqliteWarrantyRepository::void_warranty(const Uuid& id) const {
  return change_status(pool_, id, WarrantyStatus::Voided, [](WarrantyStatus s) -> std::optional<std::string_view> {
    if (s == WarrantyStatus::Expired) return "Cannot void an expired warranty";
    if (s == WarrantyStatus::Voided) return "Warranty is already voided";
    return std::nullopt;
  });
}

// Looks only at the stored status, not at the end date, so a warranty can be expired ahead of its
// term. Together with void_warranty this makes expired and voided closed to each other: neither
// step can turn one into the other.
Result<Warranty, CommerceError> SqliteWarrantyRepository::expire(const Uuid& id) const {
  return change_status(pool_, id, WarrantyStatus::Expired, [](WarrantyStatus s) -> std::optional<std::string_view> {
    if (s == WarrantyStatus::Expired) return "Warranty is already expired";
    if (s == WarrantyStatus::Voided) return "Cannot expire a voided warranty";
    return std::nullopt;
  });
}

// Status is tested before ownership, so a voided warranty offered to its present owner is reported
// as voided. The transferred status does not block a further transfer: after A to B, B to C
// passes, while B to B is refused.
Result<Warranty, CommerceError> SqliteWarrantyRepository::transfer(const Uuid& id, const Uuid& new_customer_id) const {
  return in_transaction(pool_, [&](Connection& c) -> Result<Warranty, SqliteAccessError> {
    KR_ASSIGN(Warranty stored, load_existing_warranty(c, id));
    if (stored.status == WarrantyStatus::Expired)
      return Err(boxed(CommerceError::validation("Cannot transfer an expired warranty")));
    if (stored.status == WarrantyStatus::Voided)
      return Err(boxed(CommerceError::validation("Cannot transfer a voided warranty")));
    if (stored.customer_id == new_customer_id)
      return Err(boxed(CommerceError::validation("Warranty already belongs to this customer")));
    // Owner and status change in one statement, with the values bound in the order of the question
    // marks. The row then holds 'transferred', so it no longer matches the active_only filter,
    // which asks for 'active'.
    KR_TRY(storage::run_statement(c, "UPDATE warranties SET customer_id = ?, status = ?, updated_at = ? WHERE id = ?",
                                  {SqlParam(new_customer_id.to_string()), SqlParam(std::string("transferred")),
                                   SqlParam(Instant::now().to_rfc3339()), SqlParam(id.to_string())}));
    return load_existing_warranty(c, id);
  });
}

// Ignores the filter's limit and offset, so it gives the full total behind a page. With 45 matches
// and a limit of 20, list returns 20 rows and this returns 45.
Result<std::int64_t, CommerceError> SqliteWarrantyRepository::count(WarrantyFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM warranties WHERE 1=1");
  append_filter(q, filter);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

}  // namespace kestrune::warranties
