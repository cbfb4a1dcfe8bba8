// SQLite auto-posting configuration: the read of the active row and its
// replacement. The replacement deactivates every row and inserts the new
// one in a single write unit, so a refused insert leaves the configuration
// that was in force active and no reader ever finds the table without one.
#include <string>
#include <utility>

#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/domains/ledger/unit_reads.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::Connection;
using storage::SqlParam;
using storage::SqliteAccessError;

// None means that no configuration is in force; auto_post then refuses with
// kAutoPostingNotConfigured.
Result<std::optional<AutoPostingConfig>, CommerceError> SqliteGeneralLedgerRepository::get_auto_posting_config()
    const {
  return storage::run_on_pooled_connection(pool_,
                                           [](Connection& c) { return read_active_auto_posting_config(c); });
}

// Replaces the configuration as a whole and merges nothing from the one before. An optional
// account left out of the input is not carried over: without a bad debt account, for instance,
// auto_post_ar_write_off is refused from then on.
Result<AutoPostingConfig, CommerceError> SqliteGeneralLedgerRepository::set_auto_posting_config(
    const SetAutoPostingConfig& input) const {
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // Has to run before the insert. It has no WHERE clause, so afterwards it would switch off the
    // new row as well. Earlier configurations stay in the table as inactive rows.
    KR_TRY(storage::run_statement(c, "UPDATE gl_auto_posting_config SET is_active = 0", {}));
    // The seventeen values follow the column list, which has the order of
    // kAutoPostingConfigSelect. Most are account ids bound as text, so two swapped values would
    // still be valid ids and would send postings to the wrong account.
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO gl_auto_posting_config (id, config_name, cash_account_id, accounts_receivable_account_id, "
        "inventory_account_id, accounts_payable_account_id, unearned_revenue_account_id, "
        "sales_revenue_account_id, shipping_revenue_account_id, cogs_account_id, bad_debt_expense_account_id, "
        "fx_gain_loss_account_id, auto_post_depreciation, auto_post_revenue_recognition, is_active, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
        {SqlParam(id.to_string()), SqlParam(input.config_name), SqlParam(input.cash_account_id.to_string()),
         SqlParam(input.accounts_receivable_account_id.to_string()),
         SqlParam(input.inventory_account_id.to_string()),
         SqlParam(input.accounts_payable_account_id.to_string()),
         storage::optional_uuid_param(input.unearned_revenue_account_id),
         SqlParam(input.sales_revenue_account_id.to_string()),
         storage::optional_uuid_param(input.shipping_revenue_account_id),
         SqlParam(input.cogs_account_id.to_string()),
         storage::optional_uuid_param(input.bad_debt_expense_account_id),
         storage::optional_uuid_param(input.fx_gain_loss_account_id),
         storage::flag_param(input.auto_post_depreciation),
         storage::flag_param(input.auto_post_revenue_recognition), storage::flag_param(true), SqlParam(now),
         SqlParam(now)}));
    return Unit{};
  }));
  // Runs after the write unit has ended, so an error here does not undo the replacement. It looks
  // for the active row, not for the new id.
  KR_ASSIGN(std::optional<AutoPostingConfig> config, get_auto_posting_config());
  if (!config) return Err(CommerceError::not_found());
  return std::move(*config);
}

}  // namespace kestrune::ledger
