// Binding, stepping and typed column reads of a prepared statement.
#include "engine/storage/statement.hpp"

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <utility>

#include "engine/storage/utf8_check.hpp"

namespace kestrune::storage {

namespace {

// Carries one sqlite3_stmt from binding through stepping to typed column reads. Bind calls can be
// chained and report nothing themselves; the first failure stays in bind_error_, and step()
// returns it without running the statement. A step that finds a row sets row_columns_, which lets
// the readers check an index cheaply. The readers that take a name find the index in a list filled
// on first use, then call the index readers. On release, a statement with a slot_ is reset and
// given back, and one without is finalized.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds A to Z alone, so 'T' (84) becomes 84 - 65 + 97 = 116, 't'. Bytes of non-ASCII letters
    // must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// The source is left with a null stmt_, so its destructor does nothing and the statement is not
// finalized or given back twice.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      slot_(std::exchange(other.slot_, nullptr)),
      row_columns_(std::exchange(other.row_columns_, 0)),
      bind_error_(std::move(other.bind_error_)),
      column_names_(std::move(other.column_names_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is given back first; overwriting the pointer would leak it or
    // leave its slot marked in use.
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    slot_ = std::exchange(other.slot_, nullptr);
    row_columns_ = std::exchange(other.row_columns_, 0);
    bind_error_ = std::move(other.bind_error_);
    column_names_ = std::move(other.column_names_);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (!stmt_) return;
  if (slot_) {
    // A reset keeps the bound values, so they are cleared separately; otherwise the next user of
    // the slot would inherit them. The slot is marked free last, once the statement is back in its
    // starting state.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    slot_->in_use = false;
  } else {
    sqlite3_finalize(stmt_);
  }
  // With stmt_ null, a second release(), such as the destructor's, returns at once.
  stmt_ = nullptr;
  slot_ = nullptr;
  row_columns_ = 0;
  column_names_.clear();
}

namespace {

template <typename F>
void remember_bind(sqlite3_stmt* stmt, std::optional<SqliteAccessError>& slot, F&& bind) {
  int rc = bind();
  // The failure is read right after the bind, because a later call on the same connection can
  // replace the handle's code and message. Later failures do not overwrite the first.
  if (rc != SQLITE_OK && !slot) slot = last_sqlite_failure(sqlite3_db_handle(stmt), rc);
}

}  // namespace

Statement& Statement::bind_text(int index, std::string_view value) {
  remember_bind(stmt_, bind_error_, [&] {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may go
    // away afterwards.
    return sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  });
  return *this;
}

Statement& Statement::bind_text_borrowed(int index, std::string_view value) {
  remember_bind(stmt_, bind_error_, [&] {
    // SQLITE_STATIC makes no copy: the bytes must stay alive and unchanged until the parameter is
    // bound again or the statement is released. A reset() does not end that need.
    return sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
  });
  return *this;
}

Statement& Statement::bind_int(int index, std::int64_t value) {
  remember_bind(stmt_, bind_error_, [&] { return sqlite3_bind_int64(stmt_, index, value); });
  return *this;
}

Statement& Statement::bind_double(int index, double value) {
  remember_bind(stmt_, bind_error_, [&] { return sqlite3_bind_double(stmt_, index, value); });
  return *this;
}

Statement& Statement::bind_null(int index) {
  remember_bind(stmt_, bind_error_, [&] { return sqlite3_bind_null(stmt_, index); });
  return *this;
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
  static const char kEmpty = 0;  // a zero-length BLOB, not NULL
  remember_bind(stmt_, bind_error_, [&] {
    // SQLite binds NULL for a null data pointer, so an empty blob passes the address of a static
    // byte instead, which is not read at size 0.
    return sqlite3_bind_blob64(stmt_, index, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
  });
  return *this;
}

Statement& Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

// SQLite gives the largest parameter index, so a statement that uses ?1 twice counts 1.
int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

Result<bool, SqliteAccessError> Statement::step() {
  // The error is copied and stays set, so further steps keep returning it.
  if (bind_error_) return Err(*bind_error_);
  // SQLite may re-prepare a statement after a schema change, so the names are dropped when a new
  // run starts. In the middle of a run the statement is busy and the list is kept, which spares
  // rebuilding it for each row.
  if (!column_names_.empty() && !sqlite3_stmt_busy(stmt_)) column_names_.clear();
  // Cleared before stepping, so neither the end of the rows nor a failure leaves the count of an
  // earlier row behind.
  row_columns_ = 0;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    // Fixed until the next step (only stepping can re-prepare the statement).
    row_columns_ = sqlite3_column_count(stmt_);
    return true;
  }
  if (rc == SQLITE_DONE) return false;
  // The failure is captured before the reset, which is itself a call on the same handle.
  SqliteAccessError error = last_sqlite_failure(sqlite3_db_handle(stmt_), rc);
  sqlite3_reset(stmt_);
  return Err(std::move(error));
}

Result<std::int64_t, SqliteAccessError> Statement::execute() {
  KR_ASSIGN(bool row, step());
  if (row) {
    // Ends the unfinished run, so it does not keep its read or write open on the connection.
    sqlite3_reset(stmt_);
    return Err(SqliteAccessError::statement_returned_rows());
  }
  // This is the connection's count from its latest INSERT, UPDATE or DELETE. Other statements,
  // such as CREATE TABLE, do not set it, so the number has a meaning just after those three.
  return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(stmt_)));
}

// Bound values survive, so the statement can run again with the same parameters; bind_error_
// survives too.
void Statement::reset() {
  sqlite3_reset(stmt_);
  row_columns_ = 0;
  column_names_.clear();
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  // SQLite gives null for an index out of range or when memory runs out; building a string from
  // null would be undefined.
  return name ? name : "";
}

SqlValueType Statement::column_type(int index) const {
  return sql_value_type_from_code(sqlite3_column_type(stmt_, index));
}

Result<int, SqliteAccessError> Statement::column_index(std::string_view name) const {
  if (column_names_.empty()) {
    const int n = column_count();
    column_names_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const char* col = sqlite3_column_name(stmt_, i);
      // A missing name still takes an entry, so that position in the list stays equal to column
      // index.
      column_names_.push_back(col ? std::optional<std::string>(col) : std::nullopt);
    }
  }
  for (std::size_t i = 0; i < column_names_.size(); ++i) {
    // The first match wins: with two columns named "id" at 0 and 3, the name gives 0, and the
    // other can be read by index alone.
    if (column_names_[i] && ascii_iequal(*column_names_[i], name)) return static_cast<int>(i);
  }
  return Err(SqliteAccessError::invalid_column_name(std::string(name)));
}

[[gnu::always_inline]] inline bool Statement::has_column(int index) const {
  // The first test needs no SQLite call and settles reads of a current row. With no row,
  // row_columns_ is 0 and SQLite's own count decides. A negative index fails both.
  return (index >= 0 && index < row_columns_) || (index >= 0 && index < column_count());
}

Result<int, SqliteAccessError> Statement::checked_index(int index) const {
  if (!has_column(index)) return Err(SqliteAccessError::invalid_column_index(index));
  return index;
}

Result<int, SqliteAccessError> Statement::typed_index(int index, SqlValueType want) const {
  KR_TRY(checked_index(index));
  SqlValueType got = column_type(index);
  // The stored type must match exactly, since SQLite's column functions would otherwise convert
  // the value silently.
  if (got != want)
    return Err(SqliteAccessError::invalid_column_type(index, column_name(index), got));
  return index;
}

// The readers below take the column's value with one call (one pass through
// the connection's mutex) and read type and content from it without the
// mutex: a statement has one user at a time, so nothing else touches it.
Result<std::int64_t, SqliteAccessError> Statement::get_i64(int index) const {
  KR_TRY(checked_index(index));
  sqlite3_value* value = sqlite3_column_value(stmt_, index);
  const SqlValueType got = sql_value_type_from_code(sqlite3_value_type(value));
  // A text "12" is refused here, though SQLite would convert it to 12.
  if (got != SqlValueType::Integer)
    return Err(SqliteAccessError::invalid_column_type(index, column_name(index), got));
  return static_cast<std::int64_t>(sqlite3_value_int64(value));
}

Result<std::optional<std::int64_t>, SqliteAccessError> Statement::get_optional_i64(int index) const {
  KR_TRY(checked_index(index));
  sqlite3_value* value = sqlite3_column_value(stmt_, index);
  const SqlValueType got = sql_value_type_from_code(sqlite3_value_type(value));
  // NULL alone gives the empty optional; a text or REAL is still a failure.
  if (got == SqlValueType::Null) return std::optional<std::int64_t>();
  if (got != SqlValueType::Integer)
    return Err(SqliteAccessError::invalid_column_type(index, column_name(index), got));
  return std::optional<std::int64_t>(static_cast<std::int64_t>(sqlite3_value_int64(value)));
}

Result<std::int32_t, SqliteAccessError> Statement::get_i32(int index) const {
  KR_ASSIGN(std::int64_t v, get_i64(index));
  // Compared in 64 bits before narrowing: 2147483648 is reported as out of range instead of
  // wrapping to -2147483648.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return Err(SqliteAccessError::integer_out_of_range(index, v));
  return static_cast<std::int32_t>(v);
}

Result<std::optional<std::int32_t>, SqliteAccessError> Statement::get_optional_i32(int index) const {
  KR_ASSIGN(std::optional<std::int64_t> v, get_optional_i64(index));
  if (!v) return std::optional<std::int32_t>();
  if (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return Err(SqliteAccessError::integer_out_of_range(index, *v));
  return std::optional<std::int32_t>(static_cast<std::int32_t>(*v));
}

Result<double, SqliteAccessError> Statement::get_f64(int index) const {
  KR_TRY(checked_index(index));
  SqlValueType t = column_type(index);
  if (t == SqlValueType::Real) return sqlite3_column_double(stmt_, index);
  // SQLite can store a whole number as an integer where a score or sum is expected, so 3 is read
  // as 3.0. Integers beyond 2^53 may be rounded.
  if (t == SqlValueType::Integer)
    return static_cast<double>(sqlite3_column_int64(stmt_, index));
  return Err(SqliteAccessError::invalid_column_type(index, column_name(index), t));
}

// The text readers are the hot path of every row mapping: one function each,
// the index checked against the row's count, the failures built out of line.
[[gnu::always_inline]] inline Result<std::string_view, SqliteAccessError> Statement::text_value(
    int index, sqlite3_value* value) const {
  const int type = sqlite3_value_type(value);
  if (type != SQLITE_TEXT)
    return Err(SqliteAccessError::invalid_column_type(index, column_name(index),
                                                      sql_value_type_from_code(type)));
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
  // The length is asked after the text, because sqlite3_value_text may convert the value and the
  // byte count has to describe that result. It also keeps any embedded zero bytes.
  const std::string_view text(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
  // Plain ASCII is valid UTF-8, so the full check runs just for text with other bytes.
  if (!is_ascii_text(text.data(), text.size())) {
    if (auto bad = utf8_error(text))
      return Err(SqliteAccessError::value_conversion(index, SqlValueType::Text, *bad));
  }
  // The view points into SQLite's memory and ends with the next step, reset or release; get_text
  // copies it for callers who keep it longer.
  return text;
}

Result<std::string_view, SqliteAccessError> Statement::checked_text_view(int index) const {
  if (!has_column(index)) return Err(SqliteAccessError::invalid_column_index(index));
  return text_value(index, sqlite3_column_value(stmt_, index));
}

Result<std::optional<std::string_view>, SqliteAccessError> Statement::checked_optional_text_view(
    int index) const {
  if (!has_column(index)) return Err(SqliteAccessError::invalid_column_index(index));
  sqlite3_value* value = sqlite3_column_value(stmt_, index);
  // NULL has to be sorted out first, because text_value reports it as a wrong type.
  if (sqlite3_value_type(value) == SQLITE_NULL) return std::optional<std::string_view>();
  KR_ASSIGN(std::string_view v, text_value(index, value));
  return std::optional<std::string_view>(v);
}

Result<std::string, SqliteAccessError> Statement::get_text(int index) const {
  KR_ASSIGN(std::string_view text, get_text_view(index));
  return std::string(text);
}

Result<std::optional<std::string>, SqliteAccessError> Statement::get_optional_text(int index) const {
  KR_ASSIGN(std::optional<std::string_view> text, get_optional_text_view(index));
  if (!text) return std::optional<std::string>();
  return std::optional<std::string>(std::string(*text));
}

Result<std::vector<std::uint8_t>, SqliteAccessError> Statement::get_blob(int index) const {
  KR_TRY(typed_index(index, SqlValueType::Blob));
  // For an empty blob SQLite returns a null pointer and a length of 0, which gives an empty
  // vector. A NULL column has already failed the type check above.
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  const int n = sqlite3_column_bytes(stmt_, index);
  return std::vector<std::uint8_t>(p, p + n);
}

Result<std::int64_t, SqliteAccessError> Statement::get_i64(std::string_view name) const {
  // An unknown name fails here, before any value is read. Each call searches the names from the
  // start, so resolving the index once is cheaper in a long loop.
  KR_ASSIGN(int i, column_index(name));
  return get_i64(i);
}
Result<std::optional<std::int64_t>, SqliteAccessError> Statement::get_optional_i64(
    std::string_view name) const {
  KR_ASSIGN(int i, column_index(name));
  return get_optional_i64(i);
}
Result<double, SqliteAccessError> Statement::get_f64(std::string_view name) const {
  KR_ASSIGN(int i, column_index(name));
  return get_f64(i);
}
Result<std::string, SqliteAccessError> Statement::get_text(std::string_view name) const {
  KR_ASSIGN(int i, column_index(name));
  return get_text(i);
}
Result<std::optional<std::string>, SqliteAccessError> Statement::get_optional_text(
    std::string_view name) const {
  KR_ASSIGN(int i, column_index(name));
  return get_optional_text(i);
}
Result<std::vector<std::uint8_t>, SqliteAccessError> Statement::get_blob(std::string_view name) const {
  // The type rule of the index reader still applies after the lookup, so a NULL or text column
  // found by name fails as well.
  KR_ASSIGN(int i, column_index(name));
  return get_blob(i);
}

}  // namespace kestrune::storage
