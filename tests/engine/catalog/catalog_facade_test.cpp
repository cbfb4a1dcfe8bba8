// The Database facade hands out working catalog repositories on one pool,
// and the optional catalog modules report their capabilities.
#include <gtest/gtest.h>

#include "engine/domains/catalog/channels/repository.hpp"
#include "engine/domains/catalog/custom_objects/repository.hpp"
#include "engine/domains/catalog/products/repository.hpp"
#include "engine/domains/catalog/units_of_measure/repository.hpp"
#include "engine/database/sqlite_database.hpp"
#include "tests/engine/catalog/catalog_test_support.hpp"

namespace kestrune::catalog {
namespace {

// Writes a product through the facade and counts it through a repository built separately on the
// same pool, then checks that the other accessors answer and the capabilities are reported.
class CatalogFacadeTest : public testing::CatalogDbTest {};

TEST_F(CatalogFacadeTest, AccessorsShareThePool) {
  database::SqliteDatabase db(pool_);
  CreateProduct p;
  p.name = "Via Facade";
  ASSERT_TRUE(db.products().create(p).ok());
  // A count of 1 shows that the facade wrote to the database behind pool_, not to one of its own.
  EXPECT_EQ(make_sqlite_product_repository(pool_)->count({}).value(), 1u);
  EXPECT_TRUE(db.custom_objects()->list_types({})->empty());
  EXPECT_TRUE(db.channels()->list({})->empty());
  EXPECT_TRUE(db.units_of_measure()->list_classes()->empty());
  // supports answers with a bool, require_capability with a result that can carry an error.
  EXPECT_TRUE(db.supports(database::BackendCapability::Channels));
  EXPECT_TRUE(db.supports(database::BackendCapability::UnitsOfMeasure));
  EXPECT_TRUE(db.require_capability(database::BackendCapability::Channels).ok());
}

}  // namespace
}  // namespace kestrune::catalog
