/*
 * Translates the cost accounting enumerations to and from their stored texts, and picks the unit
 * cost a valuation method uses. Each enumeration has one compile-time table, built from a list of
 * texts and, for some, a list of extra spellings. The text and parse functions for an enumeration
 * both go through its table, so what is written can be read back. The tables are constant and hold
 * no state, so calls may come in any order.
 */
#include "engine/domains/cost_accounting/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::cost_accounting {

namespace {


// Read whole with ASCII case folded, with the short and joined spellings;
// refused with one fixed text.
constexpr std::string_view kCostMethods[] = {"average", "fifo", "lifo", "standard", "specific"};
// Extra spellings count for reading alone. "avg" parses to Average, which is written back as
// "average", so an alias does not survive a round trip.
constexpr EnumSpelling kCostMethodSpellings[] = {spelling("avg", CostMethod::Average),
                                                 spelling("std", CostMethod::Standard)};
// Position carries the meaning: the texts must follow the order of the enumerators in the header.
// OpeningBalance is the fifth enumerator and "opening_balance" the fifth text. Inserting or
// reordering on one side alone would shift the texts of stored values.
constexpr std::string_view kLayerSources[] = {"purchase", "production", "transfer", "adjustment", "opening_balance"};
constexpr EnumSpelling kLayerSourceSpellings[] = {spelling("opening", CostLayerSource::OpeningBalance)};
constexpr std::string_view kTransactionTypes[] = {"receipt", "issue", "adjustment", "transfer", "revaluation"};
constexpr std::string_view kVarianceTypes[] = {"purchase", "material", "labor", "overhead", "efficiency", "volume"};
constexpr std::string_view kAdjustmentTypes[] = {"standard_cost_update", "revaluation", "write_off", "correction"};
// These cover the joined forms. "WriteOff" folds to "writeoff", which has no underscore and so
// would not match "write_off" without its entry here.
constexpr EnumSpelling kAdjustmentTypeSpellings[] = {
    spelling("standardcostupdate", CostAdjustmentType::StandardCostUpdate),
    spelling("writeoff", CostAdjustmentType::WriteOff)};
constexpr std::string_view kAdjustmentStatuses[] = {"pending", "approved", "applied", "rejected"};

// With RefusalText::None the reason stays the fixed message and does not quote the text that was
// refused. The tables below are set up the same way.
constexpr EnumTable<CostMethod> kCostMethodTable{{.texts = kCostMethods, .spellings = kCostMethodSpellings,
                                                  .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                                  .refusal_text = RefusalText::None}};
constexpr EnumTable<CostLayerSource> kLayerSourceTable{{.texts = kLayerSources, .spellings = kLayerSourceSpellings,
                                                        .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                                        .refusal_text = RefusalText::None}};
// Has no extra spellings, so apart from ASCII case a text must match its listed form exactly. The
// variance type and adjustment status tables do the same.
constexpr EnumTable<CostTransactionType> kTransactionTypeTable{{.texts = kTransactionTypes,
                                                                .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                                                .refusal_text = RefusalText::None}};
constexpr EnumTable<VarianceType> kVarianceTypeTable{{.texts = kVarianceTypes, .fold = TextFold::AsciiCase,
                                                      .refusal = kMatchingVariantNotFound, .refusal_text = RefusalText::None}};
constexpr EnumTable<CostAdjustmentType> kAdjustmentTypeTable{{.texts = kAdjustmentTypes,
                                                              .spellings = kAdjustmentTypeSpellings,
                                                              .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                                              .refusal_text = RefusalText::None}};
constexpr EnumTable<CostAdjustmentStatus> kAdjustmentStatusTable{{.texts = kAdjustmentStatuses,
                                                                  .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                                                  .refusal_text = RefusalText::None}};

}  // namespace

std::string_view cost_method_text(CostMethod value) { return kCostMethodTable.text(value); }
std::string_view cost_layer_source_text(CostLayerSource value) { return kLayerSourceTable.text(value); }
std::string_view cost_transaction_type_text(CostTransactionType value) { return kTransactionTypeTable.text(value); }
std::string_view variance_type_text(VarianceType value) { return kVarianceTypeTable.text(value); }
std::string_view cost_adjustment_type_text(CostAdjustmentType value) { return kAdjustmentTypeTable.text(value); }
std::string_view cost_adjustment_status_text(CostAdjustmentStatus value) {
  return kAdjustmentStatusTable.text(value);
}

// The parse functions return a plain reason as the error. It names neither column nor record, so a
// caller reading a row has to add those itself.
Result<CostMethod, std::string> parse_cost_method(std::string_view text) { return kCostMethodTable.parse(text); }
Result<CostLayerSource, std::string> parse_cost_layer_source(std::string_view text) {
  return kLayerSourceTable.parse(text);
}
Result<CostTransactionType, std::string> parse_cost_transaction_type(std::string_view text) {
  return kTransactionTypeTable.parse(text);
}
Result<VarianceType, std::string> parse_variance_type(std::string_view text) {
  return kVarianceTypeTable.parse(text);
}
Result<CostAdjustmentType, std::string> parse_cost_adjustment_type(std::string_view text) {
  return kAdjustmentTypeTable.parse(text);
}
Result<CostAdjustmentStatus, std::string> parse_cost_adjustment_status(std::string_view text) {
  return kAdjustmentStatusTable.parse(text);
}

// Returns a reference to one of its arguments, not a copy, so the chosen Decimal must outlive the
// use of the result; do not keep the reference when passing temporaries. With standard 10, average
// 12 and last 15, Standard gives 10, Specific gives 15, and Average, Fifo and Lifo give 12.
const Decimal& valuation_unit_cost(CostMethod method, const Decimal& standard, const Decimal& average,
                                   const Decimal& last) {
  switch (method) {
    case CostMethod::Standard:
      return standard;
    case CostMethod::Specific:
      return last;
    // Listed by name rather than under a default, which lets a compiler warn when a new method is
    // added without a choice here. A value outside the enumeration also falls through to the
    // average.
    case CostMethod::Average:
    case CostMethod::Fifo:
    case CostMethod::Lifo:
      break;
  }
  return average;
}

}  // namespace kestrune::cost_accounting
