// SqliteAccessError: the failure value of the thin SQLite access layer
// (preparing, binding, stepping, reading columns). Row mappers and
// transaction bodies return it; map_sqlite_error turns it into the core
// error type, and a CommerceError boxed into it comes back unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/error.hpp"

struct sqlite3;

namespace kestrune::storage {

// The five storage classes of a SQLite value, named as the access layer
// renders them ("Null", "Integer", "Real", "Text", "Blob").
enum class SqlValueType { Null, Integer, Real, Text, Blob };

const char* sql_value_type_name(SqlValueType type);
// Maps a SQLITE_INTEGER/FLOAT/TEXT/BLOB/NULL code to the value type.
SqlValueType sql_value_type_from_code(int sqlite_type_code);

class SqliteAccessError {
 public:
  enum class Kind {
    SqliteFailure,        // a result code from SQLite, with its message
    NoRow,                // a single-row query found none
    ValueConversion,      // a column value could not be converted
    ParameterConversion,  // an error raised by the caller (may box a CommerceError)
    InvalidColumnIndex,
    InvalidColumnName,
    InvalidColumnType,
    IntegerOutOfRange,
    WrongParameterCount,
    StatementChangedRows,
    StatementReturnedRows,
    SqlInput,
  };

  // Factories, one per kind.
  static SqliteAccessError sqlite_failure(int primary_code, int extended_code,
                                          std::optional<std::string> message);
  static SqliteAccessError no_row();
  static SqliteAccessError value_conversion(int index, SqlValueType type, std::string inner);
  static SqliteAccessError parameter_conversion(std::string inner);
  static SqliteAccessError invalid_column_index(int index);
  static SqliteAccessError invalid_column_name(std::string name);
  static SqliteAccessError invalid_column_type(int index, std::string name, SqlValueType type);
  static SqliteAccessError integer_out_of_range(int index, std::int64_t value);
  static SqliteAccessError wrong_parameter_count(int given, int expected);
  static SqliteAccessError statement_changed_rows(std::int64_t count);
  static SqliteAccessError statement_returned_rows();
  static SqliteAccessError sql_input(std::string message, std::string sql, int offset);

  // Carries a core error out of a row mapper or a transaction body; the
  // same error is recovered by map_sqlite_error.
  static SqliteAccessError boxed(CommerceError error);

  Kind kind() const { return kind_; }
  int primary_code() const { return primary_code_; }
  int extended_code() const { return extended_code_; }
  // The SQLite message of a SqliteFailure (absent when SQLite gave none).
  const std::optional<std::string>& sqlite_message() const { return message_; }
  // The boxed core error of a ParameterConversion failure, or null.
  const CommerceError* boxed_error() const { return boxed_.get(); }

  // The failure's text, as it reaches users after "Database error: ".
  std::string render() const;

  // Out of line: the error travels through every Result of the access layer,
  // and inlined copies of these members in each file cost compile time.
  SqliteAccessError(const SqliteAccessError&);
  SqliteAccessError(SqliteAccessError&&) noexcept;
  SqliteAccessError& operator=(const SqliteAccessError&);
  SqliteAccessError& operator=(SqliteAccessError&&) noexcept;
  ~SqliteAccessError();

 private:
  explicit SqliteAccessError(Kind kind) : kind_(kind) {}

  Kind kind_;
  int primary_code_ = 0;
  int extended_code_ = 0;
  std::optional<std::string> message_;  // SQLite message, inner text, name, SQL message
  std::string sql_;                     // SqlInput: the statement text
  std::int64_t number_ = 0;             // index, value, count or offset
  std::int64_t number2_ = 0;            // the second number where a kind has two
  SqlValueType value_type_ = SqlValueType::Null;
  std::shared_ptr<const CommerceError> boxed_;
};

// Wraps a core error as a parameter conversion failure (see boxed()).
SqliteAccessError box_core_error_into_sqlite_error(CommerceError error);

// Turns an access-layer failure into the core error type:
//   constraint failure whose text has "UNIQUE"  -> Conflict(text)
//   any other constraint failure                -> ValidationError(text)
//   extended code SQLITE_FULL                   -> Internal("Storage full: database disk is full")
//   no row                                      -> NotFound
//   boxed CommerceError                         -> that error, unchanged
//   anything else                               -> DatabaseError(rendered text)
CommerceError map_sqlite_error(SqliteAccessError error);

// The retry test of the write unit: a SQLite failure whose primary code is
// SQLITE_BUSY or SQLITE_LOCKED, or whose message says the database or a
// table is locked.
bool is_busy_failure(const SqliteAccessError& error);

// The failure of the SQLite call that just failed on `db`, with its codes
// and message.
SqliteAccessError last_sqlite_failure(sqlite3* db, int result_code);

}  // namespace kestrune::storage
