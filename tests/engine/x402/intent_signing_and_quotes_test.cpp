// Independent checks of x402 payment intents, the credit ledger and A2A
// quotes and purchases, written from the behaviour the payers' wallets and the
// checkout rely on: the digest is rebuilt here byte by byte and signed with a
// real Ed25519 key, the status machine is walked as a table, and the rules
// that keep a signature, a nonce or a quote from being used twice are raced.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/json_write.hpp"
#include "engine/core/time.hpp"
#include "engine/domains/a2a/repository.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune {
namespace {

using x402::CreateX402PaymentIntent;
using x402::SignX402PaymentIntent;
using x402::X402PaymentIntent;

// Writes lower-case hex, high nibble first, so the byte 0x0f becomes "0f". Keys, signatures and
// digests in the tests all pass through here, and the columns they are compared with hold the same
// lower-case form.
std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(d[p[i] >> 4]);
    out.push_back(d[p[i] & 15]);
  }
  return out;
}

// Appends eight bytes, most significant first, whatever the size of the value: 1500000 is 0x16E360
// and becomes 00 00 00 00 00 16 E3 60. The fixed width keeps neighbouring numbers in the digest
// input from running into each other.
void be64(std::string& out, std::uint64_t v) {
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// An Ed25519 key from a fixed seed, signing through OpenSSL.
class TestKey {
 public:
  // One byte repeated 32 times is the whole seed, so TestKey(7) is the same key pair on every run,
  // and two different bytes give two unrelated keys. The public half is read out once and kept,
  // because each signing request carries it beside the signature.
  explicit TestKey(std::uint8_t seed_byte) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(seed_byte);
    key_ = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
    std::size_t len = 32;
    EVP_PKEY_get_raw_public_key(key_, pub_.data(), &len);
  }
  // Frees the key made in the constructor. The helpers take a TestKey by const reference, which
  // leaves this object as the sole owner.
  ~TestKey() { EVP_PKEY_free(key_); }
  std::string public_hex() const { return hex(pub_.data(), pub_.size()); }
  std::string sign_hex(const std::string& message) const {
    std::array<std::uint8_t, 64> sig{};
    std::size_t len = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes the message itself, so the digest argument has to be null, and the signature
    // must be made by the one-shot EVP_DigestSign rather than by update and final calls.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return hex(sig.data(), len);
  }

 private:
  EVP_PKEY* key_ = nullptr;
  std::array<std::uint8_t, 32> pub_{};
};

// The payment digest as a payer's wallet builds it.
struct DigestFields {
  std::string payer, payee;
  std::uint64_t amount = 0;
  std::string asset_digest_text, network_text;
  std::uint64_t chain_id = 0, valid_until = 0, nonce = 0;
  std::optional<std::string> uri, method;
};
// Hashes the fields in a fixed order and returns the 32 raw bytes. Texts before the optional part
// go in with no length and no separator, numbers take eight bytes each. An absent optional adds
// one zero byte; a present one adds 0x01, its length in eight bytes and then its text, so "GET"
// takes 1 + 8 + 3 = 12 bytes. Any change of order, width or tag gives another digest, and every
// signature made over it stops verifying.
std::string wallet_digest(const DigestFields& f) {
  std::string in = "X402_PAYMENT_V1" + f.payer + f.payee;
  be64(in, f.amount);
  in += f.asset_digest_text + f.network_text;
  be64(in, f.chain_id);
  be64(in, f.valid_until);
  be64(in, f.nonce);
  for (const auto& opt : {f.uri, f.method}) {
    if (!opt) {
      in.push_back('\0');
    } else {
      in.push_back('\1');
      be64(in, opt->size());
      in += *opt;
    }
  }
  std::array<std::uint8_t, 32> md{};
  SHA256(reinterpret_cast<const unsigned char*>(in.data()), in.size(), md.data());
  return std::string(reinterpret_cast<const char*>(md.data()), md.size());
}
// Gives the stored text form of a raw digest: "0x" and 64 hex digits, 66 characters in all. The
// signature itself is made over the 32 raw bytes, not over this text.
std::string digest_text(const std::string& raw) {
  return "0x" + hex(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
}

// A row-conversion failure: a database error whose text ends in `tail`.
void ends_with_text(const std::string& message, const std::string& tail) {
  EXPECT_EQ(message.rfind("Database error: ", 0), 0u) << message;
  // Guards the subtraction below: with a message shorter than the tail, the unsigned difference
  // would wrap and substr would throw. A failed ASSERT leaves this helper only, and the calling
  // test runs on.
  ASSERT_GE(message.size(), tail.size()) << message;
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
}

// It fits a signed 64-bit column, and the tests use it both in SQL and in the intent copies from
// which they rebuild digests.
constexpr std::uint64_t kFar = 4102444800;  // 2100-01-01

// Gives each test its own database file, the three repositories over one pool, and a second raw
// connection to the same file. Tests act through the repositories and check the stored columns
// through the raw connection, so a wrong value cannot be hidden by a reader that makes the
// matching mistake.
class X402IntentChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("x402.db");
    // The migrated file has to be in place before the pool opens it, since the repositories and
    // the raw connection expect the tables to exist. If the ASSERT below fails, GoogleTest skips
    // the test body, so no test meets a null repository.
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    intents_ = std::make_unique<x402::SqliteX402PaymentIntentRepository>(pool_);
    credits_ = std::make_unique<x402::SqliteX402CreditRepository>(pool_);
    a2a_ = std::make_unique<a2a::SqliteA2aCommerceRepository>(pool_);
  }
  void TearDown() override {
    // The users of the database go before the pool, and the pool before the temporary directory,
    // which is declared first and therefore destroyed last. Connections are released here while
    // the file still exists.
    intents_.reset();
    credits_.reset();
    a2a_.reset();
    raw_.reset();
    pool_.reset();
  }

  // The smallest request the tests need. Asset, nonce, validity and resource stay at the defaults
  // of the request type, which is why most tests expect "usdc", an automatic nonce and a one-hour
  // deadline. The default amount reads as 1.5 with six decimals.
  static CreateX402PaymentIntent input(const std::string& payer, const std::string& payee = "0xpayee",
                                       std::uint64_t amount = 1500000) {
    CreateX402PaymentIntent in;
    in.payer_address = payer;
    in.payee_address = payee;
    in.amount = amount;
    in.network = X402Network::BaseSepolia;
    in.payer_signature_scheme = X402SignatureScheme::Ed25519;
    return in;
  }
  // GoogleTest allows ASSERT only in functions returning void, so this one records the failure
  // with EXPECT and hands back an empty intent. A test that goes on after that will show follow-up
  // failures; the first message is the one to read.
  X402PaymentIntent create(CreateX402PaymentIntent in) {
    auto r = intents_->create(std::move(in));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? r.value() : X402PaymentIntent{};
  }
  // Writes past the repositories, which lets a test put a row into a state that the public calls
  // would refuse to produce. The SQL and SQLite's own message are printed when it fails.
  void exec(const std::string& sql) { ASSERT_EQ(raw_->exec(sql), SQLITE_OK) << sql << ": " << sqlite3_errmsg(raw_->get()); }
  std::string text(const std::string& sql) const { return raw_->text(sql); }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  // Reads one column of the intent's row as text. The column name is pasted into the query, so an
  // expression would work too, and a NULL comes back as "<null>".
  std::string col(const X402PaymentIntent& i, const std::string& column) const {
    return text("SELECT " + column + " FROM x402_payment_intents WHERE id = '" + i.id.to_string() + "'");
  }
  // Pushes the deadline far ahead so that a test does not race the clock.
  void far_deadline(const X402PaymentIntent& i) {
    // Changes the row only. The deadline is part of the digest, so a caller that signs afterwards
    // must also set valid_until in its own copy to kFar. The stored signing_hash still belongs to
    // the old deadline, so such a signing passes only because sign works from the row's present
    // fields.
    exec("UPDATE x402_payment_intents SET valid_until = " + std::to_string(kFar) + " WHERE id = '" +
         i.id.to_string() + "'");
  }
  // Signs the raw digest with the given key and names that key as the payer's. The scheme is left
  // unset, so the tests that care about it set it afterwards.
  SignX402PaymentIntent signed_by(const TestKey& key, const X402PaymentIntent& i, const std::string& digest_raw) {
    SignX402PaymentIntent s;
    s.intent_id = i.id;
    s.payer_signature = key.sign_hex(digest_raw);
    s.payer_public_key = key.public_hex();
    return s;
  }
  // Copies from the intent what the repository chose, such as the nonce and the deadline. The
  // asset text, network text and chain id come from the caller, so the digest is checked against
  // values spelled out in the test and not against the repository's own tables.
  DigestFields fields_of(const X402PaymentIntent& i, const std::string& asset_text, const std::string& network_text,
                         std::uint64_t chain_id) {
    DigestFields f;
    f.payer = i.payer_address;
    f.payee = i.payee_address;
    f.amount = i.amount;
    f.asset_digest_text = asset_text;
    f.network_text = network_text;
    f.chain_id = chain_id;
    f.valid_until = i.valid_until;
    f.nonce = i.nonce;
    f.uri = i.resource_uri;
    f.method = i.resource_method;
    return f;
  }

  // Declared before everything that opens a file inside it: members are destroyed in reverse
  // order, so the directory outlives the connections.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<storage::testing::RawDb> raw_;
  std::unique_ptr<x402::SqliteX402PaymentIntentRepository> intents_;
  std::unique_ptr<x402::SqliteX402CreditRepository> credits_;
  std::unique_ptr<a2a::SqliteA2aCommerceRepository> a2a_;
};

// ---- The digest and an Ed25519 signature over it ----

TEST_F(X402IntentChecks, DigestIsTheWalletsAndAnEd25519SignatureOverItSigns) {
  CreateX402PaymentIntent in = input("ab", "c", 7);
  in.asset = X402Asset::Usdt;
  in.network = X402Network::ArcTestnet;
  in.resource_uri = "";  // present and empty: 0x01 and a zero length
  // The digest fields have no place for a description. If the repository hashed it, the comparison
  // of signing_hash below would fail.
  in.description = "not hashed";
  X402PaymentIntent i = create(in);
  EXPECT_EQ(col(i, "asset"), "tether");
  EXPECT_EQ(col(i, "network"), "arc-testnet");
  EXPECT_EQ(i.chain_id, 5042002u);

  // The digest has its own spelling of the asset: "usdt" here, while the column above holds
  // "tether". For this network the two agree on the hyphen, but other tests put "base_sepolia"
  // into the digest with an underscore.
  const std::string raw = wallet_digest(fields_of(i, "usdt", "arc-testnet", 5042002));
  EXPECT_EQ(i.signing_hash, digest_text(raw));

  TestKey key(7);
  auto s = intents_->sign(i.id, signed_by(key, i, raw));
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(s->status, X402IntentStatus::Signed);
  EXPECT_EQ(col(i, "status"), "signed");
  // Signing leaves the digest as it was, because nothing hashed has changed since create. The
  // scheme and the public key are stored beside it, and the bundle column stays NULL for a plain
  // Ed25519 signature.
  EXPECT_EQ(col(i, "signing_hash"), digest_text(raw));
  EXPECT_EQ(col(i, "payer_signature_scheme"), "ed25519");
  EXPECT_EQ(col(i, "payer_public_key"), key.public_hex());
  EXPECT_EQ(col(i, "payer_signature_bundle"), "<null>");
}

TEST_F(X402IntentChecks, SignatureOverAnotherDigestOrByAnotherKeyIsRefused) {
  X402PaymentIntent i = create(input("0xpayer"));
  const std::string raw = wallet_digest(fields_of(i, "usdc", "base_sepolia", 84532));
  TestKey key(1), other(2);
  struct Case {
    const char* name;
    SignX402PaymentIntent sign;
  };
  // Each case spoils one thing and keeps the rest valid, so the message shows which check refused
  // it. Here the signature is genuine but covers 33 bytes, the digest and one more.
  SignX402PaymentIntent wrong_message = signed_by(key, i, raw + "x");
  SignX402PaymentIntent wrong_key = signed_by(key, i, raw);
  // The signature is correct for the first key, but the request now names the second, so
  // verification has to use the key in the request and fail.
  wrong_key.payer_public_key = other.public_hex();
  SignX402PaymentIntent blank = signed_by(key, i, raw);
  blank.payer_signature = "   ";
  SignX402PaymentIntent wrong_id = signed_by(key, i, raw);
  // The signature still fits the target intent. Only the id inside the request differs from the id
  // passed to sign, and that alone must be enough to refuse.
  wrong_id.intent_id = Uuid::new_v4();
  SignX402PaymentIntent wrong_scheme = signed_by(key, i, raw);
  wrong_scheme.payer_signature_scheme = X402SignatureScheme::MlDsa65;
  const std::vector<std::pair<SignX402PaymentIntent, std::string>> cases = {
      {wrong_message, "Validation error: Invalid x402 signature for payment intent"},
      {wrong_key, "Validation error: Invalid x402 signature for payment intent"},
      {blank, "Validation error: Invalid x402 signature for payment intent"},
      {wrong_id, "Validation error: Sign intent_id does not match target payment intent"},
      {wrong_scheme,
       "Validation error: x402 intent requires ed25519 signatures; refusing ml_dsa65 authorization for this intent"},
  };
  // All cases run against the same intent. A refusal that changed the row would disturb the cases
  // after it, and the two checks after the loop confirm that it is still unsigned.
  for (const auto& [sign, message] : cases) {
    auto r = intents_->sign(i.id, sign);
    ASSERT_FALSE(r.ok()) << message;
    EXPECT_EQ(r.error().message(), message);
  }
  EXPECT_EQ(col(i, "status"), "created");
  EXPECT_EQ(col(i, "payer_signature"), "<null>");
}

// ---- Replay: one digest, one signed intent ----

TEST_F(X402IntentChecks, DigestSharedByAdjoiningAddressesSignsOnlyOnce) {
  // "ab" + "c" and "a" + "bc" both give "abc", and addresses enter the digest without a separator,
  // so two separate intents can share one digest. The test expects the digest to authorise just
  // one of them.
  CreateX402PaymentIntent a = input("ab", "c");
  CreateX402PaymentIntent b = input("a", "bc");
  // Every other hashed field has to agree as well. The nonces are set by hand and the deadlines
  // below are made equal. Both intents can hold nonce 3 because their payers differ.
  a.nonce = 3;
  b.nonce = 3;
  X402PaymentIntent ia = create(a), ib = create(b);
  far_deadline(ia);
  far_deadline(ib);
  ia.valid_until = ib.valid_until = kFar;
  const std::string raw_a = wallet_digest(fields_of(ia, "usdc", "base_sepolia", 84532));
  ASSERT_EQ(raw_a, wallet_digest(fields_of(ib, "usdc", "base_sepolia", 84532)));

  TestKey key(3);
  auto first = intents_->sign(ia.id, signed_by(key, ia, raw_a));
  ASSERT_TRUE(first.ok()) << first.error().message();
  // This signature verifies for the second intent too, since the digest is the same. What refuses
  // it is the check that the digest already belongs to another signed intent, and its row must
  // stay as it was created.
  auto second = intents_->sign(ib.id, signed_by(key, ib, raw_a));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message(),
            "Validation error: x402 signing hash already authorised for another payment intent");
  EXPECT_EQ(col(ib, "status"), "created");
  EXPECT_EQ(col(ib, "payer_signature"), "<null>");
}

// Eight threads send the same valid request in each of five rounds. Reading the status and writing
// the new one must act as a single step; otherwise two threads could both see "created" and both
// report success.
TEST_F(X402IntentChecks, TwoThreadsSigningOneIntentGiveOneWinner) {
  X402PaymentIntent i = create(input("0xrace"));
  const std::string raw = wallet_digest(fields_of(i, "usdc", "base_sepolia", 84532));
  TestKey key(4);
  const SignX402PaymentIntent s = signed_by(key, i, raw);
  for (int round = 0; round < 5; ++round) {
    // Puts back the status alone. The signature and digest of the round before stay in the row, so
    // signing again also shows that an intent's own earlier digest does not count as used by
    // another intent.
    if (round > 0) exec("UPDATE x402_payment_intents SET status = 'created' WHERE id = '" + i.id.to_string() + "'");
    std::atomic<int> wins{0};
    // Sized before the threads start, so each one writes its own element and nothing moves in
    // memory. The strings are read only after every thread has been joined.
    std::vector<std::string> losses(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        auto r = intents_->sign(i.id, s);
        if (r.ok()) {
          ++wins;
        } else {
          losses[t] = r.error().message();
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wins.load(), 1) << "round " << round;
    for (const auto& l : losses) {
      // The winner's element stays empty and is skipped. The other seven must be told about the
      // status, not about a locked database or a used digest.
      if (!l.empty()) EXPECT_EQ(l, "Validation error: Cannot sign intent in signed status");
    }
  }
}

// ---- The status machine ----

struct Move {
  const char* name;
  const char* verb;  // the word of its status error
  // The statuses from which the move succeeds. From each of the others in the table it must fail
  // and leave the row alone.
  std::vector<std::string> allowed;
  const char* result;
};

// Tries four moves from eight statuses, 32 pairs in all, of which five are allowed: one each for
// sequence, settle and sign, two for cancel.
TEST_F(X402IntentChecks, StatusMachineRefusesEveryMoveTheTableRefuses) {
  const std::vector<std::string> statuses = {"created", "signed",  "sequenced", "batched",
                                             "settled", "expired", "failed",    "cancelled"};
  const std::vector<Move> moves = {
      {"mark_sequenced", "sequence", {"signed"}, "sequenced"},
      {"mark_settled", "settle", {"sequenced"}, "settled"},
      {"cancel", "cancel", {"created", "signed"}, "cancelled"},
      {"sign", "sign", {"created"}, "signed"},
  };
  TestKey key(9);
  for (const Move& m : moves) {
    for (const std::string& status : statuses) {
      // The payer's name holds the move and the status, so every pair gets a fresh intent of its
      // own and a failure can be traced to one row.
      X402PaymentIntent i = create(input("0x" + std::string(m.name) + status));
      far_deadline(i);
      // Keeps the copy in step with the row, so that the digest built for the sign move matches.
      // Without it sign would fail on the signature from "created", where the table expects
      // success.
      i.valid_until = kFar;
      exec("UPDATE x402_payment_intents SET status = '" + status + "' WHERE id = '" + i.id.to_string() + "'");
      // Starts as an error that no status check produces. A move name that matched none of the
      // four lines below would therefore fail the test instead of passing unnoticed.
      Result<X402PaymentIntent, CommerceError> r = Err(CommerceError::not_found());
      const std::string name = m.name;
      if (name == "mark_sequenced") r = intents_->mark_sequenced(i.id, 42, Uuid::new_v4());
      if (name == "mark_settled") r = intents_->mark_settled(i.id, "0xtx", 77);
      if (name == "cancel") r = intents_->cancel(i.id);
      if (name == "sign") r = intents_->sign(i.id, signed_by(key, i, wallet_digest(fields_of(i, "usdc", "base_sepolia", 84532))));
      const bool allowed = std::find(m.allowed.begin(), m.allowed.end(), status) != m.allowed.end();
      if (allowed) {
        ASSERT_TRUE(r.ok()) << m.name << " from " << status << ": " << r.error().message();
        EXPECT_EQ(col(i, "status"), m.result) << m.name << " from " << status;
      } else {
        ASSERT_FALSE(r.ok()) << m.name << " from " << status;
        EXPECT_EQ(r.error().message(),
                  "Validation error: Cannot " + std::string(m.verb) + " intent in " + status + " status");
        EXPECT_EQ(col(i, "status"), status);
      }
    }
  }
  // Failing and expiring are not part of the table: both are accepted from all eight statuses,
  // even from "settled" or "cancelled".
  for (const std::string& status : statuses) {
    X402PaymentIntent i = create(input("0xover" + status));
    exec("UPDATE x402_payment_intents SET status = '" + status + "', metadata = '{\"k\":1}' WHERE id = '" +
         i.id.to_string() + "'");
    auto f = intents_->mark_failed(i.id, "gone");
    ASSERT_TRUE(f.ok()) << f.error().message();
    EXPECT_EQ(col(i, "status"), "failed");
    // The reason is added to the metadata already there and the key "k" survives. Replacing the
    // object would lose what the caller had stored.
    EXPECT_EQ(col(i, "metadata"), "{\"k\":1,\"failure_reason\":\"gone\"}");
    auto e = intents_->mark_expired(i.id);
    ASSERT_TRUE(e.ok()) << e.error().message();
    EXPECT_EQ(col(i, "status"), "expired");
  }
  // An unknown id gives "Record not found" from each of the three calls, not a status error and
  // not a silent success.
  for (const auto& r : {intents_->mark_expired(Uuid::new_v4()), intents_->mark_failed(Uuid::new_v4(), "x"),
                        intents_->cancel(Uuid::new_v4())}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Record not found");
  }
}

TEST_F(X402IntentChecks, ExpireStaleTakesOnlyCreatedAndSignedPastTheirDeadline) {
  // Rows are put five seconds behind this moment, which keeps the result clear of the boundary
  // where deadline and clock are equal.
  const std::int64_t now = Instant::now().unix_seconds();
  // Pairs of starting status and expected status after the sweep. Sequenced and settled intents
  // are past the same deadline and must come through unchanged.
  std::vector<std::pair<std::string, std::string>> rows = {
      {"created", "expired"}, {"signed", "expired"}, {"sequenced", "sequenced"}, {"settled", "settled"}};
  std::vector<X402PaymentIntent> made;
  for (const auto& [status, _] : rows) {
    X402PaymentIntent i = create(input("0xstale" + status));
    exec("UPDATE x402_payment_intents SET status = '" + status + "', valid_until = " + std::to_string(now - 5) +
         " WHERE id = '" + i.id.to_string() + "'");
    made.push_back(i);
  }
  X402PaymentIntent fresh = create(input("0xfresh"));
  auto n = intents_->expire_stale();
  ASSERT_TRUE(n.ok());
  // Two of the five rows qualify: created and signed. The fresh intent still has its hour to run.
  // The second sweep further down returns 0, because the expired rows no longer match.
  EXPECT_EQ(*n, 2u);
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(col(made[k], "status"), rows[k].second);
  EXPECT_EQ(col(fresh, "status"), "created");
  EXPECT_EQ(*intents_->expire_stale(), 0u);
}

TEST_F(X402IntentChecks, CreateWritesChainTokenAmountAndNonceByTheTables) {
  struct Case {
    X402Asset asset;
    X402Network network;
    std::uint64_t amount;
    // A zero here means that the chain id is not compared for this case.
    std::uint64_t chain_id;
    std::string token, decimal;
  };
  const std::vector<Case> cases = {
      {X402Asset::Usdc, X402Network::Base, 1500000, 8453, "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913", "1.5"},
      {X402Asset::Usdc, X402Network::BaseSepolia, 1, 84532, "<null>", "0.000001"},
      {X402Asset::Usdc, X402Network::ArcTestnet, 10, 5042002, "0z3600000000000000000000000000000000000000", "0.00001"},
      {X402Asset::Usdt, X402Network::Ethereum, 2000000, 1, "0xdAC17F958D2ee523a2206206994597C13D831ec7", "2"},
      {X402Asset::Eth, X402Network::Ethereum, 2000000000000000000ull, 1, "<null>", "2"},
      {X402Asset::Dai, X402Network::Optimism, 1, 10, "<null>", "0.000000000000000001"},
      {X402Asset::WkrUsd, X402Network::KesChain, 3, 0, "<null>", "0.000003"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A separate payer for each case keeps the automatic nonces independent. The decimal text
    // comes from the asset's number of places: 1500000 with six places is "1.5", and
    // 2000000000000000000 with eighteen is "2", trailing zeros dropped.
    CreateX402PaymentIntent in = input("0xtable" + std::to_string(++n), "0xp", c.amount);
    in.asset = c.asset;
    in.network = c.network;
    X402PaymentIntent i = create(in);
    if (c.chain_id != 0) EXPECT_EQ(col(i, "chain_id"), std::to_string(c.chain_id)) << n;
    EXPECT_EQ(col(i, "token_address"), c.token) << n;
    EXPECT_EQ(col(i, "amount_decimal"), c.decimal) << n;
    // With no validity given, the deadline is 3600 seconds after creation. Both values come from
    // the same intent, so the check does not depend on the clock.
    EXPECT_EQ(i.valid_until, i.created_at_unix + 3600) << n;
    EXPECT_EQ(col(i, "signing_hash").size(), 66u);
  }

  auto zero = intents_->create(input("0xzero", "0xp", 0));
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error().message(), "Validation error: x402 amount must be greater than zero");

  CreateX402PaymentIntent five = input("0xnonce");
  five.nonce = 5;
  // Zero seconds is taken as given and does not fall back to the hour: the deadline is the moment
  // of creation.
  five.valid_for_seconds = 0;
  X402PaymentIntent f = create(five);
  EXPECT_EQ(f.valid_until, f.created_at_unix);
  // The automatic nonce follows the payer's highest stored one, so after 5 comes 6. Sending the
  // request with nonce 5 again is then a Conflict, because that payer has already used it.
  EXPECT_EQ(create(input("0xnonce")).nonce, 6u);
  auto taken = intents_->create(five);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().kind(), CommerceError::Kind::Conflict) << taken.error().message();
  CreateX402PaymentIntent keyed = input("0xkey");
  keyed.idempotency_key = "";
  create(keyed);
  // The repeated request would get a new nonce, so the idempotency key is all that can clash. The
  // count below is 3: nonces 5 and 6 of one payer and one row of the other. The refused repeats
  // left nothing behind.
  auto again = intents_->create(keyed);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), CommerceError::Kind::Conflict);
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents WHERE payer_address IN ('0xnonce', '0xkey')"), 3);
  auto by_key = intents_->get_by_idempotency_key("");
  ASSERT_TRUE(by_key.ok());
  ASSERT_TRUE(by_key->has_value());
  EXPECT_EQ((*by_key)->payer_address, "0xkey");
}

TEST_F(X402IntentChecks, SigningPastTheDeadlineIsRefused) {
  X402PaymentIntent i = create(input("0xlate"));
  const std::int64_t past = Instant::now().unix_seconds() - 1;
  exec("UPDATE x402_payment_intents SET valid_until = " + std::to_string(past) + " WHERE id = '" + i.id.to_string() +
       "'");
  // The copy takes the past deadline too, so the digest and the signature are correct and the
  // deadline is the only ground for refusal.
  i.valid_until = static_cast<std::uint64_t>(past);
  TestKey key(6);
  auto r = intents_->sign(i.id, signed_by(key, i, wallet_digest(fields_of(i, "usdc", "base_sepolia", 84532))));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Validation error: Payment intent has expired");
  EXPECT_EQ(col(i, "status"), "created");
  // Sequencing, settling and cancelling ignore the deadline.
  auto c = intents_->cancel(i.id);
  ASSERT_TRUE(c.ok()) << c.error().message();
}

// ---- Ranges ----

TEST_F(X402IntentChecks, NonceAndValidityBeyondSigned64BitsAreRefusedAndNothingStored) {
  // This is 2 to the power 63, one more than a signed 64-bit column can hold.
  const std::uint64_t over = 9223372036854775808ull;
  struct Case {
    std::optional<std::uint64_t> nonce, valid_for;
    std::string message;
  };
  // The largest validity also tests the addition: 18446744073709551615 plus the creation time
  // would wrap to one second before creation, which looks like an ordinary deadline. It must be
  // reported as out of range instead.
  const std::vector<Case> cases = {
      {over, std::nullopt, "Validation error: x402 nonce exceeds i64 range"},
      {std::numeric_limits<std::uint64_t>::max(), std::nullopt, "Validation error: x402 nonce exceeds i64 range"},
      {std::nullopt, std::numeric_limits<std::uint64_t>::max(), "Validation error: x402 valid_until exceeds i64 range"},
      {std::nullopt, over, "Validation error: x402 valid_until exceeds i64 range"},
  };
  for (const Case& c : cases) {
    CreateX402PaymentIntent in = input("0xrange");
    in.nonce = c.nonce;
    in.valid_for_seconds = c.valid_for;
    auto r = intents_->create(in);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
    // The first intent of this batch is valid and the second is not. The count after the loop has
    // to be 0, so the valid one must be undone along with the bad one.
    auto b = intents_->create_batch_atomic({input("0xrange"), in});
    ASSERT_FALSE(b.ok()) << c.message;
    EXPECT_EQ(b.error().message(), c.message);
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents"), 0);

  // The largest signed value is still a nonce; the next one without a nonce
  // would need one beyond it.
  CreateX402PaymentIntent top = input("0xtop");
  top.nonce = 9223372036854775807ull;
  X402PaymentIntent t = create(top);
  EXPECT_EQ(t.nonce, 9223372036854775807ull);
  // The payer's highest nonce is already 9223372036854775807, and one more would not fit. The
  // create must fail instead of wrapping to a negative or a used nonce.
  auto next = intents_->create(input("0xtop"));
  EXPECT_FALSE(next.ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents"), 1);

  // Amounts keep their bits.
  X402PaymentIntent big = create(input("0xbig", "0xp", std::numeric_limits<std::uint64_t>::max()));
  // The column is signed, so the amount 18446744073709551615, with all 64 bits set, is stored as
  // -1 and turned back on reading. SQL that sorts, sums or compares this column sees the signed
  // number.
  EXPECT_EQ(col(big, "amount"), "-1");
  EXPECT_EQ(intents_->get(big.id).value()->amount, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(big.amount_decimal.to_string(), "18446744073709.551615");
}

// ---- Batches ----

TEST_F(X402IntentChecks, BatchesKeepTheLimitNoncesAndAllOrNothing) {
  // One above the limit. Both ways of creating and the batch read must refuse before doing any
  // work, as the count of 0 shows.
  std::vector<CreateX402PaymentIntent> many(1001, input("0xmany"));
  auto over = intents_->create_batch(many);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "Validation error: Batch size 1001 exceeds maximum of 1000");
  auto over_atomic = intents_->create_batch_atomic(many);
  ASSERT_FALSE(over_atomic.ok());
  EXPECT_EQ(over_atomic.error().message(), "Validation error: Batch size 1001 exceeds maximum of 1000");
  // The same id repeated 1001 times is still refused, so the limit applies to the length of the
  // list and not to the number of distinct ids.
  std::vector<Uuid> ids(1001, Uuid::new_v4());
  auto over_get = intents_->get_batch(ids);
  ASSERT_FALSE(over_get.ok());
  EXPECT_EQ(over_get.error().message(), "Validation error: Batch size 1001 exceeds maximum of 1000");
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents"), 0);

  // Exactly 1000 is allowed. All of them share one payer without stored intents, so the automatic
  // nonces run from 0 to 999 within the batch.
  many.pop_back();
  auto thousand = intents_->create_batch_atomic(many);
  ASSERT_TRUE(thousand.ok()) << thousand.error().message();
  EXPECT_EQ(thousand->size(), 1000u);
  EXPECT_EQ(thousand->back().nonce, 999u);

  // The middle request is invalid. The atomic form stores none of the three. The plain form stores
  // the first and the last and reports the failure under its position in the input, counted from
  // 0.
  std::vector<CreateX402PaymentIntent> three = {input("0xthree"), input("0xthree", "p", 0), input("0xthree")};
  auto atomic = intents_->create_batch_atomic(three);
  ASSERT_FALSE(atomic.ok());
  EXPECT_EQ(atomic.error().message(), "Validation error: x402 amount must be greater than zero");
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents WHERE payer_address = '0xthree'"), 0);
  auto each = intents_->create_batch(three);
  ASSERT_TRUE(each.ok());
  EXPECT_EQ(each->total, 3u);
  EXPECT_EQ(each->succeeded_count, 2u);
  ASSERT_EQ(each->failed.size(), 1u);
  EXPECT_EQ(each->failed[0].index, 1u);
  EXPECT_EQ(each->failed[0].category, 1u);
  EXPECT_EQ(each->failed[0].message, "Validation error: x402 amount must be greater than zero");

  CreateX402PaymentIntent nine = input("0xgaps");
  nine.nonce = 9;
  // A nonce set by hand inside a batch does not move the automatic ones: the third request gets 1,
  // following the first request's 0, and not 10.
  auto gaps = intents_->create_batch_atomic({input("0xgaps"), nine, input("0xgaps")});
  ASSERT_TRUE(gaps.ok()) << gaps.error().message();
  EXPECT_EQ((*gaps)[0].nonce, 0u);
  EXPECT_EQ((*gaps)[1].nonce, 9u);
  EXPECT_EQ((*gaps)[2].nonce, 1u);
}

TEST_F(X402IntentChecks, AtomicBatchStoresHashAndSchemeAsCreateDoes) {
  CreateX402PaymentIntent pq = input("0xpq");
  pq.payer_signature_scheme = X402SignatureScheme::MlDsa65;
  CreateX402PaymentIntent hybrid = input("0xhy");
  // With no scheme asked for, the intent is stored as the hybrid "ed25519_ml_dsa65", which is why
  // input() names Ed25519 for the tests that sign.
  hybrid.payer_signature_scheme.reset();
  auto made = intents_->create_batch_atomic({pq, hybrid});
  ASSERT_TRUE(made.ok()) << made.error().message();
  const X402PaymentIntent& a = (*made)[0];
  EXPECT_EQ(col(a, "payer_signature_scheme"), "ml_dsa65");
  EXPECT_EQ(col((*made)[1], "payer_signature_scheme"), "ed25519_ml_dsa65");
  // Recomputed from the returned intent, which shows that the batch path fills the digest from the
  // final nonce and deadline, as create does. The scheme is not part of the digest.
  const std::string raw = wallet_digest(fields_of(a, "usdc", "base_sepolia", 84532));
  EXPECT_EQ(col(a, "signing_hash"), digest_text(raw));

  // A weaker scheme cannot sign an intent made for a stronger one.
  TestKey key(5);
  SignX402PaymentIntent weak = signed_by(key, a, raw);
  weak.payer_signature_scheme = X402SignatureScheme::Ed25519;
  auto r = intents_->sign(a.id, weak);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "Validation error: x402 intent requires ml_dsa65 signatures; refusing ed25519 authorization for this "
            "intent");
  // Leaving the scheme out must not get round the rule: an Ed25519 signature is still refused for
  // an intent that asks for ml_dsa65.
  weak.payer_signature_scheme.reset();
  EXPECT_FALSE(intents_->sign(a.id, weak).ok());
  EXPECT_EQ(col(a, "status"), "created");

  // A row from before schemes were stored still signs as ed25519.
  exec("UPDATE x402_payment_intents SET payer_signature_scheme = NULL, signing_hash = NULL WHERE id = '" +
       a.id.to_string() + "'");
  // The same request is accepted now that the row names no scheme. Signing fills in both empty
  // columns, the scheme and the digest, the latter rebuilt from the row.
  auto old = intents_->sign(a.id, weak);
  ASSERT_TRUE(old.ok()) << old.error().message();
  EXPECT_EQ(col(a, "payer_signature_scheme"), "ed25519");
  EXPECT_EQ(col(a, "signing_hash"), digest_text(raw));
}

// ---- Row and JSON forms ----

TEST_F(X402IntentChecks, RowsReadSchemesBundlesAndRefuseBadOnes) {
  X402PaymentIntent i = create(input("0xrow"));
  const std::string where = " WHERE id = '" + i.id.to_string() + "'";
  exec("UPDATE x402_payment_intents SET payer_signature_scheme = 'ML_DSA65', payer_signature_bundle = '[\"00ff\"]', "
       "status = 'CANCELED', asset = 'Tether', network = 'MAINNET'" + where);
  auto got = intents_->get(i.id);
  ASSERT_TRUE(got.ok()) << got.error().message();
  // Stored names are read without regard to case, and some have a second spelling: "CANCELED" with
  // one L, "Tether" for Usdt and "MAINNET" for Ethereum. The bundle may be a plain array whose
  // first entry is the ML-DSA signature in hex.
  EXPECT_EQ((*got)->payer_signature_scheme, X402SignatureScheme::MlDsa65);
  EXPECT_EQ((*got)->payer_signature_bundle->ml_dsa_65_signature, (std::vector<std::uint8_t>{0x00, 0xff}));
  EXPECT_EQ((*got)->status, X402IntentStatus::Cancelled);
  EXPECT_EQ((*got)->asset, X402Asset::Usdt);
  EXPECT_EQ((*got)->network, X402Network::Ethereum);

  struct Case {
    std::string set, message;
  };
  // The readers do not trim, so a leading space is enough to refuse a scheme. A space in place of
  // the hyphen in the network name is refused as well.
  const std::vector<Case> cases = {
      {"payer_signature_scheme = ' ed25519'",
       "Invalid x402_intent.payer_signature_scheme ' ed25519': Matching variant not found"},
      {"status = 'done'",
       "Invalid kestrune_core::models::x402::X402IntentStatus for x402_intent.status: 'done' - "
       "Unknown x402 intent status: done"},
      {"network = 'arc testnet'",
       "Invalid kestrune_core::models::x402::X402Network for x402_intent.network: 'arc testnet' - "
       "Matching variant not found"},
  };
  for (const Case& c : cases) {
    // The payer text includes the quotes of the SQL fragment. That does no harm, because it goes
    // in through create and the UPDATE below picks the row by id.
    X402PaymentIntent bad = create(input("0xbad" + c.set));
    exec("UPDATE x402_payment_intents SET " + c.set + " WHERE id = '" + bad.id.to_string() + "'");
    auto r = intents_->get(bad.id);
    ASSERT_FALSE(r.ok()) << c.set;
    // The storage library may put its own words between the two.
    ends_with_text(r.error().message(), c.message);
  }
}

TEST_F(X402IntentChecks, JsonFormUsesJsonNamesAndReadsBack) {
  CreateX402PaymentIntent in = input("0xjson");
  in.asset = X402Asset::Usdt;
  in.network = X402Network::ArcTestnet;
  X402PaymentIntent i = create(in);
  // JSON has its own names: "usdt" and "arc_testnet", where the columns hold "tether" and
  // "arc-testnet". Missing values are written as null and not left out, and with sorted keys the
  // text begins with "amount".
  const json::Value v = x402::x402_payment_intent_json(i);
  std::string text_form = json::to_compact_sorted(v);
  EXPECT_NE(text_form.find("\"asset\":\"usdt\""), std::string::npos) << text_form;
  EXPECT_NE(text_form.find("\"network\":\"arc_testnet\""), std::string::npos) << text_form;
  EXPECT_NE(text_form.find("\"token_address\":null"), std::string::npos)
      << text_form;
  EXPECT_NE(text_form.find("\"batch_id\":null"), std::string::npos) << text_form;
  EXPECT_EQ(text_form.rfind("{\"amount\":", 0), 0u) << text_form;

  json::Decoder dec(json::DecodeSource::Value);
  X402PaymentIntent back;
  ASSERT_TRUE(x402::read_x402_payment_intent(dec, v, back).ok());
  // Every field that takes part in the comparison must survive the way out and back, including the
  // absent ones.
  EXPECT_EQ(back, i);

  // Puts the column's spelling of the network into the JSON text. The text still parses, so it is
  // the intent reader that has to refuse it.
  auto bad = json::parse(text_form.replace(text_form.find("arc_testnet"), 11, "arc-testnet"));
  ASSERT_TRUE(bad.ok());
  X402PaymentIntent none;
  EXPECT_FALSE(x402::read_x402_payment_intent(dec, bad.value(), none).ok());
}

TEST_F(X402IntentChecks, JsonAndColumnReadersRefuseWhatTheFormForbids) {
  X402PaymentIntent i = create(input("0xforms"));
  const std::string good = json::to_compact_sorted(x402::x402_payment_intent_json(i));
  json::Decoder dec(json::DecodeSource::Value);
  // The EXPECT on the parse keeps the cases honest: a refusal counts only if the text was valid
  // JSON and the intent reader turned it down.
  auto read = [&](const std::string& text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    X402PaymentIntent out;
    return v.ok() && x402::read_x402_payment_intent(dec, v.value(), out).ok();
  };
  // Changes the first match in a copy of the good text. A pattern that is not found fails the
  // test, since the case would otherwise check the unchanged text.
  auto swap = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    bool reads;
  };
  // What the reader takes: a status as a name or as an object with a null value, a decimal as text
  // or number, an amount over the full unsigned range, and a missing key where null is allowed.
  // What it refuses: names in another case, a negative amount, a missing version, and a bundle
  // with unknown keys or "0x" in its hex.
  const std::vector<Case> cases = {
      {good, true},
      {swap("\"status\":\"created\"", "\"status\":{\"created\":null}"), true},
      {swap("\"status\":\"created\"", "\"status\":{\"created\":1}"), false},
      {swap("\"status\":\"created\"", "\"status\":\"Created\""), false},
      {swap("\"amount_decimal\":\"1.5\"", "\"amount_decimal\":1.5"), true},
      {swap("\"amount\":1500000", "\"amount\":-1"), false},
      {swap("\"amount\":1500000", "\"amount\":18446744073709551615"), true},
      {swap("\"version\":\"1.0\"", "\"other\":\"1.0\""), false},
      {swap("\"token_address\":null,", ""), true},
      {swap("\"payer_signature_bundle\":null", "\"payer_signature_bundle\":[\"00ff\"]"), true},
      {swap("\"payer_signature_bundle\":null", "\"payer_signature_bundle\":{\"ml_dsa_65_signature\":\"0x00\"}"),
       false},
      {swap("\"payer_signature_bundle\":null", "\"payer_signature_bundle\":{\"other\":\"00\"}"), false},
      {swap("\"payer_signature_scheme\":\"ed25519\"", "\"payer_signature_scheme\":\"ED25519\""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.reads) << c.text;

  // The inclusion proof is read first: a bad one is reported before the id.
  exec("UPDATE x402_payment_intents SET inclusion_proof = 'nope', id = 'not-a-uuid' WHERE id = '" + i.id.to_string() +
       "'");
  // One unreadable row makes the whole list fail, and the row is not skipped.
  auto all = intents_->list({});
  ASSERT_FALSE(all.ok());
  EXPECT_NE(all.error().message().find("Invalid JSON for x402_intent.inclusion_proof: "), std::string::npos)
      << all.error().message();
  // The id was overwritten above, so the row can no longer be found by it. The table holds just
  // this row, and an UPDATE without WHERE repairs it.
  exec("UPDATE x402_payment_intents SET inclusion_proof = '[]', id = '" + i.id.to_string() + "'");
  auto back = intents_->get(i.id);
  ASSERT_TRUE(back.ok()) << back.error().message();
  ASSERT_TRUE((*back)->inclusion_proof.has_value());
  EXPECT_TRUE((*back)->inclusion_proof->empty());
  exec("UPDATE x402_payment_intents SET payer_public_key_bundle = '{\"ml_dsa_65_public_key\":\"0x00\"}'");
  auto bad_bundle = intents_->get(i.id);
  ASSERT_FALSE(bad_bundle.ok());
  // Bundles are bare hex. "0x00" fails at position 1, on the "x", and the error names the column,
  // so the bad value can be found.
  EXPECT_NE(bad_bundle.error().message().find(
                "Invalid JSON for x402_intent.payer_public_key_bundle: Invalid character 'x' at position 1"),
            std::string::npos)
      << bad_bundle.error().message();
}

// ---- Credits ----

TEST_F(X402IntentChecks, CreditLedgerKeepsItsRulesAndReadsAnOffsetAlone) {
  using x402::ApplyX402CreditTransaction;
  using x402::X402CreditDirection;
  // Every call goes to the same account unless the asset is changed, so the steps below build on
  // one running balance.
  auto tx = [&](X402CreditDirection d, std::uint64_t amount, X402Asset asset = X402Asset::Usdt) {
    ApplyX402CreditTransaction a;
    a.payer_address = "0xCredit";
    a.asset = asset;
    a.network = X402Network::ArcTestnet;
    a.direction = d;
    a.amount = amount;
    return credits_->apply_transaction(a);
  };
  struct Fail {
    X402CreditDirection d;
    std::uint64_t amount;
    std::string message;
  };
  const std::vector<Fail> fails = {
      {X402CreditDirection::Debit, 1, "Operation not permitted: Insufficient x402 credit balance"},
      {X402CreditDirection::Credit, 9223372036854775808ull, "Validation error: x402 credit amount exceeds i64 range"},
  };
  // Both refusals happen while the account does not exist yet. The count of 0 afterwards shows
  // that a failed transaction does not leave an empty account behind.
  for (const Fail& f : fails) {
    auto r = tx(f.d, f.amount);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), f.message);
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_accounts"), 0);

  // Seven below the signed maximum. Adding 8 would give 9223372036854775808, one too many, and
  // must be reported as an overflow. The debit of the full amount then shows that the balance had
  // not moved.
  ASSERT_TRUE(tx(X402CreditDirection::Credit, 9223372036854775800ull).ok());
  auto overflow = tx(X402CreditDirection::Credit, 8);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message(), "Validation error: x402 balance overflow");
  auto down = tx(X402CreditDirection::Debit, 9223372036854775800ull);
  ASSERT_TRUE(down.ok());
  EXPECT_EQ(down->balance_after, 0);
  // A debit of zero is accepted on a zero balance and is written to the ledger, which is why the
  // list below has three entries.
  ASSERT_TRUE(tx(X402CreditDirection::Debit, 0).ok());
  EXPECT_EQ(text("SELECT asset || '/' || network FROM x402_credit_accounts"), "tether/arc-testnet");
  EXPECT_EQ(*credits_->get_balance("0xCredit", X402Asset::Usdt, X402Network::ArcTestnet), 0);
  // Addresses are compared letter by letter, so "0xcredit" is not the account "0xCredit". A
  // missing account is an empty result and not an error.
  EXPECT_FALSE(credits_->get_account("0xcredit", X402Asset::Usdt, X402Network::ArcTestnet)->has_value());

  // Puts the short forms "CR" and "Dr" into two of the rows. The listing below must still read all
  // three, so the reader accepts them, whatever the case.
  exec("UPDATE x402_credit_transactions SET direction = 'CR' WHERE amount = 9223372036854775800 AND direction = "
       "'credit'");
  exec("UPDATE x402_credit_transactions SET direction = 'Dr' WHERE direction = 'debit' AND amount = 0");
  x402::X402CreditTransactionFilter all;
  auto listed = credits_->list_transactions(all);
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  EXPECT_EQ(listed->size(), 3u);

  x402::X402CreditTransactionFilter skip;
  // Sets an offset and no limit. SQLite's grammar allows OFFSET only after LIMIT, so the query has
  // to supply a limit itself. Skipping one of three rows leaves two.
  skip.offset = 1;
  auto skipped = credits_->list_transactions(skip);
  ASSERT_TRUE(skipped.ok()) << skipped.error().message();
  EXPECT_EQ(skipped->size(), 2u);

  // An unknown direction fails the whole listing instead of being read as a credit or a debit.
  exec("UPDATE x402_credit_transactions SET direction = 'refund' WHERE amount = 0");
  auto broken = credits_->list_transactions(all);
  ASSERT_FALSE(broken.ok());
  ends_with_text(broken.error().message(),
            "Invalid kestrune_core::models::x402::X402CreditDirection for x402_credit_tx.direction: "
            "'refund' - Matching variant not found");
}

TEST_F(X402IntentChecks, ConcurrentWritersLoseNoDebitAndShareNoNonce) {
  using x402::X402CreditDirection;
  // Asset and network stay at their defaults, which the balance check below names as Usdc and
  // KesChain. The direction is left out too and acts as a credit.
  x402::ApplyX402CreditTransaction credit;
  credit.payer_address = "0xshared";
  credit.amount = 10;
  ASSERT_TRUE(credits_->apply_transaction(credit).ok());
  std::atomic<int> debited{0}, refused{0};
  std::vector<std::thread> threads;
  // Sixteen threads each try to take 1 from a balance of 10, so ten must succeed and six must be
  // refused. A lost update would show as more than ten debits or as a balance other than 0.
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      x402::ApplyX402CreditTransaction d = credit;
      d.direction = X402CreditDirection::Debit;
      d.amount = 1;
      auto r = credits_->apply_transaction(d);
      if (r.ok()) {
        // Only the expected refusal is counted. Any other error goes into neither counter, and the
        // totals of 10 and 6 would then not be reached.
        ++debited;
      } else if (r.error().message() == "Operation not permitted: Insufficient x402 credit balance") {
        ++refused;
      }
      // The same threads also create intents for one payer, so choosing the next nonce is raced as
      // well, and no caller may see a conflict from it.
      auto i = intents_->create(input("0xsamepayer"));
      EXPECT_TRUE(i.ok()) << (i.ok() ? "" : i.error().message());
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(debited.load(), 10);
  EXPECT_EQ(refused.load(), 6);
  EXPECT_EQ(*credits_->get_balance("0xshared", X402Asset::Usdc, X402Network::KesChain), 0);
  // One credit and ten debits. The six refused debits leave no entry.
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_credit_transactions"), 11);
  // Sixteen distinct nonces with a maximum of 15 can only be 0 to 15: none shared and none
  // skipped.
  EXPECT_EQ(value("SELECT COUNT(DISTINCT nonce) FROM x402_payment_intents WHERE payer_address = '0xsamepayer'"), 16);
  EXPECT_EQ(value("SELECT MAX(nonce) FROM x402_payment_intents WHERE payer_address = '0xsamepayer'"), 15);
}

// ---- Quotes and purchases ----

class A2aQuoteChecks : public X402IntentChecks {
 protected:
  // GoogleTest builds a new fixture for each test, so the two parties are fresh each time and stay
  // the same for the quotes and purchases within it.
  Uuid buyer_ = Uuid::new_v4(), seller_ = Uuid::new_v4();

  // Makes a quote with one item whose price, subtotal and total are the same number, so a test
  // varies just the total. The deadline is far off, which keeps expiry out of the results.
  a2a::A2AQuote quote(const std::string& total = "10.5") {
    a2a::CreateA2AQuote in;
    in.buyer_agent_id = buyer_;
    in.seller_agent_id = seller_;
    a2a::QuotedItem item;
    item.line_number = 1;
    item.name = "widget";
    item.quantity = 1;
    item.unit_price = Decimal::parse(total).value();
    item.total = item.unit_price;
    in.items = {item};
    in.subtotal = item.total;
    in.total = item.total;
    in.payment_asset = X402Asset::Usdt;
    in.payment_network = X402Network::ArcTestnet;
    in.valid_until = Instant::from_unix_seconds(static_cast<std::int64_t>(kFar));
    auto q = a2a_->create_quote(in);
    EXPECT_TRUE(q.ok()) << q.error().message();
    return q.value();
  }
  // Takes buyer, seller, items and quote id from the same source as the quote, which leaves the
  // total as the part a test can make disagree. The default "10.50" against the quote's "10.5"
  // shows that totals are compared as numbers and not as text.
  a2a::CreateA2APurchase purchase(const a2a::A2AQuote& q, const std::string& total = "10.50") {
    a2a::CreateA2APurchase in;
    in.buyer_agent_id = buyer_;
    in.seller_agent_id = seller_;
    in.quote_id = q.id;
    in.items = q.items;
    in.total = Decimal::parse(total).value();
    return in;
  }
  std::string qcol(const Uuid& id, const std::string& c) {
    return text("SELECT " + c + " FROM a2a_quotes WHERE id = '" + id.to_string() + "'");
  }
};

TEST_F(A2aQuoteChecks, QuotesStoreDisplayAssetAndWalkTheirTransitions) {
  a2a::A2AQuote q = quote();
  // Quotes store the asset in capitals, "TETHER", where payment intents store "tether". Both spell
  // the network "arc-testnet".
  EXPECT_EQ(qcol(q.id, "payment_asset"), "TETHER");
  EXPECT_EQ(qcol(q.id, "payment_network"), "arc-testnet");
  // The number is 26 characters long: the prefix "QTE-", 13 characters, a separator and 8 more.
  EXPECT_EQ(q.quote_number.size(), 4u + 13u + 1u + 8u) << q.quote_number;
  EXPECT_EQ(q.quote_number.rfind("QTE-", 0), 0u);

  auto refused = a2a_->update_quote_status(q.id, a2a::A2AQuoteStatus::Accepted);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: invalid quote status transition: Pending -> Accepted");

  auto from_pending = a2a_->create_purchase(purchase(q));
  ASSERT_FALSE(from_pending.ok());
  EXPECT_EQ(from_pending.error().message(), "Validation error: quote is not available for purchase creation");

  // A purchase needs the quote to be in Quoted; from Pending it was refused above. The attempt
  // with the wrong total must not use the quote up, since the right one succeeds straight after
  // it.
  ASSERT_TRUE(a2a_->update_quote_status(q.id, a2a::A2AQuoteStatus::Quoted).ok());
  auto wrong_total = a2a_->create_purchase(purchase(q, "10.51"));
  ASSERT_FALSE(wrong_total.ok());
  EXPECT_EQ(wrong_total.error().message(), "Validation error: purchase total must match quote total");

  auto bought = a2a_->create_purchase(purchase(q));
  ASSERT_TRUE(bought.ok()) << bought.error().message();
  EXPECT_EQ(qcol(q.id, "status"), "purchased");
  EXPECT_EQ(qcol(q.id, "purchase_id"), bought->id.to_string());
  // The quote's update time equals the purchase's creation time, so both rows carry one and the
  // same instant.
  EXPECT_EQ(qcol(q.id, "updated_at"),
            text("SELECT created_at FROM a2a_purchases WHERE id = '" + bought->id.to_string() + "'"));
  // The first purchase moved the quote to "purchased", so an identical second request finds it
  // unavailable.
  auto again = a2a_->create_purchase(purchase(q));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Validation error: quote is not available for purchase creation");
}

TEST_F(A2aQuoteChecks, RacingQuoteStatusChangesGiveOneWinner) {
  for (int round = 0; round < 5; ++round) {
    a2a::A2AQuote q = quote();
    ASSERT_TRUE(a2a_->update_quote_status(q.id, a2a::A2AQuoteStatus::Quoted).ok());
    std::vector<std::string> outcome(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&, t] {
        // Even threads ask for Accepted and odd ones for Rejected, so both targets compete for the
        // same quote in Quoted.
        const auto to = t % 2 == 0 ? a2a::A2AQuoteStatus::Accepted : a2a::A2AQuoteStatus::Rejected;
        auto r = a2a_->update_quote_status(q.id, to);
        outcome[t] = r.ok() ? "ok " + std::string(a2a::a2a_quote_status_text(r->status)) : r.error().message();
      });
    }
    for (auto& th : threads) th.join();
    const std::string final_status = qcol(q.id, "status");
    ASSERT_TRUE(final_status == "accepted" || final_status == "rejected") << final_status;
    // The losers see the transition as it stands after the winner's write. A message that still
    // named Quoted would mean the status had been read before that write.
    const std::string loser_message = final_status == "accepted"
                                          ? "Validation error: invalid quote status transition: Accepted -> Rejected"
                                          : "Validation error: invalid quote status transition: Rejected -> Accepted";
    // Whoever asked for the status that won gets it; everyone else is told why not.
    for (int t = 0; t < 6; ++t) {
      // Asking for the status a quote already has succeeds. If "accepted" wins, threads 0, 2 and 4
      // all report "ok accepted", while 1, 3 and 5 get the refusal.
      const bool asked_winner = (t % 2 == 0) == (final_status == "accepted");
      EXPECT_EQ(outcome[t], asked_winner ? "ok " + final_status : loser_message) << "thread " << t;
    }
  }
}

TEST_F(A2aQuoteChecks, TwoBuyersOfOneQuoteGiveOneWinner) {
  for (int round = 0; round < 5; ++round) {
    a2a::A2AQuote q = quote();
    ASSERT_TRUE(a2a_->update_quote_status(q.id, a2a::A2AQuoteStatus::Quoted).ok());
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&] {
        // Every thread sends a purchase that would be valid on its own. Checking the quote and
        // marking it purchased must be one step, and the count in the table confirms that no loser
        // left a row.
        if (a2a_->create_purchase(purchase(q)).ok()) ++wins;
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wins.load(), 1) << "round " << round;
    EXPECT_EQ(value("SELECT COUNT(*) FROM a2a_purchases WHERE quote_id = '" + q.id.to_string() + "'"), 1);
  }
}

TEST_F(A2aQuoteChecks, StoredRowsOutsideTheirFormsAreUnreadable) {
  a2a::A2AQuote q = quote();
  // A number that matches no quote is a successful read with an empty result. The beginning of a
  // real number is not treated as a match.
  EXPECT_FALSE(a2a_->get_quote_by_number(q.quote_number.substr(0, 4) + "x").value().has_value());
  const std::string where = " WHERE id = '" + q.id.to_string() + "'";
  struct Case {
    std::string set, tail;
  };
  // Quote statuses are case-sensitive, unlike those of intents, while the asset and network names
  // are not. A case without a tail is one that must be readable.
  const std::vector<Case> cases = {
      {"status = 'Quoted'", "Invalid a2a_quote.status for quote_status: 'Quoted'"},
      {"payment_asset = 'usdc', payment_network = 'ARC_TESTNET'", ""},
      {"payment_network = 'arcnet'",
       "Invalid a2a_quote.payment_network for x402_network: 'arcnet' - Matching variant not found"},
      {"items = replace(items, '\"in_stock\"', '\"IN_STOCK\"')", "a2a_quote.items"},
  };
  for (const Case& c : cases) {
    // Resets every column that the cases touch before applying the next one. Otherwise the bad
    // status of the first case would still be there and would be the error reported for all the
    // others.
    exec("UPDATE a2a_quotes SET status = 'pending', payment_asset = 'USDC', payment_network = 'base', items = '" +
         a2a::serialize_quoted_items_json(q.items) + "'" + where);
    exec("UPDATE a2a_quotes SET " + c.set + where);
    auto r = a2a_->get_quote(q.id);
    if (c.tail.empty()) {
      ASSERT_TRUE(r.ok()) << c.set << ": " << r.error().message();
      EXPECT_EQ((*r)->payment_asset, X402Asset::Usdc);
      EXPECT_EQ((*r)->payment_network, X402Network::ArcTestnet);
    } else {
      ASSERT_FALSE(r.ok()) << c.set;
      EXPECT_NE(r.error().message().find(c.tail), std::string::npos) << r.error().message();
    }
  }

  // This purchase names no quote, so its total of 1 is not held against the quote from which the
  // items are borrowed.
  a2a::CreateA2APurchase in;
  in.buyer_agent_id = buyer_;
  in.seller_agent_id = seller_;
  in.total = Decimal::parse("1").value();
  in.items = q.items;
  auto p = a2a_->create_purchase(in);
  ASSERT_TRUE(p.ok()) << p.error().message();
  // Ratings 0 and 5 are the inclusive ends of the range; 6 and -1 lie just outside it. They are
  // written through the raw connection because the check under test is the one made on reading.
  for (const auto& [rating, reads] : std::vector<std::pair<int, bool>>{{0, true}, {5, true}, {6, false}, {-1, false}}) {
    exec("UPDATE a2a_purchases SET buyer_rating = " + std::to_string(rating) + " WHERE id = '" + p->id.to_string() +
         "'");
    auto r = a2a_->get_purchase(p->id);
    EXPECT_EQ(r.ok(), reads) << rating;
    if (!reads) {
      EXPECT_NE(r.error().message().find("Invalid a2a_purchase.buyer_rating '" + std::to_string(rating) +
                                         "': expected 0-5"),
                std::string::npos)
          << r.error().message();
    }
  }
}

TEST_F(A2aQuoteChecks, DeliveryRatingAboveFiveIsRefusedBeforeTheRowIsTouched) {
  a2a::CreateA2APurchase in;
  in.buyer_agent_id = buyer_;
  in.seller_agent_id = seller_;
  in.total = Decimal::parse("3").value();
  // The quote is made for its items alone. The purchase does not refer to it, so the quote's
  // status plays no part.
  in.items = quote("3").items;
  auto p = a2a_->create_purchase(in);
  ASSERT_TRUE(p.ok()) << p.error().message();
  // Sets the status directly instead of walking the earlier steps, so that confirm_delivery has a
  // shipped purchase to work on.
  exec("UPDATE a2a_purchases SET status = 'shipped' WHERE id = '" + p->id.to_string() + "'");
  // The first value past the limit and the largest that the type can hold. The status check after
  // the loop shows that neither attempt completed the purchase.
  for (std::uint8_t rating : {6, 255}) {
    auto r = a2a_->confirm_delivery(p->id, "sig", rating, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Invalid input: rating - must be between 0 and 5");
  }
  EXPECT_EQ(text("SELECT status FROM a2a_purchases WHERE id = '" + p->id.to_string() + "'"), "shipped");
  auto ok = a2a_->confirm_delivery(p->id, "sig", 5, std::nullopt);
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ(ok->status, a2a::A2APurchaseStatus::Completed);
  // Confirming a completed purchase again succeeds. With no rating given, the earlier 5 is kept
  // and not cleared.
  auto again = a2a_->confirm_delivery(p->id, "sig2", std::nullopt, std::nullopt);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->buyer_rating, std::optional<std::uint8_t>(5));
  // Completed does not lead back to Paid, and the message names both ends of the refused
  // transition.
  auto refused = a2a_->update_purchase_status(p->id, a2a::A2APurchaseStatus::Paid);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: invalid purchase status transition: Completed -> Paid");
}

}  // namespace
}  // namespace kestrune
