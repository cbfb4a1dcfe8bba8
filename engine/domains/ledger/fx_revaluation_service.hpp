// Revaluation as the callers outside storage run it: the repository's run,
// then the FxRevaluationPosted event when the run booked an entry.
#pragma once

#include <optional>

#include "engine/core/enum_texts.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/domains/ledger/model.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/events/commerce_event.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::ledger {

// The event of a run that booked `result.journal_entry`, stamped `now`.
events::CommerceEvent fx_revaluation_posted_event(const RevaluationResult& result, const Instant& now);

// revalue_fx with both arguments; on success with an entry, publishes
// FxRevaluationPosted (whatever the bus makes of it). A failed run, or one
// that booked nothing, publishes nothing. Gives what revalue_fx gave.
Result<RevaluationResult, CommerceError> revalue_and_publish(const GeneralLedgerRepository& ledger,
                                                             events::EventBus& bus, const Date& as_of_date,
                                                             std::optional<Currency> base_currency);

}  // namespace kestrune::ledger
