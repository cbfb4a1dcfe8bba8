// SQLite warranty claims: filing within the warranty's limit, reads, the
// review update with its payout limit, status machine and resolution rules,
// the four decisions, lists and counts.
#include <utility>

#include "engine/core/unicode_case.hpp"
#include "engine/domains/warranties/repository.hpp"
#include "engine/domains/warranties/warranty_rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warranties {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;
using storage::Statement;

// Writes every column that update_claim can change, whether or not the caller gave a new value.
// Stored values must therefore be merged in first, or they would be overwritten with NULL. The
// twelve parameters are bound by position, so the column list and the argument list in
// update_claim have to change together.
constexpr std::string_view kUpdateClaim =
    "UPDATE warranty_claims SET status = ?, resolution = ?, repair_cost = ?,\n"
    "                 replacement_product_id = ?, refund_amount = ?, denial_reason = ?,\n"
    "                 internal_notes = ?, customer_notes = ?, approved_at = ?, resolved_at = ?, updated_at = ? "
    "WHERE id = ?";

// Turns the empty result of get_claim into a not_found error, for the steps that cannot go on
// without a claim. It reads through the repository's pool, so it is not meant for use inside an
// open write unit; load_claim serves there.
Result<WarrantyClaim, CommerceError> existing_claim(const WarrantyRepository& repository, const Uuid& id) {
  KR_ASSIGN(std::optional<WarrantyClaim> claim, repository.get_claim(id));
  if (!claim) return Err(CommerceError::not_found());
  return std::move(*claim);
}

// Writes one claim decision and reads the claim again.
Result<WarrantyClaim, CommerceError> write_claim(const storage::DbPool& pool, const WarrantyRepository& repository,
                                                 const Uuid& id, std::string_view sql, const SqlParams& params) {
  // An UPDATE whose id matches no row is not an error in SQLite. The read that follows is what
  // reports a missing claim as not_found.
  KR_TRY(storage::execute_autocommit(pool, sql, params));
  return existing_claim(repository, id);
}

// The claim list's filters; the count applies the same ones so that it
// counts what the list returns without paging.
void append_claim_filter(storage::StatementBuilder& q, const WarrantyClaimFilter& filter) {
  if (filter.warranty_id) q.equal("warranty_id", filter.warranty_id->to_string());
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.status) q.equal("status", std::string(claim_status_text(*filter.status)));
}

// Takes the connection from the caller, so that create_claim can see the row it has just inserted.
// A read over another connection would not find it before the commit.
Result<std::optional<WarrantyClaim>, SqliteAccessError> load_claim(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached("SELECT * FROM warranty_claims WHERE id = ?"));
  s.bind_text(1, id.to_string());
  return storage::first_row<WarrantyClaim>(s, map_claim_row);
}

// Payout amounts present after the update may not be negative, and their sum
// may not pass the warranty's coverage limit when it has one.
Status<CommerceError> check_payouts(const WarrantyRepository& repository, const WarrantyClaim& claim,
                                    const std::optional<Decimal>& repair, const std::optional<Decimal>& refund) {
  // Each amount is tested alone, because the sum could hide a negative one: a repair of 150 with a
  // refund of -60 adds up to 90 and would pass a limit of 100. Zero is allowed.
  if ((repair && repair->is_negative()) || (refund && refund->is_negative()))
    return Err(CommerceError::validation("Claim payout amounts must be non-negative"));
  KR_ASSIGN(std::optional<Warranty> warranty, repository.get_warranty(claim.warranty_id));
  if (!warranty) return Err(CommerceError::not_found());
  // Without a coverage limit any non-negative amounts pass, and the sum is not even formed.
  if (!warranty->max_coverage_amount) return Unit{};
  // A missing amount counts as zero. The addition is checked, so a sum that Decimal cannot hold
  // becomes a validation error and never reaches the comparison.
  auto payout = repair.value_or(Decimal()).checked_add(refund.value_or(Decimal()));
  if (!payout.ok()) return Err(CommerceError::validation("Claim payout is out of range: " + payout.error()));
  // The limit itself may be reached: with a limit of 500, a repair of 300 and a refund of 200
  // pass, and a refund of 200.01 does not.
  if (*payout > *warranty->max_coverage_amount)
    return Err(CommerceError::validation("Claim payout " + payout->to_string() + " exceeds warranty coverage limit " +
                                         warranty->max_coverage_amount->to_string()));
  return Unit{};
}

}  // namespace

// Files a claim in two stages. The warranty is first read and tested outside the write unit, which
// gives early and clear refusals; the claim limit is then settled inside the unit together with
// the insert. The claim's customer is taken from the warranty, not from the input.
Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::create_claim(CreateWarrantyClaim input) const {
  KR_ASSIGN(std::optional<Warranty> warranty, get_warranty(input.warranty_id));
  if (!warranty) return Err(CommerceError::not_found());
  if (!warranty->is_valid_for_claims()) return Err(CommerceError::validation("Warranty is not valid for claims"));
  const Uuid id = Uuid::new_v4();
  // One time text is used for the whole filing, so the claim's submitted, created and updated
  // times and the warranty's updated time are all equal.
  const std::string now = Instant::now().to_rfc3339();
  const std::string number = generate_claim_number();
  const std::string warranty_id = input.warranty_id.to_string();
  // Raising the counter and inserting the claim belong to one unit. If the insert fails, the
  // raised claims_used is undone with it and the customer does not lose a claim.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<WarrantyClaim, SqliteAccessError> {
    {
      // The limit is taken inside the unit: two filings racing for the last
      // claim leave one claim and one refusal.
      KR_ASSIGN(Statement update, c.prepare_cached("UPDATE warranties SET claims_used = claims_used + 1, updated_at = ?\n"
                                                   "WHERE id = ? AND (max_claims IS NULL OR claims_used < max_claims)"));
      update.bind_text(1, now).bind_text(2, warranty_id);
      KR_ASSIGN(std::int64_t changed, update.execute());
      // The warranty was found above, so an update that changes no row is taken as a used-up
      // limit.
      if (changed == 0) return Err(boxed(CommerceError::validation("Warranty claim limit reached")));
    }
    // A new claim starts as submitted with resolution none. The sixteen values follow the column
    // list by position, and the last three are the same time. Payout, denial and decision columns
    // are not named here; they are filled by later steps.
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO warranty_claims (id, claim_number, warranty_id, customer_id, status, resolution, "
        "issue_description, issue_category, issue_date, contact_phone, contact_email, shipping_address, "
        "customer_notes, submitted_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {SqlParam(id.to_string()), SqlParam(number), SqlParam(warranty_id),
         SqlParam(warranty->customer_id.to_string()), SqlParam(std::string("submitted")),
         SqlParam(std::string("none")), SqlParam(input.issue_description),
         storage::optional_text_param(input.issue_category), optional_instant_param(input.issue_date),
         storage::optional_text_param(input.contact_phone), storage::optional_text_param(input.contact_email),
         storage::optional_text_param(input.shipping_address), storage::optional_text_param(input.customer_notes),
         SqlParam(now), SqlParam(now), SqlParam(now)}));
    // Read inside the unit: a claim that cannot be read back undoes the
    // filing instead of being reported as failed while it stays stored.
    KR_ASSIGN(std::optional<WarrantyClaim> stored, load_claim(c, id));
    if (!stored) return Err(boxed(CommerceError::not_found()));
    return std::move(*stored);
  });
}

// An unknown id gives an empty optional. Callers that need the claim go through existing_claim,
// which makes that an error.
Result<std::optional<WarrantyClaim>, CommerceError> SqliteWarrantyRepository::get_claim(const Uuid& id) const {
  return storage::query_optional_row<WarrantyClaim>(pool_, "SELECT * FROM warranty_claims WHERE id = ?",
                                                    {SqlParam(id.to_string())}, map_claim_row);
}

Result<std::optional<WarrantyClaim>, CommerceError> SqliteWarrantyRepository::get_claim_by_number(
    const std::string& number) const {
  return storage::query_optional_row<WarrantyClaim>(pool_, "SELECT * FROM warranty_claims WHERE claim_number = ?",
                                                    {SqlParam(number)}, map_claim_row);
}

// Lays the input over the stored claim, checks the merged result and writes it with one statement.
// Nothing is stored until the payout, transition and resolution rules have all passed. An absent
// input field means "keep", so a stored value can be replaced here but not cleared.
Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::update_claim(const Uuid& id,
                                                                           UpdateWarrantyClaim input) const {
  const Instant now = Instant::now();
  KR_ASSIGN(WarrantyClaim claim, existing_claim(*this, id));
  // Merged before the check, so that a new amount is weighed with the one already stored. With a
  // stored refund of 400 and a limit of 500, a new repair cost of 200 makes 600 and is refused,
  // though 200 alone would fit.
  const std::optional<Decimal> repair = input.repair_cost ? input.repair_cost : claim.repair_cost;
  const std::optional<Decimal> refund = input.refund_amount ? input.refund_amount : claim.refund_amount;
  // Stored amounts are looked at only when the update gives an amount.
  if (input.repair_cost || input.refund_amount) KR_TRY(check_payouts(*this, claim, repair, refund));

  const ClaimStatus status = input.status.value_or(claim.status);
  // Keeping the same status is not a transition and skips the table, so notes can still be changed
  // on a completed or denied claim. The rules in the switch below apply even then.
  if (status != claim.status && !claim_transition_allowed(claim.status, status))
    return Err(CommerceError::validation("Invalid claim status transition from " +
                                         std::string(claim_status_text(claim.status)) + " to " +
                                         std::string(claim_status_text(status))));

  // Starts from the stored resolution when none is given, so the rules below judge what the row
  // would hold after the write and not just what the caller sent.
  ClaimResolution resolution = input.resolution.value_or(claim.resolution);
  const std::optional<std::string> denial = input.denial_reason ? input.denial_reason : claim.denial_reason;
  std::optional<Instant> approved_at = claim.approved_at;
  std::optional<Instant> resolved_at = claim.resolved_at;
  // Reads resolution by reference at the time of the call. A denied resolution left in the stored
  // row is refused just like one in the input, so a claim cannot take another status and keep it.
  const auto no_denied_resolution = [&]() -> Status<CommerceError> {
    if (resolution == ClaimResolution::Denied)
      return Err(CommerceError::validation("Denied resolution is only valid for denied claims"));
    return Unit{};
  };
  // Chosen by the status after the update. In each branch the time stamp is set only when the
  // status is newly entered: a later edit of an approved claim keeps its first approved_at.
  switch (status) {
    case ClaimStatus::Denied:
      // Only the input is tested, because a claim being denied normally still has the stored
      // resolution none. That value is replaced just below, so a caller may leave the resolution
      // out.
      if (input.resolution && *input.resolution != ClaimResolution::Denied)
        return Err(CommerceError::validation("Denied claims must use denied resolution"));
      resolution = ClaimResolution::Denied;
      // The reason may come from this update or from the stored claim, so editing the notes of a
      // denied claim does not require sending it again.
      if (!denial || is_blank(*denial)) return Err(CommerceError::validation("Denial reason is required"));
      if (claim.status != ClaimStatus::Denied) resolved_at = now;
      break;
    case ClaimStatus::Completed:
      // The resolution may have been stored earlier or arrive with this update. If neither gives
      // one, the claim still has none and cannot be completed.
      if (resolution == ClaimResolution::None || resolution == ClaimResolution::Denied)
        return Err(CommerceError::validation("Completed claims require a non-denied resolution"));
      if (claim.status != ClaimStatus::Completed) resolved_at = now;
      break;
    case ClaimStatus::Approved:
      KR_TRY(no_denied_resolution());
      if (claim.status != ClaimStatus::Approved) approved_at = now;
      break;
    case ClaimStatus::Cancelled:
      // Setting the stamp before the check does no harm: a refusal returns before anything is
      // written, and the local value is dropped.
      if (claim.status != ClaimStatus::Cancelled) resolved_at = now;
      KR_TRY(no_denied_resolution());
      break;
    // These open states set no stamp. They are listed by name without a default, so a compiler
    // that warns about unhandled enumerators can point here when a status is added.
    case ClaimStatus::Submitted:
    case ClaimStatus::UnderReview:
    case ClaimStatus::InfoRequested:
    case ClaimStatus::InProgress: KR_TRY(no_denied_resolution()); break;
  }

  // These references pick the input's field or the stored one without copying. Both input and
  // claim are locals that live until the write has returned.
  const std::optional<Uuid>& replacement =
      input.replacement_product_id ? input.replacement_product_id : claim.replacement_product_id;
  const std::optional<std::string>& internal_notes = input.internal_notes ? input.internal_notes : claim.internal_notes;
  const std::optional<std::string>& customer_notes = input.customer_notes ? input.customer_notes : claim.customer_notes;
  // The arguments follow the order of the columns in kUpdateClaim. The updated time is written
  // even when no other value differs, and it equals any stamp set above, since all come from the
  // same instant.
  return write_claim(pool_, *this, id, kUpdateClaim,
                     {SqlParam(std::string(claim_status_text(status))),
                      SqlParam(std::string(claim_resolution_text(resolution))), optional_decimal_param(repair),
                      storage::optional_uuid_param(replacement), optional_decimal_param(refund),
                      storage::optional_text_param(denial), storage::optional_text_param(internal_notes),
                      storage::optional_text_param(customer_notes), optional_instant_param(approved_at),
                      optional_instant_param(resolved_at), SqlParam(now.to_rfc3339()), SqlParam(id.to_string())});
}

Result<std::vector<WarrantyClaim>, CommerceError> SqliteWarrantyRepository::list_claims(
    WarrantyClaimFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM warranty_claims WHERE 1=1");
  append_claim_filter(q, filter);
  // Newest claims come first. The order has to be added before the paging, as LIMIT must close the
  // statement.
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<WarrantyClaim>(pool_, q.sql(), q.params(), map_claim_row);
}

// Does not check that the warranty exists. An unknown id gives an empty list, the same as a
// warranty without claims.
Result<std::vector<WarrantyClaim>, CommerceError> SqliteWarrantyRepository::list_claims_for_warranty(
    const Uuid& warranty_id) const {
  WarrantyClaimFilter filter;
  filter.warranty_id = warranty_id;
  return list_claims(std::move(filter));
}

// Refuses by stored status with a text of its own for each case and does not use the transition
// table of update_claim. A change to the allowed steps has to be made in both places.
Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::approve_claim(const Uuid& id) const {
  KR_ASSIGN(WarrantyClaim claim, existing_claim(*this, id));
  switch (claim.status) {
    case ClaimStatus::Approved: return Err(CommerceError::validation("Claim is already approved"));
    case ClaimStatus::Denied: return Err(CommerceError::validation("Cannot approve a denied claim"));
    case ClaimStatus::InProgress: return Err(CommerceError::validation("Cannot approve a claim already in progress"));
    case ClaimStatus::Completed: return Err(CommerceError::validation("Cannot approve a completed claim"));
    case ClaimStatus::Cancelled: return Err(CommerceError::validation("Cannot approve a cancelled claim"));
    // Leaves submitted, under review and info requested as the states a claim can be approved
    // from.
    default: break;
  }
  const std::string now = Instant::now().to_rfc3339();
  // The same time is bound twice, for approval and update. The resolution stays as it is; it is
  // chosen when the claim is completed.
  return write_claim(pool_, *this, id, "UPDATE warranty_claims SET status = ?, approved_at = ?, updated_at = ? WHERE id = ?",
                     {SqlParam(std::string("approved")), SqlParam(now), SqlParam(now), SqlParam(id.to_string())});
}

// Open to the same three states as approve_claim. An approved claim can no longer be denied here,
// so approval and denial exclude each other.
Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::deny_claim(const Uuid& id,
                                                                         const std::string& reason) const {
  KR_ASSIGN(WarrantyClaim claim, existing_claim(*this, id));
  switch (claim.status) {
    case ClaimStatus::Approved: return Err(CommerceError::validation("Cannot deny an approved claim"));
    case ClaimStatus::Denied: return Err(CommerceError::validation("Claim is already denied"));
    case ClaimStatus::InProgress: return Err(CommerceError::validation("Cannot deny a claim in progress"));
    case ClaimStatus::Completed: return Err(CommerceError::validation("Cannot deny a completed claim"));
    case ClaimStatus::Cancelled: return Err(CommerceError::validation("Cannot deny a cancelled claim"));
    default: break;
  }
  // Tested after the status, so a blank reason on a completed claim is reported as a completed
  // claim. update_claim asks for a non-blank reason too.
  if (is_blank(reason)) return Err(CommerceError::validation("Denial reason is required"));
  const std::string now = Instant::now().to_rfc3339();
  // Status and resolution are set to denied together, which keeps the rule of update_claim that a
  // denied claim has the denied resolution. A denial closes the claim, so it sets resolved_at and
  // leaves approved_at alone.
  return write_claim(pool_, *this, id,
                     "UPDATE warranty_claims SET status = ?, resolution = ?, denial_reason = ?, resolved_at = ?, "
                     "updated_at = ? WHERE id = ?",
                     {SqlParam(std::string("denied")), SqlParam(std::string("denied")), SqlParam(reason),
                      SqlParam(now), SqlParam(now), SqlParam(id.to_string())});
}

// Only approved claims and claims in progress may be completed. The switch names every such state
// and has no default, unlike the other three decisions, where unnamed states pass.
Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::complete_claim(const Uuid& id,
                                                                             ClaimResolution resolution) const {
  KR_ASSIGN(WarrantyClaim claim, existing_claim(*this, id));
  switch (claim.status) {
    case ClaimStatus::Submitted:
    case ClaimStatus::UnderReview:
    case ClaimStatus::InfoRequested:
      return Err(CommerceError::validation("Claim must be approved before completion"));
    case ClaimStatus::Denied: return Err(CommerceError::validation("Cannot complete a denied claim"));
    case ClaimStatus::Completed: return Err(CommerceError::validation("Claim is already completed"));
    case ClaimStatus::Cancelled: return Err(CommerceError::validation("Cannot complete a cancelled claim"));
    case ClaimStatus::Approved:
    case ClaimStatus::InProgress: break;
  }
  // None and denied are refused one by one so that each gets its own advice; update_claim refuses
  // the same two with a single text.
  if (resolution == ClaimResolution::None)
    return Err(CommerceError::validation("Claim resolution is required for completion"));
  if (resolution == ClaimResolution::Denied)
    return Err(CommerceError::validation("Use deny_claim for denied resolutions"));
  const std::string now = Instant::now().to_rfc3339();
  // Repair cost and refund are not part of this statement and stay as stored. They are entered
  // through update_claim, where the coverage limit is checked.
  return write_claim(pool_, *this, id,
                     "UPDATE warranty_claims SET status = ?, resolution = ?, resolved_at = ?, updated_at = ? WHERE id = ?",
                     {SqlParam(std::string("completed")), SqlParam(std::string(claim_resolution_text(resolution))),
                      SqlParam(now), SqlParam(now), SqlParam(id.to_string())});
}

// Allowed from every state that is not yet closed, approved and in progress included, so it
// reaches further than deny_claim. The warranty's claims_used is not lowered, so a cancelled claim
// still counts towards the limit.
Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::cancel_claim(const Uuid& id) const {
  KR_ASSIGN(WarrantyClaim claim, existing_claim(*this, id));
  switch (claim.status) {
    case ClaimStatus::Denied: return Err(CommerceError::validation("Cannot cancel a denied claim"));
    case ClaimStatus::Completed: return Err(CommerceError::validation("Cannot cancel a completed claim"));
    case ClaimStatus::Cancelled: return Err(CommerceError::validation("Claim is already cancelled"));
    default: break;
  }
  const std::string now = Instant::now().to_rfc3339();
  // Sets resolved_at because the claim is closed, but leaves the resolution and any approved_at in
  // place, so it stays visible that the claim had been approved.
  return write_claim(pool_, *this, id, "UPDATE warranty_claims SET status = ?, resolved_at = ?, updated_at = ? WHERE id = ?",
                     {SqlParam(std::string("cancelled")), SqlParam(now), SqlParam(now), SqlParam(id.to_string())});
}

// Leaves out the filter's limit and offset. With 12 matching claims and a limit of 5, list_claims
// returns 5 and this returns 12.
Result<std::int64_t, CommerceError> SqliteWarrantyRepository::count_claims(WarrantyClaimFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM warranty_claims WHERE 1=1");
  append_claim_filter(q, filter);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

}  // namespace kestrune::warranties
