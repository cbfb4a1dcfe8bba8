// The shared column readers: positions found once per statement, readers by
// position and by name, and the failure forms of a value that does not read.
#include "engine/storage/columns.hpp"

#include <limits>
#include <utility>

#include <sqlite3.h>

#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::storage {

namespace {

// Results up to this width keep their column names on the stack.
constexpr int kStackColumns = 64;

// Column names compared as Statement::column_index does, ignoring ASCII
// case; a column without a name (data() null) matches nothing. The length
// is checked first since most candidates differ in it.
bool same_name(std::string_view column, std::string_view wanted) {
  // Unequal lengths leave here, so the loop below can index both views with one i and stay in
  // range.
  if (column.data() == nullptr || column.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < column.size(); ++i) {
    char x = column[i], y = wanted[i];
    // Only A to Z are folded, by hand, so the locale plays no part and bytes outside ASCII must
    // match exactly. For example 'I' (73) becomes 73 - 65 + 97 = 105, which is 'i'.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The core form of a row_parse reader's result in the access error.
template <typename T>
Result<T, SqliteAccessError> boxed(Result<T, CommerceError> r) {
  // The parsers used for the kCore form fail with a CommerceError, while the readers here return
  // SqliteAccessError. Wrapping the error here lets both kinds of parser feed the same return
  // type; a good value is moved through unchanged.
  if (!r.ok()) return Err(SqliteAccessError::boxed(std::move(r).error()));
  return std::move(r).value();
}

// Null is absent under either rule, while an empty text is absent only under kNullOrEmpty and
// otherwise goes on to the parser, which decides. The null test comes first because text->empty()
// needs a held value.
bool absent(const std::optional<std::string_view>& text, Absence absence) {
  return !text || (absence == Absence::kNullOrEmpty && text->empty());
}

// The flag settles two separate things: how wide the integer is read, and which test makes it
// true. A stored 2 is true under the non-zero flags and false under kOne and kOneI64.
Result<bool, SqliteAccessError> flag_from(const Statement& row, int index, Flag flag) {
  std::int64_t value = 0;
  if (flag == Flag::kNonZeroI64 || flag == Flag::kOneI64) {
    KR_ASSIGN(value, row.get_i64(index));
  } else {
    // The 32-bit getter is used for its own failure behaviour; its result is then widened so that
    // both reads share the tests below.
    KR_ASSIGN(value, row.get_i32(index));
  }
  // Just the two "one" flags compare with 1; the remaining flags fall through to the non-zero
  // test, under which negative values are true as well.
  if (flag == Flag::kOne || flag == Flag::kOneI64) return value == 1;
  return value != 0;
}

}  // namespace

// --- Where the columns stand -------------------------------------------------

Status<SqliteAccessError> resolve_columns(const Statement& statement, std::span<const ColumnWanted> wanted) {
  sqlite3_stmt* s = statement.raw();
  const int n = sqlite3_column_count(s);
  // These are views, not copies: they point at SQLite's own name strings, which is enough because
  // they are used only within this call and the statement is not stepped meanwhile.
  std::string_view on_stack[kStackColumns];
  std::vector<std::string_view> on_heap;
  std::string_view* names = on_stack;
  // A result of 64 columns still fits the array; 65 moves to the vector. The vector is sized once
  // and not touched again, so the pointer taken from it stays valid through the loops below.
  if (n > kStackColumns) {
    on_heap.resize(static_cast<std::size_t>(n));
    names = on_heap.data();
  }
  // Each column's name is asked for once. SQLite may invalidate an earlier name pointer when the
  // same column is asked again, so a second query inside the matching loops would not be
  // equivalent.
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(s, i);
    // Building a string_view from a null pointer is undefined, so a missing name becomes a default
    // view, whose null data() is what same_name tests for.
    names[i] = name ? std::string_view(name) : std::string_view();
  }
  int next = 0;
  for (const ColumnWanted& w : wanted) {
    // The column after the last match first; it is taken when no earlier
    // column has the same name, so the first match always wins.
    int found = -1;
    // The bound matters after a match on the last column, when next equals n. With columns a, b, c
    // asked in that order, next goes 0, 1, 2, 3 and each name is found by this first comparison.
    if (next < n && same_name(names[next], w.name)) {
      found = next;
      // Guards against duplicate names. With columns id, name, id and next at 2, a request for id
      // matches position 2, but this scan finds position 0 and that one is reported.
      for (int i = 0; i < next; ++i) {
        if (same_name(names[i], w.name)) {
          found = i;
          break;
        }
      }
    } else {
      for (int i = 0; i < n; ++i) {
        if (same_name(names[i], w.name)) {
          found = i;
          break;
        }
      }
    }
    // The call stops at the first missing name. Positions already written for earlier entries stay
    // written, while the `out` of this entry and of those after it is left as the caller had it.
    if (found < 0) return Err(SqliteAccessError::invalid_column_name(std::string(w.name)));
    *w.out = found;
    // Continues from the match even when it lay further back, so a run of names in column order
    // becomes cheap again after one full scan.
    next = found + 1;
  }
  return Unit{};
}

// Copies the names into owned strings, so later lookups do not depend on how long SQLite keeps its
// name pointers. The positions hold for this statement's column list, so an index should be used
// with rows of the same statement.
ColumnIndex::ColumnIndex(const Statement& statement) {
  const int n = statement.column_count();
  names_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(statement.raw(), i);
    names_.emplace_back(name ? name : "");
  }
}

// The call is const yet moves next_, so lookups on one shared object do modify it. next_ only
// decides where the search begins; the position returned is the same whatever it holds.
Result<int, SqliteAccessError> ColumnIndex::operator()(std::string_view name) const {
  // The first match in column order. Mappers mostly ask in column order, so
  // the column after the last match is tried first; it is taken when no
  // earlier column has the same name.
  const std::size_t n = names_.size();
  if (next_ < n && same_name(names_[next_], name)) {
    bool earlier = false;
    // Stops at the first earlier duplicate. With columns id, name, id and next_ at 2, asking for
    // id finds one at position 0, so control falls to the full scan, which returns 0 and sets
    // next_ to 1.
    for (std::size_t i = 0; i < next_ && !earlier; ++i) earlier = same_name(names_[i], name);
    // The old value is returned and next_ then points at the following column, possibly one past
    // the end, which the bound above allows for.
    if (!earlier) return static_cast<int>(next_++);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (same_name(names_[i], name)) {
      next_ = i + 1;
      return static_cast<int>(i);
    }
  }
  // A failed lookup leaves next_ where it was, so probing for a missing name does not disturb the
  // in-order path of the names that follow.
  return Err(SqliteAccessError::invalid_column_name(std::string(name)));
}

// The readers that take a ColumnIndex differ only in the getter they end with. A missing column
// fails in the lookup, before the row's value is touched.
Result<std::string, SqliteAccessError> text_at(const Statement& row, const ColumnIndex& columns,
                                               std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return row.get_text(i);
}

Result<std::optional<std::string>, SqliteAccessError> optional_text_at(const Statement& row,
                                                                       const ColumnIndex& columns,
                                                                       std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return row.get_optional_text(i);
}

// The view does not own the text. Use it or copy it before the statement is stepped, reset or
// finalized; text_at returns an owned string instead.
Result<std::string_view, SqliteAccessError> text_view_at(const Statement& row, const ColumnIndex& columns,
                                                         std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return row.get_text_view(i);
}

Result<std::optional<std::string_view>, SqliteAccessError> optional_text_view_at(const Statement& row,
                                                                                 const ColumnIndex& columns,
                                                                                 std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return row.get_optional_text_view(i);
}

Result<std::int64_t, SqliteAccessError> i64_at(const Statement& row, const ColumnIndex& columns,
                                               std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return row.get_i64(i);
}

// --- Failure forms -----------------------------------------------------------

SqliteAccessError unreadable(std::string message, Unreadable form) {
  // The same message can travel in two forms: as a boxed core database error, or as a row-parse
  // failure. Callers that inspect the error's kind depend on which form the reader was asked for.
  if (form == Unreadable::kCore) return SqliteAccessError::boxed(CommerceError::database(std::move(message)));
  return row_parse_failure(std::move(message));
}

// Builds the message in a fixed shape. Path "status", record "Order", column "state", value "x"
// and reason "unknown" give: Invalid status for Order.state: 'x' - unknown.
SqliteAccessError enum_failure(std::string_view path, std::string_view record, std::string_view column,
                               std::string_view value, std::string_view reason, Unreadable form) {
  std::string message = "Invalid ";
  // The fixed pieces take 8 + 5 + 1 + 3 + 4 = 21 characters, so the 24 spare ones cover them and
  // the appends need no further growth.
  message.reserve(path.size() + record.size() + column.size() + value.size() + reason.size() + 24);
  message.append(path).append(" for ").append(record).append(".").append(column).append(": '");
  message.append(value).append("' - ").append(reason);
  return unreadable(std::move(message), form);
}

SqliteAccessError no_matching_variant(std::string_view path, std::string_view record, std::string_view column,
                                      std::string_view value, Unreadable form) {
  return enum_failure(path, record, column, value, kMatchingVariantNotFound, form);
}

SqliteAccessError json_failure(std::string_view text, std::string_view record, std::string_view column,
                               std::string_view reason, JsonUnreadable wording) {
  // The excerpt wording hands the stored text to the message builder; the plain wording below
  // leaves the text out and gives only the place and the reason.
  if (wording == JsonUnreadable::kExcerpt)
    return row_parse_failure(json_row_parse_message(text, record, column, reason));
  std::string message = "Invalid JSON for ";
  message.append(record).append(".").append(column).append(": ").append(reason);
  return row_parse_failure(std::move(message));
}

// --- Readers by position -----------------------------------------------------

Result<Uuid, SqliteAccessError> uuid_at(const Statement& row, int index, std::string_view record,
                                        std::string_view column, Unreadable form) {
  // A required value: there is no absence test, so an empty text reaches the parser like any
  // other. `record` and `column` only label the failure; the value is located by `index` alone.
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  if (form == Unreadable::kCore) return boxed(parse_uuid_field(text, record, column));
  return parse_uuid_sql(text, record, column);
}

Result<std::optional<Uuid>, SqliteAccessError> optional_uuid_at(const Statement& row, int index,
                                                                std::string_view record, std::string_view column,
                                                                Absence absence, Unreadable form) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  // Absence is settled before parsing, so the dereferences below have a value to work on and an
  // absent id is a success holding nothing, not a failure.
  if (absent(text, absence)) return std::optional<Uuid>();
  if (form == Unreadable::kCore) {
    KR_ASSIGN(Uuid id, boxed(parse_uuid_field(*text, record, column)));
    return std::optional<Uuid>(id);
  }
  KR_ASSIGN(Uuid id, parse_uuid_sql(*text, record, column));
  return std::optional<Uuid>(id);
}

Result<Decimal, SqliteAccessError> decimal_at(const Statement& row, int index, std::string_view record,
                                              std::string_view column, Unreadable form) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  if (form == Unreadable::kCore) return boxed(parse_decimal_field(text, record, column));
  return parse_decimal_sql(text, record, column);
}

Result<std::optional<Decimal>, SqliteAccessError> optional_decimal_at(const Statement& row, int index,
                                                                      std::string_view record,
                                                                      std::string_view column, Absence absence,
                                                                      Unreadable form) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (absent(text, absence)) return std::optional<Decimal>();
  if (form == Unreadable::kCore) {
    KR_ASSIGN(Decimal value, boxed(parse_decimal_field(*text, record, column)));
    return std::optional<Decimal>(value);
  }
  KR_ASSIGN(Decimal value, parse_decimal_sql(*text, record, column));
  return std::optional<Decimal>(value);
}

// Only null and empty text count as zero. A text that is present but malformed still fails,
// because the optional reader's error is passed on before the default is considered.
Result<Decimal, SqliteAccessError> decimal_or_zero_at(const Statement& row, int index, std::string_view record,
                                                      std::string_view column, Unreadable form) {
  KR_ASSIGN(std::optional<Decimal> value,
            optional_decimal_at(row, index, record, column, Absence::kNullOrEmpty, form));
  if (!value) return Decimal::zero();
  return *value;
}

Result<Instant, SqliteAccessError> instant_at(const Statement& row, int index, std::string_view record,
                                              std::string_view column, Unreadable form) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  if (form == Unreadable::kCore) return boxed(parse_datetime_field(text, record, column));
  // Outside the kCore form the readers by position use the stored-instant parser, while instant_of
  // uses parse_datetime_sql. Moving a mapper from one family to the other therefore changes the
  // parser as well as the lookup.
  return parse_stored_instant(text, record, column);
}

Result<std::optional<Instant>, SqliteAccessError> optional_instant_at(const Statement& row, int index,
                                                                      std::string_view record,
                                                                      std::string_view column, Unreadable form) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  // Unlike the id, decimal and date readers, this one gives the caller no choice: empty text is
  // always absent.
  if (absent(text, Absence::kNullOrEmpty)) return std::optional<Instant>();
  if (form == Unreadable::kCore) {
    KR_ASSIGN(Instant value, boxed(parse_datetime_field(*text, record, column)));
    return std::optional<Instant>(value);
  }
  KR_ASSIGN(Instant value, parse_stored_instant(*text, record, column));
  return std::optional<Instant>(value);
}

Result<std::optional<Date>, SqliteAccessError> optional_date_at(const Statement& row, int index,
                                                                std::string_view record, std::string_view column,
                                                                Absence absence) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (absent(text, absence)) return std::optional<Date>();
  // This parser already fails with the access error, so nothing is boxed and there is no form
  // parameter.
  KR_ASSIGN(Date value, parse_date_field(*text, record, column));
  return std::optional<Date>(value);
}

Result<std::optional<json::Value>, SqliteAccessError> optional_json_at(const Statement& row, int index,
                                                                       std::string_view record,
                                                                       std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  // Absence is judged on the column's text, not on the JSON in it: a stored JSON null is four
  // characters of text and goes to the parser.
  if (absent(text, Absence::kNullOrEmpty)) return std::optional<json::Value>();
  KR_ASSIGN(json::Value value, parse_json_value_sql(*text, record, column));
  return std::optional<json::Value>(std::move(value));
}

// The text every empty list is written as; most lists are empty, so it is
// recognised without starting the JSON reader.
bool is_empty_json_array(std::string_view text) { return text == "[]"; }

Result<std::optional<std::vector<Uuid>>, SqliteAccessError> optional_uuid_list_at(const Statement& row, int index,
                                                                                  std::string_view record,
                                                                                  std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  // Three good outcomes stay distinct here: null or empty text gives no list, "[]" gives a list
  // with no members, and other text is parsed. Callers can tell "not recorded" from "recorded as
  // empty".
  if (absent(text, Absence::kNullOrEmpty)) return std::optional<std::vector<Uuid>>();
  // The comparison is exact, so an empty array written with a space inside takes the parser's path
  // instead.
  if (is_empty_json_array(*text)) return std::optional<std::vector<Uuid>>(std::vector<Uuid>{});
  KR_ASSIGN(std::vector<Uuid> ids, parse_uuid_list_json_sql(*text, record, column));
  return std::optional<std::vector<Uuid>>(std::move(ids));
}

Result<std::vector<std::string>, SqliteAccessError> string_list_at(const Statement& row, int index,
                                                                   std::string_view record, std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  // Unlike optional_uuid_list_at, null, empty text and "[]" all collapse into the same empty list,
  // so the caller cannot tell them apart.
  if (absent(text, Absence::kNullOrEmpty) || is_empty_json_array(*text)) return std::vector<std::string>();
  return parse_string_list_json_sql(*text, record, column);
}

Result<bool, SqliteAccessError> flag_at(const Statement& row, int index, Flag flag) {
  return flag_from(row, index, flag);
}

std::optional<std::int32_t> lenient_i32_at(const Statement& row, int index) {
  // The stored type is checked first, so a text such as "12" or a real number yields nothing
  // instead of being converted by SQLite.
  if (row.column_type(index) != SqlValueType::Integer) return std::nullopt;
  auto value = row.get_i64(index);
  // The range is checked on the 64-bit value before narrowing: 2147483647 is returned, while
  // 2147483648 yields nothing instead of wrapping. ok() comes first because value() is meaningful
  // only on success.
  if (!value.ok() || value.value() < std::numeric_limits<std::int32_t>::min() ||
      value.value() > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value.value());
}

std::optional<Uuid> lenient_uuid_at(const Statement& row, int index) {
  auto text = row.get_optional_text_view(index);
  // A failed read and a null both end as nothing. The first star opens the result and the second,
  // on the next line, the optional inside it, so both tests must come before the parse.
  if (!text.ok() || !*text) return std::nullopt;
  auto id = Uuid::parse(**text);
  if (!id.ok()) return std::nullopt;
  return std::move(id).value();
}

// --- Readers by name ---------------------------------------------------------

Result<std::string, SqliteAccessError> text_column(const Statement& row, std::string_view name) {
  // The readers from here on look the name up in the statement on every call and keep no state
  // between calls; for many columns per row, positions found once cost less.
  return row.get_text(name);
}

Result<std::optional<std::string>, SqliteAccessError> optional_text_column(const Statement& row,
                                                                           std::string_view name) {
  return row.get_optional_text(name);
}

Result<std::int64_t, SqliteAccessError> i64_column(const Statement& row, std::string_view name) {
  return row.get_i64(name);
}

Result<std::optional<std::int64_t>, SqliteAccessError> optional_i64_column(const Statement& row,
                                                                           std::string_view name) {
  return row.get_optional_i64(name);
}

Result<std::int32_t, SqliteAccessError> i32_column(const Statement& row, std::string_view name) {
  KR_ASSIGN(int index, row.column_index(name));
  return row.get_i32(index);
}

Result<std::optional<std::int32_t>, SqliteAccessError> optional_i32_column(const Statement& row,
                                                                           std::string_view name) {
  KR_ASSIGN(int index, row.column_index(name));
  return row.get_optional_i32(index);
}

Result<std::uint32_t, SqliteAccessError> u32_column(const Statement& row, std::string_view name) {
  KR_ASSIGN(int index, row.column_index(name));
  KR_ASSIGN(std::int64_t value, row.get_i64(index));
  // Both bounds are compared as 64-bit integers, so a negative value is caught as such. 4294967295
  // is accepted; 4294967296 fails with its position and value in the error.
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
    return Err(SqliteAccessError::integer_out_of_range(index, value));
  return static_cast<std::uint32_t>(value);
}

Result<std::uint64_t, SqliteAccessError> u64_bits_column(const Statement& row, std::string_view name) {
  KR_ASSIGN(std::int64_t value, row.get_i64(name));
  // Keeps the 64 bits as they are, with no range check: a stored -1 comes back as
  // 18446744073709551615. Use it for values written by the reverse cast, not for counts that must
  // not be negative.
  return static_cast<std::uint64_t>(value);
}

Result<bool, SqliteAccessError> flag_column(const Statement& row, std::string_view name, Flag flag) {
  KR_ASSIGN(int index, row.column_index(name));
  return flag_from(row, index, flag);
}

// Feeds the required readers below (uuid_of, decimal_of, instant_of, date_of), which parse the
// view at once and so need no copy of the text.
Result<std::string_view, SqliteAccessError> text_of(const Statement& row, std::string_view column) {
  KR_ASSIGN(int index, row.column_index(column));
  return row.get_text_view(index);
}

Result<std::optional<std::string>, SqliteAccessError> opt_text(const Statement& row, std::string_view column) {
  KR_ASSIGN(int index, row.column_index(column));
  return row.get_optional_text(index);
}

Result<Uuid, SqliteAccessError> uuid_of(const Statement& row, std::string_view record, std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return parse_uuid_sql(text, record, column);
}

Result<std::optional<Uuid>, SqliteAccessError> opt_uuid_of(const Statement& row, std::string_view record,
                                                           std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, opt_text(row, column));
  // Null is handed on as an empty optional, and there is no Absence argument: what counts as
  // absent is left to the row parser, as it is for decimals and instants below.
  return parse_optional_uuid_sql(text, record, column);
}

Result<Decimal, SqliteAccessError> decimal_of(const Statement& row, std::string_view record,
                                              std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return parse_decimal_sql(text, record, column);
}

Result<std::optional<Decimal>, SqliteAccessError> opt_decimal_of(const Statement& row, std::string_view record,
                                                                 std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, opt_text(row, column));
  return parse_optional_decimal_sql(text, record, column);
}

Result<Instant, SqliteAccessError> instant_of(const Statement& row, std::string_view record,
                                              std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return parse_datetime_sql(text, record, column);
}

Result<std::optional<Instant>, SqliteAccessError> opt_instant_of(const Statement& row, std::string_view record,
                                                                 std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, opt_text(row, column));
  return parse_optional_datetime_sql(text, record, column);
}

Result<Date, SqliteAccessError> date_of(const Statement& row, std::string_view record, std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return parse_date_field(text, record, column);
}

Result<std::optional<Date>, SqliteAccessError> opt_date_of(const Statement& row, std::string_view record,
                                                           std::string_view column, Absence absence) {
  KR_ASSIGN(int index, row.column_index(column));
  // Finds the column, then shares the reader by position, so the absence rule and the failure
  // wording cannot drift apart between the two.
  return optional_date_at(row, index, record, column, absence);
}

// A missing column, a failed read and a stored null all give the same empty answer, so use this
// only where the caller treats them alike. lenient_i64_of and lenient_i32_of follow the same
// pattern.
std::optional<std::string> lenient_text_of(const Statement& row, std::string_view name) {
  auto index = row.column_index(name);
  if (!index.ok()) return std::nullopt;
  auto value = row.get_optional_text(index.value());
  if (!value.ok()) return std::nullopt;
  return std::move(value).value();
}

std::optional<std::int64_t> lenient_i64_of(const Statement& row, std::string_view name) {
  auto index = row.column_index(name);
  if (!index.ok()) return std::nullopt;
  auto value = row.get_optional_i64(index.value());
  if (!value.ok()) return std::nullopt;
  return value.value();
}

std::optional<std::int32_t> lenient_i32_of(const Statement& row, std::string_view name) {
  auto index = row.column_index(name);
  if (!index.ok()) return std::nullopt;
  // No stored-type test comes first, unlike lenient_i32_at: whatever the getter refuses becomes
  // nothing, and whatever it accepts is returned.
  auto value = row.get_optional_i32(index.value());
  if (!value.ok()) return std::nullopt;
  return value.value();
}

// --- Column readers of row_parse's special kinds ----------------------------

Result<CurrencyCode, SqliteAccessError> row_get_currency_code_by_index(const Statement& row, int index) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  // The parser's own error knows nothing of the row, so its message is rewrapped below with the
  // column's position and the text type.
  auto parsed = CurrencyCode::parse(text);
  if (!parsed.ok())
    return Err(SqliteAccessError::value_conversion(index, SqlValueType::Text, parsed.error().message()));
  return parsed.value();
}

Result<CurrencyCode, SqliteAccessError> read_currency_column(const Statement& row) {
  // The column name is fixed, so the query must expose the code under the name currency, by alias
  // if need be; otherwise the lookup fails before any value is read.
  KR_ASSIGN(int index, row.column_index("currency"));
  return row_get_currency_code_by_index(row, index);
}

Result<double, SqliteAccessError> row_get_f64_by_index(const Statement& row, int index) {
  return row.get_f64(index);
}

Result<std::optional<std::int32_t>, SqliteAccessError> row_get_optional_i32_by_index(const Statement& row,
                                                                                     int index) {
  return row.get_optional_i32(index);
}

}  // namespace kestrune::storage
