// The compiled-in migration scripts, in the order they are applied. The table
// itself is generated at build time from engine/storage/migrations/*.sql.
#pragma once

#include <span>
#include <string_view>

namespace kestrune::storage {

struct Migration {
  std::string_view name;  // "NNN_description", as stored in _migrations.name
  std::string_view sql;   // the script text, UTF-8, exactly as in the file
};

// Every script, ascending by sequence number.
std::span<const Migration> migrations();

}  // namespace kestrune::storage
