#include "engine/domains/cost_accounting/model.hpp"

#include <array>
#include <utility>

#include "engine/core/enum_texts.hpp"

namespace kestrune::cost_accounting {

namespace {

constexpr std::string_view kNoVariant = "Matching variant not found";

template <typename E, std::size_t N>
using Forms = std::array<std::pair<std::string_view, E>, N>;

constexpr Forms<CostMethod, 7> kCostMethods{{{"average", CostMethod::Average},
                                             {"fifo", CostMethod::Fifo},
                                             {"lifo", CostMethod::Lifo},
                                             {"standard", CostMethod::Standard},
                                             {"specific", CostMethod::Specific},
                                             {"avg", CostMethod::Average},
                                             {"std", CostMethod::Standard}}};
constexpr Forms<CostLayerSource, 6> kLayerSources{{{"purchase", CostLayerSource::Purchase},
                                                   {"production", CostLayerSource::Production},
                                                   {"transfer", CostLayerSource::Transfer},
                                                   {"adjustment", CostLayerSource::Adjustment},
                                                   {"opening_balance", CostLayerSource::OpeningBalance},
                                                   {"opening", CostLayerSource::OpeningBalance}}};
constexpr Forms<CostTransactionType, 5> kTransactionTypes{{{"receipt", CostTransactionType::Receipt},
                                                           {"issue", CostTransactionType::Issue},
                                                           {"adjustment", CostTransactionType::Adjustment},
                                                           {"transfer", CostTransactionType::Transfer},
                                                           {"revaluation", CostTransactionType::Revaluation}}};
constexpr Forms<VarianceType, 6> kVarianceTypes{{{"purchase", VarianceType::Purchase},
                                                 {"material", VarianceType::Material},
                                                 {"labor", VarianceType::Labor},
                                                 {"overhead", VarianceType::Overhead},
                                                 {"efficiency", VarianceType::Efficiency},
                                                 {"volume", VarianceType::Volume}}};
constexpr Forms<CostAdjustmentType, 6> kAdjustmentTypes{
    {{"standard_cost_update", CostAdjustmentType::StandardCostUpdate},
     {"revaluation", CostAdjustmentType::Revaluation},
     {"write_off", CostAdjustmentType::WriteOff},
     {"correction", CostAdjustmentType::Correction},
     {"standardcostupdate", CostAdjustmentType::StandardCostUpdate},
     {"writeoff", CostAdjustmentType::WriteOff}}};
constexpr Forms<CostAdjustmentStatus, 4> kAdjustmentStatuses{{{"pending", CostAdjustmentStatus::Pending},
                                                              {"approved", CostAdjustmentStatus::Approved},
                                                              {"applied", CostAdjustmentStatus::Applied},
                                                              {"rejected", CostAdjustmentStatus::Rejected}}};

// The first entry of each variant is its written form.
template <typename E, std::size_t N>
std::string_view text_of(const Forms<E, N>& forms, E value) {
  for (const auto& [text, v] : forms)
    if (v == value) return text;
  return {};
}

template <typename E, std::size_t N>
Result<E, std::string> parse_of(const Forms<E, N>& forms, std::string_view text) {
  for (const auto& [form, v] : forms)
    if (str_eq_ignore_ascii_case(form, text)) return v;
  return Err(std::string(kNoVariant));
}

}  // namespace

std::string_view cost_method_text(CostMethod value) { return text_of(kCostMethods, value); }
std::string_view cost_layer_source_text(CostLayerSource value) { return text_of(kLayerSources, value); }
std::string_view cost_transaction_type_text(CostTransactionType value) { return text_of(kTransactionTypes, value); }
std::string_view variance_type_text(VarianceType value) { return text_of(kVarianceTypes, value); }
std::string_view cost_adjustment_type_text(CostAdjustmentType value) { return text_of(kAdjustmentTypes, value); }
std::string_view cost_adjustment_status_text(CostAdjustmentStatus value) {
  return text_of(kAdjustmentStatuses, value);
}

Result<CostMethod, std::string> parse_cost_method(std::string_view text) { return parse_of(kCostMethods, text); }
Result<CostLayerSource, std::string> parse_cost_layer_source(std::string_view text) {
  return parse_of(kLayerSources, text);
}
Result<CostTransactionType, std::string> parse_cost_transaction_type(std::string_view text) {
  return parse_of(kTransactionTypes, text);
}
Result<VarianceType, std::string> parse_variance_type(std::string_view text) {
  return parse_of(kVarianceTypes, text);
}
Result<CostAdjustmentType, std::string> parse_cost_adjustment_type(std::string_view text) {
  return parse_of(kAdjustmentTypes, text);
}
Result<CostAdjustmentStatus, std::string> parse_cost_adjustment_status(std::string_view text) {
  return parse_of(kAdjustmentStatuses, text);
}

const Decimal& valuation_unit_cost(CostMethod method, const Decimal& standard, const Decimal& average,
                                   const Decimal& last) {
  switch (method) {
    case CostMethod::Standard:
      return standard;
    case CostMethod::Specific:
      return last;
    case CostMethod::Average:
    case CostMethod::Fifo:
    case CostMethod::Lifo:
      break;
  }
  return average;
}

}  // namespace kestrune::cost_accounting
