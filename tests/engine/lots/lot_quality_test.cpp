// Lot quality and history in the engine: quarantine (a repeated call keeps
// the hold) and its release, the journal read, certificates, the expiry
// lists by UTC day, and the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/lots/lot_test_support.hpp"

namespace kestrune::lots {
namespace {

using testing::dec;

// Takes lots through quarantine, release, certificates, expiry lists and tracing, and compares
// what the calls return with what is stored. Tests start from make() or create() and go on through
// the repository; set() and raw SQL put in values that are out of range or unreadable. Quarantine,
// release, adjustment and consumption each add a journal row, which latest() reads back, so it has
// to be called before the next step adds another. Refused calls are checked with a snapshot of the
// database before and after.
class LotQuality : public testing::LotDatabase {
 protected:
  // Takes the whole Result, so a failed read fails the test and then counts as an empty list. The
  // order of the query is kept because the expiry test depends on it.
  std::vector<std::string> numbers(const Result<std::vector<Lot>, CommerceError>& lots) {
    EXPECT_TRUE(lots.ok()) << lots.error();
    std::vector<std::string> out;
    if (lots.ok())
      for (const Lot& l : lots.value()) out.push_back(l.lot_number);
    return out;
  }
  // Relies on the journal being read newest first. at(0) needs at least one row, which creating
  // the lot already provides.
  LotTransaction latest(const Lot& lot) { return repo_->get_transactions(lot.id, 1).value().at(0); }
};

TEST_F(LotQuality, QuarantineHoldsWhatIsNotReserved) {
  const Lot lot = make("L", "100");
  // Reserved stock is left out of the hold: 100 - 30 = 70.
  ASSERT_TRUE(repo_->reserve({lot.id, dec("30"), "order", Uuid::new_v4(), {}}).ok());
  auto held = repo_->quarantine(lot.id, "supplier recall");
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_EQ(held->status, LotStatus::Quarantine);
  EXPECT_EQ(held->quantity_quarantined.to_string(), "70");
  const LotTransaction row = latest(lot);
  EXPECT_EQ(row.transaction_type, LotTransactionType::Quarantined);
  EXPECT_EQ(row.quantity.to_string(), "70");
  EXPECT_EQ(row.reference_type, "quarantine");
  // No outside document is involved, so the row refers to the lot itself.
  EXPECT_EQ(row.reference_id, lot.id);
  EXPECT_EQ(row.reason, "supplier recall");

  auto released = repo_->release_quarantine(lot.id);
  ASSERT_TRUE(released.ok()) << released.error();
  EXPECT_EQ(released->status, LotStatus::Active);
  EXPECT_EQ(stored(lot, "quantity_quarantined"), "0");
  const LotTransaction back = latest(lot);
  EXPECT_EQ(back.transaction_type, LotTransactionType::QuarantineReleased);
  // The release journals the amount it frees as a positive 70, although the stored hold is already
  // back at zero.
  EXPECT_EQ(back.quantity.to_string(), "70");
  EXPECT_EQ(back.reference_type, "quarantine_release");
  // release_quarantine takes no reason, so the row carries this fixed one.
  EXPECT_EQ(back.reason, "Released from quarantine");
}

// A second quarantine once computed the free part with the hold already
// subtracted and wrote that (zero) as the whole hold, releasing it.
TEST_F(LotQuality, ARepeatedQuarantineKeepsTheHoldAndJournalsTheChange) {
  const Lot lot = make("L", "100");
  ASSERT_TRUE(repo_->reserve({lot.id, dec("30"), "order", Uuid::new_v4(), {}}).ok());
  ASSERT_TRUE(repo_->quarantine(lot.id, "first").ok());
  // The free part is worked out afresh as 100 - 30 = 70, the same as the present hold. The change
  // is 70 - 70 = 0, and a row is written all the same, with the new reason.
  auto again = repo_->quarantine(lot.id, "second");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->quantity_quarantined.to_string(), "70");
  EXPECT_EQ(latest(lot).quantity.to_string(), "0");
  EXPECT_EQ(latest(lot).reason, "second");
  // Stock found later joins the hold; the row carries only what was added.
  ASSERT_TRUE(repo_->adjust_quantity({lot.id, dec("5"), "found", {}, {}, {}, {}}).ok());
  // Stock is now 105, less 30 reserved makes 75; with 70 already held, the journal row says 5.
  EXPECT_EQ(repo_->quarantine(lot.id, "third")->quantity_quarantined.to_string(), "75");
  EXPECT_EQ(latest(lot).quantity.to_string(), "5");
}

TEST_F(LotQuality, QuarantineNeverHoldsANegativeQuantity) {
  const Lot lot = make("L", "10");
  set(lot, "quantity_reserved", "12");
  // With 12 reserved out of 10 the free part would be -2; the hold stops at zero and the journal
  // row agrees.
  auto held = repo_->quarantine(lot.id, "odd");
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(stored(lot, "quantity_quarantined"), "0");
  EXPECT_EQ(latest(lot).quantity.to_string(), "0");
}

TEST_F(LotQuality, ReleaseActivatesWhateverTheStatus) {
  const Lot lot = make("L", "10");
  set(lot, "status", "recalled");
  // The lot is not in quarantine and holds nothing, yet the call succeeds, makes it active and
  // journals a zero.
  auto released = repo_->release_quarantine(lot.id);
  ASSERT_TRUE(released.ok());
  EXPECT_EQ(released->status, LotStatus::Active);
  EXPECT_EQ(latest(lot).quantity.to_string(), "0");
}

TEST_F(LotQuality, UnknownLotsAreNotFoundAndNothingIsWritten) {
  // Gives the snapshot an existing lot, so a write that hit the wrong row would show.
  make("L", "10");
  const std::string before = snapshot();
  EXPECT_EQ(repo_->quarantine(Uuid::new_v4(), "x").error().message(), "Record not found");
  EXPECT_EQ(repo_->release_quarantine(Uuid::new_v4()).error().message(), "Record not found");
  EXPECT_EQ(repo_->trace(Uuid::new_v4()).error().message(), "Record not found");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LotQuality, ReleaseReportsABadStoredHold) {
  const Lot lot = make("L", "10");
  set(lot, "quantity_quarantined", "lots");
  // Taken after the bad value is stored, so the comparison covers just what the release does:
  // neither the status nor the journal may change when the hold cannot be read.
  const std::string before = snapshot();
  auto refused = repo_->release_quarantine(lot.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message().rfind("Database error: Invalid decimal for lot.quantity_quarantined: 'lots'", 0),
            0u)
      << refused.error();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LotQuality, TransactionsNewestFirstUpToTheLimit) {
  const Lot lot = make("L", "10");
  for (int i = 0; i < 4; ++i) {
    // The loop number serves as the reason, so the rows can be told apart: the newest two are "3"
    // and "2".
    ASSERT_TRUE(repo_->adjust_quantity({lot.id, dec("1"), std::to_string(i), {}, {}, {}, {}}).ok());
  }
  auto two = repo_->get_transactions(lot.id, 2);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].reason, "3");
  EXPECT_EQ((*two)[1].reason, "2");
  // Zero means no rows, not "no limit".
  EXPECT_TRUE(repo_->get_transactions(lot.id, 0)->empty());
  // Four adjustments and the row written when the lot was created; a limit above that number does
  // no harm.
  EXPECT_EQ(repo_->get_transactions(lot.id, 100)->size(), 5u);
}

// One way to spoil the journal: the column to overwrite, the text to put there, and the part of
// the error that must name both.
struct BadJournal {
  const char* column;
  const char* value;
  const char* message;
};

// Adds a parameter to the existing fixture, so these cases share its helpers and its fresh
// database.
class LotJournalFailures : public LotQuality, public ::testing::WithParamInterface<BadJournal> {};

TEST_P(LotJournalFailures, NameTheColumn) {
  const BadJournal& c = GetParam();
  const Lot lot = make("L", "10");
  // The update has no WHERE, but the lot's creation row is the only one in the journal. That one
  // unreadable row must fail the read rather than be left out.
  ASSERT_EQ(raw_->exec(std::string("UPDATE lot_transactions SET ") + c.column + " = '" + c.value + "'"), SQLITE_OK);
  auto read = repo_->get_transactions(lot.id, 10);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().message().find(c.message), std::string::npos) << read.error();
}

INSTANTIATE_TEST_SUITE_P(
    Lots, LotJournalFailures,
    ::testing::Values(BadJournal{"transaction_type", "shipped",
                                 "Invalid kestrune_core::models::lot::LotTransactionType for "
                                 "lot_transaction.transaction_type: 'shipped' - Matching variant not found"},
                      BadJournal{"reference_id", "PO-77", "Invalid UUID for lot_transaction.reference_id: 'PO-77'"}));

TEST_F(LotQuality, JournalTypesReadInAnyCase) {
  const Lot lot = make("L", "10");
  // The type is matched without regard to case, so upper-case text reads as the same value.
  ASSERT_EQ(raw_->exec("UPDATE lot_transactions SET transaction_type = 'QUARANTINE_RELEASED'"), SQLITE_OK);
  EXPECT_EQ(latest(lot).transaction_type, LotTransactionType::QuarantineReleased);
}

TEST_F(LotQuality, CertificatesAddReadAndDelete) {
  const Lot lot = make("L", "10");
  // Carries just the lot and the type, to show below that the optional fields come back absent
  // rather than as empty text.
  CreateLotCertificate bare;
  bare.lot_id = lot.id;
  bare.certificate_type = CertificateType::Msds;
  auto first = repo_->add_certificate(bare);
  ASSERT_TRUE(first.ok()) << first.error();
  // Starts as a copy and so keeps the lot id; the type is replaced.
  CreateLotCertificate full = bare;
  full.certificate_type = CertificateType::TestReport;
  full.certificate_number = "TR-1";
  full.issued_at = Instant::from_unix_seconds(1700000000);
  auto second = repo_->add_certificate(full);
  ASSERT_TRUE(second.ok());
  auto read = repo_->get_certificates(lot.id);
  ASSERT_EQ(read->size(), 2u);
  // Newest first: the certificate added second is at index 0 and the bare one at index 1.
  EXPECT_EQ((*read)[0].id, second->id);
  EXPECT_EQ((*read)[0].certificate_type, CertificateType::TestReport);
  EXPECT_EQ((*read)[0].issued_at, full.issued_at);
  const LotCertificate& plain = (*read)[1];
  EXPECT_EQ(plain.certificate_type, CertificateType::Msds);
  EXPECT_FALSE(plain.certificate_number || plain.document_url || plain.issued_by || plain.issued_at ||
               plain.expires_at || plain.notes);
  EXPECT_EQ(plain.created_at, first->created_at);

  ASSERT_EQ(raw_->exec("UPDATE lot_certificates SET certificate_type = 'COUNTRY_OF_ORIGIN' WHERE id = '" +
                       first->id.to_string() + "'"),
            SQLITE_OK);
  EXPECT_EQ(repo_->get_certificates(lot.id)->at(1).certificate_type, CertificateType::CountryOfOrigin);
  // Without a WHERE this hits both rows. Certificate types also read in any case, but an unknown
  // word fails the whole list.
  ASSERT_EQ(raw_->exec("UPDATE lot_certificates SET certificate_type = 'iso'"), SQLITE_OK);
  EXPECT_NE(repo_->get_certificates(lot.id).error().message().find(
                "Invalid kestrune_core::models::lot::CertificateType for lot_certificate.certificate_type: 'iso' - "
                "Matching variant not found"),
            std::string::npos);

  EXPECT_TRUE(repo_->delete_certificate(first->id).ok());
  // Deleting a certificate that is already gone succeeds as well, so a repeated call is harmless;
  // the count below shows that the other one stays.
  EXPECT_TRUE(repo_->delete_certificate(first->id).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM lot_certificates"), 1);
  CreateLotCertificate orphan = bare;
  // No lot has this id, so the foreign key refuses the row. The caller sees a validation error,
  // not a database error, and the count does not move.
  orphan.lot_id = Uuid::new_v4();
  auto refused = repo_->add_certificate(orphan);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM lot_certificates"), 1);
}

TEST_F(LotQuality, ExpiryListsWorkByUtcDay) {
  // Midnight UTC is the border between the two lists: an expiry at any time today is still
  // expiring, even if that moment has passed.
  const Instant today = Instant::now().date().start_of_day_utc();
  auto expiring_at = [&](const std::string& number, const Instant& at) {
    const Lot lot = make(number, "1");
    set(lot, "expiration_date", at.to_rfc3339());
    return lot;
  };
  expiring_at("IN-10-DAYS", Instant::now().plus_days(10));
  expiring_at("EARLIER-TODAY", today);
  // One day back plus 43200 seconds is noon yesterday, clearly before the border.
  expiring_at("YESTERDAY", today.plus_days(-1).plus_seconds(43200));
  // Expires within the 30 days asked for below, so only the quarantine can keep it off the list.
  const Lot held = expiring_at("HELD", Instant::now().plus_days(2));
  ASSERT_TRUE(repo_->quarantine(held.id, "x").ok());
  make("NO-EXPIRY", "1");

  // Soonest expiry first, although the lots were created the other way round. The lot without an
  // expiry is in neither list.
  EXPECT_EQ(numbers(repo_->get_expiring(30)), (std::vector<std::string>{"EARLIER-TODAY", "IN-10-DAYS"}));
  EXPECT_EQ(numbers(repo_->get_expiring(5)), (std::vector<std::string>{"EARLIER-TODAY"}));
  // A horizon of zero still covers today; -1 ends the window yesterday and so finds nothing.
  EXPECT_EQ(numbers(repo_->get_expiring(0)), (std::vector<std::string>{"EARLIER-TODAY"}));
  EXPECT_TRUE(numbers(repo_->get_expiring(-1)).empty());
  EXPECT_EQ(numbers(repo_->get_expired()), (std::vector<std::string>{"YESTERDAY"}));
}

// The cutoff is compared as text: beyond year 9999 it would sort before
// every stored expiry and find nothing.
TEST_F(LotQuality, AnExpiryHorizonBeyondFourDigitYearsIsRefused) {
  // Counted from a present-day clock, 3000000 days is some 8200 years and passes year 9999. The
  // lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int. It is
  // refused too, unlike the smaller negative horizons below.
  for (std::int32_t days : {2147483647, 3000000, -2147483647 - 1}) {
    auto refused = repo_->get_expiring(days);
    ASSERT_FALSE(refused.ok()) << days;
    EXPECT_EQ(refused.error().message(), "Validation error: expiry horizon out of range");
  }
  // A window ending in the past finds nothing, however far back it reaches.
  for (std::int32_t days : {-90000000, -800000}) {
    // Even 800000 days back lies before year 1, and the answer is still an empty list rather than
    // an error.
    auto none = repo_->get_expiring(days);
    ASSERT_TRUE(none.ok()) << days;
    EXPECT_TRUE(none.value().empty());
  }
  const Lot lot = make("FAR", "1");
  set(lot, "expiration_date", Instant::now().plus_days(2900000).to_rfc3339());
  // Just inside the limit: 2900000 days is about 7940 years, so both the expiry and the horizon
  // keep four-digit years and still compare correctly as text.
  EXPECT_EQ(numbers(repo_->get_expiring(2910000)), (std::vector<std::string>{"FAR"}));
}

TEST_F(LotQuality, TraceFollowsTheLotBothWays) {
  CreateLot input;
  input.sku = "S";
  input.lot_number = "T-1";
  input.quantity = dec("10");
  // make() sets neither source, so this lot is created directly; the two ids are what the upstream
  // half of the trace is built from.
  input.purchase_order_id = Uuid::new_v4();
  input.work_order_id = Uuid::new_v4();
  const Lot lot = repo_->create(input).value();
  const Uuid order = Uuid::new_v4();
  const Uuid work = Uuid::new_v4();
  const Uuid other = Uuid::new_v4();
  ASSERT_TRUE(repo_->consume({lot.id, dec("2"), "order", order, {}, {}}).ok());
  ASSERT_TRUE(repo_->consume({lot.id, dec("3"), "work_order", work, {}, {}}).ok());
  // The capital letter matters: reference types are compared exactly here, so "Order" is traced as
  // Other instead of Order.
  ASSERT_TRUE(repo_->consume({lot.id, dec("1"), "Order", other, {}, {}}).ok());
  // A fourth movement that must stay out of the trace, as it is no consumption; three downstream
  // entries are expected.
  ASSERT_TRUE(repo_->adjust_quantity({lot.id, dec("1"), "found", {}, {}, {}, {}}).ok());

  auto trace = repo_->trace(lot.id);
  ASSERT_TRUE(trace.ok()) << trace.error();
  EXPECT_EQ(trace->lot.id, lot.id);
  ASSERT_EQ(trace->upstream.size(), 2u);
  EXPECT_EQ(trace->upstream[0].kind, LotTraceEntryKind::PurchaseOrder);
  EXPECT_EQ(trace->upstream[0].reference_id, *input.purchase_order_id);
  EXPECT_EQ(trace->upstream[1].kind, LotTraceEntryKind::WorkOrder);
  // The quantity the lot was created with, not what is left: by now that is 10 - 2 - 3 - 1 + 1 =
  // 5.
  EXPECT_EQ(trace->upstream[1].quantity.to_string(), "10");
  EXPECT_EQ(trace->upstream[1].occurred_at, lot.created_at);
  ASSERT_EQ(trace->downstream.size(), 3u);
  const LotTraceEntryKind kinds[] = {LotTraceEntryKind::Order, LotTraceEntryKind::WorkOrder, LotTraceEntryKind::Other};
  const Uuid references[] = {order, work, other};
  // Consumption appears as negative amounts, oldest first, the reverse of the order in which
  // get_transactions returns rows.
  const char* quantities[] = {"-2", "-3", "-1"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(trace->downstream[i].kind, kinds[i]);
    EXPECT_EQ(trace->downstream[i].reference_id, references[i]);
    EXPECT_EQ(trace->downstream[i].quantity.to_string(), quantities[i]);
    EXPECT_EQ(trace->downstream[i].lot_number, "T-1");
  }
  // With neither a purchase order nor a work order there is nothing to trace back to; creating the
  // lot adds no upstream entry by itself.
  EXPECT_TRUE(repo_->trace(make("PLAIN", "1").id)->upstream.empty());
}

}  // namespace
}  // namespace kestrune::lots
