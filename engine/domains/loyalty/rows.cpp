// Row readers of programs, accounts, point transactions and rewards.
#include "engine/domains/loyalty/rows.hpp"

#include <string>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::loyalty {

namespace {

using storage::SqliteAccessError;
using storage::Statement;
using storage::instant_at;
using storage::uuid_at;

// Turns the current row of a statement into a program, account, transaction or reward record. Each
// mapper first resolves its column names to indexes, then fills the record field by field and
// leaves at the first error, so a caller gets a whole record or an error. Enumeration columns go
// through the parsers of model.cpp, and an unknown text becomes an error carrying the type path,
// the record label, the column and the text itself. Two values are treated more leniently: tier
// text that does not parse gives an empty list, and a lifetime total that cannot be read stays 0.
constexpr std::string_view kProgram = "loyalty_program";
// These labels go to the field readers and error builders next to the column name. They are
// singular and are not the table names used in the SQL, such as loyalty_accounts.
constexpr std::string_view kAccount = "loyalty_account";
constexpr std::string_view kTransaction = "loyalty_transaction";
constexpr std::string_view kReward = "reward";

}  // namespace

Result<LoyaltyProgram, SqliteAccessError> map_loyalty_program_row(const Statement& row) {
  int id = 0, name = 0, description = 0, rate = 0, status = 0, created = 0, updated = 0, tiers = 0;
  // Looking columns up by name keeps the mapper independent of the column order of a "SELECT *". A
  // failed lookup ends the mapper before any field is read.
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"name", &name},
                                        {"description", &description},
                                        {"points_per_dollar", &rate},
                                        {"status", &status},
                                        {"created_at", &created},
                                        {"updated_at", &updated},
                                        {"tiers", &tiers}}));
  LoyaltyProgram p;
  KR_ASSIGN(std::optional<std::string_view> tier_text, row.get_optional_text_view(tiers));
  // No text and text that tiers_from_json rejects both leave p.tiers empty, so the record alone
  // does not tell a program without tiers from one whose list could not be parsed.
  if (tier_text) p.tiers = tiers_from_json(*tier_text);
  KR_ASSIGN(p.id, uuid_at(row, id, kProgram, "id"));
  KR_ASSIGN(p.name, row.get_text(name));
  KR_ASSIGN(p.description, row.get_optional_text(description));
  KR_ASSIGN(p.points_per_dollar, row.get_i32(rate));
  KR_ASSIGN(std::string_view status_text, row.get_text_view(status));
  // Case is folded but nothing is trimmed: "Active" reads as Active, while "active" followed by a
  // space matches nothing and fails the row.
  std::optional<LoyaltyProgramStatus> parsed = parse_loyalty_program_status(status_text);
  if (!parsed)
    return Err(storage::no_matching_variant(kLoyaltyProgramStatusTypePath, kProgram, "status", status_text));
  p.status = *parsed;
  KR_ASSIGN(p.created_at, instant_at(row, created, kProgram, "created_at"));
  KR_ASSIGN(p.updated_at, instant_at(row, updated, kProgram, "updated_at"));
  return p;
}

Result<LoyaltyAccount, SqliteAccessError> map_loyalty_account_row(const Statement& row) {
  int id = 0, program = 0, customer = 0, balance = 0, created = 0, updated = 0, tier = 0;
  // lifetime_points is absent from this list because a failed lookup here would fail the whole
  // row; it has its own lookup further down.
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"program_id", &program},
                                        {"customer_id", &customer},
                                        {"points_balance", &balance},
                                        {"tier", &tier},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  LoyaltyAccount a;
  KR_ASSIGN(a.id, uuid_at(row, id, kAccount, "id"));
  KR_ASSIGN(a.program_id, uuid_at(row, program, kAccount, "program_id"));
  KR_ASSIGN(a.customer_id, uuid_at(row, customer, kAccount, "customer_id"));
  // The balance is strict, unlike the lifetime total: an account whose balance cannot be read is
  // an error, never shown as 0.
  KR_ASSIGN(a.points_balance, row.get_i64(balance));
  // Missing or unreadable, the lifetime total is shown as nothing earned
  // rather than making the account unreadable.
  auto lifetime_index = row.column_index("lifetime_points");
  // Both steps test ok() instead of using KR_ASSIGN, which would return the error. On either
  // failure the field keeps its default of 0 and the mapper goes on.
  if (lifetime_index.ok()) {
    auto lifetime = row.get_i64(*lifetime_index);
    if (lifetime.ok()) a.lifetime_points = *lifetime;
  }
  KR_ASSIGN(a.tier, row.get_text(tier));
  KR_ASSIGN(a.created_at, instant_at(row, created, kAccount, "created_at"));
  KR_ASSIGN(a.updated_at, instant_at(row, updated, kAccount, "updated_at"));
  return a;
}

Result<LoyaltyTransaction, SqliteAccessError> map_loyalty_transaction_row(const Statement& row) {
  int id = 0, account = 0, points = 0, type = 0, reference = 0, notes = 0, created = 0;
  // Two columns differ in name from their fields: "type" fills transaction_type and "notes" fills
  // description.
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"account_id", &account},
                                        {"points", &points},
                                        {"type", &type},
                                        {"reference_id", &reference},
                                        {"notes", &notes},
                                        {"created_at", &created}}));
  LoyaltyTransaction t;
  KR_ASSIGN(t.id, uuid_at(row, id, kTransaction, "id"));
  KR_ASSIGN(t.account_id, uuid_at(row, account, kTransaction, "account_id"));
  KR_ASSIGN(t.points, row.get_i64(points));
  KR_ASSIGN(std::string_view type_text, row.get_text_view(type));
  // Only the spelling of the label is checked, not its agreement with the sign of points: a
  // "redeem" row holding 50 reads without error.
  std::optional<LoyaltyTransactionType> parsed = parse_loyalty_transaction_type(type_text);
  if (!parsed)
    return Err(storage::no_matching_variant(kLoyaltyTransactionTypeTypePath, kTransaction, "type", type_text));
  t.transaction_type = *parsed;
  KR_ASSIGN(t.reference_id, row.get_optional_text(reference));
  KR_ASSIGN(t.description, row.get_optional_text(notes));
  KR_ASSIGN(t.created_at, instant_at(row, created, kTransaction, "created_at"));
  return t;
}

Result<Reward, SqliteAccessError> map_reward_row(const Statement& row) {
  int id = 0, program = 0, name = 0, description = 0, cost = 0, type = 0, value = 0, active = 0, created = 0,
      updated = 0;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"program_id", &program},
                                        {"name", &name},
                                        {"description", &description},
                                        {"points_cost", &cost},
                                        {"reward_type", &type},
                                        {"value", &value},
                                        {"is_active", &active},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  Reward r;
  KR_ASSIGN(r.id, uuid_at(row, id, kReward, "id"));
  KR_ASSIGN(r.program_id, uuid_at(row, program, kReward, "program_id"));
  KR_ASSIGN(r.name, row.get_text(name));
  KR_ASSIGN(r.description, row.get_optional_text(description));
  KR_ASSIGN(r.points_cost, row.get_i64(cost));
  KR_ASSIGN(std::string_view type_text, row.get_text_view(type));
  std::optional<RewardType> parsed = parse_reward_type(type_text);
  // The view type_text serves both the parser and the error, so the message shows the text as
  // stored, before any case folding.
  if (!parsed) return Err(storage::no_matching_variant(kRewardTypeTypePath, kReward, "reward_type", type_text));
  r.reward_type = *parsed;
  // The value is fetched as text and parsed to a Decimal without passing through a double, which
  // could neither hold every decimal fraction exactly nor keep the scale. An absent value is
  // handed on as an empty optional.
  KR_ASSIGN(std::optional<std::string> value_text, row.get_optional_text(value));
  KR_ASSIGN(r.value, storage::parse_optional_decimal_sql(value_text, kReward, "value"));
  KR_ASSIGN(std::int32_t flag, row.get_i32(active));
  // Any integer other than 0 counts as active, so 1, 2 and -1 all give true.
  r.is_active = flag != 0;
  KR_ASSIGN(r.created_at, instant_at(row, created, kReward, "created_at"));
  KR_ASSIGN(r.updated_at, instant_at(row, updated, kReward, "updated_at"));
  return r;
}

}  // namespace kestrune::loyalty
