// SQLite companies: create, read, update, list, delete, and the listing of a
// company's shipping addresses and price overrides.
#include <string>

#include "engine/core/json_write.hpp"
#include "engine/domains/customers/companies/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::bind_params;
using storage::execute_autocommit;
using storage::i64_column;
using storage::now_text;
using storage::optional_i32_column;
using storage::optional_text_column;
using storage::query_optional_row;
using storage::query_rows;
using storage::serialize_string_list_json;
using storage::single_row;
using storage::text_column;

namespace {

// Stores companies and reads them back, together with their shipping addresses and price
// overrides, which are only listed here. Creating and updating each run in one write unit that
// ends by reading the row on the same connection, so callers get the company as stored rather than
// a copy of their input. The company readers share one row mapper, while addresses and overrides
// have their own. Filters and partial updates build their SQL as they go, with values bound to
// placeholders and kept in the same order as the text.
constexpr const char* kEntity = "company";
// The status is a literal, so a new company starts active whatever the caller sends. That leaves
// 11 placeholders for 12 columns.
constexpr const char* kInsertCompany =
    "INSERT INTO companies (id, name, reference, email, phone, currency, payment_terms_days, "
    "status, tags, metadata, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, ?, 'active', ?, ?, ?, ?)";
constexpr const char* kSelectCompany = "SELECT * FROM companies WHERE id = ?";
constexpr const char* kDeleteCompany = "DELETE FROM companies WHERE id = ?";
// Flags are stored as numbers, so the descending order puts 1, a default address, before 0.
constexpr const char* kSelectAddresses =
    "SELECT * FROM company_shipping_addresses WHERE company_id = ? "
    "ORDER BY is_default DESC, created_at ASC";
// No order is asked for, so callers cannot rely on the sequence of the overrides.
constexpr const char* kSelectOverrides = "SELECT * FROM company_price_overrides WHERE company_id = ?";

using storage::instant_of, storage::uuid_of;

// Stops at the first column that fails to read or parse and returns its error, so no half-filled
// company gets out.
Result<Company, SqliteAccessError> map_company_row(const Statement& row) {
  Company c;
  KR_ASSIGN(c.id, uuid_of(row, kEntity, "id"));
  KR_ASSIGN(c.name, text_column(row, "name"));
  KR_ASSIGN(c.reference, optional_text_column(row, "reference"));
  KR_ASSIGN(c.email, optional_text_column(row, "email"));
  KR_ASSIGN(c.phone, optional_text_column(row, "phone"));
  KR_ASSIGN(std::string currency, text_column(row, "currency"));
  KR_ASSIGN(c.currency, storage::parse_currency_code_field(currency, kEntity));
  KR_ASSIGN(c.payment_terms_days, optional_i32_column(row, "payment_terms_days"));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  // An unknown status is an error and does not fall back to the struct's default, Active.
  std::optional<CompanyStatus> parsed = parse_company_status(status);
  if (!parsed)
    return Err(storage::no_matching_variant(kCompanyStatusTypePath, "company", "status", status));
  c.status = *parsed;
  KR_ASSIGN(std::string tags, text_column(row, "tags"));
  KR_ASSIGN(c.tags, storage::parse_string_list_json_sql(tags, kEntity, "tags"));
  KR_ASSIGN(std::string metadata, text_column(row, "metadata"));
  KR_ASSIGN(c.metadata, storage::parse_json_value_sql(metadata, kEntity, "metadata"));
  KR_ASSIGN(c.created_at, instant_of(row, kEntity, "created_at"));
  KR_ASSIGN(c.updated_at, instant_of(row, kEntity, "updated_at"));
  return c;
}

// Takes the caller's connection instead of a new one from the pool, so inside a write unit it sees
// the insert or update that is not yet committed.
Result<Company, SqliteAccessError> read_company(Connection& connection, const std::string& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectCompany));
  select.bind_text(1, id);
  return single_row<Company>(select, map_company_row);
}

Result<CompanyShippingAddress, SqliteAccessError> map_address_row(const Statement& row) {
  // Errors from these columns carry this label instead of the file-wide "company", which tells an
  // address failure from a company failure.
  constexpr const char* kAddress = "company_address";
  CompanyShippingAddress a;
  KR_ASSIGN(a.id, uuid_of(row, kAddress, "id"));
  KR_ASSIGN(a.company_id, uuid_of(row, kAddress, "company_id"));
  KR_ASSIGN(a.label, optional_text_column(row, "label"));
  KR_ASSIGN(a.name, optional_text_column(row, "name"));
  KR_ASSIGN(a.line1, text_column(row, "line1"));
  KR_ASSIGN(a.line2, optional_text_column(row, "line2"));
  KR_ASSIGN(a.city, text_column(row, "city"));
  KR_ASSIGN(a.region, optional_text_column(row, "region"));
  KR_ASSIGN(a.postal_code, optional_text_column(row, "postal_code"));
  KR_ASSIGN(a.country, text_column(row, "country"));
  KR_ASSIGN(std::int64_t is_default, i64_column(row, "is_default"));
  // Any value other than 0 counts as default, not just 1.
  a.is_default = is_default != 0;
  KR_ASSIGN(a.created_at, instant_of(row, kAddress, "created_at"));
  KR_ASSIGN(a.updated_at, instant_of(row, kAddress, "updated_at"));
  return a;
}

Result<CompanyPriceOverride, SqliteAccessError> map_override_row(const Statement& row) {
  constexpr const char* kOverride = "price_override";
  CompanyPriceOverride o;
  KR_ASSIGN(o.company_id, uuid_of(row, kOverride, "company_id"));
  KR_ASSIGN(o.product_id, uuid_of(row, kOverride, "product_id"));
  // The price is kept as text and parsed to a Decimal, so it never passes through a binary
  // floating point number.
  KR_ASSIGN(std::string price, text_column(row, "price"));
  KR_ASSIGN(o.price, storage::parse_decimal_sql(price, kOverride, "price"));
  KR_ASSIGN(std::string currency, text_column(row, "currency"));
  KR_ASSIGN(o.currency, storage::parse_currency_code_field(currency, kOverride));
  KR_ASSIGN(o.created_at, instant_of(row, kOverride, "created_at"));
  KR_ASSIGN(o.updated_at, instant_of(row, kOverride, "updated_at"));
  return o;
}

}  // namespace

Result<Company, CommerceError> SqliteCompanyRepository::create(CreateCompany input) const {
  const std::string id = Uuid::new_v4().to_string();
  // One time text serves both created_at and updated_at, so the two are equal on a new company.
  const std::string now = now_text();
  const std::string currency =
      input.currency ? input.currency->to_string() : std::string(kDefaultCompanyCurrency);
  const std::string tags = serialize_string_list_json(input.tags);
  const std::string metadata = json::to_compact_sorted(input.metadata);
  // The texts above are prepared before the unit starts, so only the insert and the read back run
  // inside it.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Company, SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertCompany));
    insert.bind_text(1, id)
        .bind_text(2, input.name)
        .bind_optional_text(3, input.reference)
        .bind_optional_text(4, input.email)
        .bind_optional_text(5, input.phone)
        .bind_text(6, currency);
    // Absent payment terms are stored as NULL, which stays distinct from 0 days.
    if (input.payment_terms_days) {
      insert.bind_int(7, *input.payment_terms_days);
    } else {
      insert.bind_null(7);
    }
    // Tags take position 8 although they are the ninth column, because the literal status before
    // them uses no placeholder.
    insert.bind_text(8, tags).bind_text(9, metadata).bind_text(10, now).bind_text(11, now);
    KR_TRY(insert.execute());
    return read_company(c, id);
  });
}

Result<std::optional<Company>, CommerceError> SqliteCompanyRepository::get(const Uuid& id) const {
  return query_optional_row<Company>(pool_, kSelectCompany, {id.to_string()}, map_company_row);
}

Result<Company, CommerceError> SqliteCompanyRepository::update(const Uuid& id,
                                                               UpdateCompany changes) const {
  const std::string id_text = id.to_string();
  // Starting with updated_at keeps the SET list from being empty and lets each further column
  // begin with a comma. An update with no fields present therefore still moves updated_at.
  std::string sql = "UPDATE companies SET updated_at = ?";
  SqlParams params{now_text()};
  // Adds a column and its value together, which keeps placeholders and parameters in step.
  // Changing name and phone gives "SET updated_at = ?, name = ?, phone = ?" with the time, name
  // and phone as parameters. Column names go into the SQL text unescaped, so they must remain
  // fixed names from this code.
  auto set = [&](const char* column, SqlParam value) {
    sql += ", ";
    sql += column;
    sql += " = ?";
    params.push_back(std::move(value));
  };
  // Presence decides, not content: an empty string is written as an empty text, and an absent
  // field leaves its column alone.
  if (changes.name) set("name", *changes.name);
  if (changes.reference) set("reference", *changes.reference);
  if (changes.email) set("email", *changes.email);
  if (changes.phone) set("phone", *changes.phone);
  if (changes.currency) set("currency", changes.currency->to_string());
  if (changes.payment_terms_days)
    set("payment_terms_days", std::int64_t{*changes.payment_terms_days});
  if (changes.status) set("status", std::string(company_status_text(*changes.status)));
  if (changes.tags) set("tags", serialize_string_list_json(*changes.tags));
  if (changes.metadata) set("metadata", json::to_compact_sorted(*changes.metadata));
  sql += " WHERE id = ?";
  // The id is pushed last because its placeholder, in the WHERE clause, is the last one in the
  // statement.
  params.emplace_back(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Company, SqliteAccessError> {
    KR_ASSIGN(Statement update, c.prepare_cached(sql));
    bind_params(update, params);
    // An unknown id is no error at this point, since an UPDATE may match no rows; the missing
    // company shows up in the read that follows.
    KR_TRY(update.execute());
    return read_company(c, id_text);
  });
}

Result<std::vector<Company>, CommerceError> SqliteCompanyRepository::list(
    CompanyFilter filter) const {
  // A search text that fails this check returns before any query is built.
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q("SELECT * FROM companies WHERE 1=1");
  if (filter.status) q.equal("status", std::string(company_status_text(*filter.status)));
  if (filter.search) {
    // Escaping makes % and _ in the search ordinary characters, so "50%" becomes the pattern
    // %50\%% and matches names that contain "50%". The backslash must agree with the ESCAPE
    // clauses below.
    const std::string pattern = "%" + storage::escape_like_pattern(*filter.search) + "%";
    // The parentheses hold the three alternatives together; without them a status condition would
    // bind to the first one only. A NULL reference or e-mail does not match but leaves the other
    // columns free to. The pattern is passed once for each of the three placeholders.
    q.where("(name LIKE ? ESCAPE '\\' OR reference LIKE ? ESCAPE '\\' OR email LIKE ? ESCAPE '\\')",
            {pattern, pattern, pattern});
  }
  // Companies with the same name have no fixed order between them, so their places may differ from
  // one page to the next.
  q.append(" ORDER BY name ASC");
  q.page(filter.limit, filter.offset);
  return query_rows<Company>(pool_, q.sql(), q.params(), map_company_row);
}

Status<CommerceError> SqliteCompanyRepository::delete_company(const Uuid& id) const {
  // A DELETE that matches no row is not an SQL error, and no row count is looked at here.
  return execute_autocommit(pool_, kDeleteCompany, {id.to_string()});
}

Result<std::vector<CompanyShippingAddress>, CommerceError> SqliteCompanyRepository::list_addresses(
    const Uuid& company_id) const {
  return query_rows<CompanyShippingAddress>(pool_, kSelectAddresses, {company_id.to_string()},
                                            map_address_row);
}

Result<std::vector<CompanyPriceOverride>, CommerceError>
SqliteCompanyRepository::list_price_overrides(const Uuid& company_id) const {
  return query_rows<CompanyPriceOverride>(pool_, kSelectOverrides, {company_id.to_string()},
                                          map_override_row);
}

}  // namespace kestrune::customers
