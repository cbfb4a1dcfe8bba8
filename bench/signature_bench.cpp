// Signature verification throughput: ML-DSA-65 against Ed25519, both through
// the engine's caller-facing checks over a 32-byte message with valid
// signatures. The baseline is Ed25519; the goal is an ML-DSA-65 check that
// costs no more than twice an Ed25519 check.
//
// The ML-DSA-65 case is a valid Wycheproof vector (32-byte message, empty
// context) read from $KESTRUNE_VECTORS_DIR or tests/vectors of the
// source tree; the Ed25519 case is signed here with OpenSSL.
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/crypto/signatures.hpp"

namespace {

using namespace kestrune::crypto;

constexpr double kSecondsPerMeasurement = 2.0;
constexpr int kBatch = 50;  // verifications between clock reads
constexpr double kGoalRatio = 2.0;

std::string vectors_dir() {
  if (const char* env = std::getenv("KESTRUNE_VECTORS_DIR"); env != nullptr && *env != '\0') return env;
#ifdef KESTRUNE_VECTORS_DIR
  return KESTRUNE_VECTORS_DIR;
#else
  return "tests/vectors";
#endif
}

struct MlDsaCase {
  std::vector<uint8_t> public_key, message, signature;
};

bool load_ml_dsa_case(MlDsaCase& out) {
  const std::string path = vectors_dir() + "/wycheproof/mldsa_65_verify_test.json";
  std::ifstream in(path);
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  for (const auto& group : doc["testGroups"]) {
    for (const auto& test : group["tests"]) {
      if (test["result"] != "valid" || test.contains("ctx")) continue;
      auto pk = from_hex(group["publicKey"].get<std::string>());
      auto msg = from_hex(test["msg"].get<std::string>());
      auto sig = from_hex(test["sig"].get<std::string>());
      if (!pk.ok() || !msg.ok() || !sig.ok() || msg->size() != 32) continue;
      out = {std::move(pk).value(), std::move(msg).value(), std::move(sig).value()};
      return true;
    }
  }
  std::fprintf(stderr, "no valid 32-byte ML-DSA-65 case in %s\n", path.c_str());
  return false;
}

struct Ed25519Case {
  std::array<uint8_t, 32> public_key{}, message{};
  std::array<uint8_t, 64> signature{};
};

bool make_ed25519_case(Ed25519Case& c) {
  std::array<uint8_t, 32> seed;
  seed.fill(0x5a);
  c.message = sha256(std::string_view("signature bench"));
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t pk_len = 32, sig_len = 64;
  return key && ctx && EVP_PKEY_get_raw_public_key(key.get(), c.public_key.data(), &pk_len) == 1 &&
         EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestSign(ctx.get(), c.signature.data(), &sig_len, c.message.data(), c.message.size()) == 1;
}

// Verifications per second of fn, which must return true every time.
template <typename Fn>
double per_second(Fn fn, bool& all_true) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < kBatch; ++i) all_true &= fn();  // warm-up
  long count = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  while (elapsed < kSecondsPerMeasurement) {
    for (int i = 0; i < kBatch; ++i) all_true &= fn();
    count += kBatch;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return count / elapsed;
}

}  // namespace

int main() {
  MlDsaCase ml;
  Ed25519Case ed;
  if (!load_ml_dsa_case(ml)) return 1;
  if (!make_ed25519_case(ed)) {
    std::fprintf(stderr, "OpenSSL Ed25519 signing failed\n");
    return 1;
  }
  const std::span<const uint8_t, 32> ml_msg(ml.message.data(), 32);

  bool all_true = true;
  const double ed_rate =
      per_second([&] { return verify_ed25519_signature(ed.message, ed.signature, ed.public_key); }, all_true);
  const double ml_rate =
      per_second([&] { return verify_ml_dsa65_signature(ml_msg, ml.signature, ml.public_key); }, all_true);
  if (!all_true) {
    std::fprintf(stderr, "a valid signature failed to verify\n");
    return 1;
  }
  const double ratio = ed_rate / ml_rate;  // how many Ed25519 checks one ML-DSA-65 check costs
  std::printf("Ed25519 verify (baseline):  %10.0f verifications/s  (%.1f us each)\n", ed_rate, 1e6 / ed_rate);
  std::printf("ML-DSA-65 verify:           %10.0f verifications/s  (%.1f us each)\n", ml_rate, 1e6 / ml_rate);
  std::printf("ML-DSA-65 cost / Ed25519 cost: %.2fx (goal: at most %.1fx) %s\n", ratio, kGoalRatio,
              ratio <= kGoalRatio ? "met" : "NOT met");
  return 0;
}
