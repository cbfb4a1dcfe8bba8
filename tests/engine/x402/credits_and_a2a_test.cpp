// The x402 credit ledger, and A2A quotes and purchases: balances that move
// only within their limits, quote and purchase status machines, purchases
// made from quotes, and one winner when two buyers take one quote.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/engine/x402/x402_test_support.hpp"

namespace kestrune::x402 {
namespace {

using a2a::A2APurchase;
using a2a::A2APurchaseStatus;
using a2a::A2AQuote;
using a2a::A2AQuoteStatus;
using testing::X402Database;

// Takes value() without looking for a parse error, so it suits only literals that parse.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// Moves and reads credits in Usdt, with one default payer and network, so a test names only what
// it varies. An account is picked out by payer, asset and network together.
class X402Credits : public X402Database {
 protected:
  // Returns the whole Result, not just the transaction, because many tests compare the text of a
  // refusal.
  Result<X402CreditTransaction, CommerceError> apply(X402CreditDirection direction, std::uint64_t amount,
                                                     const std::string& payer = "0xpayer",
                                                     X402Network network = X402Network::Base) {
    ApplyX402CreditTransaction input;
    input.payer_address = payer;
    input.asset = X402Asset::Usdt;
    input.network = network;
    input.direction = direction;
    input.amount = amount;
    return credits_->apply_transaction(input);
  }
  // Takes value() directly, so use it where the read is expected to succeed; a payer without an
  // account reads as 0.
  std::int64_t balance(const std::string& payer = "0xpayer", X402Network network = X402Network::Base) {
    return credits_->get_balance(payer, X402Asset::Usdt, network).value();
  }
};

// The balance goes 500, then 300 after the debit of 200. The debit of 400 is refused and leaves
// 300, so the debit of 300 then empties the account exactly, which is allowed.
TEST_F(X402Credits, CreditsAndDebitsWithinTheBalance) {
  auto first = apply(X402CreditDirection::Credit, 500);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first->balance_after, 500);
  EXPECT_EQ(apply(X402CreditDirection::Debit, 200)->balance_after, 300);
  EXPECT_EQ(apply(X402CreditDirection::Debit, 400).error().message(),
            "Operation not permitted: Insufficient x402 credit balance");
  EXPECT_EQ(apply(X402CreditDirection::Debit, 300)->balance_after, 0);
  EXPECT_EQ(balance(), 0);
  // The asset is stored under this text, not under the enum's name; a change to it would part the
  // code from rows already written.
  EXPECT_EQ(text("SELECT asset FROM x402_credit_accounts"), "tether");
  // Another network is another account, and reading its balance opens none.
  EXPECT_EQ(balance("0xpayer", X402Network::Ethereum), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_accounts"), 1);
  // The three applied moves of 500, 200 and 300; the refused debit of 400 leaves no row.
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_transactions"), 3);
}

TEST_F(X402Credits, Limits) {
  // A refused debit must not leave an account behind for a payer who had none, as the count below
  // checks.
  EXPECT_EQ(apply(X402CreditDirection::Debit, 1, "0xnew").error().message(),
            "Operation not permitted: Insufficient x402 credit balance");
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_accounts"), 0);
  // A debit of 0 stays within a balance of 0, so it succeeds and opens the account. The negative
  // balance planted further down needs this row.
  EXPECT_TRUE(apply(X402CreditDirection::Debit, 0, "0xnew").ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_accounts"), 1);
  // Amounts are unsigned 64-bit but balances are signed. This value is 2^63, one past the largest
  // balance, so it is refused before any sum is made.
  EXPECT_EQ(apply(X402CreditDirection::Credit, 9223372036854775808ULL).error().message(),
            "Validation error: x402 credit amount exceeds i64 range");
  // The largest signed value fits into an empty account. One more unit is a valid amount in
  // itself, so the next refusal comes from the sum and not from the amount.
  ASSERT_TRUE(apply(X402CreditDirection::Credit, 9223372036854775807ULL).ok());
  EXPECT_EQ(apply(X402CreditDirection::Credit, 1).error().message(), "Validation error: x402 balance overflow");
  // A negative balance cannot come from the moves above, so it is planted. A credit of 1 then
  // reports the bad row instead of quietly storing -4.
  ASSERT_EQ(exec("UPDATE x402_credit_accounts SET balance = -5 WHERE payer_address = '0xnew'"), SQLITE_OK);
  EXPECT_EQ(apply(X402CreditDirection::Credit, 1, "0xnew").error().message(),
            "Database error: x402 credit balance negative in database");
  // An unknown payer gives a successful result holding an empty optional, not an error, and the
  // lookup opens no account.
  EXPECT_FALSE(credits_->get_account("0xnobody", X402Asset::Usdt, X402Network::Base).value().has_value());
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_accounts WHERE payer_address = '0xnobody'"), 0);
}

TEST_F(X402Credits, ABalanceReadWritesNothing) {
  const long long version_before = value("PRAGMA data_version");  // moves on any commit by another connection
  // The spellings take different paths through address handling: plain, upper case, padded with
  // spaces, and one without a 0x prefix.
  for (const char* payer : {"0xnobody", "0xNOBODY", " 0xnobody ", "base58Payer"}) {
    EXPECT_EQ(balance(payer), 0) << payer;
    EXPECT_EQ(balance(payer, X402Network::Ethereum), 0) << payer;
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_accounts"), 0);
  // The row count above would miss an update or a write to another table; an unchanged version
  // rules out a commit by another connection as well.
  EXPECT_EQ(value("PRAGMA data_version"), version_before);
}

TEST_F(X402Credits, OnePayerHoldsOneBalanceWhateverItsSpelling) {
  struct Move {
    const char* payer;
    X402CreditDirection direction;
    std::uint64_t amount;
    std::int64_t balance_after;
  };
  // The moves form one running balance across four spellings: 100, 150, 30, 0. If any spelling
  // opened its own account, the debit of 120 would exceed what it holds. The 0X prefix is folded
  // too, and the surrounding space includes a tab and a no-break space.
  const Move moves[] = {
      {"0xAbCd01", X402CreditDirection::Credit, 100, 100},
      {"0xabcd01", X402CreditDirection::Credit, 50, 150},
      {" 0XABCD01\t", X402CreditDirection::Debit, 120, 30},
      {"0xABCD01\u00a0", X402CreditDirection::Debit, 30, 0},
  };
  for (const Move& m : moves) {
    auto t = apply(m.direction, m.amount, m.payer);
    ASSERT_TRUE(t.ok()) << m.payer << ": " << t.error().message();
    EXPECT_EQ(t->balance_after, m.balance_after) << m.payer;
    // The transaction carries the folded address, not the caller's spelling, which is what lets
    // one filter find all of a payer's moves.
    EXPECT_EQ(t->payer_address, "0xabcd01");
  }
  // The moves above end at 0, so the balance is now exactly 7.
  ASSERT_TRUE(apply(X402CreditDirection::Credit, 7, "0xABCD01").ok());
  for (const char* spelling : {"0xabcd01", "0xABCD01", " 0xAbCd01 "}) {
    EXPECT_EQ(balance(spelling), 7) << spelling;
    auto account = credits_->get_account(spelling, X402Asset::Usdt, X402Network::Base);
    ASSERT_TRUE(account.ok() && account->has_value()) << spelling;
    EXPECT_EQ((*account)->balance, 7);
    // The filter folds its address in the same way as the writes do; compared as typed, the
    // mixed-case and padded spellings would list nothing.
    X402CreditTransactionFilter mine;
    mine.payer_address = spelling;
    // The four moves in the table plus the credit of 7.
    EXPECT_EQ(credits_->list_transactions(mine)->size(), 5u) << spelling;
  }
  // ensure_account finds the existing account by its folded address and leaves the balance alone,
  // so the count below stays at 1.
  EXPECT_EQ(credits_->ensure_account(" 0xABCD01", X402Asset::Usdt, X402Network::Base)->balance, 7);
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_accounts"), 1);
  EXPECT_EQ(text("SELECT payer_address FROM x402_credit_accounts"), "0xabcd01");
  // Base58 keeps its case: two spellings there are two payers.
  ASSERT_TRUE(apply(X402CreditDirection::Credit, 5, "7xKXtg2CW").ok());
  EXPECT_EQ(balance("7xKXtg2CW"), 5);
  // Folding the case of an address without a 0x prefix would merge two payers, and this read would
  // give 5.
  EXPECT_EQ(balance("7xkxtg2cw"), 0);
}

// The same input with the same reference_id is applied both times: 10 + 10 = 20. The ledger does
// not use reference_id to drop repeats, so a caller that retries must guard against that itself.
TEST_F(X402Credits, ApplyingTwiceMovesTwice) {
  ApplyX402CreditTransaction input;
  input.payer_address = "0xp";
  input.amount = 10;
  input.reference_id = "ref-1";
  ASSERT_TRUE(credits_->apply_transaction(input).ok());
  ASSERT_TRUE(credits_->apply_transaction(input).ok());
  // The input sets neither asset nor network, so this read also pins the defaults: Usdc on
  // KesChain.
  EXPECT_EQ(credits_->get_balance("0xp", X402Asset::Usdc, X402Network::KesChain).value(), 20);
}

TEST_F(X402Credits, ListsReadDirectionsAndPageWithAnOffsetAlone) {
  // Four credits and one debit make the five rows that the sizes below are counted from.
  for (int n = 0; n < 4; ++n) ASSERT_TRUE(apply(X402CreditDirection::Credit, 1).ok());
  ASSERT_TRUE(apply(X402CreditDirection::Debit, 1).ok());
  // Plants another spelling of the credit direction. Reading a row accepts it, as the unfiltered
  // list of five shows, while the filter compares the stored text and so finds none.
  ASSERT_EQ(exec("UPDATE x402_credit_transactions SET direction = 'CR' WHERE direction = 'credit'"), SQLITE_OK);
  X402CreditTransactionFilter credits_only;
  credits_only.direction = X402CreditDirection::Credit;
  credits_only.payer_address = "0xpayer";
  EXPECT_EQ(credits_->list_transactions(credits_only)->size(), 0u);  // the filter binds "credit"
  X402CreditTransactionFilter all;
  EXPECT_EQ(credits_->list_transactions(all)->size(), 5u);
  // SQLite's grammar takes OFFSET only after a LIMIT, so an offset without a limit needs care in
  // the query. Skipping 3 of 5 rows leaves 2.
  all.offset = 3;
  auto skipped = credits_->list_transactions(all);
  ASSERT_TRUE(skipped.ok()) << skipped.error().message();
  EXPECT_EQ(skipped->size(), 2u);
  all.limit = 1;
  EXPECT_EQ(credits_->list_transactions(all)->size(), 1u);
  // Only the debit row is changed, yet the whole list fails: an unreadable direction is reported,
  // not skipped.
  ASSERT_EQ(exec("UPDATE x402_credit_transactions SET direction = 'sideways' WHERE direction = 'debit'"), SQLITE_OK);
  EXPECT_EQ(credits_->list_transactions(X402CreditTransactionFilter{}).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::x402::X402CreditDirection for x402_credit_tx.direction: 'sideways' - Matching "
            "variant not found");
}

// ---- A2A ----

class A2ACommerce : public X402Database {
 protected:
  // Both ids are new for each test and shared by the quote and purchase inputs, so participants
  // match unless a test changes one.
  Uuid buyer_ = Uuid::new_v4();
  Uuid seller_ = Uuid::new_v4();

  // One line whose figures agree: 2 x 5.25 = 10.50. Quotes and purchases both use it, and the
  // totals in both inputs match it.
  static std::vector<a2a::QuotedItem> items() {
    a2a::QuotedItem line;
    line.line_number = 1;
    line.name = "GPU hour";
    line.quantity = 2;
    line.unit_price = dec("5.25");
    line.total = dec("10.50");
    line.availability = a2a::QuotedItemAvailability::LimitedStock;
    return {line};
  }
  // A valid quote that tests copy and then spoil in one field, so that a refusal can have only
  // that cause.
  a2a::CreateA2AQuote quote_input() const {
    a2a::CreateA2AQuote input;
    input.buyer_agent_id = buyer_;
    input.seller_agent_id = seller_;
    input.items = items();
    input.subtotal = dec("10.50");
    // Written 10.5 here but 10.50 in purchase_input; the two must compare equal by value, not by
    // text, or a purchase from the quote would be refused.
    input.total = dec("10.5");
    input.payment_asset = X402Asset::Usdc;
    input.payment_network = X402Network::ArcTestnet;
    // An hour ahead, so the quote does not expire while a test runs. Tests of expiry change the
    // date themselves.
    input.valid_until = Instant::from_unix_seconds(Instant::now().unix_seconds() + 3600);
    return input;
  }
  // A new quote starts as Pending. Another status is written straight to the row, skipping the
  // status machine. The returned quote was read before that update, so its own status field still
  // says Pending: use its id and read again for the current state.
  A2AQuote quote(A2AQuoteStatus status = A2AQuoteStatus::Quoted) {
    auto q = a2a_->create_quote(quote_input());
    EXPECT_TRUE(q.ok()) << q.error().message();
    if (status != A2AQuoteStatus::Pending) {
      EXPECT_EQ(exec("UPDATE a2a_quotes SET status = '" + std::string(a2a::a2a_quote_status_text(status)) +
                     "' WHERE id = '" + q->id.to_string() + "'"),
                SQLITE_OK);
    }
    return q.value();
  }
  // The participants and total agree with quote_input, so this can buy from a quote; std::nullopt
  // gives a purchase that stands alone.
  a2a::CreateA2APurchase purchase_input(const std::optional<Uuid>& quote_id) const {
    a2a::CreateA2APurchase input;
    input.buyer_agent_id = buyer_;
    input.seller_agent_id = seller_;
    input.quote_id = quote_id;
    input.items = items();
    input.total = dec("10.50");
    return input;
  }
  // Turns success into a fixed text, so a purchase that should have been refused shows up as a
  // plain mismatch, and error() is not called on a success.
  std::string purchase_error(a2a::CreateA2APurchase input) {
    auto r = a2a_->create_purchase(std::move(input));
    return r.ok() ? std::string("<ok>") : r.error().message();
  }
};

TEST_F(A2ACommerce, QuotesStoreTheirFormsAndReadBack) {
  const A2AQuote q = quote(A2AQuoteStatus::Pending);
  EXPECT_EQ(q.status, A2AQuoteStatus::Pending);
  EXPECT_EQ(q.quote_number.substr(0, 4), "QTE-");
  // The QTE- prefix, 13 characters, one separator and 8 more: 26 in all.
  EXPECT_EQ(q.quote_number.size(), 4 + 13 + 1 + 8u);
  EXPECT_EQ(q.payment_asset, X402Asset::Usdc);
  EXPECT_EQ(q.items, items());
  // Read from the raw columns, since a round trip alone would not show the stored forms.
  // quote_input sets neither tax nor currency, so 0 and USD are defaults.
  EXPECT_EQ(text("SELECT payment_asset || ' ' || payment_network || ' ' || tax_amount || ' ' || currency FROM "
                 "a2a_quotes"),
            "USDC arc-testnet 0 USD");
  // The exact stored JSON: decimals are strings, which keeps the last zero of 10.50, and unset
  // fields are written as null, not left out.
  EXPECT_EQ(text("SELECT items FROM a2a_quotes"),
            R"([{"line_number":1,"sku":null,"name":"GPU hour","quantity":2,"unit_price":"5.25","total":"10.50",)"
            R"("availability":"limited_stock","lead_time_days":null}])");
  EXPECT_EQ(a2a_->get_quote_by_number(q.quote_number).value()->id, q.id);
  // The lookup respects case: a lower-case prefix on the same number finds nothing, and that is an
  // empty result, not an error.
  EXPECT_FALSE(a2a_->get_quote_by_number("qte-" + q.quote_number.substr(4)).value().has_value());
  // Lower-case asset texts written by others read back too.
  ASSERT_EQ(exec("UPDATE a2a_quotes SET payment_asset = 'tether'"), SQLITE_OK);
  EXPECT_EQ(a2a_->get_quote(q.id).value()->payment_asset, X402Asset::Usdt);
  // Status text is read strictly, unlike the asset above: a capital letter is enough to make the
  // row unreadable.
  ASSERT_EQ(exec("UPDATE a2a_quotes SET status = 'Pending'"), SQLITE_OK);
  EXPECT_EQ(a2a_->get_quote(q.id).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid a2a_quote.status for quote_status: "
            "'Pending'");
}

TEST_F(A2ACommerce, QuoteRefusals) {
  a2a::CreateA2AQuote nil_buyer = quote_input();
  // A default-constructed Uuid is the nil one.
  nil_buyer.buyer_agent_id = Uuid();
  EXPECT_EQ(a2a_->create_quote(nil_buyer).error().message(),
            "Invalid input: buyer_agent_id - buyer_agent_id cannot be nil UUID");
  a2a::CreateA2AQuote no_items = quote_input();
  no_items.items.clear();
  EXPECT_EQ(a2a_->create_quote(no_items).error().message(),
            "Validation error: a2a quote must include at least one item");
  a2a::CreateA2AQuote negative = quote_input();
  negative.total = dec("-0.01");
  EXPECT_EQ(a2a_->create_quote(negative).error().message(), "Invalid input: total - total must be non-negative");
  a2a::CreateA2AQuote past = quote_input();
  past.valid_until = Instant::from_unix_seconds(Instant::now().unix_seconds() - 1);
  EXPECT_EQ(a2a_->create_quote(past).error().message(), "Validation error: valid_until must be in the future");
  // None of the four refusals may leave a row behind.
  EXPECT_EQ(value("SELECT COUNT(*) FROM a2a_quotes"), 0);
}

TEST_F(A2ACommerce, QuoteStatusMachine) {
  const A2AQuote q = quote(A2AQuoteStatus::Pending);
  // Pending must pass through Quoted first; the loop below walks the allowed path one step at a
  // time.
  EXPECT_EQ(a2a_->update_quote_status(q.id, A2AQuoteStatus::Accepted).error().message(),
            "Validation error: invalid quote status transition: Pending -> Accepted");
  for (A2AQuoteStatus s : {A2AQuoteStatus::Quoted, A2AQuoteStatus::Accepted, A2AQuoteStatus::Purchased}) {
    auto moved = a2a_->update_quote_status(q.id, s);
    ASSERT_TRUE(moved.ok()) << moved.error().message();
    EXPECT_EQ(moved->status, s);
  }
  const std::string updated = text("SELECT updated_at FROM a2a_quotes");
  // Setting the status a quote already has succeeds but writes nothing, so updated_at stays the
  // same. A repeated call is therefore harmless.
  EXPECT_EQ(a2a_->update_quote_status(q.id, A2AQuoteStatus::Purchased)->status, A2AQuoteStatus::Purchased);
  EXPECT_EQ(text("SELECT updated_at FROM a2a_quotes"), updated);
  EXPECT_EQ(a2a_->update_quote_status(Uuid::new_v4(), A2AQuoteStatus::Quoted).error().message(), "Record not found");
}

TEST_F(A2ACommerce, PurchaseFromAQuoteTakesTheQuote) {
  // Accepted is open to purchase, and so is Quoted, which other tests use.
  const A2AQuote q = quote(A2AQuoteStatus::Accepted);
  auto p = a2a_->create_purchase(purchase_input(q.id));
  ASSERT_TRUE(p.ok()) << p.error().message();
  EXPECT_EQ(p->status, A2APurchaseStatus::Initiated);
  EXPECT_EQ(p->purchase_number.substr(0, 4), "PUR-");
  // Read again, because create_purchase changes the quote's row while q keeps the old values.
  const A2AQuote taken = a2a_->get_quote(q.id).value().value();
  EXPECT_EQ(taken.status, A2AQuoteStatus::Purchased);
  EXPECT_EQ(taken.purchase_id, p->id);
  // The quote is stamped with the same instant as the purchase, so one clock reading must serve
  // both rows.
  EXPECT_EQ(taken.updated_at, p->created_at);
  // The quote is now Purchased, so a second purchase from it is refused although its input is
  // unchanged.
  EXPECT_EQ(purchase_error(purchase_input(q.id)), "Validation error: quote is not available for purchase creation");
}

TEST_F(A2ACommerce, PurchaseChecksOfTheQuote) {
  // One quote serves all the checks below, which works only because a refused purchase leaves it
  // untouched.
  const A2AQuote q = quote();
  a2a::CreateA2APurchase other_seller = purchase_input(q.id);
  other_seller.seller_agent_id = Uuid::new_v4();
  EXPECT_EQ(purchase_error(other_seller), "Validation error: quote participants do not match purchase participants");
  a2a::CreateA2APurchase euro = purchase_input(q.id);
  euro.currency = CurrencyCode::parse("EUR").value();
  EXPECT_EQ(purchase_error(euro), "Validation error: purchase currency does not match quote currency");
  a2a::CreateA2APurchase more = purchase_input(q.id);
  // One cent over 10.50: the total must match exactly, with no tolerance.
  more.total = dec("10.51");
  EXPECT_EQ(purchase_error(more), "Validation error: purchase total must match quote total");
  EXPECT_EQ(purchase_error(purchase_input(Uuid::new_v4())), "Record not found");
  a2a::CreateA2APurchase unknown_intent = purchase_input(std::nullopt);
  unknown_intent.payment_intent_id = Uuid::new_v4();
  // Compares only the first 17 characters, the length of the prefix, so the rest of the message is
  // free to change.
  EXPECT_EQ(purchase_error(unknown_intent).substr(0, 17), "Validation error:");
  // The expiry goes last, as it would otherwise get in the way of the checks above that need a
  // live quote.
  ASSERT_EQ(exec("UPDATE a2a_quotes SET valid_until = '2020-01-01T00:00:00+00:00'"), SQLITE_OK);
  EXPECT_EQ(purchase_error(purchase_input(q.id)), "Validation error: quote has expired");
  EXPECT_EQ(value("SELECT COUNT(*) FROM a2a_purchases"), 0);
  // After every refusal the quote is still open and was not taken by a failed attempt.
  EXPECT_EQ(text("SELECT status FROM a2a_quotes"), "quoted");
  // A purchase without a quote has no quote to expire, so the same input now succeeds.
  EXPECT_EQ(purchase_error(purchase_input(std::nullopt)), "<ok>");
}

// Checking the quote and marking it taken must act as one step. If both buyers could read it as
// open before either wrote, both would win. Several rounds give the threads more chances to
// overlap.
TEST_F(A2ACommerce, TwoBuyersTakingOneQuoteGiveOneWinner) {
  for (int round = 0; round < 5; ++round) {
    const A2AQuote q = quote();
    std::atomic<int> wins{0};
    // Each thread writes only its own slot, so the vector needs no lock; wins is shared and
    // therefore atomic.
    std::vector<std::string> errors(2);
    auto buy = [&](int n) {
      auto r = a2a_->create_purchase(purchase_input(q.id));
      if (r.ok()) ++wins; else errors[n] = r.error().message();
    };
    std::thread t1(buy, 0);
    std::thread t2(buy, 1);
    // Both joins must come before the checks and before q, wins and errors go out of scope, since
    // the threads hold them by reference.
    t1.join();
    t2.join();
    EXPECT_EQ(wins.load(), 1);
    // The winner's slot stays empty, so the joined text is the loser's message alone. A lock or
    // busy error would fail here: the loser must get the ordinary refusal.
    EXPECT_EQ(errors[0] + errors[1], "Validation error: quote is not available for purchase creation");
    // Counted per quote because purchases from earlier rounds are still in the table.
    EXPECT_EQ(value("SELECT COUNT(*) FROM a2a_purchases WHERE quote_id = '" + q.id.to_string() + "'"), 1);
  }
}

TEST_F(A2ACommerce, PurchaseStatusesAndDelivery) {
  const A2APurchase p = a2a_->create_purchase(purchase_input(std::nullopt)).value();
  EXPECT_EQ(a2a_->update_purchase_status(p.id, A2APurchaseStatus::Paid).error().message(),
            "Validation error: invalid purchase status transition: Initiated -> Paid");
  // Delivery is tried here too, to show that a started payment is not enough.
  ASSERT_TRUE(a2a_->update_purchase_status(p.id, A2APurchaseStatus::PaymentPending).ok());
  EXPECT_EQ(a2a_->confirm_delivery(p.id, "sig", 5, std::nullopt).error().message(),
            "Validation error: purchase must be shipped before confirming delivery");
  // Shipped can follow PaymentPending directly, without passing through Paid.
  ASSERT_TRUE(a2a_->update_purchase_status(p.id, A2APurchaseStatus::Shipped).ok());
  // Blank is blank in any script's white space, not only ASCII's.
  for (const char* blank : {"  ", "\u00a0", "\u2003", "\u3000", " \u00a0\t\u3000\n"}) {
    // The rating of 5 is valid, so only the signature can cause the refusal.
    auto refused = a2a_->confirm_delivery(p.id, blank, 5, std::nullopt);
    ASSERT_FALSE(refused.ok()) << "a signature of " << std::string_view(blank).size() << " bytes of white space";
    EXPECT_EQ(refused.error().message(), "Invalid input: signature - signature cannot be empty");
  }
  // A rating above 5 would leave a row that no read accepts.
  EXPECT_EQ(a2a_->confirm_delivery(p.id, "sig", 6, std::nullopt).error().message(),
            "Invalid input: rating - must be between 0 and 5");
  // Neither a blank signature nor a bad rating moved the purchase on, so the next call starts from
  // Shipped.
  EXPECT_EQ(text("SELECT status FROM a2a_purchases"), "shipped");
  auto done = a2a_->confirm_delivery(p.id, "0xsig", 4, std::string("fast"));
  ASSERT_TRUE(done.ok()) << done.error().message();
  EXPECT_EQ(done->status, A2APurchaseStatus::Completed);
  // The first confirmation sets both times to the same instant.
  EXPECT_EQ(done->delivered_at, done->delivery_confirmed_at);
  EXPECT_EQ(done->buyer_rating, 4);
  // Confirmed again without a rating keeps the earlier one and the delivery.
  auto again = a2a_->confirm_delivery(p.id, "0xsig2", std::nullopt, std::nullopt);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->buyer_rating, 4);
  EXPECT_EQ(again->delivered_at, done->delivered_at);
  // No order is created for this id, so link_order stores it without needing a matching order.
  const Uuid order = Uuid::new_v4();
  EXPECT_EQ(a2a_->link_order(p.id, order)->order_id, order);
  a2a::A2APurchaseFilter by_order;
  by_order.order_id = order;
  EXPECT_EQ(a2a_->list_purchases(by_order)->size(), 1u);
  EXPECT_EQ(a2a_->count_purchases(a2a::A2APurchaseFilter{}).value(), 1);
  EXPECT_EQ(a2a_->link_order(Uuid::new_v4(), order).error().message(), "Record not found");
  // Plants the value that confirm_delivery refuses, to show that reads check the range too.
  ASSERT_EQ(exec("UPDATE a2a_purchases SET buyer_rating = 6"), SQLITE_OK);
  EXPECT_EQ(a2a_->get_purchase(p.id).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid a2a_purchase.buyer_rating '6': "
            "expected 0-5");
}

TEST_F(A2ACommerce, DisputedPurchasesCannotBeConfirmed) {
  // Disputed can be reached straight from Initiated, so the purchase was never shipped.
  const A2APurchase p = a2a_->create_purchase(purchase_input(std::nullopt)).value();
  ASSERT_TRUE(a2a_->update_purchase_status(p.id, A2APurchaseStatus::Disputed).ok());
  // A disputed purchase gets the wording for a cancelled one, and gets it in place of the
  // complaint about not being shipped.
  EXPECT_EQ(a2a_->confirm_delivery(p.id, "sig", std::nullopt, std::nullopt).error().message(),
            "Validation error: cannot confirm delivery for cancelled purchase");
}

TEST_F(A2ACommerce, QuoteListsPageAndCount) {
  // Three pending quotes and one quoted, four in all, so filtered and unfiltered sizes differ.
  for (int n = 0; n < 3; ++n) quote(A2AQuoteStatus::Pending);
  quote(A2AQuoteStatus::Quoted);
  a2a::A2AQuoteFilter filter;
  filter.status = A2AQuoteStatus::Pending;
  filter.limit = 2;
  EXPECT_EQ(a2a_->list_quotes(filter)->size(), 2u);
  // The count ignores the limit: 3 quotes match although the list above returned 2.
  EXPECT_EQ(a2a_->count_quotes(filter).value(), 3);
  // A limit of 0 means no rows; it does not mean no limit.
  filter.limit = 0;
  EXPECT_TRUE(a2a_->list_quotes(filter)->empty());
  EXPECT_EQ(a2a_->list_quotes(a2a::A2AQuoteFilter{})->size(), 4u);
  // The availability is spelled in the wrong case inside otherwise readable JSON. The list must
  // fail and name the bad value, not drop the quotes or fall back to a default.
  ASSERT_EQ(exec("UPDATE a2a_quotes SET items = '[{\"line_number\":1,\"name\":\"x\",\"quantity\":1,"
                 "\"unit_price\":\"1\",\"total\":\"1\",\"availability\":\"In_Stock\"}]'"),
            SQLITE_OK);
  auto unreadable = a2a_->list_quotes(a2a::A2AQuoteFilter{});
  ASSERT_FALSE(unreadable.ok());
  EXPECT_NE(unreadable.error().message().find("unknown variant `In_Stock`"), std::string::npos)
      << unreadable.error().message();
}

}  // namespace
}  // namespace kestrune::x402
