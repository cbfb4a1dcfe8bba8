// Warranty claims: filing edges, the review update (status machine,
// resolution rules, payout limit, time stamps), the four decisions, lists
// and counts.
#include "tests/engine/warranties/warranty_test_support.hpp"

namespace kestrune::warranties::testing {
namespace {

// The tests put a claim into a starting state, call the store through repo_, then compare the
// returned claim, the exact refusal text and the stored columns. States that the store would reach
// over several calls are written directly with SQL, so that a rule can be tried from one known
// state.
class WarrantyClaims : public WarrantyStore {
 protected:
  // A claim on a fresh warranty, forced to `status`.
  WarrantyClaim claim_in(const std::string& status, std::optional<Decimal> limit = std::nullopt) {
    // The claim is first filed on a warranty of its own, then its status is overwritten past the
    // transition rules. The returned c was made before that and does not show the new status, so
    // callers should go by its ids.
    CreateWarranty input{Uuid::new_v4()};
    input.max_coverage_amount = limit;
    WarrantyClaim c = file(make(input).id);
    set_status("warranty_claims", c.id, status);
    return c;
  }
};

TEST_F(WarrantyClaims, FilingReadsAndLimits) {
  CreateWarranty once{Uuid::new_v4()};
  once.max_claims = 1;
  Warranty w = make(once);
  WarrantyClaim c = file(w.id, "");
  EXPECT_EQ(c.issue_description, "");
  EXPECT_EQ(column("warranties", "claims_used", w.id), "1");
  CreateWarrantyClaim second{w.id, "again", {}, {}, {}, {}, {}, {}};
  EXPECT_EQ(failure(repo_->create_claim(second)), "Validation error: Warranty is not valid for claims");
  auto by_number = repo_->get_claim_by_number(c.claim_number);
  ASSERT_TRUE(by_number.ok() && by_number->has_value());
  EXPECT_EQ((*by_number)->id, c.id);
  // An unknown number is a successful call with an empty optional, not an error.
  EXPECT_FALSE(repo_->get_claim_by_number("CLM-none").value().has_value());
  EXPECT_EQ(c.submitted_at, c.created_at);
  // The spelling with one l is written straight to the table; reading must take it as Cancelled as
  // well.
  set_status("warranty_claims", c.id, "canceled");
  EXPECT_EQ(repo_->get_claim(c.id).value()->status, ClaimStatus::Cancelled);

  Warranty unlimited = make();
  for (int i = 0; i < 3; ++i) file(unlimited.id);
  EXPECT_EQ(column("warranties", "claims_used", unlimited.id), "3");
}

// The claim row spoiled as it is stored: the filing fails and takes its
// claim and its counter step back with it.
TEST_F(WarrantyClaims, AFilingThatCannotBeReadBackLeavesNothing) {
  Warranty w = make();
  // The insert itself succeeds, and the trigger then stores a resolution that cannot be parsed, so
  // the failure comes when the claim is read back. Without the trigger the filing would pass,
  // hence the assert on its creation.
  ASSERT_EQ(exec("CREATE TRIGGER spoil AFTER INSERT ON warranty_claims BEGIN "
                 "UPDATE warranty_claims SET resolution = 'bogus' WHERE id = NEW.id; END"),
            SQLITE_OK);
  auto filed = repo_->create_claim(CreateWarrantyClaim{w.id, "broken", {}, {}, {}, {}, {}, {}});
  ASSERT_FALSE(filed.ok());
  EXPECT_NE(filed.error().message().find("ClaimResolution for warranty_claim.resolution: 'bogus'"),
            std::string::npos);
  // The claim row and the claims_used step have to be undone together; a counter saved on its own
  // would read 1 here.
  EXPECT_EQ(value("SELECT COUNT(*) FROM warranty_claims"), 0);
  EXPECT_EQ(column("warranties", "claims_used", w.id), "0");
}

TEST_F(WarrantyClaims, UpdateFollowsTheStatusMachine) {
  // Row n holds the statuses reachable from kClaimStatusTexts[n], and the index is also cast to
  // ClaimStatus, so rows, texts and enum must keep one order. An empty row is a final status. A
  // status added to the texts needs a row too, since allowed[from] is not bounds-checked.
  const std::vector<std::vector<ClaimStatus>> allowed = {
      {ClaimStatus::UnderReview, ClaimStatus::InfoRequested, ClaimStatus::Approved, ClaimStatus::Denied,
       ClaimStatus::Cancelled},
      {ClaimStatus::InfoRequested, ClaimStatus::Approved, ClaimStatus::Denied, ClaimStatus::InProgress,
       ClaimStatus::Cancelled},
      {ClaimStatus::UnderReview, ClaimStatus::Approved, ClaimStatus::Denied, ClaimStatus::Cancelled},
      {ClaimStatus::InProgress, ClaimStatus::Completed, ClaimStatus::Cancelled},
      {},
      {ClaimStatus::Completed, ClaimStatus::Cancelled},
      {},
      {}};
  Warranty w = make();
  for (std::size_t from = 0; from < kClaimStatusTexts.size(); ++from) {
    for (std::size_t to = 0; to < kClaimStatusTexts.size(); ++to) {
      // Each pair gets a new claim, as an accepted update would change the starting state of the
      // next pair.
      WarrantyClaim c = file(w.id);
      set_status("warranty_claims", c.id, std::string(kClaimStatusTexts[from]));
      UpdateWarrantyClaim u;
      u.status = static_cast<ClaimStatus>(to);
      // Completed needs a resolution and Denied a reason. Supplying them leaves the transition as
      // the one thing to be refused.
      if (*u.status == ClaimStatus::Completed) u.resolution = ClaimResolution::Repair;
      if (*u.status == ClaimStatus::Denied) u.denial_reason = "misuse";
      const auto& ok_targets = allowed[from];
      // Sending the current status again is accepted, so a final status passes against itself
      // although its row is empty.
      const bool expected_ok =
          from == to || std::find(ok_targets.begin(), ok_targets.end(), *u.status) != ok_targets.end();
      auto result = repo_->update_claim(c.id, u);
      const std::string label = std::string(kClaimStatusTexts[from]) + " -> " + std::string(kClaimStatusTexts[to]);
      if (expected_ok) {
        ASSERT_TRUE(result.ok()) << label << ": " << result.error();
        EXPECT_EQ(result->status, *u.status) << label;
      } else {
        EXPECT_EQ(failure(result), "Validation error: Invalid claim status transition from " +
                                       std::string(kClaimStatusTexts[from]) + " to " +
                                       std::string(kClaimStatusTexts[to]))
            << label;
        EXPECT_EQ(column("warranty_claims", "status", c.id), kClaimStatusTexts[from]);
      }
    }
  }
}

TEST_F(WarrantyClaims, UpdateResolutionRules) {
  // stored is the status forced before the update, and stored_reason says whether a denial reason
  // is already in the row. The three optionals are sent in the update.
  struct Case {
    const char* stored;
    std::optional<ClaimStatus> status;
    std::optional<ClaimResolution> resolution;
    std::optional<std::string> reason;
    bool stored_reason;
    const char* expected;  // "ok" or the refusal
  };
  // A denial with no reason passes if one is stored, and a reason of blanks and a tab counts as
  // none. A denied resolution is refused with Approved, with Cancelled and with no status at all;
  // a denial in turn refuses any other resolution, here Repair.
  const std::vector<Case> cases = {
      {"submitted", ClaimStatus::Denied, ClaimResolution::Repair, "misuse", false,
       "Validation error: Denied claims must use denied resolution"},
      {"submitted", ClaimStatus::Denied, {}, {}, true, "ok"},
      {"submitted", ClaimStatus::Denied, {}, "  \t", false, "Validation error: Denial reason is required"},
      {"submitted", ClaimStatus::Denied, {}, {}, false, "Validation error: Denial reason is required"},
      {"approved", ClaimStatus::Completed, {}, {}, false,
       "Validation error: Completed claims require a non-denied resolution"},
      {"approved", ClaimStatus::Completed, ClaimResolution::Denied, {}, false,
       "Validation error: Completed claims require a non-denied resolution"},
      {"under_review", {}, ClaimResolution::Denied, {}, false,
       "Validation error: Denied resolution is only valid for denied claims"},
      {"under_review", ClaimStatus::Approved, ClaimResolution::Denied, {}, false,
       "Validation error: Denied resolution is only valid for denied claims"},
      {"approved", ClaimStatus::Cancelled, ClaimResolution::Denied, {}, false,
       "Validation error: Denied resolution is only valid for denied claims"},
      {"completed", {}, {}, {}, false, "ok"},
  };
  for (const Case& c : cases) {
    WarrantyClaim claim = claim_in(c.stored);
    if (c.stored == std::string("completed"))
      exec("UPDATE warranty_claims SET resolution = 'repair' WHERE id = '" + claim.id.to_string() + "'");
    if (c.stored_reason)
      exec("UPDATE warranty_claims SET denial_reason = 'worn out' WHERE id = '" + claim.id.to_string() + "'");
    // Taken after the direct writes above, so that they do not show up as a change made by the
    // update.
    const std::string before = text("SELECT status || resolution || updated_at FROM warranty_claims WHERE id = '" +
                                    claim.id.to_string() + "'");
    UpdateWarrantyClaim u;
    u.status = c.status;
    u.resolution = c.resolution;
    u.denial_reason = c.reason;
    u.internal_notes = "looked at";
    auto result = repo_->update_claim(claim.id, u);
    // failure gives "ok" for a result without an error, so accepted and refused cases are compared
    // in the same way.
    EXPECT_EQ(failure(result), c.expected) << c.stored;
    if (!result.ok()) {
      EXPECT_EQ(text("SELECT status || resolution || updated_at FROM warranty_claims WHERE id = '" +
                     claim.id.to_string() + "'"),
                before);
    } else {
      EXPECT_EQ(result->internal_notes, "looked at");
      // The accepted denial sent neither a resolution nor a reason: the resolution is filled in as
      // Denied, and the stored reason is kept rather than cleared.
      if (c.status == ClaimStatus::Denied) {
        EXPECT_EQ(result->resolution, ClaimResolution::Denied);
        EXPECT_EQ(result->denial_reason, "worn out");
        EXPECT_TRUE(result->resolved_at.has_value());
      }
    }
  }
  EXPECT_EQ(failure(repo_->update_claim(Uuid::new_v4(), {})), "Record not found");
}

TEST_F(WarrantyClaims, PayoutsStayWithinTheCoverageLimit) {
  WarrantyClaim c = claim_in("under_review", dec("1000"));
  UpdateWarrantyClaim repair;
  repair.repair_cost = dec("500");
  ASSERT_TRUE(repo_->update_claim(c.id, repair).ok());
  UpdateWarrantyClaim refund;
  // The limit covers both amounts together, and an amount left out of the update is taken from the
  // row: the stored 500 plus 600 is 1100, over 1000. With 500 the sum is exactly 1000, which is
  // allowed.
  refund.refund_amount = dec("600");
  EXPECT_EQ(failure(repo_->update_claim(c.id, refund)),
            "Validation error: Claim payout 1100 exceeds warranty coverage limit 1000");
  EXPECT_EQ(column("warranty_claims", "refund_amount", c.id), "<null>");
  refund.refund_amount = dec("500");
  auto at_limit = repo_->update_claim(c.id, refund);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_EQ(at_limit->refund_amount->to_string(), "500");
  EXPECT_EQ(at_limit->repair_cost->to_string(), "500");

  UpdateWarrantyClaim negative;
  negative.repair_cost = dec("-1");
  EXPECT_EQ(failure(repo_->update_claim(c.id, negative)), "Validation error: Claim payout amounts must be non-negative");
  // Zero is accepted. From here on negative holds 0, so the refusal further down comes from the
  // stored -5, not from the amount sent.
  negative.repair_cost = dec("0");
  EXPECT_TRUE(repo_->update_claim(c.id, negative).ok());
  // A stored negative amount is refused once an amount is given again, and
  // not looked at otherwise; so is a stored payout above a lowered limit.
  exec("UPDATE warranty_claims SET refund_amount = '-5' WHERE id = '" + c.id.to_string() + "'");
  exec("UPDATE warranties SET max_coverage_amount = '1'");
  UpdateWarrantyClaim notes;
  notes.internal_notes = "checked";
  EXPECT_TRUE(repo_->update_claim(c.id, notes).ok());
  EXPECT_EQ(failure(repo_->update_claim(c.id, negative)), "Validation error: Claim payout amounts must be non-negative");
  // Without a limit any amount passes; a sum beyond the decimal range is refused.
  WarrantyClaim free = claim_in("submitted");
  UpdateWarrantyClaim big;
  // Each amount is valid alone, but their sum is out of range. With no limit to compare with, the
  // update passes; against a limit of 10 the same update must end as a validation error and store
  // nothing.
  big.repair_cost = dec("79228162514264337593543950335");
  big.refund_amount = dec("79228162514264337593543950335");
  EXPECT_TRUE(repo_->update_claim(free.id, big).ok());
  WarrantyClaim limited = claim_in("submitted", dec("10"));
  auto overflow = repo_->update_claim(limited.id, big);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().kind(), CommerceError::Kind::ValidationError);
  EXPECT_EQ(column("warranty_claims", "repair_cost", limited.id), "<null>");
  // The claim's warranty is gone: not found, nothing written.
  exec("PRAGMA foreign_keys = OFF");
  // Foreign keys have to be off for this delete, or it could not leave the claim behind without
  // its warranty. The claim still exists, so the not-found answer is about the warranty.
  exec("DELETE FROM warranties WHERE id = '" + free.warranty_id.to_string() + "'");
  EXPECT_EQ(failure(repo_->update_claim(free.id, repair)), "Record not found");
}

TEST_F(WarrantyClaims, ReviewTimeStamps) {
  WarrantyClaim c = claim_in("submitted");
  UpdateWarrantyClaim approve;
  approve.status = ClaimStatus::Approved;
  auto approved = repo_->update_claim(c.id, approve);
  ASSERT_TRUE(approved.ok());
  ASSERT_TRUE(approved->approved_at.has_value());
  // Both stamps must be the same instant, so one time has to serve for both; two readings of the
  // clock could differ.
  EXPECT_EQ(approved->approved_at, approved->updated_at);
  UpdateWarrantyClaim progress;
  progress.status = ClaimStatus::InProgress;
  auto working = repo_->update_claim(c.id, progress);
  EXPECT_EQ(working->approved_at, approved->approved_at);
  EXPECT_FALSE(working->resolved_at.has_value());

  // A claim under review may go to InProgress without passing Approved. approved_at then stays
  // empty to the end, so a completed claim need not have one.
  WarrantyClaim direct = claim_in("under_review");
  ASSERT_TRUE(repo_->update_claim(direct.id, progress).ok());
  auto done = repo_->complete_claim(direct.id, ClaimResolution::Repair);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_FALSE(done->approved_at.has_value());
  EXPECT_EQ(done->resolved_at, done->updated_at);
  // Completed kept with new notes: resolved_at stays.
  UpdateWarrantyClaim notes;
  // Sending Completed again does not resolve the claim anew: resolved_at keeps its first value
  // while updated_at moves on. No resolution is sent, so the stored Repair has to satisfy the rule
  // for completed claims.
  notes.status = ClaimStatus::Completed;
  notes.internal_notes = "closed";
  auto kept = repo_->update_claim(direct.id, notes);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->resolved_at, done->resolved_at);
  EXPECT_GT(kept->updated_at, done->updated_at);
}

TEST_F(WarrantyClaims, CancelAndDecisionsKeepTheClaimCount) {
  for (const char* status : {"approved", "in_progress", "submitted"}) {
    WarrantyClaim c = claim_in(status);
    // Written beforehand to show that cancelling keeps the resolution, unlike a denial through
    // update_claim, which sets its own.
    exec("UPDATE warranty_claims SET resolution = 'refund' WHERE id = '" + c.id.to_string() + "'");
    auto cancelled = repo_->cancel_claim(c.id);
    ASSERT_TRUE(cancelled.ok()) << cancelled.error();
    EXPECT_EQ(cancelled->status, ClaimStatus::Cancelled);
    EXPECT_EQ(cancelled->resolution, ClaimResolution::Refund);
    EXPECT_EQ(cancelled->resolved_at, cancelled->updated_at);
    EXPECT_EQ(failure(repo_->cancel_claim(c.id)), "Validation error: Claim is already cancelled");
    // Each claim sits on its own warranty, so the counter stood at 1 after filing. Cancelling does
    // not give that use back.
    EXPECT_EQ(column("warranties", "claims_used", c.warranty_id), "1");
  }
  for (auto [status, message] : {std::pair{"denied", "Validation error: Cannot cancel a denied claim"},
                                 std::pair{"completed", "Validation error: Cannot cancel a completed claim"}}) {
    EXPECT_EQ(failure(repo_->cancel_claim(claim_in(status).id)), message);
  }
  EXPECT_EQ(failure(repo_->cancel_claim(Uuid::new_v4())), "Record not found");
  WarrantyClaim approved = claim_in("approved");
  // The reason is empty as well, yet the answer is about the status.
  EXPECT_EQ(failure(repo_->deny_claim(approved.id, "")), "Validation error: Cannot deny an approved claim");
  WarrantyClaim review = claim_in("under_review");
  // The reason is stored with its outer blanks, not trimmed.
  auto denied = repo_->deny_claim(review.id, "  worn  ");
  ASSERT_TRUE(denied.ok());
  EXPECT_EQ(denied->denial_reason, "  worn  ");
  EXPECT_EQ(column("warranties", "claims_used", review.warranty_id), "1");
  EXPECT_EQ(failure(repo_->complete_claim(claim_in("under_review").id, ClaimResolution::Refund)),
            "Validation error: Claim must be approved before completion");
}

TEST_F(WarrantyClaims, ListsPageNewestFirstAndCountsMatchThem) {
  Warranty w = make();
  Warranty other = make();
  // 600 claims on one warranty, one second apart, stored directly.
  ASSERT_EQ(exec("BEGIN"), SQLITE_OK);
  // These rows bypass create_claim, so claims_used does not follow them. Status is not among the
  // columns, and the count of submitted claims below relies on its default. Distinct seconds make
  // the newest-first order certain.
  for (int i = 0; i < 600; ++i) {
    const std::string when = Instant::from_unix_seconds(1767225600 + i).to_rfc3339();
    ASSERT_EQ(exec("INSERT INTO warranty_claims (id, claim_number, warranty_id, customer_id, issue_description, "
                   "submitted_at, created_at, updated_at) VALUES ('" + Uuid::new_v4().to_string() + "', 'CLM-" +
                   std::to_string(i) + "', '" + w.id.to_string() + "', '" + w.customer_id.to_string() +
                   "', 'x', '" + when + "', '" + when + "', '" + when + "')"),
              SQLITE_OK);
  }
  ASSERT_EQ(exec("COMMIT"), SQLITE_OK);
  // This claim is stamped when it is filed, so the clock must stand later than the 600 stored
  // times for it to lead the full list below.
  WarrantyClaim mine = file(other.id);
  auto of_warranty = repo_->list_claims_for_warranty(w.id);
  ASSERT_TRUE(of_warranty.ok());
  // With no limit given, the list stops at 500: of CLM-0 to CLM-599 the newest 500 are 599 down to
  // 100, and the oldest 100 are cut off.
  ASSERT_EQ(of_warranty->size(), 500u);
  EXPECT_EQ(of_warranty->front().claim_number, "CLM-599");
  EXPECT_EQ(of_warranty->back().claim_number, "CLM-100");
  auto all = repo_->list_claims({});
  ASSERT_EQ(all->size(), 500u);
  EXPECT_EQ(all->front().id, mine.id);

  WarrantyClaimFilter by_customer;
  by_customer.customer_id = other.customer_id;
  by_customer.limit = 10;
  EXPECT_EQ(repo_->list_claims(by_customer)->size(), 1u);
  // The count applies the customer as the list does, and ignores paging.
  EXPECT_EQ(repo_->count_claims(by_customer).value(), 1);
  WarrantyClaimFilter everything;
  everything.limit = 1;
  // The 600 stored directly plus mine, although limit is 1 and a list without a limit stops at
  // 500.
  EXPECT_EQ(repo_->count_claims(everything).value(), 601);
  WarrantyClaimFilter submitted;
  submitted.warranty_id = w.id;
  submitted.status = ClaimStatus::Submitted;
  EXPECT_EQ(repo_->count_claims(submitted).value(), 600);
  // Both filters have to hold at once: the warranty has 600 claims but none is approved, and no
  // match is an empty list, not an error.
  submitted.status = ClaimStatus::Approved;
  EXPECT_EQ(repo_->count_claims(submitted).value(), 0);
  EXPECT_EQ(repo_->list_claims(submitted)->size(), 0u);
}

}  // namespace
}  // namespace kestrune::warranties::testing
