// The tax calculation: for each line the rates of its category at the
// shipping address (thresholds, fixed amounts and compound rates applied in
// priority order), customer exemptions, the tax on shipping, a breakdown per
// jurisdiction and tax type, and the rounding of the two totals.
//
// Everything is read on one connection inside one read transaction, so the
// settings, exemptions, rates and jurisdictions come from one committed
// state. Rates, with their jurisdictions, are looked up once per product
// category: inside the snapshot a second lookup would give the same rows.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "engine/domains/tax/repository.hpp"
#include "engine/domains/tax/sqlite_tax_rows.hpp"

namespace kestrune::tax {

namespace {

using storage::Connection;
using storage::SqliteAccessError;

// Checked decimal arithmetic; an overflow fails the calculation with the
// operation's text ("Multiplication overflowed").
Result<Decimal, SqliteAccessError> checked(Result<Decimal, std::string> r) {
  if (!r.ok()) return Err(SqliteAccessError::boxed(CommerceError::validation_error(std::move(r).error())));
  return r.value();
}

class Calculation {
 public:
  Calculation(Connection& c, const TaxCalculationRequest& request, const Date& date)
      : c_(c), request_(request), date_(date) {}

  // Applies the rates of `category` to `amount`, adding each tax to
  // `running_tax` and, when `details` is given, listing it there.
  Status<SqliteAccessError> apply_rates(ProductTaxCategory category, const Decimal& amount,
                                        Decimal& running_tax, std::vector<TaxDetail>* details) {
    KR_ASSIGN(const std::vector<rows::AddressRate>* rates, rates_for(category));
    for (const rows::AddressRate& found : *rates) {
      const TaxRate& rate = found.rate;
      if (!amount.is_positive()) continue;
      if (rate.threshold_min && amount < *rate.threshold_min) continue;
      Decimal base = amount;
      if (rate.threshold_max && *rate.threshold_max < base) base = *rate.threshold_max;
      if (!base.is_positive()) continue;
      Decimal tax;
      if (rate.fixed_amount) {
        tax = *rate.fixed_amount;
      } else {
        if (rate.is_compound) {
          KR_ASSIGN(base, checked(base.checked_add(running_tax)));
        }
        KR_ASSIGN(tax, checked(base.checked_mul(rate.rate)));
      }
      KR_ASSIGN(running_tax, checked(running_tax.checked_add(tax)));
      KR_TRY(record(found, base, tax));
      if (details) details->push_back(TaxDetail{rate.tax_type, found.jurisdiction_name, rate.rate, tax});
    }
    return Unit{};
  }

  // The jurisdiction summaries ordered by code, then id.
  std::vector<JurisdictionTaxSummary> summaries() {
    std::vector<JurisdictionTaxSummary> out;
    out.reserve(summaries_.size());
    for (auto& [id, summary] : summaries_) out.push_back(std::move(summary));
    std::sort(out.begin(), out.end(), [](const JurisdictionTaxSummary& a, const JurisdictionTaxSummary& b) {
      if (a.code != b.code) return a.code < b.code;
      return a.jurisdiction_id < b.jurisdiction_id;
    });
    return out;
  }
  std::vector<TaxBreakdown>& breakdown() { return breakdown_; }

 private:
  Result<const std::vector<rows::AddressRate>*, SqliteAccessError> rates_for(ProductTaxCategory category) {
    auto found = rates_.find(category);
    if (found == rates_.end()) {
      KR_ASSIGN(std::vector<rows::AddressRate> rates,
                rows::rates_for_address(c_, request_.shipping_address, category, date_));
      found = rates_.emplace(category, std::move(rates)).first;
    }
    return &found->second;
  }

  // Adds one application of a rate to its jurisdiction's summary and to the
  // breakdown entry of its jurisdiction and tax type.
  Status<SqliteAccessError> record(const rows::AddressRate& found, const Decimal& base, const Decimal& tax) {
    const TaxRate& rate = found.rate;
    const Uuid& id = rate.jurisdiction_id;
    auto summary = summaries_.find(id);
    if (summary == summaries_.end())
      summary = summaries_
                    .emplace(id, JurisdictionTaxSummary{id, found.jurisdiction_name, found.jurisdiction_code,
                                                        found.jurisdiction_level, {}, {}})
                    .first;
    KR_ASSIGN(summary->second.rate, checked(summary->second.rate.checked_add(rate.rate)));
    KR_ASSIGN(summary->second.tax_amount, checked(summary->second.tax_amount.checked_add(tax)));
    for (TaxBreakdown& entry : breakdown_) {
      if (entry.jurisdiction_id == id && entry.tax_type == rate.tax_type) {
        KR_ASSIGN(entry.taxable_amount, checked(entry.taxable_amount.checked_add(base)));
        KR_ASSIGN(entry.tax_amount, checked(entry.tax_amount.checked_add(tax)));
        return Unit{};
      }
    }
    breakdown_.push_back(
        TaxBreakdown{id, found.jurisdiction_name, rate.tax_type, rate.name, rate.rate, base, tax, rate.is_compound});
    return Unit{};
  }

  Connection& c_;
  const TaxCalculationRequest& request_;
  const Date date_;
  std::map<ProductTaxCategory, std::vector<rows::AddressRate>> rates_;
  std::unordered_map<Uuid, JurisdictionTaxSummary> summaries_;
  std::vector<TaxBreakdown> breakdown_;
};

Status<SqliteAccessError> run_cached(Connection& c, std::string_view sql) {
  KR_ASSIGN(storage::Statement s, c.prepare_cached(sql));
  KR_TRY(s.execute());
  return Unit{};
}

bool line_is_exempt(ProductTaxCategory category, const std::vector<TaxExemption>& exemptions) {
  if (category == ProductTaxCategory::Exempt) return true;
  for (const TaxExemption& x : exemptions) {
    if (x.exempt_categories.empty()) return true;
    if (std::find(x.exempt_categories.begin(), x.exempt_categories.end(), category) !=
        x.exempt_categories.end())
      return true;
  }
  return false;
}

Result<TaxCalculationResult, SqliteAccessError> calculate_on(Connection& c, const TaxCalculationRequest& request) {
  KR_TRY(run_cached(c, "BEGIN"));
  KR_ASSIGN(std::optional<TaxSettings> stored, rows::stored_settings(c));
  const TaxSettings settings = stored ? std::move(*stored) : rows::default_settings();
  TaxCalculationResult result;
  result.calculated_at = Instant::now();
  const Date today = result.calculated_at.date();
  const Date date = request.transaction_date.value_or(today);

  std::vector<TaxExemption> exemptions;
  if (request.customer_id) {
    KR_ASSIGN(exemptions, rows::exemptions_in_force(c, *request.customer_id, today));
  }
  result.exemptions_applied = !exemptions.empty();

  Calculation calc(c, request, date);
  result.line_items.reserve(request.line_items.size());
  for (const TaxLineItem& line : request.line_items) {
    KR_ASSIGN(Decimal amount, checked(line.quantity.checked_mul(line.unit_price)));
    KR_ASSIGN(Decimal taxable, checked(amount.checked_sub(line.discount)));
    if (taxable.is_negative()) taxable = Decimal::zero();
    KR_ASSIGN(result.subtotal, checked(result.subtotal.checked_add(taxable)));
    LineItemTax out;
    out.line_item_id = line.id;
    out.taxable_amount = taxable;
    if (line_is_exempt(line.product_category, exemptions)) {
      out.is_exempt = true;
      out.exemption_reason = std::string(kCustomerExemptionReason);
      result.line_items.push_back(std::move(out));
      continue;
    }
    Decimal line_tax;
    KR_TRY(calc.apply_rates(line.product_category, taxable, line_tax, &out.tax_details));
    if (!taxable.is_zero()) {
      KR_ASSIGN(out.effective_rate, checked(line_tax.checked_div(taxable)));
    }
    out.tax_amount = line_tax;
    KR_ASSIGN(result.total_tax, checked(result.total_tax.checked_add(line_tax)));
    result.line_items.push_back(std::move(out));
  }

  Decimal shipping_tax;
  if (settings.tax_shipping && request.shipping_amount) {
    const Decimal shipping_base =
        request.shipping_amount->is_negative() ? Decimal::zero() : *request.shipping_amount;
    KR_TRY(calc.apply_rates(ProductTaxCategory::Standard, shipping_base, shipping_tax, nullptr));
    KR_ASSIGN(result.total_tax, checked(result.total_tax.checked_add(shipping_tax)));
  }

  // A negative count of places is taken as unsigned: nothing is rounded.
  const auto places = static_cast<std::uint32_t>(settings.decimal_places);
  const RoundingStrategy strategy = rounding_strategy_for_mode(settings.rounding_mode);
  result.total_tax = result.total_tax.round_dp_with_strategy(places, strategy);
  result.shipping_tax = shipping_tax.round_dp_with_strategy(places, strategy);
  KR_ASSIGN(result.total, checked(result.subtotal.checked_add(result.total_tax)));
  if (request.shipping_amount) {
    KR_ASSIGN(result.total, checked(result.total.checked_add(*request.shipping_amount)));
  }
  result.tax_breakdown = std::move(calc.breakdown());
  result.jurisdictions = calc.summaries();
  result.id = Uuid::new_v4();
  result.is_estimate = true;
  KR_TRY(run_cached(c, "COMMIT"));
  return result;
}

}  // namespace

Result<TaxCalculationResult, CommerceError> SqliteTaxRepository::calculate(
    const TaxCalculationRequest& request) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return calculate_on(c, request); });
}

}  // namespace kestrune::tax
