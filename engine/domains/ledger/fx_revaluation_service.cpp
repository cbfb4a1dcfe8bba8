// The revaluation service: the run, then its event after the entry has
// committed.
#include "engine/domains/ledger/fx_revaluation_service.hpp"

#include <utility>

namespace kestrune::ledger {

events::CommerceEvent fx_revaluation_posted_event(const RevaluationResult& result, const Instant& now) {
  std::optional<Uuid> entry_id;
  // The id stays empty for a result without an entry, a case revalue_and_publish filters out
  // before it calls this.
  if (result.journal_entry) entry_id = result.journal_entry->id;
  return events::FxRevaluationPosted{result.as_of_date, result.base_currency, result.total_unrealized_gain_loss,
                                     entry_id, now};
}

Result<RevaluationResult, CommerceError> revalue_and_publish(const GeneralLedgerRepository& ledger,
                                                             events::EventBus& bus, const Date& as_of_date,
                                                             std::optional<Currency> base_currency) {
  // A failed run returns its error from here, before the bus is touched. Past this line the
  // revaluation has committed, so publishing earlier could announce an entry that was never
  // stored.
  KR_ASSIGN(RevaluationResult result, ledger.revalue_fx(as_of_date, base_currency));
  if (result.journal_entry) bus.publish(fx_revaluation_posted_event(result, Instant::now()));
  return result;
}

}  // namespace kestrune::ledger
