// The SQLite units-of-measure repository. Internal to the module.
#pragma once

#include "engine/domains/catalog/units_of_measure/repository.hpp"

namespace kestrune::catalog {

// Implements the units-of-measure storage interface on top of a SQLite connection pool. The
// constructor takes the pool by value and moves it into the object, and the operations are const,
// so they work through that one member without changing which pool it holds.
class SqliteUnitOfMeasureRepository final : public UnitOfMeasureRepository {
 public:
  explicit SqliteUnitOfMeasureRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<UnitClass, CommerceError> create_class(const CreateUnitClass& input) const override;
  Result<std::vector<UnitClass>, CommerceError> list_classes() const override;
  Status<CommerceError> delete_class(const Uuid& id) const override;
  Result<UnitOfMeasure, CommerceError> create_uom(const CreateUnitOfMeasure& input) const override;
  Result<std::vector<UnitOfMeasure>, CommerceError> list_uoms(const UnitOfMeasureFilter& filter) const override;
  Result<UnitOfMeasure, CommerceError> set_base_uom(const Uuid& id) const override;
  Status<CommerceError> delete_uom(const Uuid& id) const override;
  Result<UnitConversionRule, CommerceError> create_rule(const CreateUnitConversionRule& input) const override;
  Result<std::vector<UnitConversionRule>, CommerceError> list_rules() const override;
  Status<CommerceError> delete_rule(const Uuid& id) const override;

 private:
  // The object's only state: no class, unit or rule is kept here between calls.
  storage::DbPool pool_;
};

}  // namespace kestrune::catalog
