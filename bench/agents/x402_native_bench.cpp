// x402 payment intents in the engine: create and sign per second, Ed25519
// beside the hybrid (Ed25519 + ML-DSA-65) scheme, on a fresh database file.
//
//   bench_x402_native_bench [ROUNDS]
//
// - create: X402PaymentIntentRepository::create (one BEGIN IMMEDIATE
//   transaction with the nonce read, the digest and the insert, then the
//   read-back);
// - sign Ed25519: X402PaymentIntentRepository::sign of those intents, each
//   signed beforehand by the payer's key (the payer's signing is not timed);
// - sign hybrid: the same operation on the hybrid intents of the committed
//   signature fixture (made offline: the engine only verifies ML-DSA-65),
//   inserted by SQL and put back to created between rounds (not timed).
//
// Prints "key value" lines, then the ratios. Each figure is the best of
// five rounds.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/json.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;

// The highest rate of these rounds is reported, as other load on the machine can only slow a round
// down.
constexpr int kBestOf = 5;

// Leaves through std::exit, which does not unwind main: the locals there are not destroyed and the
// database directory stays on disk until the next run clears it.
[[noreturn]] void fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), why.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The payer's wallet: Ed25519 over the 32 digest bytes.
struct Payer {
  // Owned here: created in the constructor, freed in the destructor. main keeps one instance and
  // never copies it.
  EVP_PKEY* key = nullptr;
  std::string public_hex;
  Payer() {
    std::uint8_t seed[32];
    // A fixed seed gives the same key pair, and so the same public_hex, in every run.
    std::fill(std::begin(seed), std::end(seed), 0x5a);
    key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    std::uint8_t pub[32];
    // Goes in as the buffer's capacity and comes back as the number of bytes written, 32 for
    // Ed25519.
    std::size_t len = sizeof pub;
    EVP_PKEY_get_raw_public_key(key, pub, &len);
    public_hex = crypto::to_hex(std::span<const std::uint8_t>(pub, len));
  }
  ~Payer() { EVP_PKEY_free(key); }
  std::string sign(const x402::Digest& digest) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::uint8_t sig[64];
    std::size_t len = sizeof sig;
    // The digest type must be null for Ed25519, which hashes internally. For the same reason
    // OpenSSL offers it only through the one-shot EVP_DigestSign, not through update and final
    // calls.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, sig, &len, digest.data(), digest.size());
    EVP_MD_CTX_free(ctx);
    return crypto::to_hex(std::span<const std::uint8_t>(sig, len));
  }
};

// The path starts at a directory fixed at compile time, so the program runs from any working
// directory but needs the source tree to be still there.
json::Value load_fixture() {
  const std::string path = std::string(KESTRUNE_SOURCE_DIR) + "/tests/engine/fixtures/x402_signatures.json";
  std::ifstream in(path);
  if (!in) fail("open", path);
  std::stringstream text;
  text << in.rdbuf();
  auto doc = json::parse(text.str());
  if (!doc.ok()) fail("parse", path);
  return doc.value();
}

}  // namespace

int main(int argc, char** argv) {
  // The number of intents per round, not of rounds: the default makes 5 x 400 = 2000 Ed25519
  // intents.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrune_x402_bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "x402.db").string();
  auto pool = storage::open_database(storage::default_database_config(path));
  if (!pool.ok()) fail("open", pool.error().message());
  x402::SqliteX402PaymentIntentRepository intents(pool.value());
  const Payer payer;

  double best_create = 0, best_sign_ed = 0, best_sign_hybrid = 0;
  // Every round makes its own intents, because signing takes them out of the created status.
  // Earlier rows stay, so with the default the fifth round starts on a table of 1600.
  for (int round = 0; round < kBestOf; ++round) {
    std::vector<x402::X402PaymentIntent> made;
    // Reserved before the clock starts, so that growing the vector is not timed.
    made.reserve(rounds);
    Clock::time_point t = Clock::now();
    for (int i = 0; i < rounds; ++i) {
      x402::CreateX402PaymentIntent input;
      input.payer_address = "0xbench-payer-" + std::to_string(round);
      input.payee_address = "0xmerchant";
      input.amount = 1000 + i;
      input.asset = X402Asset::Usdc;
      input.network = X402Network::Base;
      input.payer_signature_scheme = X402SignatureScheme::Ed25519;
      auto intent = intents.create(input);
      if (!intent.ok()) fail("create", intent.error().message());
      made.push_back(std::move(intent).value());
    }
    best_create = std::max(best_create, rounds / seconds_since(t));

    std::vector<x402::SignX402PaymentIntent> inputs;
    inputs.reserve(made.size());
    for (const x402::X402PaymentIntent& intent : made) {
      x402::SignX402PaymentIntent input;
      input.intent_id = intent.id;
      // The hash is computed from the intent that create returned, so this can only happen after
      // the create loop.
      input.payer_signature = payer.sign(x402::compute_x402_signing_hash(intent));
      input.payer_public_key = payer.public_hex;
      inputs.push_back(std::move(input));
    }
    t = Clock::now();
    for (x402::SignX402PaymentIntent& input : inputs) {
      // Copied out first: the order in which arguments are evaluated is unspecified, so the id
      // must not be read from input in the call that moves it.
      const Uuid id = input.intent_id;
      auto signed_intent = intents.sign(id, std::move(input));
      if (!signed_intent.ok()) fail("sign ed25519", signed_intent.error().message());
    }
    best_sign_ed = std::max(best_sign_ed, rounds / seconds_since(t));
  }

  // The hybrid intents of the fixture, signed over and over.
  const json::Value fixture = load_fixture();
  const std::string ed_key = fixture.find("ed25519_public_key")->as_string();
  // The ML-DSA key and signatures are passed as raw bytes, whereas the Ed25519 ones stay hex text.
  const std::vector<std::uint8_t> ml_key = crypto::from_hex(fixture.find("ml_dsa_65_public_key")->as_string()).value();
  struct Hybrid {
    Uuid id;
    x402::SignX402PaymentIntent input;
  };
  std::vector<Hybrid> hybrids;
  for (const json::Value& f : fixture.find("intents")->as_array()) {
    if (f.find("scheme")->as_string() != "ed25519_ml_dsa65") continue;
    const Uuid id = Uuid::new_v4();
    const std::string network = f.find("network")->as_string();
    // Plain SQL lets the row carry the nonce and valid_until of the fixture, which create would
    // not take over, since it reads the nonce itself. The id is new in each run, so the stored
    // signatures verify only as long as the signing hash leaves it out.
    auto inserted = storage::execute_autocommit(
        pool.value(),
        "INSERT INTO x402_payment_intents (id, status, payer_address, payee_address, amount, amount_decimal, asset, "
        "network, chain_id, created_at_unix, valid_until, nonce, payer_signature_scheme, created_at, updated_at) "
        "VALUES (?, 'created', ?, ?, ?, '1', ?, ?, ?, 0, ?, ?, 'ed25519_ml_dsa65', ?, ?)",
        {id.to_string(), f.find("payer_address")->as_string(), f.find("payee_address")->as_string(),
         static_cast<std::int64_t>(f.find("amount")->as_u64()), f.find("asset")->as_string(), network,
         static_cast<std::int64_t>(x402_network_chain_id(parse_x402_network(network).value())),
         static_cast<std::int64_t>(f.find("valid_until")->as_u64()),
         static_cast<std::int64_t>(f.find("nonce")->as_u64()), storage::now_text(), storage::now_text()});
    if (!inserted.ok()) fail("insert fixture", inserted.error().message());
    x402::SignX402PaymentIntent input;
    input.intent_id = id;
    input.payer_signature = f.find("ed25519_signature")->as_string();
    input.payer_public_key = ed_key;
    input.ml_dsa_65_signature = crypto::from_hex(f.find("ml_dsa_65_signature")->as_string()).value();
    input.ml_dsa_65_public_key = ml_key;
    hybrids.push_back({id, std::move(input)});
  }
  // The loop below takes an index modulo hybrids.size(), which must not be zero.
  if (hybrids.empty()) fail("fixture", "no hybrid intents");
  // A quarter of the Ed25519 count, but at least one: 400 gives 100, and 3 gives 0, raised to 1.
  const int hybrid_rounds = std::max(1, rounds / 4);
  for (int round = 0; round < kBestOf; ++round) {
    // Adds up the sign calls alone, as the resets between them must stay out of the figure.
    double spent = 0;
    for (int i = 0; i < hybrid_rounds; ++i) {
      // Takes the intents in turn: with three of them, i = 0 to 4 picks 0, 1, 2, 0, 1.
      const Hybrid& h = hybrids[static_cast<std::size_t>(i) % hybrids.size()];
      const Clock::time_point t = Clock::now();
      // Passed without std::move, unlike the Ed25519 inputs, because later iterations sign with
      // the same input again.
      auto signed_intent = intents.sign(h.id, h.input);
      spent += seconds_since(t);
      if (!signed_intent.ok()) fail("sign hybrid", signed_intent.error().message());
      // Without this the next pass over the same intent would find it already signed.
      auto reset = storage::execute_autocommit(
          pool.value(),
          "UPDATE x402_payment_intents SET status = 'created', payer_signature = NULL, payer_public_key = NULL, "
          "payer_signature_bundle = NULL, payer_public_key_bundle = NULL WHERE id = ?",
          {h.id.to_string()});
      if (!reset.ok()) fail("reset", reset.error().message());
    }
    best_sign_hybrid = std::max(best_sign_hybrid, hybrid_rounds / spent);
  }

  // Adds the times per intent, not the rates: 1000 creates/s and 4000 signs/s take 1 ms + 0.25 ms,
  // so 800 intents/s.
  auto both = [](double create, double sign) { return 1.0 / (1.0 / create + 1.0 / sign); };
  std::printf("create_per_s %.1f\n", best_create);
  std::printf("sign_ed25519_per_s %.1f\n", best_sign_ed);
  std::printf("sign_hybrid_per_s %.1f\n", best_sign_hybrid);
  std::printf("create_sign_ed25519_per_s %.1f\n", both(best_create, best_sign_ed));
  std::printf("create_sign_hybrid_per_s %.1f\n", both(best_create, best_sign_hybrid));
  // Above 1 means Ed25519 is faster: 2000/s against 500/s prints 4.00. The create+sign ratio lies
  // nearer 1, as both sides share the create time: with 1000 creates/s it is 666.7 / 333.3 = 2.00.
  std::printf("ratio sign ed25519/hybrid %.2f\n", best_sign_ed / best_sign_hybrid);
  std::printf("ratio create+sign ed25519/hybrid %.2f\n",
              both(best_create, best_sign_ed) / both(best_create, best_sign_hybrid));
  std::filesystem::remove_all(dir);
  return 0;
}
