// Shared customer statements: row mapping, insert and the version-guarded update.
#include "engine/domains/customers/customer_rows.hpp"

#include "engine/core/json_write.hpp"
#include "engine/core/validators.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::bind_params;
using storage::flag_param;
using storage::now_text;
using storage::serialize_string_list_json;

namespace {

// Rows become customers through read_customer_row, which is given column positions:
// customer_columns finds them by name for arbitrary results, and kNamedCustomerColumns fixes them
// for the single-row reads. An insert builds its record from the bound values, while an update
// reads the version, checks the fields and then writes only if that version still stands. Domain
// errors are boxed into SqliteAccessError, so they and storage failures leave by one return type.
// Nothing here begins or commits a transaction; the connection and its scope belong to the caller.
constexpr const char* kEntity = "customer";
// The default address columns and version are not listed, so the table's own defaults fill them.
constexpr const char* kInsertCustomer =
    "INSERT INTO customers (id, email, first_name, last_name, phone, status, accepts_marketing, "
    "email_verified, tags, metadata, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectVersion = "SELECT version FROM customers WHERE id = ?";
// There is no status filter, so a deleted customer still holds its e-mail address.
constexpr const char* kSelectIdByEmail = "SELECT id FROM customers WHERE email = ?";

SqliteAccessError boxed(CommerceError error) {
  return SqliteAccessError::boxed(std::move(error));
}

// Lets the core validators, which fail with CommerceError, be used under KR_TRY in functions that
// return SqliteAccessError.
Status<SqliteAccessError> boxed_status(Status<CommerceError> status) {
  if (!status.ok()) return Err(boxed(std::move(status).error()));
  return Unit{};
}

}  // namespace

Result<CustomerStatus, SqliteAccessError> parse_customer_status_column(std::string_view text) {
  // Unknown text fails the row; it does not fall back to the Active default of Customer::status.
  if (auto status = parse_customer_status(text)) return *status;
  return Err(storage::no_matching_variant(kCustomerStatusTypePath, "customer", "status", text));
}

namespace {

// The order must be that of CustomerColumn, because the positions found are indexed by that enum.
// A new column has to be added to the enum, this list, both named SELECTs and
// kNamedCustomerColumns together.
constexpr std::string_view kCustomerColumnNames[kCustomerColumnCount] = {
    "id", "email", "first_name", "last_name", "phone", "status", "accepts_marketing",
    "email_verified", "tags", "metadata", "default_shipping_address_id",
    "default_billing_address_id", "created_at", "updated_at"};
// Compared byte for byte, so a list stored as "[ ]" still goes through the JSON parser.
constexpr std::string_view kEmptyJsonList = "[]";

}  // namespace

Result<CustomerColumns, SqliteAccessError> customer_columns(const Statement& row) {
  return storage::column_positions(row, kCustomerColumnNames);
}

namespace {

// Fills `c` from the row (see map_customer_row); the record is built in place
// so that a single-row read does not move it between wrappers.
Status<SqliteAccessError> read_customer_row(const Statement& row, const CustomerColumns& at,
                                            Customer& c, const Uuid* known_id = nullptr,
                                            std::string_view known_id_text = {}) {
  // Texts are read in place and copied only into the fields that keep them.
  KR_ASSIGN(std::string_view tags_text, row.get_text_view(at[kCustomerTags]));
  // This view and the tags view point into the current row, so they must be used before the
  // statement is stepped again.
  KR_ASSIGN(std::optional<std::string_view> metadata_text,
            row.get_optional_text_view(at[kCustomerMetadata]));
  KR_ASSIGN(std::string_view id_text, row.get_text_view(at[kCustomerId]));
  // Comparing the texts keeps the shortcut correct for any parameter: when they differ, the stored
  // id is parsed and used.
  if (known_id != nullptr && id_text == known_id_text) {
    c.id = *known_id;
  } else {
    KR_ASSIGN(c.id, storage::parse_uuid_sql(id_text, kEntity, "id"));
  }
  KR_ASSIGN(c.email, row.get_text(at[kCustomerEmail]));
  KR_ASSIGN(c.first_name, row.get_text(at[kCustomerFirstName]));
  KR_ASSIGN(c.last_name, row.get_text(at[kCustomerLastName]));
  KR_ASSIGN(c.phone, row.get_optional_text(at[kCustomerPhone]));
  KR_ASSIGN(std::string_view status_text, row.get_text_view(at[kCustomerStatus]));
  KR_ASSIGN(c.status, parse_customer_status_column(status_text));
  KR_ASSIGN(std::int32_t accepts_marketing, row.get_i32(at[kCustomerAcceptsMarketing]));
  // Any nonzero number counts as true, so a stored 2 reads the same as 1.
  c.accepts_marketing = accepts_marketing != 0;
  KR_ASSIGN(std::int32_t email_verified, row.get_i32(at[kCustomerEmailVerified]));
  c.email_verified = email_verified != 0;
  // Most customers carry no tags; the empty list needs no JSON reader.
  if (tags_text != kEmptyJsonList) {
    KR_ASSIGN(c.tags, storage::parse_string_list_json_sql(tags_text, kEntity, "tags"));
  }
  // NULL leaves the field untouched, as the empty tag list does above. Both rely on the callers
  // passing a freshly built Customer; a reused one would keep its old tags and metadata.
  if (metadata_text) {
    KR_ASSIGN(json::Value metadata,
              storage::parse_json_value_sql(*metadata_text, kEntity, "metadata"));
    c.metadata = std::move(metadata);
  }
  KR_ASSIGN(c.default_shipping_address_id,
            storage::optional_uuid_at(row, at[kCustomerDefaultShipping], kEntity, "default_shipping_address_id"));
  KR_ASSIGN(c.default_billing_address_id,
            storage::optional_uuid_at(row, at[kCustomerDefaultBilling], kEntity, "default_billing_address_id"));
  KR_ASSIGN(std::string_view created_at, row.get_text_view(at[kCustomerCreatedAt]));
  KR_ASSIGN(c.created_at, storage::parse_stored_instant(created_at, kEntity, "created_at"));
  KR_ASSIGN(std::string_view updated_at, row.get_text_view(at[kCustomerUpdatedAt]));
  KR_ASSIGN(c.updated_at, storage::parse_stored_instant(updated_at, kEntity, "updated_at"));
  return Unit{};
}

}  // namespace

Result<Customer, SqliteAccessError> map_customer_row(const Statement& row,
                                                     const CustomerColumns& at) {
  Customer c;
  KR_TRY(read_customer_row(row, at, c));
  return c;
}

Result<std::vector<Customer>, SqliteAccessError> collect_customers(Statement& statement) {
  std::vector<Customer> out;
  CustomerColumns at{};
  // The positions are looked up on the first row and reused for the rest. With no rows the lookup
  // never runs, and the result is an empty vector.
  for (bool first = true;; first = false) {
    KR_ASSIGN(bool has_row, statement.step());
    if (!has_row) break;
    // Found after the first step: SQLite may re-prepare the statement then.
    if (first) {
      KR_ASSIGN(at, customer_columns(statement));
    }
    // A failure here returns at once and drops the customers already collected.
    KR_ASSIGN(Customer value, map_customer_row(statement, at));
    out.push_back(std::move(value));
  }
  return out;
}

Result<std::optional<Customer>, SqliteAccessError> query_one_customer(Connection& connection,
                                                                      std::string_view sql,
                                                                      std::string_view param) {
  std::optional<Customer> found;
  // No known id is passed, so the stored id is always parsed.
  KR_TRY(read_one_customer(connection, sql, param, nullptr, found));
  return found;
}

Status<SqliteAccessError> read_one_customer(Connection& connection, std::string_view sql,
                                            std::string_view param, const Uuid* param_id,
                                            std::optional<Customer>& out) {
  // Emptied before anything can fail or find no row, so the caller never sees a customer left from
  // an earlier read.
  out.reset();
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text_borrowed(1, param);  // param outlives the statement
  KR_ASSIGN(bool has_row, select.step());
  // No row is a success with an empty out; read_customer_by_id is where it becomes an error.
  if (!has_row) return Unit{};
  // The fixed positions hold only for SQL that names its columns in CustomerColumn order, such as
  // the two SELECT constants in the header. A "SELECT *" passed here could put values in the wrong
  // fields.
  return read_customer_row(select, kNamedCustomerColumns, out.emplace(), param_id, param);
}

Result<Customer, SqliteAccessError> read_customer_by_id(Connection& connection, const Uuid& id) {
  KR_ASSIGN(std::optional<Customer> found,
            query_one_customer(connection, kSelectCustomerById, id.to_text()));
  if (!found) return Err(SqliteAccessError::no_row());
  return std::move(*found);
}

Result<Customer, SqliteAccessError> insert_customer(Connection& connection, const Uuid& id,
                                                    const CreateCustomer& input,
                                                    const Instant& now) {
  // Made from the caller's instant and not from the clock, so both stored times and the returned
  // record come from the same moment.
  const std::string now_text = now.to_rfc3339();
  // Absent tags become an empty list, so the column gets JSON text and not NULL, as
  // read_customer_row expects.
  const std::vector<std::string> tags = input.tags.value_or(std::vector<std::string>{});
  const bool accepts_marketing = input.accepts_marketing.value_or(false);
  KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertCustomer));
  insert.bind_text(1, id.to_string())
      .bind_text(2, input.email)
      .bind_text(3, input.first_name)
      .bind_text(4, input.last_name)
      .bind_optional_text(5, input.phone)
      .bind_text(6, customer_status_text(CustomerStatus::Active))
      .bind_int(7, accepts_marketing ? 1 : 0)
      .bind_int(8, 0)
      .bind_text(9, serialize_string_list_json(tags));
  if (input.metadata) {
    insert.bind_text(10, json::to_compact_sorted(*input.metadata));
  } else {
    insert.bind_null(10);
  }
  insert.bind_text(11, now_text).bind_text(12, now_text);
  KR_TRY(insert.execute());

  // The row is not read back, so a change to a value bound above must be repeated here or the
  // returned record will differ from the stored one.
  Customer c;
  c.id = id;
  c.email = input.email;
  c.first_name = input.first_name;
  c.last_name = input.last_name;
  c.phone = input.phone;
  c.status = CustomerStatus::Active;
  c.accepts_marketing = accepts_marketing;
  c.email_verified = false;
  c.tags = tags;
  c.metadata = input.metadata;
  c.created_at = now;
  c.updated_at = now;
  return c;
}

// The order of steps decides which error is reported: an unknown id wins over a bad e-mail, and a
// bad e-mail over a name that is too long. Nothing is written until all present fields have
// passed.
Status<SqliteAccessError> apply_customer_update(Connection& connection, const Uuid& id,
                                                const UpdateCustomer& changes,
                                                const std::string& now) {
  const std::string id_text = id.to_string();
  std::int32_t version = 0;
  {
    // The inner block ends this statement's life before the update is prepared; only the version
    // number is kept.
    KR_ASSIGN(Statement select, connection.prepare_cached(kSelectVersion));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) return Err(boxed(CommerceError::customer_not_found(id_text)));
    KR_ASSIGN(version, select.get_i32(0));
  }

  // updated_at is always set, so the SET list is never empty and the update is valid even when no
  // field is present.
  storage::StatementBuilder q("UPDATE customers SET updated_at = ?");
  q.bind(now);
  if (changes.email) {
    KR_TRY(boxed_status(validate_email(*changes.email)));
    KR_ASSIGN(Statement owner, connection.prepare_cached(kSelectIdByEmail));
    owner.bind_text(1, *changes.email);
    KR_ASSIGN(bool has_row, owner.step());
    if (has_row) {
      KR_ASSIGN(std::string owner_id, owner.get_text(0));
      // Finding the customer's own row is no conflict, so sending the unchanged e-mail again is
      // accepted.
      if (owner_id != id_text)
        return Err(boxed(CommerceError::email_already_exists(*changes.email)));
    }
    q.set("email", *changes.email);
  }
  if (changes.first_name) {
    KR_TRY(boxed_status(
        validate_text_length("customer.first_name", *changes.first_name, kMaxCustomerNameLength)));
    q.set("first_name", *changes.first_name);
  }
  if (changes.last_name) {
    KR_TRY(boxed_status(
        validate_text_length("customer.last_name", *changes.last_name, kMaxCustomerNameLength)));
    q.set("last_name", *changes.last_name);
  }
  // An absent phone means leave the column alone, so this update cannot turn a stored phone back
  // into NULL.
  if (changes.phone) {
    KR_TRY(boxed_status(validate_phone(*changes.phone)));
    q.set("phone", *changes.phone);
  }
  if (changes.status) q.set("status", std::string(customer_status_text(*changes.status)));
  if (changes.accepts_marketing) q.set("accepts_marketing", flag_param(*changes.accepts_marketing));
  if (changes.tags) q.set("tags", serialize_string_list_json(*changes.tags));
  if (changes.metadata) q.set("metadata", json::to_compact_sorted(*changes.metadata));
  // The leading comma relies on the SET list already holding updated_at. With no fields present
  // the text is "UPDATE customers SET updated_at = ?, version = version + 1 WHERE id = ? AND
  // version = ?", and the parameters are now, id and version. Values must be bound in the order of
  // their question marks, so id and version come last.
  q.append(", version = version + 1 WHERE id = ? AND version = ?");
  q.bind(id_text);
  q.bind(std::int64_t{version});

  // The cache is keyed by the SQL text, so each combination of present fields has its own prepared
  // statement.
  KR_ASSIGN(Statement update, connection.prepare_cached(q.sql()));
  bind_params(update, q.params());
  KR_ASSIGN(std::int64_t changed, update.execute());
  // If version 3 was read and another writer has since made it 4, the WHERE clause matches no row
  // and the conflict reports 3. A row removed in between ends here too.
  if (changed == 0)
    return Err(boxed(CommerceError::version_conflict("customer", id_text, version)));
  return Unit{};
}

}  // namespace kestrune::customers
