// Whether SQLite's JSON functions can be used on a connection. Filters on
// JSON columns are written with them when they can be, and matched in code
// otherwise.
#pragma once

#include "engine/storage/connection.hpp"

namespace kestrune::storage {

// True when "SELECT json_valid('[]')" runs on `connection` and gives the
// integer 1; any failure answers false and is not reported.
bool probe_json1_support(Connection& connection);

}  // namespace kestrune::storage
