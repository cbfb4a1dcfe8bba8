// Fixture of the pricing engine tests: a fresh database file with the whole
// schema, the pool behind it and raw access for setting up odd rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::pricing::testing {

using DatabaseFile = customers::testing::DatabaseFile;

inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

}  // namespace kestrune::pricing::testing
