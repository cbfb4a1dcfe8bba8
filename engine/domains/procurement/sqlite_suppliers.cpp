// SQLite suppliers: creation with a generated code, lookups, the merged
// update, deactivation, and the filtered list and its count.
#include <utility>

#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/domains/procurement/purchase_order_rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;
using storage::Statement;

// Values are bound by position, so the parameter list in create_supplier has to follow this column
// order exactly. A new column needs its name, its placeholder and its value added at the same
// place.
constexpr std::string_view kInsertSupplier =
    "INSERT INTO suppliers (id, supplier_code, name, contact_name, email, phone, website, address, city, state, "
    "postal_code, country, tax_id, payment_terms, currency, lead_time_days, minimum_order, is_active, notes, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Writes every editable column on each update; update_supplier fills in the stored value where no
// change was given. supplier_code and created_at are not in the list, so an update leaves them as
// they were.
constexpr std::string_view kUpdateSupplier =
    "UPDATE suppliers SET name = ?, contact_name = ?, email = ?, phone = ?, website = ?, address = ?, city = ?, "
    "state = ?, postal_code = ?, country = ?, tax_id = ?, payment_terms = ?, currency = ?, lead_time_days = ?, "
    "minimum_order = ?, is_active = ?, notes = ?, updated_at = ? WHERE id = ?";
// The row stays in the table, so lookups by id or code still find a deactivated supplier.
constexpr std::string_view kDeactivateSupplier = "UPDATE suppliers SET is_active = 0, updated_at = ? WHERE id = ?";
constexpr std::string_view kSelectByCode = "SELECT * FROM suppliers WHERE supplier_code = ?";

// Writes the decimal as text, which keeps its digits exact where a floating-point value could
// round them. An absent value becomes NULL and stays distinct from a stored zero.
SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return SqlParam(value->to_string());
  return SqlParam(nullptr);
}

// The WHERE part shared by the list and the count. The search text is
// looked for as written: "%", "_" and "\" in it are literal, so a name
// search cannot turn into a pattern that matches every supplier.
void append_supplier_filter(std::string& sql, SqlParams& params, const SupplierFilter& f) {
  // Lowering both sides ignores case, but SQLite's built-in LOWER folds ASCII letters only: "ACME"
  // finds "Acme", while "É" and "é" remain different.
  if (f.search) {
    // The C++ literal puts a single backslash into the SQL. The ESCAPE clause is what gives that
    // character its meaning; without it SQLite would treat the backslashes in the pattern as
    // ordinary text.
    sql += " AND LOWER(name) LIKE LOWER(?) ESCAPE '\\'";
    // The outer "%" signs make this a search anywhere in the name. A search for "50%" gives the
    // pattern "%50\%%", which matches names containing "50%" and not every name containing "50".
    params.emplace_back("%" + storage::escape_like_pattern(*f.search) + "%");
  }
  if (f.country) {
    sql += " AND country = ?";
    params.emplace_back(*f.country);
  }
  // False and absent mean the same and include inactive suppliers too. The filter has no setting
  // that lists inactive ones alone.
  if (f.active_only.value_or(false)) sql += " AND is_active = 1";
}

// Turns a missing row into NotFound, for callers that expect the supplier to exist. The commerce
// error is boxed so that it can travel through the storage error type the connection helpers work
// with.
Result<Supplier, SqliteAccessError> require_supplier(Connection& c, const Uuid& id) {
  KR_ASSIGN(std::optional<Supplier> found, read_supplier_by_id(c, id));
  if (!found) return Err(boxed(CommerceError::not_found()));
  return std::move(*found);
}

}  // namespace

Result<Supplier, CommerceError> SqlitePurchaseOrderRepository::create_supplier(CreateSupplier input) const {
  // The id is drawn here and not by the database, so the row can be read back by it after the
  // insert.
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  // The order follows kInsertSupplier. A code is generated when none was given; an empty one
  // counts as given and is used as it is. Payment terms default to due on receipt and the currency
  // to USD, the new supplier starts active, and both timestamps take the same instant.
  const SqlParams params = {
      id.to_string(),
      input.supplier_code ? *input.supplier_code : generate_supplier_code(),
      input.name,
      storage::optional_text_param(input.contact_name),
      storage::optional_text_param(input.email),
      storage::optional_text_param(input.phone),
      storage::optional_text_param(input.website),
      storage::optional_text_param(input.address),
      storage::optional_text_param(input.city),
      storage::optional_text_param(input.state),
      storage::optional_text_param(input.postal_code),
      storage::optional_text_param(input.country),
      storage::optional_text_param(input.tax_id),
      std::string(payment_terms_text(input.payment_terms.value_or(PaymentTerms::DueOnReceipt))),
      input.currency ? input.currency->to_string() : std::string("USD"),
      storage::optional_i32_param(input.lead_time_days),
      optional_decimal_param(input.minimum_order),
      std::int64_t{1},
      storage::optional_text_param(input.notes),
      now,
      now,
  };
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<Supplier, SqliteAccessError> {
    // A rejected insert returns its error here, before the read-back.
    KR_TRY(storage::run_statement(c, kInsertSupplier, params));
    return require_supplier(c, id);
  });
}

Result<std::optional<Supplier>, CommerceError> SqlitePurchaseOrderRepository::get_supplier(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return read_supplier_by_id(c, id); });
}

Result<std::optional<Supplier>, CommerceError> SqlitePurchaseOrderRepository::get_supplier_by_code(
    const std::string& code) const {
  return storage::query_optional_row<Supplier>(pool_, kSelectByCode, {code}, map_supplier_row);
}

Result<Supplier, CommerceError> SqlitePurchaseOrderRepository::update_supplier(const Uuid& id,
                                                                               UpdateSupplier changes) const {
  // The stored row is read and the merged row written in one transaction. As the update writes
  // back unchanged columns too, a change made by someone else between the two steps would
  // otherwise be overwritten with old values.
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Result<Supplier, SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    KR_ASSIGN(Statement select, c.prepare_cached("SELECT * FROM suppliers WHERE id = ?"));
    select.bind_text(1, id.to_string());
    // An unknown id fails here as a missing row, before anything is written.
    KR_ASSIGN(Supplier s, storage::single_row<Supplier>(select, map_supplier_row));
    // Finishes the read before the same connection writes to the table.
    select.reset();
    // A given text wins even when it is empty; an absent one keeps the stored value. With a stored
    // phone "555", a change of "" passes on "" and no change passes on "555". A field can
    // therefore be replaced but not set back to absent.
    auto text = [](std::optional<std::string>& given, std::optional<std::string>& kept) {
      return storage::optional_text_param(given ? given : kept);
    };
    // The values follow the placeholders of kUpdateSupplier, with the id last for the WHERE
    // clause. updated_at moves forward even when no field was given.
    KR_TRY(storage::run_statement(
        c, kUpdateSupplier,
        {changes.name ? *changes.name : s.name,
         text(changes.contact_name, s.contact_name),
         text(changes.email, s.email),
         text(changes.phone, s.phone),
         text(changes.website, s.website),
         text(changes.address, s.address),
         text(changes.city, s.city),
         text(changes.state, s.state),
         text(changes.postal_code, s.postal_code),
         text(changes.country, s.country),
         text(changes.tax_id, s.tax_id),
         std::string(payment_terms_text(changes.payment_terms.value_or(s.payment_terms))),
         changes.currency.value_or(s.currency).to_string(),
         storage::optional_i32_param(changes.lead_time_days ? changes.lead_time_days : s.lead_time_days),
         optional_decimal_param(changes.minimum_order ? changes.minimum_order : s.minimum_order),
         storage::flag_param(changes.is_active.value_or(s.is_active)),
         text(changes.notes, s.notes),
         now,
         id.to_string()}));
    // Returns what the table now holds instead of the record s, which still has the values from
    // before the update.
    return require_supplier(c, id);
  });
}

Result<std::vector<Supplier>, CommerceError> SqlitePurchaseOrderRepository::list_suppliers(
    SupplierFilter filter) const {
  // The search text is checked before any SQL is built, so a refused text returns its error
  // without a query being run.
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  std::string sql = "SELECT * FROM suppliers WHERE 1=1";
  SqlParams params;
  // Adds conditions and their values in step; the page limits that follow are plain unsigned
  // numbers and need no parameters.
  append_supplier_filter(sql, params, filter);
  // The list pages by its own rule: 100 rows without a limit, and no maximum.
  sql += " ORDER BY name ASC LIMIT " + std::to_string(filter.limit.value_or(kDefaultSupplierPage)) + " OFFSET " +
         std::to_string(filter.offset.value_or(0));
  return storage::query_rows<Supplier>(pool_, sql, params, map_supplier_row);
}

// Marks the supplier inactive and deletes nothing. An id without a row changes no rows, which
// SQLite does not treat as an error, and repeating the call just sets a newer updated_at.
Status<CommerceError> SqlitePurchaseOrderRepository::delete_supplier(const Uuid& id) const {
  return storage::execute_autocommit(pool_, kDeactivateSupplier, {Instant::now().to_rfc3339(), id.to_string()});
}

Result<std::int64_t, CommerceError> SqlitePurchaseOrderRepository::count_suppliers(SupplierFilter filter) const {
  // Applies the same check as list_suppliers, so a search text refused there is refused here too.
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  std::string sql = "SELECT COUNT(*) FROM suppliers WHERE 1=1";
  SqlParams params;
  // Shares the conditions of the list but not its limit and offset, so the result is the number of
  // suppliers over all pages.
  append_supplier_filter(sql, params, filter);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return storage::query_count(c, sql, params); });
}

}  // namespace kestrune::procurement
