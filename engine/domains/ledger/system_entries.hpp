// The lines of the entries the ledger books by itself at period end: the
// closing entry that empties revenue and expense into retained earnings,
// and the revaluation entry that brings foreign-currency accounts to their
// base-currency value. Pure functions of their inputs, so the rules can be
// read and checked without a database.
#pragma once

#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/ledger/model.hpp"

namespace kestrune::ledger {

// One line per revenue and expense line with a non-zero amount, in list
// order, each moving its account back to zero ("Close <name> to Retained
// Earnings"), then the net income to `retained_earnings_account_id` (a
// credit "Net income to Retained Earnings", a debit "Net loss to Retained
// Earnings", no line at zero). The lines balance whenever the statement's
// totals are the sums of its lines.
std::vector<CreateJournalEntryLine> build_closing_lines(const IncomeStatement& statement,
                                                        const Uuid& retained_earnings_account_id);

// One line per revaluation line with a non-zero adjustment, moving the
// account on its normal side for a positive adjustment and the other way
// for a negative one ("FX revaluation of <number> (<currency>)"), then one
// "Unrealized FX gain/loss" line on `gain_loss_account_id` that balances
// them (none when they already balance). Every line is marked with
// reference type "fx_revaluation"; an overflow of the running net is a
// ValidationError with the decimal type's text.
Result<std::vector<CreateJournalEntryLine>, CommerceError> build_fx_revaluation_lines(
    const std::vector<RevaluationLine>& lines, const Uuid& gain_loss_account_id);

}  // namespace kestrune::ledger
