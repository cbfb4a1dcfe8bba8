// The governed run's write unit (busy retries with their waits, failures that
// are not retried) and the round trip of receipts and result records through
// their JSON forms.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

#include "engine/kernel/commands/inventory_item_create.hpp"
#include "engine/kernel/commands/payments_create.hpp"
#include "engine/kernel/commands/products_create.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::kernel {
namespace {

using storage::SqliteAccessError;

// Calls the write unit directly, with a made-up command and a judgement that each test fills in by
// hand, so retries, rollback and replay can be seen apart from any real command.
class GovernedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = storage::open_database(storage::DatabaseConfig{dir_.file("k.db"), 2});
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    pool_ = pool.value();
  }
  // The idempotency key is fixed while the command id is new on each call, so two envelopes from
  // here count as the same request key. A test that replays must allow for that.
  EnvelopeHeader envelope() const {
    EnvelopeHeader e;
    e.contract_version = "1.0";
    e.command_id = Uuid::new_v4();
    e.idempotency_key = "key-1";
    e.command_type = "test.command";
    e.principal.id = "user-1";
    e.mode = ExecutionMode::Apply;
    e.issued_at = Instant::now();
    return e;
  }
  // Opens the file anew for each count and so sees only what was committed, not what a unit wrote
  // and rolled back. The table name is pasted into the SQL, so pass literals only.
  long long count(const char* table) {
    storage::testing::RawDb raw(dir_.file("k.db"));
    return raw.value(std::string("SELECT count(*) FROM ") + table);
  }

  storage::testing::TempDir dir_;
  storage::DbPool pool_;
  KernelPolicy policy_;
  // The reader returns a stored result unchanged, because these tests have no typed result to
  // decode.
  const CommandTraits traits_{"test.command", "test",
                          [](const json::Decoder&, const json::Value& v) -> Result<json::Value, json::JsonError> {
                            return v;
                          }};
};

// Stands in for the wait between retries: it notes the requested milliseconds and returns at once,
// so fifty waits cost no time. The context must point to a vector of exactly this type, since the
// cast is unchecked.
void record_pause(void* context, std::uint64_t ms) { static_cast<std::vector<std::uint64_t>*>(context)->push_back(ms); }

// The callback fails as busy each time, which drives the unit to the end of its retries.
TEST_F(GovernedRunTest, BusyStepIsRetriedFiftyTimesWithDoublingWaitsThenFails) {
  std::vector<std::uint64_t> waits;
  const storage::RetryPause pause{&record_pause, &waits};
  const KernelRunContext context{policy_, pool_, &pause};
  int attempts = 0;
  // The last member is the rejection. Left empty, it lets the unit go on to call the callback.
  RunJudgement judgement{"hash", Instant::now(), std::nullopt, std::nullopt};
  auto result = run_governed_unit(context, envelope(), traits_, judgement,
                                  [&](GovernedApply&) -> Result<ExecutionReceipt, SqliteAccessError> {
                                    ++attempts;
                                    return Err(SqliteAccessError::sqlite_failure(SQLITE_BUSY, SQLITE_BUSY,
                                                                                 std::string("database is locked")));
                                  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), CommerceError::Kind::DatabaseError);
  EXPECT_NE(result.error().message().find("database is locked"), std::string::npos) << result.error().message();
  // One first attempt and 50 retries, with one wait before each retry.
  EXPECT_EQ(attempts, 51);
  ASSERT_EQ(waits.size(), 50u);
  // The base doubles from 1 to 128; the next step would be 256 but is capped at 200, where it
  // stays for the remaining waits.
  const std::uint64_t bases[] = {1, 2, 4, 8, 16, 32, 64, 128, 200, 200};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    const std::uint64_t base = i < 10 ? bases[i] : 200;
    EXPECT_GE(waits[i], base) << i;
    // Up to 49 ms are added to the base, so the fifth wait (base 16) lies between 16 and 65. Only
    // the range is checked, as the added part is not fixed.
    EXPECT_LT(waits[i], base + 50) << i;
  }
  // Running out of retries leaves no receipt, so the key is not used up by the failure.
  EXPECT_EQ(count("kernel_receipts"), 0);
}

// An I/O error is final: the unit neither waits nor calls the callback again, and it undoes what
// the callback had already written.
TEST_F(GovernedRunTest, FailureThatIsNotBusyEndsAtOnceAndLeavesNothing) {
  std::vector<std::uint64_t> waits;
  const storage::RetryPause pause{&record_pause, &waits};
  const KernelRunContext context{policy_, pool_, &pause};
  int attempts = 0;
  RunJudgement judgement{"hash", Instant::now(), std::nullopt, std::nullopt};
  auto result = run_governed_unit(context, envelope(), traits_, judgement,
                                  [&](GovernedApply& apply) -> Result<ExecutionReceipt, SqliteAccessError> {
                                    ++attempts;
                                    // Written before the failure on purpose. Without this row, the
                                    // empty outbox at the end would say nothing about the
                                    // rollback.
                                    KR_TRY(apply.write_outbox("test.v1", "a-1", json::Value::object()));
                                    return Err(SqliteAccessError::sqlite_failure(SQLITE_IOERR, SQLITE_IOERR,
                                                                                 std::string("disk I/O error")));
                                  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(count("kernel_outbox"), 0);
}

// Runs one envelope three times: first stored, then replayed with the same request hash, then
// refused because the hash has changed under the same key.
TEST_F(GovernedRunTest, RejectionIsStoredOnceAndReplayed) {
  const KernelRunContext context{policy_, pool_, nullptr};
  const EnvelopeHeader e = envelope();
  RunJudgement judgement{"hash-a", Instant::now(), std::nullopt, KernelRejection{"kernel.x", "refused"}};
  // No callback is given, which works because a judgement that carries a rejection never reaches
  // the apply step.
  auto first = run_governed_unit(context, e, traits_, judgement, nullptr);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first.value().status, ExecutionStatus::Rejected);
  ASSERT_TRUE(first.value().audit_hash);

  auto replay = run_governed_unit(context, e, traits_, judgement, nullptr);
  ASSERT_TRUE(replay.ok());
  // The same receipt id shows that the stored receipt was read back, not that an equal one was
  // made again.
  EXPECT_EQ(replay.value().receipt_id, first.value().receipt_id);
  EXPECT_EQ(replay.value().audit_hash, first.value().audit_hash);

  // Only the hash changes. The key is still known, but it now stands for a different request, and
  // that makes it a conflict.
  judgement.request_hash = "hash-b";
  auto conflict = run_governed_unit(context, e, traits_, judgement, nullptr);
  ASSERT_TRUE(conflict.ok());
  EXPECT_EQ(conflict.value().error_code, "kernel.idempotency_conflict");
  // The conflict receipt has neither audit hash nor policy evidence: it is only an answer to the
  // caller, and the first receipt keeps its place.
  EXPECT_FALSE(conflict.value().audit_hash);
  EXPECT_FALSE(conflict.value().policy);
  // Three runs, one audit row: neither the replay nor the conflict adds another.
  EXPECT_EQ(count("kernel_receipt_audit_log"), 1);
}

// Fills records with unlike values in neighbouring fields, writes them as JSON and reads them
// back, so that a dropped or swapped field shows up as a difference.
TEST(KernelRecordForms, ReceiptAndProductRoundTripThroughTheirJson) {
  catalog::Product product;
  product.id = Uuid::new_v4();
  product.name = "Shirt";
  product.slug = "shirt";
  product.description = "";
  product.status = catalog::ProductStatus::Archived;
  product.product_type = catalog::ProductType::Bundle;
  // The two attributes have opposite values in both flags, and only one has the optional text, so
  // exchanged flags or a lost null would be noticed.
  product.attributes = {{"Color", "Blue", std::nullopt, true, false}, {"Size", "M", "fit", false, true}};
  product.seo = catalog::SeoMetadata{std::string("T"), std::nullopt, {"a", "b"}};
  // One nanosecond is the smallest fraction there is; a form that stopped at microseconds would
  // lose it.
  product.created_at = Instant::from_unix_seconds(1735689600, 1);
  product.updated_at = Instant::from_unix_seconds(1735689600, 250000000);

  const json::Decoder dec(json::DecodeSource::Value);
  catalog::Product back;
  ASSERT_TRUE(read_product(dec, product_json(product), back).ok());
  EXPECT_EQ(back, product);

  ExecutionReceipt receipt;
  receipt.contract_version = "1.0";
  receipt.receipt_id = Uuid::new_v4();
  receipt.command_id = Uuid::new_v4();
  receipt.idempotency_key = "k";
  receipt.command_type = "products.create";
  receipt.status = ExecutionStatus::Failed;
  receipt.result = product_json(product);
  receipt.error_code = "c";
  receipt.error_message = "m";
  receipt.retry = RetryDisposition::AfterDelay;
  receipt.aggregate_type = "product";
  receipt.aggregate_id = "a";
  // A negative version and the largest 32-bit signed value check that neither the sign nor the
  // upper end is lost.
  receipt.version_before = -1;
  receipt.version_after = 2147483647;
  receipt.event_ids = {Uuid::new_v4(), Uuid::new_v4()};
  receipt.policy = PolicyDecisionEvidence{"v1", "d", false, {"x", "y"}};
  receipt.audit_hash = "h";
  receipt.started_at = Instant::from_unix_seconds(1, 1);
  receipt.completed_at = Instant::from_unix_seconds(2, 1000);

  // Decodes the result into a product and writes it again, so the receipt's result passes through
  // the typed record and is not merely copied.
  const ResultReader read_result = [&](const json::Decoder& d, const json::Value& v) -> Result<json::Value, json::JsonError> {
    catalog::Product p;
    KR_TRY(read_product(d, v, p));
    return product_json(p);
  };
  ExecutionReceipt read;
  ASSERT_TRUE(read_receipt(dec, receipt_json(receipt), read_result, read).ok());
  // The receipts are compared through their JSON, so this covers the fields that are written.
  EXPECT_EQ(receipt_json(read), receipt_json(receipt));
}

}  // namespace
}  // namespace kestrune::kernel

namespace kestrune::kernel {
namespace {

// Besides the plain round trips, this checks that the refund reader accepts several spellings of a
// value while the writer gives back a single one.
TEST(KernelRecordForms, InventoryItemAndRefundRoundTripAndNormaliseOnReading) {
  const json::Decoder dec(json::DecodeSource::Value);
  inventory::InventoryItem item;
  item.id = 9007199254740993;  // beyond a double's integers
  item.sku = "W-1";
  item.name = "Widget";
  item.unit_of_measure = "EA";
  item.created_at = Instant::from_unix_seconds(1700000000, 123456789);
  item.updated_at = item.created_at;
  inventory::InventoryItem item_back;
  ASSERT_TRUE(read_inventory_item(dec, inventory_item_json(item), item_back).ok());
  // Passing through a double would turn the id 9007199254740993 into 9007199254740992, so equality
  // shows that it was kept as an integer.
  EXPECT_EQ(item_back, item);

  payments::Refund refund;
  refund.id = Uuid::new_v4();
  refund.refund_number = "REF-1";
  refund.payment_id = Uuid::new_v4();
  refund.status = payments::RefundStatus::Processing;
  refund.amount = Decimal::parse("10.50").value();
  refund.currency = CurrencyCode::parse("EUR").value();
  refund.notes = "n";
  refund.refunded_at = Instant::from_unix_seconds(5, 1000);
  refund.created_at = Instant::from_unix_seconds(4);
  refund.updated_at = Instant::from_unix_seconds(6, 250000000);
  const json::Value written = refund_json(refund);
  payments::Refund refund_back;
  ASSERT_TRUE(read_refund(dec, written, refund_back).ok());
  EXPECT_EQ(refund_json(refund_back), written);

  // A stored result in the reader's looser forms is answered in the written forms.
  auto loose = json::parse(R"({"id":")" + refund.id.to_string() + R"(","refund_number":"R","payment_id":")" +
                           refund.payment_id.to_simple_string() +
                           R"(","status":{"completed":null},"amount":12.5,"currency":"usd",)"
                           R"("created_at":"2026-01-01T02:00:00+02:00","updated_at":"2026-01-01T00:00:00Z"})");
  ASSERT_TRUE(loose.ok());
  payments::Refund normalised;
  // The input gives the status as an object with one key, the amount as a number, the currency in
  // lower case and the creation time with an offset; each is read into the same typed field as its
  // usual form.
  ASSERT_TRUE(read_refund(dec, loose.value(), normalised).ok());
  const json::Value out = refund_json(normalised);
  EXPECT_EQ(out.find("currency")->as_string(), "USD");
  EXPECT_EQ(out.find("amount")->as_string(), "12.5");
  EXPECT_EQ(out.find("status")->as_string(), "completed");
  // 02:00 at an offset of +02:00 is midnight in UTC, and the writer uses the Z form.
  EXPECT_EQ(out.find("created_at")->as_string(), "2026-01-01T00:00:00Z");
  // The input had no reason at all. An absent optional field is accepted, and is then written out
  // as null.
  EXPECT_TRUE(out.find("reason")->is_null());

  auto missing = json::parse(R"({"id":")" + refund.id.to_string() + R"("})");
  payments::Refund partial;
  auto failed = read_refund(dec, missing.value(), partial);
  ASSERT_FALSE(failed.ok());
  // Only the id is present, and the error names the first required field that is lacking, not all
  // of them.
  EXPECT_EQ(failed.error().message(), "missing field `refund_number`");
  auto short_array = json::parse("[1]");
  // The array is also too short, but elements are read in order, so the wrong type of the first
  // one, the id, is reported before the length matters.
  EXPECT_EQ(read_refund(dec, short_array.value(), partial).error().message(),
            "invalid type: integer `1`, expected a formatted UUID string");
  auto empty_array = json::parse("[]");
  // With no element to read, the length is the first thing to fail, and the text states the 14
  // elements of the full form.
  EXPECT_EQ(read_refund(dec, empty_array.value(), partial).error().message(),
            "invalid length 0, expected struct Refund with 14 elements");
}

}  // namespace
}  // namespace kestrune::kernel

namespace kestrune::kernel {
namespace {

// Pairs each kind of refusal with its code. Stock shortage appears twice, once directly and once
// wrapped in an inventory error, and must give the same code both ways.
TEST(KernelErrorCodes, EachRefusalKindHasItsCodeAndTheRestTheDefault) {
  struct Case {
    CommerceError error;
    const char* code;
  } cases[] = {
      {CommerceError::insufficient_stock("A", "2", "1"), "commerce.inventory.insufficient_available"},
      {CommerceError::refund_exceeds_captured("p", "1", "0", "2"), "commerce.refund.exceeds_captured"},
      {CommerceError::capture_exceeds_order_total("o", "1", "0", "2"), "commerce.capture.exceeds_order_total"},
      {CommerceError::return_order_not_shipped("o", "pending"), "commerce.return.order_not_shipped"},
      {CommerceError::return_exceeds_returnable("i", "shipped", 1, 0, 2), "commerce.return.exceeds_shipped"},
      {CommerceError::journal_entry_unbalanced("e", "1", "2"), "commerce.ledger.entry_unbalanced"},
      {CommerceError::journal_line_not_single_sided("e", 1), "commerce.ledger.line_not_single_sided"},
      {CommerceError::money_scale_exceeds_currency("USD", "1.001", 2), "commerce.money.scale_exceeds_currency"},
      {CommerceError::inventory(InventoryError(InventoryError::InsufficientStock{"A", "2", "1"})),
       "commerce.inventory.insufficient_available"},
      {CommerceError::inventory(InventoryError(InventoryError::DuplicateSku{"A"})), "commerce.refund_rejected"},
      {CommerceError::validation_error("x"), "commerce.refund_rejected"},
      {CommerceError::not_found(), "commerce.refund_rejected"},
  };
  // The second argument is returned for kinds without a code of their own, such as a duplicate
  // SKU, a validation error or not found. The caller picks that default, so those rows expect the
  // text passed in here.
  for (const Case& c : cases) EXPECT_EQ(commerce_error_code(c.error, "commerce.refund_rejected"), c.code) << c.error;
}

}  // namespace
}  // namespace kestrune::kernel
