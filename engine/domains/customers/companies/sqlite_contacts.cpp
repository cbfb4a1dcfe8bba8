// SQLite contacts: create, read, and list by company through the JSON list
// of company ids held in each contact row.
#include <string>

#include "engine/domains/customers/companies/repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;
using storage::flag_column;
using storage::now_text;
using storage::optional_text_column;
using storage::query_optional_row;
using storage::query_rows;
using storage::serialize_uuid_list_json;
using storage::single_row;
using storage::text_column;

namespace {

// Each contact is one row, and its company links live in a single JSON text column instead of a
// join table, so listing by company is a text search. The reads, including the one that ends a
// create, go through map_contact_row, so a new contact comes back exactly as the stored row reads.
// The mapper fails with SqliteAccessError, while the public methods return CommerceError.
constexpr const char* kEntity = "contact";
// Two of the eleven values are literals: a new contact starts with portal access off and active.
// Bind positions count only the question marks, so created_at is 8 and updated_at is 9.
constexpr const char* kInsertContact =
    "INSERT INTO contacts (id, first_name, last_name, email, phone, title, company_ids, "
    "portal_enabled, is_active, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, ?, ?)";
constexpr const char* kSelectContact = "SELECT * FROM contacts WHERE id = ?";
// Inactive contacts are hidden here, whereas kSelectContact has no such filter and finds them by
// id.
constexpr const char* kSelectByCompany =
    "SELECT * FROM contacts WHERE is_active = 1 AND company_ids LIKE ? ORDER BY first_name";

Result<Contact, SqliteAccessError> map_contact_row(const Statement& row) {
  // Fetched first but parsed only after title, so a failure to read this column is reported before
  // a bad id, and a malformed list after it.
  KR_ASSIGN(std::string company_ids, text_column(row, "company_ids"));
  Contact c;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(c.id, storage::parse_uuid_sql(id, kEntity, "id"));
  KR_ASSIGN(c.first_name, text_column(row, "first_name"));
  KR_ASSIGN(c.last_name, optional_text_column(row, "last_name"));
  KR_ASSIGN(c.email, optional_text_column(row, "email"));
  KR_ASSIGN(c.phone, optional_text_column(row, "phone"));
  KR_ASSIGN(c.title, optional_text_column(row, "title"));
  KR_ASSIGN(c.company_ids, storage::parse_uuid_list_json_sql(company_ids, kEntity, "company_ids"));
  KR_ASSIGN(c.portal_enabled, flag_column(row, "portal_enabled"));
  KR_ASSIGN(c.is_active, flag_column(row, "is_active"));
  KR_ASSIGN(std::string created_at, text_column(row, "created_at"));
  KR_ASSIGN(c.created_at, storage::parse_datetime_sql(created_at, kEntity, "created_at"));
  KR_ASSIGN(std::string updated_at, text_column(row, "updated_at"));
  KR_ASSIGN(c.updated_at, storage::parse_datetime_sql(updated_at, kEntity, "updated_at"));
  return c;
}

}  // namespace

Result<Contact, CommerceError> SqliteCompanyRepository::create_contact(CreateContact input) const {
  // Checked before an id is made or the pool is touched, so a refused contact writes nothing. A
  // contact without companies could never be matched by list_contacts.
  if (input.company_ids.empty())
    return Err(CommerceError::validation("a contact must be linked to at least one company"));
  const std::string id = Uuid::new_v4().to_string();
  // Taken once and bound twice, so created_at and updated_at are equal on a new row.
  const std::string now = now_text();
  const std::string company_ids = serialize_uuid_list_json(input.company_ids);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Contact, SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertContact));
    insert.bind_text(1, id)
        .bind_text(2, input.first_name)
        .bind_optional_text(3, input.last_name)
        .bind_optional_text(4, input.email)
        .bind_optional_text(5, input.phone)
        .bind_optional_text(6, input.title)
        .bind_text(7, company_ids)
        .bind_text(8, now)
        .bind_text(9, now);
    KR_TRY(insert.execute());
    // Read on the same connection and within the same write unit, so the new row is visible to
    // this select.
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectContact));
    select.bind_text(1, id);
    return single_row<Contact>(select, map_contact_row);
  });
}

Result<std::optional<Contact>, CommerceError> SqliteCompanyRepository::get_contact(
    const Uuid& id) const {
  return query_optional_row<Contact>(pool_, kSelectContact, {id.to_string()}, map_contact_row);
}

// For company B, a row holding ["A","B"] matches on the quoted B at any position in the list. The
// pattern starts with a wildcard, so SQLite cannot use an index on company_ids to narrow the
// search.
Result<std::vector<Contact>, CommerceError> SqliteCompanyRepository::list_contacts(
    const Uuid& company_id) const {
  // The quotes make the pattern match one whole id; a UUID holds no wildcard.
  const std::string pattern = "%\"" + company_id.to_string() + "\"%";
  return query_rows<Contact>(pool_, kSelectByCompany, {pattern}, map_contact_row);
}

}  // namespace kestrune::customers
