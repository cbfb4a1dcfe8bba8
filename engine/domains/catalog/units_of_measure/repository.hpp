// UnitOfMeasureRepository: the storage interface of unit classes, units of
// measure and conversion rules, handed out by Database::units_of_measure
// (capability 14). Creates and set_base_uom run under the shared write unit
// (deferred foreign keys, retried while the database is busy); the deletes
// check their dependents and delete inside one "BEGIN IMMEDIATE"
// transaction; lists read without a transaction.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/catalog/units_of_measure/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::catalog {

class UnitOfMeasureRepository {
 public:
  virtual ~UnitOfMeasureRepository() = default;

  // Stores the class without a base unit; returns the row read back.
  virtual Result<UnitClass, CommerceError> create_class(const CreateUnitClass& input) const = 0;
  // Every class, by name.
  virtual Result<std::vector<UnitClass>, CommerceError> list_classes() const = 0;
  // Conflict "unit class still has units of measure" while it has units; an
  // unknown id succeeds without effect.
  virtual Status<CommerceError> delete_class(const Uuid& id) const = 0;
  // Stores an unmarked unit; an unknown class fails at commit with
  // ValidationError "FOREIGN KEY constraint failed".
  virtual Result<UnitOfMeasure, CommerceError> create_uom(const CreateUnitOfMeasure& input) const = 0;
  // By name, paged (500 by default, at most 1000), optionally one class.
  virtual Result<std::vector<UnitOfMeasure>, CommerceError> list_uoms(const UnitOfMeasureFilter& filter) const = 0;
  // Marks the unit as its class's base (unmarking the others) and records it
  // on the class; NotFound for an unknown unit.
  virtual Result<UnitOfMeasure, CommerceError> set_base_uom(const Uuid& id) const = 0;
  // Conflict "unit of measure is still referenced by a conversion rule"
  // while a rule names it; an unknown id succeeds without effect.
  virtual Status<CommerceError> delete_uom(const Uuid& id) const = 0;

  // ValidationError when the type and the product do not pair (SKU needs a
  // product, SYSTEM must have none); units and factor are stored as given.
  virtual Result<UnitConversionRule, CommerceError> create_rule(const CreateUnitConversionRule& input) const = 0;
  // Every rule, newest first.
  virtual Result<std::vector<UnitConversionRule>, CommerceError> list_rules() const = 0;
  // An unknown id succeeds without effect.
  virtual Status<CommerceError> delete_rule(const Uuid& id) const = 0;
};

std::unique_ptr<UnitOfMeasureRepository> make_sqlite_unit_of_measure_repository(storage::DbPool pool);

}  // namespace kestrune::catalog
