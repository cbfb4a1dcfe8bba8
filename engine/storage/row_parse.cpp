// Scalar row-parse readers and sum_decimal_column.
#include "engine/storage/row_parse.hpp"

#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::storage {

namespace {

constexpr const char* kInstantReason = "expected RFC3339 or SQLite datetime";
// These paths take the place of a plain kind such as "UUID" in the failure text, so changing one
// changes the message that callers see.
constexpr const char* kCurrencyCodePath = "kestrune_primitives::money::CurrencyCode";
constexpr const char* kCurrencyColumn = "currency";
constexpr const char* kX402IntentStatusPath = "kestrune_core::models::x402::X402IntentStatus";
constexpr const char* kX402NetworkPath = "kestrune_core::models::x402::X402Network";
constexpr const char* kX402AssetPath = "kestrune_core::models::x402::X402Asset";

// Builds the one text all readers here share: kind "UUID", entity "cart", column "id", value "x"
// and reason "too short" give "Invalid UUID for cart.id: 'x' - too short". The value goes in whole
// and unescaped, so a quote inside it shows as it is.
std::string message(std::string_view kind, std::string_view entity, std::string_view column,
                    std::string_view value, std::string_view reason) {
  std::string m = "Invalid ";
  m.append(kind).append(" for ").append(entity).append(".").append(column).append(": '");
  m.append(value).append("' - ").append(reason);
  return m;
}

// Two overloads, as the optional parsers hold an owned string while sum_decimal_column holds a
// view into the row. The order of the tests matters: emptiness may be asked only of a value that
// is there.
bool absent(const std::optional<std::string>& value) { return !value || value->empty(); }
bool absent(const std::optional<std::string_view>& value) { return !value || value->empty(); }

// Fails with a bare string, not an error type, so that mapper_form and core_form can wrap the same
// words for their two kinds of caller.
Result<Uuid, std::string> read_uuid(std::string_view value, std::string_view entity,
                                    std::string_view column) {
  auto parsed = Uuid::parse(value);
  if (!parsed.ok()) return Err(message("UUID", entity, column, value, parsed.error()));
  return parsed.value();
}

Result<Instant, std::string> read_instant(std::string_view value, std::string_view entity,
                                          std::string_view column) {
  std::optional<Instant> parsed = parse_sqlite_datetime(value);
  // The datetime parser answers only with a value or nothing, so the reason is a fixed text here,
  // where the UUID and decimal readers pass on the parser's own.
  if (!parsed) return Err(message("datetime", entity, column, value, kInstantReason));
  return *parsed;
}

Result<Decimal, std::string> read_decimal(std::string_view value, std::string_view entity,
                                          std::string_view column) {
  auto parsed = Decimal::parse(value);
  if (!parsed.ok()) return Err(message("decimal", entity, column, value, parsed.error()));
  return parsed.value();
}

// The two failure forms of one reader.
template <typename T>
Result<T, SqliteAccessError> mapper_form(Result<T, std::string> r) {
  if (!r.ok()) return Err(row_parse_failure(std::move(r).error()));
  return std::move(r).value();
}

// The counterpart of mapper_form for callers that work in CommerceError: the text stays the same
// and only its wrapping differs. `r` is taken by value, so its text or value can be moved out.
template <typename T>
Result<T, CommerceError> core_form(Result<T, std::string> r) {
  if (!r.ok()) return Err(CommerceError::database(std::move(r).error()));
  return std::move(r).value();
}

}  // namespace

// The column index is 0 whatever column failed, so the place of the failure is told by the text
// alone and must not be read from the index.
SqliteAccessError row_parse_failure(std::string text) {
  return SqliteAccessError::value_conversion(0, SqlValueType::Text, std::move(text));
}

Result<Uuid, SqliteAccessError> parse_uuid_sql(std::string_view value, std::string_view entity,
                                               std::string_view column) {
  return mapper_form(read_uuid(value, entity, column));
}

Result<std::optional<Uuid>, SqliteAccessError> parse_optional_uuid_sql(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column) {
  // NULL and empty text both return before the parser, which would otherwise be given an empty
  // string as a UUID.
  if (absent(value)) return std::optional<Uuid>();
  KR_ASSIGN(Uuid id, parse_uuid_sql(*value, entity, column));
  return std::optional<Uuid>(id);
}

Result<Uuid, CommerceError> parse_uuid_field(std::string_view value, std::string_view entity,
                                             std::string_view column) {
  return core_form(read_uuid(value, entity, column));
}

Result<std::optional<Uuid>, CommerceError> parse_optional_uuid_field(const std::optional<std::string>& value,
                                                                     std::string_view entity,
                                                                     std::string_view column) {
  if (absent(value)) return std::optional<Uuid>();
  KR_ASSIGN(Uuid id, parse_uuid_field(*value, entity, column));
  return std::optional<Uuid>(id);
}

// Both the quick path of parse_datetime_sql and read_instant come through here, so the two accept
// exactly the same forms.
std::optional<Instant> parse_sqlite_datetime(std::string_view value) {
  return Instant::parse_database(value);
}

Result<Instant, SqliteAccessError> parse_datetime_sql(std::string_view value,
                                                      std::string_view entity,
                                                      std::string_view column) {
  // Row loops read one instant per row: the readable case builds no error.
  if (auto parsed = parse_sqlite_datetime(value)) return *parsed;
  // Reached only when the parse above found nothing. read_instant then parses the same text a
  // second time to build the failure, a cost paid by unreadable values alone.
  return mapper_form(read_instant(value, entity, column));
}

Result<std::optional<Instant>, SqliteAccessError> parse_optional_datetime_sql(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column) {
  if (absent(value)) return std::optional<Instant>();
  KR_ASSIGN(Instant t, parse_datetime_sql(*value, entity, column));
  return std::optional<Instant>(t);
}

Result<Instant, CommerceError> parse_datetime_field(std::string_view value, std::string_view entity,
                                                    std::string_view column) {
  // No quick path here: every value goes through read_instant and its Result.
  return core_form(read_instant(value, entity, column));
}

Result<std::optional<Instant>, CommerceError> parse_optional_datetime_field(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column) {
  if (absent(value)) return std::optional<Instant>();
  KR_ASSIGN(Instant t, parse_datetime_field(*value, entity, column));
  return std::optional<Instant>(t);
}

Result<Decimal, SqliteAccessError> parse_decimal_sql(std::string_view value,
                                                     std::string_view entity,
                                                     std::string_view column) {
  return mapper_form(read_decimal(value, entity, column));
}

Result<std::optional<Decimal>, SqliteAccessError> parse_optional_decimal_sql(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column) {
  if (absent(value)) return std::optional<Decimal>();
  KR_ASSIGN(Decimal d, parse_decimal_sql(*value, entity, column));
  return std::optional<Decimal>(d);
}

Result<Decimal, CommerceError> parse_decimal_field(std::string_view value, std::string_view entity,
                                                   std::string_view column) {
  return core_form(read_decimal(value, entity, column));
}

// Despite the ending `_field`, this fails with SqliteAccessError, as parse_currency_code_field
// does, while parse_uuid_field and its like fail with CommerceError.
Result<Date, SqliteAccessError> parse_date_field(std::string_view value, std::string_view entity,
                                                 std::string_view column) {
  auto parsed = Date::parse(value);
  if (!parsed.ok()) return Err(row_parse_failure(message("date", entity, column, value, parsed.error())));
  return parsed.value();
}

// Takes no column name: failures name the column "currency", so for entity "invoice" the text
// speaks of invoice.currency.
Result<CurrencyCode, SqliteAccessError> parse_currency_code_field(std::string_view value,
                                                                  std::string_view entity) {
  // Counted in bytes here: a stored code is ASCII or it is wrong.
  auto parsed = CurrencyCode::parse_bytes(value);
  if (!parsed.ok())
    return Err(row_parse_failure(
        message(kCurrencyCodePath, entity, kCurrencyColumn, value, parsed.error().message())));
  return parsed.value();
}

// The status, network and asset readers take no optional form: an empty text goes to the parser
// like any other value.
Result<X402IntentStatus, SqliteAccessError> parse_x402_intent_status_column(
    std::string_view value, std::string_view entity, std::string_view column) {
  auto parsed = parse_x402_intent_status(value);
  if (!parsed.ok())
    return Err(row_parse_failure(message(kX402IntentStatusPath, entity, column, value, parsed.error())));
  return parsed.value();
}

Result<X402Network, SqliteAccessError> parse_x402_network_column(std::string_view value, std::string_view entity,
                                                                 std::string_view column) {
  auto parsed = parse_x402_network(value);
  if (!parsed.ok()) return Err(row_parse_failure(message(kX402NetworkPath, entity, column, value, parsed.error())));
  return parsed.value();
}

Result<X402Asset, SqliteAccessError> parse_x402_asset_column(std::string_view value, std::string_view entity,
                                                             std::string_view column) {
  auto parsed = parse_x402_asset(value);
  if (!parsed.ok()) return Err(row_parse_failure(message(kX402AssetPath, entity, column, value, parsed.error())));
  return parsed.value();
}

// Adds up the first column of the rows `sql` gives, with `params` bound as text in their order.
// The adding is done in Decimal, as SQLite's own SUM over text values works in floating point. Any
// failure ends the sum with an error, and no partial total is handed out.
Result<Decimal, CommerceError> sum_decimal_column(Connection& connection, std::string_view sql,
                                                  std::span<const std::string_view> params,
                                                  std::string_view entity,
                                                  std::string_view column) {
  // Sums run over whole tables (receivables, DSO): keep the statement
  // prepared and the connection's mutex held across the row loop.
  auto prepared = connection.prepare_cached(sql);
  if (!prepared.ok()) return Err(map_sqlite_error(std::move(prepared).error()));
  // A reference into `prepared`, which therefore has to stay alive until the loop is done.
  Statement& stmt = prepared.value();
  // Declared after `prepared`, so it is destroyed first: the mutex is let go before the statement
  // is given up, on every return below.
  const ConnectionMutexHold hold(connection);
  const int given = static_cast<int>(params.size());
  // Checked before anything is bound: two params for a statement with a single "?" are refused as
  // given 2, expected 1, and no row is read.
  if (stmt.parameter_count() != given)
    return Err(map_sqlite_error(SqliteAccessError::wrong_parameter_count(given, stmt.parameter_count())));
  // SQLite numbers parameters from 1, so params[0] is bound at position 1.
  for (int i = 0; i < given; ++i) stmt.bind_text(i + 1, params[static_cast<std::size_t>(i)]);

  // What is returned as it stands when there are no rows, or when every row is NULL or empty.
  Decimal total;
  for (;;) {
    auto row = stmt.step();
    if (!row.ok()) return Err(map_sqlite_error(std::move(row).error()));
    if (!row.value()) break;
    auto text = stmt.get_optional_text_view(0);
    if (!text.ok()) return Err(map_sqlite_error(std::move(text).error()));
    // Such rows add nothing and are no error: "10.50", NULL, "" and "2.25" sum to 12.75. The view
    // is read before the next step(), after which SQLite no longer keeps a row's text.
    if (absent(text.value())) continue;
    // Its failure is already a CommerceError and passes through as it is, while those of the
    // statement need map_sqlite_error first.
    KR_ASSIGN(Decimal amount, parse_decimal_field(*text.value(), entity, column));
    auto sum = total.checked_add(amount);
    // A sum that checked_add refuses is reported with that call's own text, which names neither
    // entity nor column.
    if (!sum.ok()) return Err(CommerceError::database(sum.error()));
    total = sum.value();
  }
  return total;
}

}  // namespace kestrune::storage
