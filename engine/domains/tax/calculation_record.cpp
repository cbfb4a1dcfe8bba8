// The stored record of a finished calculation: one tax_calculations row with
// the lines, the breakdown and the exemption details as compact JSON (keys
// in a fixed order, decimals as strings with their scale).
#include <string>

#include "engine/core/json_write.hpp"
#include "engine/domains/tax/repository.hpp"
#include "engine/domains/tax/sqlite_tax_rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::tax {

namespace {

// Serialises a finished calculation and stores it with one INSERT. The member writers append a
// quoted name, a colon and a value to a string the caller owns, and the writers for details, lines
// and breakdowns are built from them. Commas are placed by the object writers, not the member
// writers, so adding or removing a member means adjusting its comma too. save_calculation prepares
// the JSON first, then binds it with the plain columns by position on a pooled connection.
void key(std::string& out, std::string_view name) {
  json::write_json_string(out, name);
  out += ':';
}
// The quotes keep a reader that parses JSON numbers as binary floating point from altering the
// digits.
void decimal_member(std::string& out, std::string_view name, const Decimal& value) {
  key(out, name);
  json::write_json_string(out, storage::decimal_to_string(value));
}
void text_member(std::string& out, std::string_view name, std::string_view value) {
  key(out, name);
  json::write_json_string(out, value);
}
// An absent value still writes its key, with null, so the set of keys does not vary; a present but
// empty string is written as "" and stays distinct.
void optional_text_member(std::string& out, std::string_view name, const std::optional<std::string>& value) {
  key(out, name);
  if (value) json::write_json_string(out, *value);
  else out += "null";
}
void bool_member(std::string& out, std::string_view name, bool value) {
  key(out, name);
  out += value ? "true" : "false";
}

// A detail comes out as, for example,
// {"tax_type":"vat","jurisdiction_name":"France","rate":"0.20","amount":"4.00"}.
void write_detail(std::string& out, const TaxDetail& d) {
  out += '{';
  text_member(out, "tax_type", tax_type_text(d.tax_type));
  out += ',';
  text_member(out, "jurisdiction_name", d.jurisdiction_name);
  out += ',';
  decimal_member(out, "rate", d.rate);
  out += ',';
  decimal_member(out, "amount", d.amount);
  out += '}';
}

void write_line(std::string& out, const LineItemTax& line) {
  out += '{';
  text_member(out, "line_item_id", line.line_item_id);
  out += ',';
  decimal_member(out, "taxable_amount", line.taxable_amount);
  out += ',';
  decimal_member(out, "tax_amount", line.tax_amount);
  out += ',';
  decimal_member(out, "effective_rate", line.effective_rate);
  out += ',';
  bool_member(out, "is_exempt", line.is_exempt);
  out += ',';
  optional_text_member(out, "exemption_reason", line.exemption_reason);
  out += ',';
  key(out, "tax_details");
  out += '[';
  for (std::size_t i = 0; i < line.tax_details.size(); ++i) {
    // The comma goes before each element except the first, so there is no trailing comma and a
    // line without details gets [].
    if (i) out += ',';
    write_detail(out, line.tax_details[i]);
  }
  // Closes both the tax_details array and the line object opened at the top.
  out += "]}";
}

void write_breakdown(std::string& out, const TaxBreakdown& b) {
  out += '{';
  // The temporary string from to_string lives until the end of this statement, which is long
  // enough for the string_view parameter.
  text_member(out, "jurisdiction_id", b.jurisdiction_id.to_string());
  out += ',';
  text_member(out, "jurisdiction_name", b.jurisdiction_name);
  out += ',';
  text_member(out, "tax_type", tax_type_text(b.tax_type));
  out += ',';
  text_member(out, "rate_name", b.rate_name);
  out += ',';
  decimal_member(out, "rate", b.rate);
  out += ',';
  decimal_member(out, "taxable_amount", b.taxable_amount);
  out += ',';
  decimal_member(out, "tax_amount", b.tax_amount);
  out += ',';
  bool_member(out, "is_compound", b.is_compound);
  out += '}';
}

// Calls write(out, item) for each element in vector order. An empty vector gives "[]", so the
// line_items and tax_breakdown columns receive an array even when there is nothing to list.
template <typename T, typename Write>
std::string json_array(const std::vector<T>& items, Write write) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    write(out, items[i]);
  }
  out += ']';
  return out;
}

std::string exemption_details_json(const ExemptionDetails& d) {
  std::string out = "{";
  text_member(out, "exemption_id", d.exemption_id.to_string());
  out += ',';
  // Uses the stored form, so NonProfit is written as "non_profit" and not as the "nonprofit" of
  // exemption_type_name.
  text_member(out, "exemption_type", exemption_type_text(d.exemption_type));
  out += ',';
  optional_text_member(out, "certificate_number", d.certificate_number);
  out += ',';
  decimal_member(out, "amount_exempt", d.amount_exempt);
  out += ',';
  decimal_member(out, "tax_saved", d.tax_saved);
  out += '}';
  return out;
}

// The sixteen columns, the sixteen placeholders and the bind indexes 1 to 16 in save_calculation
// must stay in step; a column inserted in the middle shifts the later indexes.
constexpr std::string_view kInsertCalculation =
    "INSERT INTO tax_calculations (id, order_id, cart_id, customer_id, subtotal, total_tax, "
    "shipping_tax, total, currency, shipping_address, line_items, tax_breakdown, "
    "exemptions_applied, exemption_details, is_estimate, calculated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// An absent id becomes NULL, which SQLite leaves out of foreign key checks; an empty text would be
// checked as a key.
void bind_optional_id(storage::Statement& s, int index, const std::optional<Uuid>& id) {
  if (id) s.bind_text(index, id->to_string());
  else s.bind_null(index);
}

}  // namespace

Status<CommerceError> SqliteTaxRepository::save_calculation(const TaxCalculationResult& result,
                                                            const std::optional<Uuid>& order_id,
                                                            const std::optional<Uuid>& cart_id,
                                                            const std::optional<Uuid>& customer_id,
                                                            const TaxAddress& shipping_address,
                                                            const std::string& currency) const {
  // Building the texts here keeps serialisation out of the time the connection is held. The lambda
  // captures them by reference, so they must outlive its run.
  const std::string address = shipping_address.to_json();
  const std::string lines = json_array(result.line_items, write_line);
  const std::string breakdown = json_array(result.tax_breakdown, write_breakdown);
  std::optional<std::string> details;
  // Without exemption details the optional stays empty, rather than holding the JSON text null.
  if (result.exemption_details) details = exemption_details_json(*result.exemption_details);
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Status<storage::SqliteAccessError> {
    KR_ASSIGN(storage::Statement insert, c.prepare_cached(kInsertCalculation));
    insert.bind_text(1, result.id.to_string());
    bind_optional_id(insert, 2, order_id);
    bind_optional_id(insert, 3, cart_id);
    bind_optional_id(insert, 4, customer_id);
    // Amounts are bound as text because a REAL column value would round them to binary. The two
    // flags become 0 or 1, since SQLite has no boolean type.
    insert.bind_text(5, storage::decimal_to_string(result.subtotal))
        .bind_text(6, storage::decimal_to_string(result.total_tax))
        .bind_text(7, storage::decimal_to_string(result.shipping_tax))
        .bind_text(8, storage::decimal_to_string(result.total))
        .bind_text(9, currency)
        .bind_text(10, address)
        .bind_text(11, lines)
        .bind_text(12, breakdown)
        .bind_int(13, result.exemptions_applied ? 1 : 0)
        .bind_optional_text(14, details)
        .bind_int(15, result.is_estimate ? 1 : 0)
        .bind_text(16, result.calculated_at.to_rfc3339());
    KR_TRY(insert.execute());
    return Unit{};
  });
}

}  // namespace kestrune::tax
