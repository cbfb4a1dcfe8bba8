// x402 payment intents through their lifecycle: creation with nonces,
// validity, chain, token and exact amount; signing under each scheme; the
// status machine; and the guards that keep two callers from both winning.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/crypto/sha.hpp"
#include "tests/engine/crypto/ed25519_signer.hpp"
#include "tests/engine/crypto/wycheproof_files.hpp"
#include "tests/engine/x402/x402_test_support.hpp"

namespace kestrune::x402 {
namespace {

using testing::X402Database;

// Fixture for the tests below, built on the helpers of X402Database. It adds a local signer for
// Ed25519 only. The intents intent_input() describes come out as hybrid, so a test that wants a
// locally made signature to pass must start from ed25519_intent().
class X402Intents : public X402Database {
 protected:
  // The Ed25519 signing input for `intent` under the key of `seed`.
  static SignX402PaymentIntent ed25519_sign(const X402PaymentIntent& intent, std::uint8_t seed = 5) {
    // The digest is recomputed from the fields of the struct passed in, not looked up in the
    // database. After a test changes a signed column of the row, it has to read the intent again
    // before calling this, or the signature covers the old value.
    auto s = crypto::testing::ed25519_sign(seed, compute_x402_signing_hash(intent));
    SignX402PaymentIntent input;
    input.intent_id = intent.id;
    input.payer_signature = crypto::to_hex(s.signature);
    input.payer_public_key = crypto::to_hex(s.public_key);
    input.payer_signature_scheme = X402SignatureScheme::Ed25519;
    return input;
  }
  // Overrides the scheme because the default asks for an ML-DSA-65 half as well, which
  // ed25519_sign cannot produce.
  X402PaymentIntent ed25519_intent(const std::string& payer = "0xpayer") {
    CreateX402PaymentIntent input = intent_input(payer);
    input.payer_signature_scheme = X402SignatureScheme::Ed25519;
    return create(input);
  }
  // Signs under intent.id whatever input.intent_id says, which lets a test make the two disagree.
  // Success comes back as "<ok>", so a single EXPECT_EQ covers both outcomes and prints the error
  // text when it differs.
  std::string sign_error(const X402PaymentIntent& intent, SignX402PaymentIntent input) {
    auto r = intents_->sign(intent.id, std::move(input));
    return r.ok() ? std::string("<ok>") : r.error().message();
  }
};

TEST_F(X402Intents, CreateFillsTheDerivedFields) {
  CreateX402PaymentIntent input = intent_input();
  input.network = X402Network::ArcTestnet;
  input.resource_uri = "https://api.example.test/r";
  const X402PaymentIntent i = create(input);
  EXPECT_EQ(i.status, X402IntentStatus::Created);
  EXPECT_EQ(i.version, "1.0");
  EXPECT_EQ(i.nonce, 0u);
  EXPECT_EQ(i.chain_id, 5042002u);
  EXPECT_EQ(i.token_address, "0z3600000000000000000000000000000000000000");
  EXPECT_EQ(i.valid_until, i.created_at_unix + 3600);
  EXPECT_EQ(i.amount_decimal.to_string(), "1.5");
  EXPECT_EQ(i.payer_signature_scheme, X402SignatureScheme::Ed25519MlDsa65);
  EXPECT_EQ(i.signing_hash, x402_signing_hash_text(compute_x402_signing_hash(i)));
  // 66 characters fit a 32-byte digest written as 64 hex digits behind a two-character prefix.
  EXPECT_EQ(i.signing_hash->size(), 66u);
  EXPECT_EQ(stored(i, "network"), "arc-testnet");
  EXPECT_EQ(stored(i, "payer_signature_scheme"), "ed25519_ml_dsa65");

  CreateX402PaymentIntent tether = intent_input("0xother");
  tether.asset = X402Asset::Usdt;
  tether.network = X402Network::BaseSepolia;
  // An explicit zero is kept and not replaced by the 3600 seconds seen above, so valid_until
  // equals the second of creation.
  tether.valid_for_seconds = 0;
  const X402PaymentIntent t = create(tether);
  EXPECT_EQ(stored(t, "asset"), "tether");
  // A pair of asset and network without a known token address is still accepted; the column is
  // left NULL.
  EXPECT_EQ(stored(t, "token_address"), "<null>");
  EXPECT_EQ(t.valid_until, t.created_at_unix);
  EXPECT_EQ(t.chain_id, 84532u);
}

TEST_F(X402Intents, NoncesArePerPayer) {
  EXPECT_EQ(create(intent_input("0xa")).nonce, 0u);
  EXPECT_EQ(create(intent_input("0xa")).nonce, 1u);
  CreateX402PaymentIntent five = intent_input("0xa");
  five.nonce = 5;
  EXPECT_EQ(create(five).nonce, 5u);
  // The automatic nonce is one past the payer's largest, not a count and not the first gap: after
  // 0, 1 and 5 it is 6, and 2 to 4 stay unused.
  EXPECT_EQ(create(intent_input("0xa")).nonce, 6u);
  EXPECT_EQ(create(intent_input("0xb")).nonce, 0u);
  // Addresses are taken as given: another case is another payer.
  EXPECT_EQ(create(intent_input("0xA")).nonce, 0u);
  EXPECT_EQ(intents_->next_nonce("0xa").value(), 7u);
  EXPECT_EQ(intents_->next_nonce("0xnew").value(), 0u);

  // The same payer with nonce 5 again. The count of 4 below stands for nonces 0, 1, 5 and 6, so
  // the refused create left no row behind.
  auto reused = intents_->create(five);
  ASSERT_FALSE(reused.ok());
  EXPECT_EQ(reused.error().kind(), CommerceError::Kind::Conflict);
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents WHERE payer_address = '0xa'"), 4);

  CreateX402PaymentIntent keyed = intent_input("0xc");
  keyed.idempotency_key = "";
  create(keyed);
  // The nonce is unset, so this second create would get a fresh one. The repeated idempotency key
  // is therefore what causes the conflict.
  auto again = intents_->create(keyed);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), CommerceError::Kind::Conflict);
}

// One input for create(). An empty nonce or valid_for leaves the choice to create(), and the error
// text is compared in full.
struct RangeCase {
  const char* name;
  std::optional<std::uint64_t> nonce;
  std::optional<std::uint64_t> valid_for;
  std::uint64_t amount;
  const char* error;  // "<ok>" when stored
};

class X402CreateRanges : public X402Intents, public ::testing::WithParamInterface<RangeCase> {};

// Values above the signed 64-bit range would be stored negative: a nonce
// would collide with another payer's reading, a validity would expire at
// once. The amount keeps its bit-for-bit form (SQL never compares it).
TEST_P(X402CreateRanges, RefusedBeforeAnythingIsStored) {
  const RangeCase& c = GetParam();
  CreateX402PaymentIntent input = intent_input();
  input.nonce = c.nonce;
  input.valid_for_seconds = c.valid_for;
  input.amount = c.amount;
  auto r = intents_->create(input);
  EXPECT_EQ(r.ok() ? std::string("<ok>") : r.error().message(), c.error);
  // Counting rows as well as checking the error shows that a refusal left nothing half stored.
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents"), r.ok() ? 1 : 0);
  if (r.ok()) {
    EXPECT_EQ(r->amount, c.amount);
    // With no nonce given, the payer's first intent gets 0, hence value_or(0).
    EXPECT_EQ(r->nonce, c.nonce.value_or(0));
  }
}

// 9223372036854775807 is 2^63 - 1, the largest signed 64-bit value, so it passes as a nonce and
// one more fails. As a validity the same number fails, because the creation time is added to it.
// With 2^64 - 1 the unsigned sum would wrap to one second before creation and look small, so the
// overflow has to be caught in the addition itself and not by looking at the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, X402CreateRanges,
    ::testing::Values(
        RangeCase{"zero_amount", std::nullopt, std::nullopt, 0, "Validation error: x402 amount must be greater than zero"},
        RangeCase{"nonce_max", 9223372036854775807ULL, std::nullopt, 1, "<ok>"},
        RangeCase{"nonce_over", 9223372036854775808ULL, std::nullopt, 1, "Validation error: x402 nonce exceeds i64 range"},
        RangeCase{"valid_for_huge", std::nullopt, 9223372036854775807ULL, 1,
                  "Validation error: x402 valid_until exceeds i64 range"},
        RangeCase{"valid_for_wraps", std::nullopt, 18446744073709551615ULL, 1,
                  "Validation error: x402 valid_until exceeds i64 range"},
        RangeCase{"amount_bits", std::nullopt, std::nullopt, 18446744073709551615ULL, "<ok>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The range rule must hold for nonces the store picks too: one past 2^63 - 1 no longer fits the
// column, and the caller gets a validation error, not a wrapped or negative nonce.
TEST_F(X402Intents, NonceAfterTheLargestStoredOneIsRefused) {
  CreateX402PaymentIntent top = intent_input();
  top.nonce = 9223372036854775807ULL;
  create(top);
  auto next = intents_->create(intent_input());
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error().message(), "Validation error: x402 nonce exceeds i64 range");
}

TEST_F(X402Intents, FreshIntentsDoNotExpire) {
  CreateX402PaymentIntent long_lived = intent_input();
  // Nine billion seconds is about 285 years and does not fit in 32 bits. The sum must survive
  // storage and the comparison in expire_stale() at full width, or this new intent would count as
  // stale.
  long_lived.valid_for_seconds = 9000000000ULL;
  const X402PaymentIntent i = create(long_lived);
  EXPECT_EQ(intents_->expire_stale().value(), 0u);
  EXPECT_EQ(stored(i, "status"), "created");
  EXPECT_EQ(std::stoull(stored(i, "valid_until")), i.valid_until);
}

TEST_F(X402Intents, SignWithEd25519) {
  const X402PaymentIntent i = ed25519_intent();
  auto signed_intent = intents_->sign(i.id, ed25519_sign(i));
  ASSERT_TRUE(signed_intent.ok()) << signed_intent.error().message();
  EXPECT_EQ(signed_intent->status, X402IntentStatus::Signed);
  // Signing leaves the hash made at creation as it was.
  EXPECT_EQ(signed_intent->signing_hash, i.signing_hash);
  // The second signature is as valid as the first; the stored status is what refuses it. The local
  // copy i still says created, so sign() must go by the row.
  EXPECT_EQ(sign_error(i, ed25519_sign(i)), "Validation error: Cannot sign intent in signed status");
}

TEST_F(X402Intents, SignRefusals) {
  const X402PaymentIntent i = ed25519_intent();
  SignX402PaymentIntent wrong_id = ed25519_sign(i);
  // sign_error still targets i.id, so the id inside the request now names a different intent from
  // the one being signed.
  wrong_id.intent_id = Uuid::new_v4();
  EXPECT_EQ(sign_error(i, wrong_id), "Validation error: Sign intent_id does not match target payment intent");
  SignX402PaymentIntent blank = ed25519_sign(i);
  blank.payer_signature = "   ";
  EXPECT_EQ(sign_error(i, blank), "Validation error: Invalid x402 signature for payment intent");
  // The refusals so far left the intent in created. Without that, the next attempt would fail on
  // its status and never reach the key check.
  EXPECT_EQ(stored(i, "status"), "created");
  SignX402PaymentIntent other_key = ed25519_sign(i);
  // The signature comes from seed 5 and the public key from seed 9. What the second call signs
  // does not matter, since its signature is thrown away and just the key is used.
  other_key.payer_public_key = crypto::to_hex(crypto::testing::ed25519_sign(9, Digest{}).public_key);
  EXPECT_EQ(sign_error(i, other_key), "Validation error: Invalid x402 signature for payment intent");

  // The stored scheme decides; a request may not weaken it.
  const X402PaymentIntent hybrid = create(intent_input("0xhybrid"));
  // The Ed25519 signature itself is genuine for this digest. The refusal names the scheme, so the
  // comparison of schemes comes ahead of any verdict on the signature.
  EXPECT_EQ(sign_error(hybrid, ed25519_sign(hybrid)),
            "Validation error: x402 intent requires ed25519_ml_dsa65 signatures; refusing ed25519 authorization for "
            "this intent");

  SignX402PaymentIntent unknown = ed25519_sign(i);
  // Both ids agree here, so the mismatch check has nothing to object to and the lookup decides.
  unknown.intent_id = Uuid::new_v4();
  auto missing = intents_->sign(unknown.intent_id, unknown);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

TEST_F(X402Intents, SignUntilTheLastSecondOfValidity) {
  const X402PaymentIntent i = ed25519_intent();
  const std::int64_t now = Instant::now().unix_seconds();
  // valid_until is signed: re-sign the moved intent.
  set(i, "valid_until", std::to_string(now + 1));
  // Read back so that ed25519_sign hashes the new valid_until; i still holds the old one, and a
  // signature over it would not match the row.
  X402PaymentIntent moved = intents_->get(i.id).value().value();
  EXPECT_EQ(sign_error(moved, ed25519_sign(moved)), "<ok>");

  const X402PaymentIntent late = ed25519_intent("0xlate");
  set(late, "valid_until", std::to_string(now - 2));
  X402PaymentIntent late_moved = intents_->get(late.id).value().value();
  // The signature matches the moved row, so the expiry is the reason for the refusal. The intent
  // has not been marked expired yet: sign() compares valid_until with the clock and does not wait
  // for expire_stale().
  EXPECT_EQ(sign_error(late_moved, ed25519_sign(late_moved)), "Validation error: Payment intent has expired");
  EXPECT_EQ(intents_->expire_stale().value(), 1u);
  EXPECT_EQ(stored(late, "status"), "expired");
  // A row already marked expired is not counted again, so repeating the sweep is harmless.
  EXPECT_EQ(intents_->expire_stale().value(), 0u);
}

// Payer "ab" paying "c" and payer "a" paying "bc" sign the same digest: the
// signature of one must not authorise the other.
TEST_F(X402Intents, ASignedDigestAuthorisesOneIntentOnly) {
  // The digest covers the second an intent is created in: a pair made across
  // a second's boundary is made again (each pair with payees of its own).
  X402PaymentIntent a, b;
  // Before the first pass both hashes are unset and therefore equal, so attempt == 0 is needed to
  // enter the loop at all.
  for (int attempt = 0; attempt < 5 && (attempt == 0 || a.signing_hash != b.signing_hash); ++attempt) {
    // On the first pass the addresses join to the same text: "0xab" + "c0" and "0xa" + "bc0" both
    // give "0xabc0". Nonces are left automatic; both payers gain one intent per pass, so their
    // nonces stay equal and do not split the digests.
    CreateX402PaymentIntent first = intent_input("0xab");
    first.payee_address = "c" + std::to_string(attempt);
    first.payer_signature_scheme = X402SignatureScheme::Ed25519;
    CreateX402PaymentIntent second = first;
    second.payer_address = "0xa";
    second.payee_address = "bc" + std::to_string(attempt);
    a = create(first);
    b = create(second);
  }
  ASSERT_EQ(a.signing_hash, b.signing_hash);
  const SignX402PaymentIntent signature = ed25519_sign(a);
  EXPECT_EQ(sign_error(a, signature), "<ok>");
  // Only the intent id changes. Digest, key and signature all fit b as well, so nothing but the
  // check for an already used digest can refuse this.
  SignX402PaymentIntent replay = signature;
  replay.intent_id = b.id;
  EXPECT_EQ(sign_error(b, replay),
            "Validation error: x402 signing hash already authorised for another payment intent");
  // The refused replay wrote neither the status nor the signature.
  EXPECT_EQ(stored(b, "status"), "created");
  EXPECT_EQ(stored(b, "payer_signature"), "<null>");
}

TEST_F(X402Intents, TwoThreadsSigningOneIntentGiveOneWinner) {
  for (int round = 0; round < 5; ++round) {
    const X402PaymentIntent i = ed25519_intent("0xrace" + std::to_string(round));
    const SignX402PaymentIntent input = ed25519_sign(i);
    std::atomic<int> wins{0};
    // Each thread writes its own element and the vector is read after both joins, so the strings
    // need no lock. The shared win counter is atomic.
    std::vector<std::string> errors(2);
    std::thread t1([&] {
      auto r = intents_->sign(i.id, input);
      if (r.ok()) ++wins; else errors[0] = r.error().message();
    });
    std::thread t2([&] {
      auto r = intents_->sign(i.id, input);
      if (r.ok()) ++wins; else errors[1] = r.error().message();
    });
    t1.join();
    t2.join();
    EXPECT_EQ(wins.load(), 1);
    const std::string loser = errors[0].empty() ? errors[1] : errors[0];
    // The loser must see the winner's finished change. A database lock error here, or a second
    // success, would mean that the status check and the update are not one step.
    EXPECT_EQ(loser, "Validation error: Cannot sign intent in signed status");
  }
}

TEST_F(X402Intents, TwoThreadsSettlingOneIntentGiveOneWinner) {
  const X402PaymentIntent i = ed25519_intent();
  ASSERT_TRUE(intents_->sign(i.id, ed25519_sign(i)).ok());
  // Settling is refused from signed, so the intent has to be sequenced before the race starts.
  ASSERT_TRUE(intents_->mark_sequenced(i.id, 1, Uuid::new_v4()).ok());
  std::atomic<int> wins{0};
  // The two threads bring different transaction hashes, so a second success would mean one
  // settlement had overwritten the other.
  auto settle = [&](const std::string& tx) {
    if (intents_->mark_settled(i.id, tx, 10).ok()) ++wins;
  };
  std::thread t1(settle, "0xtx1");
  std::thread t2(settle, "0xtx2");
  t1.join();
  t2.join();
  EXPECT_EQ(wins.load(), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents WHERE status = 'settled'"), 1);
}

// ---- The status machine ----

enum class Op { Sign, Sequence, Settle, Cancel, Fail, Expire };

// One attempted move: a starting status as stored text, the operation, and its outcome.
struct MachineCase {
  const char* from;
  Op op;
  const char* expect;  // the new status, or the error
};

class X402StatusMachine : public X402Intents, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(X402StatusMachine, Moves) {
  const MachineCase& c = GetParam();
  // The status is written straight into the row below, so a case can start anywhere without
  // walking through the earlier steps, including from spellings the code itself may not write.
  X402PaymentIntent i = ed25519_intent();
  set(i, "status", std::string("'") + c.from + "'");
  // A placeholder error; each Op in the switch replaces it.
  Result<X402PaymentIntent, CommerceError> r = Err(CommerceError::not_found());
  switch (c.op) {
    case Op::Sign:
      r = intents_->sign(i.id, ed25519_sign(i));
      break;
    case Op::Sequence:
      r = intents_->mark_sequenced(i.id, 3, Uuid::new_v4());
      break;
    case Op::Settle:
      r = intents_->mark_settled(i.id, "0xtx", 99);
      break;
    case Op::Cancel:
      r = intents_->cancel(i.id);
      break;
    case Op::Fail:
      r = intents_->mark_failed(i.id, "chain reverted");
      break;
    case Op::Expire:
      r = intents_->mark_expired(i.id);
      break;
  }
  if (r.ok()) {
    EXPECT_EQ(x402_intent_status_text(r->status), c.expect);
  } else {
    EXPECT_EQ(r.error().message(), c.expect);
    // A refused move must leave the stored text exactly as it was, even in another spelling:
    // "canceled" stays, although the error says cancelled.
    EXPECT_EQ(stored(i, "status"), c.from);
  }
}

// Status text is read leniently: "Created" counts as created and "canceled" as cancelled. Sign,
// sequence, settle and cancel depend on the current status, while the cases for fail and expire
// also go through from settled, failed or expired.
INSTANTIATE_TEST_SUITE_P(
    Table, X402StatusMachine,
    ::testing::Values(
        MachineCase{"created", Op::Sign, "signed"}, MachineCase{"created", Op::Sequence, "Validation error: Cannot sequence intent in created status"},
        MachineCase{"created", Op::Cancel, "cancelled"}, MachineCase{"Created", Op::Cancel, "cancelled"},
        MachineCase{"signed", Op::Sequence, "sequenced"},
        MachineCase{"signed", Op::Settle, "Validation error: Cannot settle intent in signed status"},
        MachineCase{"signed", Op::Cancel, "cancelled"},
        MachineCase{"sequenced", Op::Settle, "settled"},
        MachineCase{"sequenced", Op::Cancel, "Validation error: Cannot cancel intent in sequenced status"},
        MachineCase{"sequenced", Op::Sign, "Validation error: Cannot sign intent in sequenced status"},
        MachineCase{"batched", Op::Settle, "Validation error: Cannot settle intent in batched status"},
        MachineCase{"settled", Op::Fail, "failed"}, MachineCase{"settled", Op::Expire, "expired"},
        MachineCase{"canceled", Op::Cancel, "Validation error: Cannot cancel intent in cancelled status"},
        MachineCase{"failed", Op::Expire, "expired"}, MachineCase{"expired", Op::Fail, "failed"}));

TEST_F(X402Intents, FailedKeepsOtherMetadataMembers) {
  CreateX402PaymentIntent with_meta = intent_input();
  with_meta.metadata = R"({"order":"A1","failure_reason":"old"})";
  const X402PaymentIntent i = create(with_meta);
  auto failed = intents_->mark_failed(i.id, "reverted");
  ASSERT_TRUE(failed.ok());
  // The comparison is on the exact text: the old failure_reason is replaced in its place and the
  // order of the members is kept.
  EXPECT_EQ(failed->metadata, R"({"order":"A1","failure_reason":"reverted"})");
  const X402PaymentIntent bare = create(intent_input("0xbare"));
  // Without earlier metadata, a new object is made to hold the reason.
  EXPECT_EQ(intents_->mark_failed(bare.id, "x")->metadata, R"({"failure_reason":"x"})");
  auto unknown = intents_->mark_expired(Uuid::new_v4());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().kind(), CommerceError::Kind::NotFound);
}

// ---- Signatures made elsewhere: ML-DSA-65 and hybrid ----

struct Fixture {
  json::Value doc;
  // Returns a pointer into doc, or nullptr for an unknown name. The tests dereference it
  // unchecked, so a name used there must exist in the file.
  const json::Value* intent(std::string_view name) const {
    for (const json::Value& i : doc.find("intents")->as_array())
      if (i.find("name")->as_string() == name) return &i;
    return nullptr;
  }
};

const Fixture& signatures() {
  // A function-local static: the file is read and parsed on the first call, and the references
  // handed out stay valid for the rest of the run.
  static const Fixture fixture = [] {
    std::ifstream in(crypto::testing::vectors_dir() + "/../engine/fixtures/x402_signatures.json");
    std::stringstream text;
    text << in.rdbuf();
    return Fixture{json::parse(text.str()).value()};
  }();
  return fixture;
}

std::vector<std::uint8_t> bytes(const json::Value& v) { return crypto::from_hex(v.as_string()).value(); }

// The signatures in the file were made over fixed field values. create() would choose its own
// creation time, so the rows are inserted with exactly those values instead.
class X402FixtureSignatures : public X402Intents {
 protected:
  // Inserts the fixture intent by SQL, as created, under its scheme.
  Uuid insert(const json::Value& f) {
    // A fresh id on every insert is fine because the id is not part of the digest: signatures from
    // the file still verify under it.
    const Uuid id = Uuid::new_v4();
    // A JSON null becomes SQL NULL and other values a quoted string, which keeps a missing
    // resource field distinct from an empty one.
    auto opt = [](const json::Value* v) { return v->is_null() ? std::string("NULL") : "'" + v->as_string() + "'"; };
    const std::string network = f.find("network")->as_string();
    // The fixture gives the network by name; the chain id is derived from it as the engine does,
    // so a changed mapping would show up as a digest mismatch. The creation second goes in as 0,
    // the value the digests in the file were made with.
    const std::uint64_t chain = x402_network_chain_id(parse_x402_network(network).value());
    EXPECT_EQ(exec("INSERT INTO x402_payment_intents (id, status, payer_address, payee_address, amount, amount_decimal, "
                   "asset, network, chain_id, created_at_unix, valid_until, nonce, resource_uri, resource_method, "
                   "payer_signature_scheme, created_at, updated_at) VALUES ('" +
                   id.to_string() + "', 'created', '" + f.find("payer_address")->as_string() + "', '" +
                   f.find("payee_address")->as_string() + "', " + std::to_string(f.find("amount")->as_u64()) +
                   ", '1', '" + f.find("asset")->as_string() + "', '" + network + "', " + std::to_string(chain) +
                   ", 0, " + std::to_string(f.find("valid_until")->as_u64()) + ", " +
                   std::to_string(f.find("nonce")->as_u64()) + ", " + opt(f.find("resource_uri")) + ", " +
                   opt(f.find("resource_method")) + ", '" + f.find("scheme")->as_string() +
                   "', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')"),
              SQLITE_OK);
    return id;
  }
  SignX402PaymentIntent input_for(const Uuid& id, const json::Value& f) {
    // The scheme is left unset, so sign() falls back on the one stored with the intent. A test
    // that wants a particular request scheme sets it afterwards.
    SignX402PaymentIntent input;
    input.intent_id = id;
    // An intent signed with ML-DSA-65 alone has null here; its Ed25519 members then stay as they
    // were constructed.
    if (!f.find("ed25519_signature")->is_null()) {
      input.payer_signature = f.find("ed25519_signature")->as_string();
      input.payer_public_key = signatures().doc.find("ed25519_public_key")->as_string();
    }
    input.ml_dsa_65_signature = bytes(*f.find("ml_dsa_65_signature"));
    input.ml_dsa_65_public_key = bytes(*signatures().doc.find("ml_dsa_65_public_key"));
    return input;
  }
};

TEST_F(X402FixtureSignatures, DigestsMatchTheIndependentOnes) {
  for (std::string_view name : {"ml_dsa65", "hybrid", "bench_0"}) {
    const json::Value& f = *signatures().intent(name);
    const Uuid id = insert(f);
    const X402PaymentIntent stored_intent = intents_->get(id).value().value();
    // Hashes the row as read back, so a field lost or altered between storage and loading would
    // also break the match.
    EXPECT_EQ(crypto::to_hex(compute_x402_signing_hash(stored_intent)), f.find("digest")->as_string()) << name;
  }
}

TEST_F(X402FixtureSignatures, MlDsa65AndHybridSign) {
  for (std::string_view name : {"ml_dsa65", "hybrid"}) {
    const json::Value& f = *signatures().intent(name);
    const Uuid id = insert(f);
    auto r = intents_->sign(id, input_for(id, f));
    ASSERT_TRUE(r.ok()) << name << ": " << r.error().message();
    EXPECT_EQ(r->status, X402IntentStatus::Signed);
    ASSERT_TRUE(r->payer_signature_bundle.has_value());
    // 3309 bytes is the fixed length of an ML-DSA-65 signature.
    EXPECT_EQ(r->payer_signature_bundle->ml_dsa_65_signature.size(), 3309u);
    // The first 25 characters run up to and including the opening quote of the value, which shows
    // that the key is stored as a JSON string and not as an array of numbers.
    EXPECT_EQ(text("SELECT substr(payer_public_key_bundle, 1, 25) FROM x402_payment_intents WHERE id = '" +
                   id.to_string() + "'"),
              R"({"ml_dsa_65_public_key":")");
  }
}

TEST_F(X402FixtureSignatures, WrongHalvesFail) {
  const json::Value& hybrid = *signatures().intent("hybrid");
  const json::Value& other = *signatures().intent("bench_1");
  // The ML-DSA-65 signature of another intent.
  Uuid id = insert(hybrid);
  // The Ed25519 half is left correct, so the failure comes from the ML-DSA-65 half: a hybrid
  // intent needs both to verify.
  SignX402PaymentIntent swapped = input_for(id, hybrid);
  swapped.ml_dsa_65_signature = bytes(*other.find("ml_dsa_65_signature"));
  auto r = intents_->sign(id, swapped);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Validation error: Invalid x402 signature for payment intent");
  // The Ed25519 half alone does not pass a hybrid intent.
  SignX402PaymentIntent ed_only = input_for(id, hybrid);
  ed_only.ml_dsa_65_signature.reset();
  ed_only.ml_dsa_65_public_key.reset();
  EXPECT_EQ(intents_->sign(id, ed_only).error().message(),
            "Validation error: Invalid x402 signature for payment intent");
  // The ML-DSA-65 half alone does not either, asked as ml_dsa65.
  SignX402PaymentIntent weaker = input_for(id, hybrid);
  weaker.payer_signature_scheme = X402SignatureScheme::MlDsa65;
  EXPECT_EQ(intents_->sign(id, weaker).error().message(),
            "Validation error: x402 intent requires ed25519_ml_dsa65 signatures; refusing ml_dsa65 authorization for "
            "this intent");
  // The same intent signs with both proper halves, so none of the three refusals changed its
  // state.
  EXPECT_EQ(intents_->sign(id, input_for(id, hybrid)).ok(), true);
}

// ---- Batches ----

TEST_F(X402Intents, BatchesStoreTheSchemeAndHashAsCreateDoes) {
  std::vector<CreateX402PaymentIntent> items = {intent_input("0xp"), intent_input("0xp"), intent_input("0xq")};
  // An explicit nonce next to an automatic one for the same payer; the third item has another
  // payer and starts again at 0.
  items[1].nonce = 9;
  items[0].payer_signature_scheme = X402SignatureScheme::Ed25519MlDsa65;
  auto created = intents_->create_batch_atomic(items);
  ASSERT_TRUE(created.ok()) << created.error().message();
  ASSERT_EQ(created->size(), 3u);
  EXPECT_EQ((*created)[0].nonce, 0u);
  EXPECT_EQ((*created)[1].nonce, 9u);
  EXPECT_EQ((*created)[2].nonce, 0u);
  for (const X402PaymentIntent& i : *created) {
    EXPECT_EQ(i.signing_hash, x402_signing_hash_text(compute_x402_signing_hash(i)));
    EXPECT_EQ(i.payer_signature_scheme, X402SignatureScheme::Ed25519MlDsa65);
  }
  // A batch-made hybrid intent cannot be signed with Ed25519 alone.
  EXPECT_EQ(sign_error((*created)[0], ed25519_sign((*created)[0])),
            "Validation error: x402 intent requires ed25519_ml_dsa65 signatures; refusing ed25519 authorization for "
            "this intent");
  // Rows without a scheme (older ones) still fall back to Ed25519.
  set((*created)[2], "payer_signature_scheme", "NULL");
  // The digest is computed from the copy, which still names the hybrid scheme, and yet it matches
  // the row. Clearing that column therefore does not change what is signed.
  SignX402PaymentIntent fallback = ed25519_sign((*created)[2]);
  fallback.payer_signature_scheme.reset();
  EXPECT_EQ(sign_error((*created)[2], fallback), "<ok>");
}

TEST_F(X402Intents, BatchFailuresAndLimits) {
  std::vector<CreateX402PaymentIntent> items = {intent_input("0xp"), intent_input("0xp", 0), intent_input("0xp")};
  auto atomic = intents_->create_batch_atomic(items);
  ASSERT_FALSE(atomic.ok());
  EXPECT_EQ(atomic.error().message(), "Validation error: x402 amount must be greater than zero");
  // The first item was valid on its own; the zero amount in the second undoes it too.
  EXPECT_EQ(value("SELECT COUNT(*) FROM x402_payment_intents"), 0);

  // The non-atomic form succeeds as a call even when items fail. Failures are reported by position
  // in the input, counted from 0, so index 1 is the zero amount.
  auto each = intents_->create_batch(items);
  ASSERT_TRUE(each.ok());
  EXPECT_EQ(each->total, 3u);
  EXPECT_EQ(each->succeeded_count, 2u);
  ASSERT_EQ(each->failed.size(), 1u);
  EXPECT_EQ(each->failed[0].index, 1u);
  EXPECT_EQ(each->failed[0].category, 1);

  std::vector<CreateX402PaymentIntent> too_many(1001, intent_input("0xbig"));
  EXPECT_EQ(intents_->create_batch(too_many).error().message(),
            "Validation error: Batch size 1001 exceeds maximum of 1000");
  EXPECT_EQ(intents_->create_batch_atomic(too_many).error().message(),
            "Validation error: Batch size 1001 exceeds maximum of 1000");
  // The limit applies to the number of ids passed: these are 1001 copies of a single id.
  EXPECT_EQ(intents_->get_batch(std::vector<Uuid>(1001, Uuid::new_v4())).error().message(),
            "Validation error: Batch size 1001 exceeds maximum of 1000");
  too_many.pop_back();
  auto thousand = intents_->create_batch_atomic(too_many);
  ASSERT_TRUE(thousand.ok()) << thousand.error().message();
  // Exactly 1000 is allowed. The last nonce is 999 because each item sees those before it in the
  // same batch, and because the refused batches of 1001 used up none.
  EXPECT_EQ(thousand->back().nonce, 999u);

  auto found = intents_->get_batch({thousand->front().id, Uuid::new_v4()});
  ASSERT_TRUE(found.ok());
  // An unknown id is left out of the result and is not an error, so results cannot be matched to
  // the request by position.
  EXPECT_EQ(found->size(), 1u);
}

TEST_F(X402Intents, ListsAndCounts) {
  for (int n = 0; n < 3; ++n) create(intent_input("0xl"));
  CreateX402PaymentIntent tether = intent_input("0xl");
  tether.asset = X402Asset::Usdt;
  create(tether);
  X402PaymentIntentFilter by_asset;
  by_asset.asset = X402Asset::Usdt;
  EXPECT_EQ(intents_->list(by_asset)->size(), 1u);
  X402PaymentIntentFilter page;
  page.payer_address = "0xl";
  page.status = X402IntentStatus::Created;
  page.limit = 2;
  EXPECT_EQ(intents_->list(page)->size(), 2u);
  // count() uses the filter but not its limit: four intents match although the page holds two.
  EXPECT_EQ(intents_->count(page).value(), 4u);
  // A limit of zero means no rows, not an unlimited list.
  page.limit = 0;
  EXPECT_TRUE(intents_->list(page)->empty());
  page.limit = 5000;
  page.offset = 3;
  // Skipping three of the four matches leaves one.
  EXPECT_EQ(intents_->list(page)->size(), 1u);
  const Uuid cart = Uuid::new_v4();
  CreateX402PaymentIntent for_cart = intent_input("0xc");
  for_cart.cart_id = cart;
  for_cart.idempotency_key = "key-1";
  const X402PaymentIntent c = create(for_cart);
  EXPECT_EQ(intents_->list_for_cart(cart)->size(), 1u);
  EXPECT_EQ(intents_->get_by_idempotency_key("key-1").value()->id, c.id);
  // A key or id that is not found is a successful call with an empty value, so callers must check
  // both layers.
  EXPECT_FALSE(intents_->get_by_idempotency_key("key-2").value().has_value());
  EXPECT_FALSE(intents_->get(Uuid::new_v4()).value().has_value());
}

TEST_F(X402Intents, StoredRowsReadBitForBitAndFailByColumn) {
  const X402PaymentIntent i = ed25519_intent();
  set(i, "amount", "-1");
  set(i, "payer_signature_scheme", "'ML_DSA65'");
  set(i, "payer_signature_bundle", R"('["00ff"]')");
  auto read = intents_->get(i.id);
  ASSERT_TRUE(read.ok()) << read.error().message();
  // The stored -1 has the same 64 bits as 2^64 - 1, which is how amounts above the signed range
  // come back unchanged.
  EXPECT_EQ(read.value()->amount, 18446744073709551615ULL);
  // The scheme name is matched without regard to case, but the check below shows that a leading
  // space is not trimmed.
  EXPECT_EQ(read.value()->payer_signature_scheme, X402SignatureScheme::MlDsa65);
  // The bundle was stored as a bare array of hex strings instead of an object with named members,
  // and that form is read as well.
  EXPECT_EQ(read.value()->payer_signature_bundle->ml_dsa_65_signature, (std::vector<std::uint8_t>{0x00, 0xff}));

  // The bad value stays in the row after the call. A column read earlier would hide errors in
  // later ones, so the scheme and the key bundle are set back to NULL before the next case.
  auto error_after = [&](const std::string& column, const std::string& sql_value) {
    set(i, column, sql_value);
    auto r = intents_->get(i.id);
    return r.ok() ? std::string("<ok>") : r.error().message();
  };
  EXPECT_EQ(error_after("payer_signature_scheme", "' ed25519'"),
            "Database error: Conversion error from type Text at index: 0, Invalid x402_intent.payer_signature_scheme "
            "' ed25519': Matching variant not found");
  set(i, "payer_signature_scheme", "NULL");
  // Column 30 is the closing quote of the value: 25 characters up to its opening quote, four for
  // 0x00, then the quote. The hex error is reported once the whole string has been read.
  EXPECT_EQ(error_after("payer_public_key_bundle", R"('{"ml_dsa_65_public_key":"0x00"}')"),
            "Database error: Conversion error from type Text at index: 0, Invalid JSON for "
            "x402_intent.payer_public_key_bundle: Invalid character 'x' at position 1 at line 1 column 30");
  set(i, "payer_public_key_bundle", "NULL");
  // The bad network is left in place on purpose of order: the next check breaks the proof as well,
  // and the proof's error is the one that must appear.
  EXPECT_EQ(error_after("network", "'mars'"),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::x402::X402Network for x402_intent.network: 'mars' - Matching variant not found");
  // The proof column is read first of all.
  EXPECT_EQ(error_after("inclusion_proof", "'nope'"),
            "Database error: Conversion error from type Text at index: 0, Invalid JSON for x402_intent.inclusion_proof: "
            "expected ident at line 1 column 2");
}

}  // namespace
}  // namespace kestrune::x402
