// The warranty claim rule at its bounds, warranty numbers, and the claim
// limit taken inside the filing's write unit.
#include <regex>

#include "engine/domains/warranties/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::warranties {
namespace {

// Checks when a warranty accepts claims, the shape of generated numbers, the reading of status
// texts, and how storage counts a claim against the limit. The rule tests build a warranty in
// memory with active and vary one condition at a time. The storage tests go through the repository
// and use raw SQL to arrange rows or look at them. The at helper expects valid RFC 3339 text.
Instant at(const char* text) { return Instant::parse_rfc3339(text).value(); }

// The defaults mean no end and no claim limit. The start is fixed at 2026-01-01, so a test of
// another condition needs an instant from then on.
Warranty active(std::optional<Instant> end = std::nullopt, std::optional<std::int32_t> max_claims = std::nullopt,
                std::int32_t used = 0) {
  Warranty w;
  w.status = WarrantyStatus::Active;
  w.start_date = at("2026-01-01T00:00:00Z");
  w.end_date = end;
  w.max_claims = max_claims;
  w.claims_used = used;
  return w;
}

TEST(WarrantyRule, BoundsAreInclusiveAtFullPrecision) {
  // The single nanosecond shows up any rounding: with the end cut to 12:00:00, the end instant
  // itself would already lie past it and be refused.
  const Instant end = at("2026-06-30T12:00:00.000000001Z");
  Warranty w = active(end);
  EXPECT_TRUE(w.is_valid_for_claims_at(end));
  EXPECT_FALSE(w.is_valid_for_claims_at(end.plus_nanos(1)));
  EXPECT_TRUE(w.is_valid_for_claims_at(w.start_date));
  EXPECT_FALSE(w.is_valid_for_claims_at(w.start_date.plus_nanos(-1)));
  EXPECT_TRUE(active().is_valid_for_claims_at(at("2999-01-01T00:00:00Z")));
  for (WarrantyStatus s : {WarrantyStatus::Expired, WarrantyStatus::Voided, WarrantyStatus::Transferred}) {
    Warranty other = active();
    other.status = s;
    EXPECT_FALSE(other.is_valid_for_claims_at(at("2026-02-01T00:00:00Z")));
  }
  const Instant now = at("2026-02-01T00:00:00Z");
  // A limit of 0 refuses even the first claim, unlike having no limit. With a limit of 2, a used
  // count of 0 or 1 passes and 2 is refused.
  EXPECT_FALSE(active(std::nullopt, 0).is_valid_for_claims_at(now));
  EXPECT_TRUE(active(std::nullopt, 2, 0).is_valid_for_claims_at(now));
  EXPECT_TRUE(active(std::nullopt, 2, 1).is_valid_for_claims_at(now));
  EXPECT_FALSE(active(std::nullopt, 2, 2).is_valid_for_claims_at(now));
}

TEST(WarrantyRule, NumbersAreDistinctAndShaped) {
  const std::regex shape("^WRN-\\d{17}-[0-9a-f]{8}$");
  const std::string a = generate_warranty_number();
  const std::string b = generate_warranty_number();
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(generate_claim_number(), std::regex("^CLM-\\d{17}-[0-9a-f]{8}$")));
  // The table index is cast straight to the enum, so kClaimStatusTexts must keep the order of the
  // enumerators.
  for (std::size_t i = 0; i < kClaimStatusTexts.size(); ++i) {
    std::string upper(kClaimStatusTexts[i]);
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(parse_claim_status(upper), static_cast<ClaimStatus>(i));
  }
  // The spelling with one l is accepted for claims, whereas a warranty has no cancelled status at
  // all.
  EXPECT_EQ(parse_claim_status("Canceled"), ClaimStatus::Cancelled);
  EXPECT_FALSE(parse_warranty_status("cancelled").has_value());
}

class WarrantyStorage : public customers::testing::DatabaseFile {};

TEST_F(WarrantyStorage, TheLimitIsTakenInsideTheUnit) {
  SqliteWarrantyRepository warranties(pool_);
  CreateWarranty input;
  input.customer_id = Uuid::new_v4();
  input.max_claims = 1;
  input.start_date = at("2026-01-01T00:00:00Z");
  // The purchase date lies before the start, so the check below shows that it is kept and not
  // replaced by the start date.
  input.purchase_date = at("2025-12-24T08:30:00Z");
  auto w = warranties.create(input);
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_EQ(w->purchase_date, at("2025-12-24T08:30:00Z"));
  EXPECT_FALSE(w->end_date.has_value());
  // Another filing takes the last claim between the check and the unit: the
  // trigger makes the counter update find nothing to change.
  ASSERT_EQ(exec("CREATE TRIGGER taken BEFORE UPDATE OF claims_used ON warranties BEGIN SELECT RAISE(IGNORE); END"),
            SQLITE_OK);
  // RAISE(IGNORE) skips the row without an error. The warranty still reads 0 of 1 claims used and
  // passes the validity check, so the refusal has to come from the update that changed no row.
  auto refused = warranties.create_claim(CreateWarrantyClaim{w->id, "broken", {}, {}, {}, {}, {}, {}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Warranty claim limit reached");
  // Claim row and counter belong to one unit: when the count cannot be raised, no claim may stay
  // behind.
  EXPECT_EQ(value("SELECT COUNT(*) FROM warranty_claims"), 0);
  ASSERT_EQ(exec("DROP TRIGGER taken"), SQLITE_OK);
  auto filed = warranties.create_claim(CreateWarrantyClaim{w->id, "broken", {}, {}, {}, {}, {}, {}});
  ASSERT_TRUE(filed.ok()) << filed.error();
  EXPECT_EQ(filed->customer_id, input.customer_id);
  EXPECT_EQ(value("SELECT claims_used FROM warranties"), 1);
  // SQLite gives 1 for a true comparison, so the claim and the warranty must carry the same
  // timestamp text.
  EXPECT_EQ(text("SELECT updated_at = (SELECT created_at FROM warranty_claims) FROM warranties"), "1");
  // The count is now 1 of 1, so this filing already fails the validity check, hence a different
  // message from the refusal above.
  auto again = warranties.create_claim(CreateWarrantyClaim{w->id, "again", {}, {}, {}, {}, {}, {}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Validation error: Warranty is not valid for claims");
}

TEST_F(WarrantyStorage, StoredTextsReadBackInAnyCaseAndUnknownOnesFail) {
  SqliteWarrantyRepository warranties(pool_);
  auto w = warranties.create(CreateWarranty{Uuid::new_v4()});
  ASSERT_TRUE(w.ok());
  exec("UPDATE warranties SET status = 'EXPIRED', warranty_type = 'Accidental_Damage'");
  auto got = warranties.get_warranty(w->id);
  ASSERT_TRUE(got.ok() && got->has_value());
  EXPECT_EQ((*got)->status, WarrantyStatus::Expired);
  EXPECT_EQ((*got)->warranty_type, WarrantyType::AccidentalDamage);
  // This text is a claim status but not a warranty status. One row that cannot be read fails the
  // whole list instead of being skipped.
  exec("UPDATE warranties SET status = 'cancelled'");
  auto bad = warranties.list({});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::warranty::WarrantyStatus for warranty.status: 'cancelled' - Matching variant not "
            "found");
}

}  // namespace
}  // namespace kestrune::warranties
