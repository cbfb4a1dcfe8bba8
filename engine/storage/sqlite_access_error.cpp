// Rendering, mapping and classification of access-layer failures.
#include "engine/storage/sqlite_access_error.hpp"

#include "engine/storage/opening/commit_check.hpp"

#include <sqlite3.h>

#include <utility>

namespace kestrune::storage {

namespace {

// Builds, words and sorts the failures of SQLite calls. last_sqlite_failure takes codes and
// message from the connection handle, while the factories fill a few shared fields whose meaning
// depends on the kind. render() reads those fields back by the same kind, so a factory and its
// case there must change together. map_sqlite_error turns the value into a CommerceError and drops
// the SQLite codes, so is_busy_failure has to be asked before that step.
constexpr const char* kStorageFullText = "Storage full: database disk is full";

}  // namespace

const char* sql_value_type_name(SqlValueType type) {
  switch (type) {
    case SqlValueType::Null: return "Null";
    case SqlValueType::Integer: return "Integer";
    case SqlValueType::Real: return "Real";
    case SqlValueType::Text: return "Text";
    case SqlValueType::Blob: return "Blob";
  }
  // Reached just for a value outside the enum; the switch has no default, so a compiler can warn
  // when a new enumerator is left out.
  return "Null";
}

SqlValueType sql_value_type_from_code(int code) {
  switch (code) {
    case SQLITE_INTEGER: return SqlValueType::Integer;
    case SQLITE_FLOAT: return SqlValueType::Real;
    case SQLITE_TEXT: return SqlValueType::Text;
    case SQLITE_BLOB: return SqlValueType::Blob;
    // SQLITE_NULL lands here together with any code SQLite does not define.
    default: return SqlValueType::Null;
  }
}

SqliteAccessError SqliteAccessError::sqlite_failure(int primary_code, int extended_code,
                                                    std::optional<std::string> message) {
  SqliteAccessError e(Kind::SqliteFailure);
  e.primary_code_ = primary_code;
  e.extended_code_ = extended_code;
  e.message_ = std::move(message);
  return e;
}

// Copies share the boxed CommerceError through a shared_ptr to const, so no copy can change it for
// another.
SqliteAccessError::SqliteAccessError(const SqliteAccessError&) = default;
SqliteAccessError::SqliteAccessError(SqliteAccessError&&) noexcept = default;
SqliteAccessError& SqliteAccessError::operator=(const SqliteAccessError&) = default;
SqliteAccessError& SqliteAccessError::operator=(SqliteAccessError&&) noexcept = default;
SqliteAccessError::~SqliteAccessError() = default;

SqliteAccessError SqliteAccessError::no_row() { return SqliteAccessError(Kind::NoRow); }

SqliteAccessError SqliteAccessError::value_conversion(int index, SqlValueType type,
                                                      std::string inner) {
  SqliteAccessError e(Kind::ValueConversion);
  e.number_ = index;
  e.value_type_ = type;
  e.message_ = std::move(inner);
  return e;
}

SqliteAccessError SqliteAccessError::parameter_conversion(std::string inner) {
  SqliteAccessError e(Kind::ParameterConversion);
  e.message_ = std::move(inner);
  return e;
}

SqliteAccessError SqliteAccessError::invalid_column_index(int index) {
  SqliteAccessError e(Kind::InvalidColumnIndex);
  e.number_ = index;
  return e;
}

SqliteAccessError SqliteAccessError::invalid_column_name(std::string name) {
  SqliteAccessError e(Kind::InvalidColumnName);
  e.message_ = std::move(name);
  return e;
}

SqliteAccessError SqliteAccessError::invalid_column_type(int index, std::string name,
                                                         SqlValueType type) {
  SqliteAccessError e(Kind::InvalidColumnType);
  e.number_ = index;
  e.message_ = std::move(name);
  e.value_type_ = type;
  return e;
}

// The index goes into number_ and the value into number2_, the reverse of the order in the text:
// index 2 with 3000000000 renders as "Integer 3000000000 out of range at index 2".
SqliteAccessError SqliteAccessError::integer_out_of_range(int index, std::int64_t value) {
  SqliteAccessError e(Kind::IntegerOutOfRange);
  e.number_ = index;
  e.number2_ = value;
  return e;
}

// Both arguments are plain ints, so a swap compiles silently: the number of values supplied comes
// first, the statement's own count second.
SqliteAccessError SqliteAccessError::wrong_parameter_count(int given, int expected) {
  SqliteAccessError e(Kind::WrongParameterCount);
  e.number_ = given;
  e.number2_ = expected;
  return e;
}

SqliteAccessError SqliteAccessError::statement_changed_rows(std::int64_t count) {
  SqliteAccessError e(Kind::StatementChangedRows);
  e.number_ = count;
  return e;
}

SqliteAccessError SqliteAccessError::statement_returned_rows() {
  return SqliteAccessError(Kind::StatementReturnedRows);
}

SqliteAccessError SqliteAccessError::sql_input(std::string message, std::string sql, int offset) {
  SqliteAccessError e(Kind::SqlInput);
  e.message_ = std::move(message);
  e.sql_ = std::move(sql);
  e.number_ = offset;
  return e;
}

SqliteAccessError SqliteAccessError::boxed(CommerceError error) {
  SqliteAccessError e(Kind::ParameterConversion);
  // The message is copied before the next line moves the error away; in the other order it would
  // be read from a moved-from object.
  e.message_ = error.message();
  e.boxed_ = std::make_shared<const CommerceError>(std::move(error));
  return e;
}

std::string SqliteAccessError::render() const {
  switch (kind_) {
    case Kind::SqliteFailure:
      if (message_) return *message_;
      // Without a message, SQLite's general description of the extended code is used.
      return sqlite3_errstr(extended_code_);
    case Kind::NoRow:
      return "Query returned no rows";
    case Kind::ValueConversion:
      return "Conversion error from type " + std::string(sql_value_type_name(value_type_)) +
             " at index: " + std::to_string(number_) + ", " + message_.value_or("");
    case Kind::ParameterConversion:
      return message_.value_or("");
    case Kind::InvalidColumnIndex:
      return "Invalid column index: " + std::to_string(number_);
    case Kind::InvalidColumnName:
      return "Invalid column name: " + message_.value_or("");
    case Kind::InvalidColumnType:
      return "Invalid column type " + std::string(sql_value_type_name(value_type_)) +
             " at index: " + std::to_string(number_) + ", name: " + message_.value_or("");
    case Kind::IntegerOutOfRange:
      return "Integer " + std::to_string(number2_) + " out of range at index " +
             std::to_string(number_);
    case Kind::WrongParameterCount:
      return "Wrong number of parameters passed to query. Got " + std::to_string(number_) +
             ", needed " + std::to_string(number2_);
    case Kind::StatementChangedRows:
      return "Query changed " + std::to_string(number_) + " rows";
    case Kind::StatementReturnedRows:
      return "Execute returned results - did you mean to call query?";
    case Kind::SqlInput:
      return message_.value_or("") + " in " + sql_ + " at offset " + std::to_string(number_);
  }
  return {};
}

SqliteAccessError box_core_error_into_sqlite_error(CommerceError error) {
  return SqliteAccessError::boxed(std::move(error));
}

CommerceError map_sqlite_error(SqliteAccessError error) {
  switch (error.kind()) {
    case SqliteAccessError::Kind::SqliteFailure: {
      std::string text = error.render();
      if (error.primary_code() == SQLITE_CONSTRAINT) {
        // The text decides, not the extended code: "UNIQUE constraint failed: t.c" becomes a
        // conflict, "NOT NULL constraint failed: t.c" a validation error. SQLite words a duplicate
        // primary key with UNIQUE as well, so that is also a conflict.
        if (text.find("UNIQUE") != std::string::npos) return CommerceError::conflict(std::move(text));
        return CommerceError::validation(std::move(text));
      }
      if (error.extended_code() == SQLITE_FULL) return CommerceError::internal(kStorageFullText);
      return CommerceError::database(std::move(text));
    }
    case SqliteAccessError::Kind::NoRow:
      return CommerceError::not_found();
    case SqliteAccessError::Kind::ParameterConversion:
      // The box is held through a pointer to const, so the error is copied out. A parameter
      // conversion without a box falls through to a database error with its own text.
      if (const CommerceError* boxed = error.boxed_error()) return *boxed;
      return CommerceError::database(error.render());
    default:
      return CommerceError::database(error.render());
  }
}

bool is_busy_failure(const SqliteAccessError& error) {
  // A boxed core error has another kind, so it is not retried even when its text mentions a lock.
  if (error.kind() != SqliteAccessError::Kind::SqliteFailure) return false;
  // Primary codes also cover the extended variants: SQLITE_BUSY_SNAPSHOT is 517, and its low byte
  // is 5, SQLITE_BUSY.
  if (error.primary_code() == SQLITE_BUSY || error.primary_code() == SQLITE_LOCKED) return true;
  const auto& message = error.sqlite_message();
  if (!message) return false;
  // Catches a lock reported under a different primary code, by SQLite's own wording.
  return message->find("database is locked") != std::string::npos ||
         message->find("database table is locked") != std::string::npos;
}

SqliteAccessError last_sqlite_failure(sqlite3* db, int result_code) {
  // Without a handle the result code is the sole source for both the code and the text.
  int extended = db ? sqlite3_extended_errcode(db) : result_code;
  // A commit the pool's check refused: the file the path names is no longer
  // the connection's. The text says so; it is no constraint of the data,
  // and no retry can make the write land.
  if (db && extended == SQLITE_CONSTRAINT_COMMITHOOK) {
    // Boxing makes map_sqlite_error return this DatabaseError as it is, where a plain constraint
    // code would become a validation error. It also keeps is_busy_failure false. When no refusal
    // text is given, the failure is treated below like any other.
    if (auto text = refused_commit_text(db))
      return SqliteAccessError::boxed(CommerceError::database(std::move(*text)));
  }
  // sqlite3_errmsg describes the most recent failure on this handle; when the
  // handle's state was already cleared the code's own description stands in.
  std::optional<std::string> message;
  // Assigning to the string copies the text, which SQLite owns and may overwrite on the next call
  // with this handle. If the handle reports OK, its extended code says nothing about the failure,
  // so the result code replaces it.
  if (db && sqlite3_errcode(db) != SQLITE_OK) message = sqlite3_errmsg(db);
  else extended = result_code;
  if (!message) message = sqlite3_errstr(extended);
  // The low byte of a result code is its primary code: 2067 (SQLITE_CONSTRAINT_UNIQUE) gives 19,
  // SQLITE_CONSTRAINT.
  return SqliteAccessError::sqlite_failure(result_code & 0xff, extended, std::move(message));
}

}  // namespace kestrune::storage
