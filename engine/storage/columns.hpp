// The column readers of every area's row mappers, in one place: where named
// columns stand in a result (found once per statement), readers of one
// column by that position ("..._at") and by name ("..._of", "..._column"),
// and how a stored value that does not read is reported.
//
// The texts of a value that does not parse are those of row_parse.hpp:
//   "Invalid <kind> for <record>.<column>: '<value>' - <reason>"
// in the mapper form (the access layer's value conversion failure at index
// 0, the default) or the core form (DatabaseError carrying the message, boxed
// into the access error); Unreadable picks one. The optional readers take
// NULL and the empty text as absent unless Absence says NULL only.
// The parsers of the values themselves (text to value) stay in row_parse.hpp
// and row_parse_json.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::storage {

// ---------------------------------------------------------------------------
// Where the columns stand.

// One column asked for: its name, and where its position goes.
struct ColumnWanted {
  std::string_view name;
  int* out;
};

// Each `out` receives the position of its name among the result columns: the
// first match ignoring ASCII case, as Statement::column_index finds it. A
// name with no column fails the call with the invalid-column-name failure of
// the first such name, in the order asked. Asking in column order makes each
// lookup one compare. Call it with the statement stepped or not; the names
// are not kept.
Status<SqliteAccessError> resolve_columns(const Statement& statement, std::span<const ColumnWanted> wanted);
inline Status<SqliteAccessError> resolve_columns(const Statement& statement,
                                                 std::initializer_list<ColumnWanted> wanted) {
  return resolve_columns(statement, std::span<const ColumnWanted>(wanted.begin(), wanted.size()));
}

// The positions of `names` into `at`, in their order, as resolve_columns
// finds them.
template <std::size_t N>
Status<SqliteAccessError> resolve_columns(const Statement& statement, const std::string_view (&names)[N],
                                          std::array<int, N>& at) {
  std::array<ColumnWanted, N> wanted;
  for (std::size_t k = 0; k < N; ++k) wanted[k] = {names[k], &at[k]};
  return resolve_columns(statement, wanted);
}
template <std::size_t N>
Status<SqliteAccessError> resolve_columns(const Statement& statement, const std::array<std::string_view, N>& names,
                                          std::array<int, N>& at) {
  std::array<ColumnWanted, N> wanted;
  for (std::size_t k = 0; k < N; ++k) wanted[k] = {names[k], &at[k]};
  return resolve_columns(statement, wanted);
}
// The same, answering the positions.
template <std::size_t N>
Result<std::array<int, N>, SqliteAccessError> column_positions(const Statement& statement,
                                                               const std::array<std::string_view, N>& names) {
  std::array<int, N> at{};
  KR_TRY(resolve_columns(statement, names, at));
  return at;
}
template <std::size_t N>
Result<std::array<int, N>, SqliteAccessError> column_positions(const Statement& statement,
                                                               const std::string_view (&names)[N]) {
  std::array<int, N> at{};
  KR_TRY(resolve_columns(statement, names, at));
  return at;
}

// The column positions of one result, read once from the prepared statement,
// for mappers that look columns up by name as they go. Names compare
// ignoring ASCII case and the first match wins, as the access layer's own
// by-name readers do. The names are copied: SQLite may re-prepare the
// statement on its first step, which frees the texts it handed out.
class ColumnIndex {
 public:
  explicit ColumnIndex(const Statement& statement);
  // The position of `name`, or the invalid-column-name failure. The search
  // starts after the last match, since mappers mostly read columns in order.
  Result<int, SqliteAccessError> operator()(std::string_view name) const;
  const std::string& name(int index) const { return names_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<std::string> names_;
  mutable std::size_t next_ = 0;
};

// Readers of one named column through a ColumnIndex.
Result<std::string, SqliteAccessError> text_at(const Statement& row, const ColumnIndex& columns,
                                               std::string_view name);
Result<std::optional<std::string>, SqliteAccessError> optional_text_at(const Statement& row,
                                                                       const ColumnIndex& columns,
                                                                       std::string_view name);
// Without the copy; valid until the row changes.
Result<std::string_view, SqliteAccessError> text_view_at(const Statement& row, const ColumnIndex& columns,
                                                         std::string_view name);
Result<std::optional<std::string_view>, SqliteAccessError> optional_text_view_at(const Statement& row,
                                                                                 const ColumnIndex& columns,
                                                                                 std::string_view name);
Result<std::int64_t, SqliteAccessError> i64_at(const Statement& row, const ColumnIndex& columns,
                                               std::string_view name);

// ---------------------------------------------------------------------------
// How a value that does not read is reported.

enum class Unreadable : std::uint8_t {
  kMapper,  // the access layer's value conversion failure at index 0
  kCore,    // DatabaseError carrying the message, boxed
};

// Which stored texts an optional reader takes as no value.
enum class Absence : std::uint8_t {
  kNullOrEmpty,
  kNullOnly,  // the empty text is read, and fails where the kind refuses it
};

// How an integer column reads as a flag: the width it is read with (a
// 32-bit read fails on a larger value) and which values are true.
enum class Flag : std::uint8_t {
  kNonZero,     // 32 bits, anything but 0
  kNonZeroI64,  // 64 bits, anything but 0
  kOne,         // 32 bits, only 1
  kOneI64,      // 64 bits, only 1
};

// A message of the shape above in the chosen form.
SqliteAccessError unreadable(std::string message, Unreadable form = Unreadable::kMapper);

// A stored enumeration text that does not parse: "Invalid <type path> for
// <record>.<column>: '<value>' - <reason>".
SqliteAccessError enum_failure(std::string_view path, std::string_view record, std::string_view column,
                               std::string_view value, std::string_view reason,
                               Unreadable form = Unreadable::kMapper);

// enum_failure with the reason "Matching variant not found".
SqliteAccessError no_matching_variant(std::string_view path, std::string_view record, std::string_view column,
                                      std::string_view value, Unreadable form = Unreadable::kMapper);

// The parsed value, or for none the no-matching-variant failure of `text`.
template <typename E>
Result<E, SqliteAccessError> parsed_variant(std::optional<E> parsed, std::string_view path, std::string_view record,
                                            std::string_view column, std::string_view text) {
  if (parsed) return std::move(*parsed);
  return Err(no_matching_variant(path, record, column, text));
}

// ---------------------------------------------------------------------------
// Readers by position.

Result<Uuid, SqliteAccessError> uuid_at(const Statement& row, int index, std::string_view record,
                                        std::string_view column, Unreadable form = Unreadable::kMapper);
Result<std::optional<Uuid>, SqliteAccessError> optional_uuid_at(const Statement& row, int index,
                                                                std::string_view record, std::string_view column,
                                                                Absence absent = Absence::kNullOrEmpty,
                                                                Unreadable form = Unreadable::kMapper);
Result<Decimal, SqliteAccessError> decimal_at(const Statement& row, int index, std::string_view record,
                                              std::string_view column, Unreadable form = Unreadable::kMapper);
Result<std::optional<Decimal>, SqliteAccessError> optional_decimal_at(const Statement& row, int index,
                                                                      std::string_view record,
                                                                      std::string_view column,
                                                                      Absence absent = Absence::kNullOrEmpty,
                                                                      Unreadable form = Unreadable::kMapper);
// A decimal that NULL or the empty text leave at 0 (a sum or cost not set).
Result<Decimal, SqliteAccessError> decimal_or_zero_at(const Statement& row, int index, std::string_view record,
                                                      std::string_view column, Unreadable form = Unreadable::kMapper);
// Instants in any form the shared reader takes, the engine's own one fastest.
Result<Instant, SqliteAccessError> instant_at(const Statement& row, int index, std::string_view record,
                                              std::string_view column, Unreadable form = Unreadable::kMapper);
Result<std::optional<Instant>, SqliteAccessError> optional_instant_at(const Statement& row, int index,
                                                                      std::string_view record,
                                                                      std::string_view column,
                                                                      Unreadable form = Unreadable::kMapper);
// Calendar dates, "%Y-%m-%d".
Result<std::optional<Date>, SqliteAccessError> optional_date_at(const Statement& row, int index,
                                                                std::string_view record, std::string_view column,
                                                                Absence absent = Absence::kNullOrEmpty);
// A JSON document ("Invalid JSON for ..." as row_parse_json.hpp words it).
Result<std::optional<json::Value>, SqliteAccessError> optional_json_at(const Statement& row, int index,
                                                                       std::string_view record,
                                                                       std::string_view column);
// JSON arrays of UUIDs and of texts (row_parse_json.hpp's readers). A UUID
// list is absent for NULL and the empty text; a text list is empty then.
Result<std::optional<std::vector<Uuid>>, SqliteAccessError> optional_uuid_list_at(const Statement& row, int index,
                                                                                  std::string_view record,
                                                                                  std::string_view column);
Result<std::vector<std::string>, SqliteAccessError> string_list_at(const Statement& row, int index,
                                                                   std::string_view record, std::string_view column);
Result<bool, SqliteAccessError> flag_at(const Statement& row, int index, Flag flag = Flag::kNonZero);

// A text of no value in the row read as absent rather than failing: none for
// NULL, a text that is not an integer (or not 32 bits), or not a UUID.
std::optional<std::int32_t> lenient_i32_at(const Statement& row, int index);
std::optional<Uuid> lenient_uuid_at(const Statement& row, int index);

namespace detail {
// The value type of a Result or std::optional.
template <typename R>
using ValueOf = std::remove_cvref_t<decltype(*std::declval<R&>())>;
template <typename F>
using ReadValue = ValueOf<std::invoke_result_t<F&, std::string_view>>;

template <typename Parse>
Result<ReadValue<Parse>, SqliteAccessError> converted_text(int index, std::string_view text, Parse& parse) {
  auto parsed = parse(text);
  if (!parsed.ok())
    return Err(SqliteAccessError::value_conversion(index, SqlValueType::Text, std::move(parsed).error()));
  return std::move(parsed).value();
}

template <typename E, typename Parsed>
Result<E, SqliteAccessError> variant_or_failure(Parsed parsed, std::string_view path, std::string_view record,
                                                std::string_view column, std::string_view text, Unreadable form) {
  if constexpr (requires { parsed.has_value(); }) {
    if (parsed) return E(std::move(*parsed));
    return Err(no_matching_variant(path, record, column, text, form));
  } else {
    if (parsed.ok()) return E(std::move(parsed).value());
    return Err(enum_failure(path, record, column, text, parsed.error(), form));
  }
}
}  // namespace detail

// The text at `index` handed to `read`, a function from the text
// (std::string_view, valid until the row moves on) to Result<T,
// SqliteAccessError>: for values whose parse and failure text are the
// area's own.
template <typename Read>
Result<detail::ReadValue<Read>, SqliteAccessError> read_at(const Statement& row, int index, Read&& read) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return read(text);
}
// The same with none for an absent text.
template <typename Read>
Result<std::optional<detail::ReadValue<Read>>, SqliteAccessError> optional_read_at(
    const Statement& row, int index, Read&& read, Absence absent = Absence::kNullOrEmpty) {
  using T = detail::ReadValue<Read>;
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text || (absent == Absence::kNullOrEmpty && text->empty())) return std::optional<T>();
  KR_ASSIGN(T value, read(*text));
  return std::optional<T>(std::move(value));
}

// The text at `index` parsed by `parse` (std::string_view to Result<T,
// std::string>); a refused text is the value conversion failure at that
// index carrying the parser's reason alone.
template <typename Parse>
Result<detail::ReadValue<Parse>, SqliteAccessError> converted_at(const Statement& row, int index, Parse&& parse) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return detail::converted_text(index, text, parse);
}
template <typename Parse>
Result<std::optional<detail::ReadValue<Parse>>, SqliteAccessError> optional_converted_at(
    const Statement& row, int index, Parse&& parse, Absence absent = Absence::kNullOrEmpty) {
  return optional_read_at(
      row, index, [&](std::string_view text) { return detail::converted_text(index, text, parse); }, absent);
}

// How a JSON column that does not decode is worded.
enum class JsonUnreadable : std::uint8_t {
  kExcerpt,  // "Invalid JSON for <record>.<column>: '<first 50 bytes>...' - <reason>"
  kReason,   // "Invalid JSON for <record>.<column>: <reason>"
};

// The failure of a JSON column in the mapper form.
SqliteAccessError json_failure(std::string_view text, std::string_view record, std::string_view column,
                               std::string_view reason, JsonUnreadable wording);

namespace detail {
template <typename Parse>
Result<ReadValue<Parse>, SqliteAccessError> decoded_text(std::string_view text, std::string_view record,
                                                         std::string_view column, Parse& parse,
                                                         JsonUnreadable wording) {
  auto decoded = parse(text);
  if (!decoded.ok()) return Err(json_failure(text, record, column, decoded.error().message(), wording));
  return std::move(decoded).value();
}
}  // namespace detail

// A JSON column decoded by `parse` (std::string_view to Result<T,
// json::JsonError>).
template <typename Parse>
Result<detail::ReadValue<Parse>, SqliteAccessError> decoded_at(const Statement& row, int index, std::string_view record,
                                                               std::string_view column, Parse&& parse,
                                                               JsonUnreadable wording = JsonUnreadable::kExcerpt) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return detail::decoded_text(text, record, column, parse, wording);
}
template <typename Parse>
Result<std::optional<detail::ReadValue<Parse>>, SqliteAccessError> optional_decoded_at(
    const Statement& row, int index, std::string_view record, std::string_view column, Parse&& parse,
    Absence absent = Absence::kNullOrEmpty, JsonUnreadable wording = JsonUnreadable::kExcerpt) {
  return optional_read_at(
      row, index, [&](std::string_view text) { return detail::decoded_text(text, record, column, parse, wording); },
      absent);
}

// A stored enumeration text, parsed by `parse`: one giving std::optional<E>
// refuses with "Matching variant not found", one giving Result<E,
// std::string> with its own reason; the failure is enum_failure's.
template <typename Parse>
Result<detail::ReadValue<Parse>, SqliteAccessError> enum_at(const Statement& row, int index, std::string_view path,
                                                            std::string_view record, std::string_view column,
                                                            Parse&& parse, Unreadable form = Unreadable::kMapper) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return detail::variant_or_failure<detail::ReadValue<Parse>>(parse(text), path, record, column, text, form);
}

// ---------------------------------------------------------------------------
// Readers by name.

Result<std::string, SqliteAccessError> text_column(const Statement& row, std::string_view name);
Result<std::optional<std::string>, SqliteAccessError> optional_text_column(const Statement& row,
                                                                           std::string_view name);
Result<std::int64_t, SqliteAccessError> i64_column(const Statement& row, std::string_view name);
Result<std::optional<std::int64_t>, SqliteAccessError> optional_i64_column(const Statement& row,
                                                                           std::string_view name);
// A 32-bit integer; a value outside the range fails the row.
Result<std::int32_t, SqliteAccessError> i32_column(const Statement& row, std::string_view name);
Result<std::optional<std::int32_t>, SqliteAccessError> optional_i32_column(const Statement& row,
                                                                           std::string_view name);
// An unsigned 32-bit integer; a negative or larger value fails the row.
Result<std::uint32_t, SqliteAccessError> u32_column(const Statement& row, std::string_view name);
// A 64-bit integer kept bit for bit as unsigned (counts the engine wrote).
Result<std::uint64_t, SqliteAccessError> u64_bits_column(const Statement& row, std::string_view name);
Result<bool, SqliteAccessError> flag_column(const Statement& row, std::string_view name, Flag flag = Flag::kNonZero);

// The text of `column`; the view lives until the statement moves on.
Result<std::string_view, SqliteAccessError> text_of(const Statement& row, std::string_view column);
Result<std::optional<std::string>, SqliteAccessError> opt_text(const Statement& row, std::string_view column);

Result<Uuid, SqliteAccessError> uuid_of(const Statement& row, std::string_view record, std::string_view column);
Result<std::optional<Uuid>, SqliteAccessError> opt_uuid_of(const Statement& row, std::string_view record,
                                                           std::string_view column);
Result<Decimal, SqliteAccessError> decimal_of(const Statement& row, std::string_view record,
                                              std::string_view column);
Result<std::optional<Decimal>, SqliteAccessError> opt_decimal_of(const Statement& row, std::string_view record,
                                                                 std::string_view column);
Result<Instant, SqliteAccessError> instant_of(const Statement& row, std::string_view record,
                                              std::string_view column);
Result<std::optional<Instant>, SqliteAccessError> opt_instant_of(const Statement& row, std::string_view record,
                                                                 std::string_view column);
Result<Date, SqliteAccessError> date_of(const Statement& row, std::string_view record, std::string_view column);
Result<std::optional<Date>, SqliteAccessError> opt_date_of(const Statement& row, std::string_view record,
                                                           std::string_view column,
                                                           Absence absent = Absence::kNullOrEmpty);

// Readers that take a missing column or a value of another type as absent.
std::optional<std::string> lenient_text_of(const Statement& row, std::string_view name);
std::optional<std::int64_t> lenient_i64_of(const Statement& row, std::string_view name);
std::optional<std::int32_t> lenient_i32_of(const Statement& row, std::string_view name);

// decoded_at by name.
template <typename Parse>
Result<detail::ReadValue<Parse>, SqliteAccessError> decoded_of(const Statement& row, std::string_view record,
                                                               std::string_view column, Parse&& parse,
                                                               JsonUnreadable wording = JsonUnreadable::kExcerpt) {
  KR_ASSIGN(int index, row.column_index(column));
  return decoded_at(row, index, record, column, std::forward<Parse>(parse), wording);
}

// enum_at by name.
template <typename Parse>
Result<detail::ReadValue<Parse>, SqliteAccessError> enum_of(const Statement& row, std::string_view record,
                                                            std::string_view column, std::string_view path,
                                                            Parse&& parse, Unreadable form = Unreadable::kMapper) {
  KR_ASSIGN(int index, row.column_index(column));
  return enum_at(row, index, path, record, column, std::forward<Parse>(parse), form);
}

// ---------------------------------------------------------------------------
// Column readers of row_parse's special kinds.

// A TEXT column holding a currency code; a refused text is a value
// conversion failure at that index with the code's reason, any other type
// (NULL too) the invalid-column-type failure.
Result<CurrencyCode, SqliteAccessError> row_get_currency_code_by_index(const Statement& row, int index);
// The same for the column named "currency" (ASCII case ignored).
Result<CurrencyCode, SqliteAccessError> read_currency_column(const Statement& row);
// REAL as it is, INTEGER converted; anything else (NULL too) is the wrong type.
Result<double, SqliteAccessError> row_get_f64_by_index(const Statement& row, int index);
// NULL gives none; an INTEGER outside 32 bits fails "Integer <v> out of range at index <i>".
Result<std::optional<std::int32_t>, SqliteAccessError> row_get_optional_i32_by_index(const Statement& row,
                                                                                     int index);

}  // namespace kestrune::storage
