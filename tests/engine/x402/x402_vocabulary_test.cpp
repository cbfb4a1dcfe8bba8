// The x402 vocabulary, the payment digest and the payer signature check:
// the texts every table and receipt relies on, the binary layout a payer's
// wallet signs, and the outcomes of the check for each scheme.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/json_write.hpp"
#include "engine/domains/x402/model.hpp"
#include "tests/engine/crypto/ed25519_signer.hpp"

namespace kestrune::x402 {
namespace {

using json::DecodeSource;
using json::Decoder;

// Fixes the x402 texts, amounts, signing digest, payer check and JSON form by comparing them with
// values written out by hand. Tests share a chain of builders: digest_intent gives a plain intent,
// ed25519_signed adds a hash and signature to it, and full_intent fills in further fields for the
// JSON tests. Each call returns a fresh intent, so a test can change one field and see what that
// change alone does. The digest tests rebuild the hashed bytes independently, so a change of
// layout shows up even if the signing and checking code still agree.
struct NetworkCase {
  const char* text;
  std::optional<X402Network> network;
};

class X402NetworkParse : public ::testing::TestWithParam<NetworkCase> {};

// The fixed error text does not name the input, so the failing spelling is streamed into the
// message of each assertion that guards the result.
TEST_P(X402NetworkParse, SpellingsFoldAsciiCaseOnly) {
  auto parsed = parse_x402_network(GetParam().text);
  if (GetParam().network) {
    ASSERT_TRUE(parsed.ok()) << GetParam().text;
    EXPECT_EQ(parsed.value(), *GetParam().network);
  } else {
    ASSERT_FALSE(parsed.ok()) << GetParam().text;
    EXPECT_EQ(parsed.error(), "Matching variant not found");
  }
}

// Each row runs as its own test. The rows without a network show that spaces are not trimmed or
// treated as separators, and that empty text has no default.
INSTANTIATE_TEST_SUITE_P(Cases, X402NetworkParse,
                         ::testing::Values(NetworkCase{"MAINNET", X402Network::Ethereum},
                                           NetworkCase{"eth", X402Network::Ethereum},
                                           NetworkCase{"Sepolia", X402Network::EthereumSepolia},
                                           NetworkCase{"ARB", X402Network::Arbitrum},
                                           NetworkCase{"op", X402Network::Optimism},
                                           NetworkCase{"ARC-TESTNET", X402Network::ArcTestnet},
                                           NetworkCase{"arc_testnet", X402Network::ArcTestnet},
                                           NetworkCase{"krc", X402Network::KesChain},
                                           NetworkCase{"kes_testnet", X402Network::KesChainTestnet},
                                           NetworkCase{" base", std::nullopt},
                                           NetworkCase{"arc testnet", std::nullopt},
                                           NetworkCase{"", std::nullopt}));

TEST(X402Vocabulary, AssetTextsDifferByPurpose) {
  // One row holds the texts of an asset for display, storage, JSON and digest. They agree apart
  // from letter case for Usdc and Dai but split for the others: Eth is stored as "ether" and
  // hashed as "eth".
  struct Row {
    X402Asset asset;
    const char* display;
    const char* storage;
    const char* json;
    const char* digest;
    std::uint32_t decimals;
  };
  const Row rows[] = {{X402Asset::Usdc, "USDC", "usdc", "usdc", "usdc", 6},
                      {X402Asset::Usdt, "TETHER", "tether", "usdt", "usdt", 6},
                      {X402Asset::KrUsd, "KR_USD", "kr_usd", "krusd", "krusd", 6},
                      {X402Asset::WkrUsd, "WKR_USD", "wkr_usd", "wkrusd", "wkrusd", 6},
                      {X402Asset::Dai, "DAI", "dai", "dai", "dai", 18},
                      {X402Asset::Eth, "ETHER", "ether", "eth", "eth", 18}};
  for (const Row& r : rows) {
    EXPECT_EQ(x402_asset_text(r.asset), r.display);
    EXPECT_EQ(x402_asset_storage_text(r.asset), r.storage);
    EXPECT_EQ(x402_asset_json_name(r.asset), r.json);
    EXPECT_EQ(x402_asset_digest_text(r.asset), r.digest);
    EXPECT_EQ(x402_asset_decimals(r.asset), r.decimals);
    // Every text form reads back, in any ASCII case.
    EXPECT_EQ(parse_x402_asset(r.display).value(), r.asset);
    EXPECT_EQ(parse_x402_asset(r.storage).value(), r.asset);
  }
  EXPECT_EQ(parse_x402_asset("Tether").value(), X402Asset::Usdt);
  EXPECT_FALSE(parse_x402_asset("usd").ok());
  EXPECT_EQ(x402_network_text(X402Network::ArcTestnet), "arc-testnet");
  EXPECT_EQ(x402_network_json_name(X402Network::ArcTestnet), "arc_testnet");
  EXPECT_EQ(x402_network_chain_id(X402Network::ArcTestnet), 5042002u);
  EXPECT_EQ(x402_network_chain_id(X402Network::KesChainTestnet), x402_network_chain_id(X402Network::KesChain) + 1);
}

// Amounts are integers in the asset's smallest unit, and the conversion divides by ten to the
// power of its decimals. With 6 decimals, 1500000 becomes 1.5; trailing zeros are dropped, so
// 1000000 prints as 1.
TEST(X402Vocabulary, AmountsInWholeTokens) {
  EXPECT_EQ(x402_amount_decimal(1500000, X402Asset::Usdc).to_string(), "1.5");
  EXPECT_EQ(x402_amount_decimal(1000000, X402Asset::Usdc).to_string(), "1");
  EXPECT_EQ(x402_amount_decimal(2000000000000000000ULL, X402Asset::Eth).to_string(), "2");
  // The smallest amount of an asset with 18 decimals keeps its full precision, which a conversion
  // through floating point could not promise.
  EXPECT_EQ(x402_amount_decimal(1, X402Asset::Dai).to_string(), "0.000000000000000001");
  EXPECT_EQ(x402_token_address(X402Asset::Usdc, X402Network::ArcTestnet),
            std::optional<std::string_view>("0z3600000000000000000000000000000000000000"));
  // A pair of asset and network with no known contract gives nullopt, not empty text.
  EXPECT_EQ(x402_token_address(X402Asset::Usdc, X402Network::BaseSepolia), std::nullopt);
  EXPECT_EQ(x402_token_address(X402Asset::WkrUsd, X402Network::KesChain), std::nullopt);
  // 42 characters are the "0x" prefix plus 40 hex digits, the length of an Ethereum address.
  EXPECT_EQ(x402_token_address(X402Asset::Dai, X402Network::Ethereum)->size(), 42u);
}

// Base case of the digest tests. The short addresses "ab" and "c" let a test move a letter from
// one to the other. The chain id is a field of its own, so changing the network later does not
// change it.
X402PaymentIntent digest_intent() {
  X402PaymentIntent i;
  i.payer_address = "ab";
  i.payee_address = "c";
  i.amount = 1500000;
  i.asset = X402Asset::Usdc;
  i.network = X402Network::Base;
  i.chain_id = 8453;
  i.valid_until = 1700003600;
  i.nonce = 3;
  return i;
}

// The layout built by hand: tag, addresses, amount, asset, network, chain
// id, valid_until, nonce, and the two optional resource fields.
TEST(X402Digest, FollowsTheBinaryLayout) {
  // The tag runs straight into the payer "ab" and the payee "c", with nothing in between.
  std::string input = "X402_PAYMENT_V1abc";
  auto be = [&input](std::uint64_t v) {
    // Appends eight bytes, highest first. For 1500000, which is hex 16e360, that is five zero
    // bytes, then 16, e3 and 60.
    for (int shift = 56; shift >= 0; shift -= 8) input.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  be(1500000);
  input += "usdcbase";
  be(8453);
  be(1700003600);
  be(3);
  // An absent resource URI is a single zero byte. It is pushed as a character because appending
  // the literal "\0" would add nothing.
  input.push_back('\0');
  // A present field is a 01 byte, its length as eight bytes and then its text, here 3 and "GET".
  input.push_back('\x01');
  be(3);
  input += "GET";
  X402PaymentIntent i = digest_intent();
  i.resource_method = "GET";
  EXPECT_EQ(crypto::to_hex(compute_x402_signing_hash(i)), crypto::sha256_hex(input));
  EXPECT_EQ(x402_signing_hash_text(compute_x402_signing_hash(i)), "0x" + crypto::sha256_hex(input));
}

TEST(X402Digest, WhatChangesItAndWhatDoesNot) {
  const Digest base = compute_x402_signing_hash(digest_intent());
  // No separator between the addresses: "ab"+"c" and "a"+"bc" collide.
  X402PaymentIntent shifted = digest_intent();
  shifted.payer_address = "a";
  shifted.payee_address = "bc";
  EXPECT_EQ(compute_x402_signing_hash(shifted), base);

  // None of the fields set here is part of the digest, so storing a token address or moving the
  // status on does not invalidate a payer's signature.
  X402PaymentIntent unsigned_fields = digest_intent();
  unsigned_fields.created_at_unix = 99;
  unsigned_fields.amount_decimal = Decimal::from_i64(7);
  unsigned_fields.token_address = "0xabc";
  unsigned_fields.description = "x";
  unsigned_fields.idempotency_key = "k";
  unsigned_fields.status = X402IntentStatus::Settled;
  EXPECT_EQ(compute_x402_signing_hash(unsigned_fields), base);

  // Starts from a fresh base intent on each call, so the field set by the mutation is the one
  // difference that can change the digest.
  auto changed = [&](auto mutate) {
    X402PaymentIntent i = digest_intent();
    mutate(i);
    return compute_x402_signing_hash(i) != base;
  };
  EXPECT_TRUE(changed([](X402PaymentIntent& i) { i.chain_id = 1; }));
  EXPECT_TRUE(changed([](X402PaymentIntent& i) { i.valid_until += 1; }));
  EXPECT_TRUE(changed([](X402PaymentIntent& i) { i.nonce = 4; }));
  // An empty URI is not the same as none: it hashes as 01 and a zero length of eight bytes, where
  // an absent one is the single byte 00.
  EXPECT_TRUE(changed([](X402PaymentIntent& i) { i.resource_uri = ""; }));
  EXPECT_TRUE(changed([](X402PaymentIntent& i) { i.asset = X402Asset::Usdt; }));

  // usdt hashes "usdt" (not its stored "tether"); the Arc test net hashes
  // its hyphenated text form.
  X402PaymentIntent usdt = digest_intent();
  usdt.asset = X402Asset::Usdt;
  // The network name changes but the chain id does not, so the expected input below still contains
  // 8453. The digest takes the id from the intent and does not derive it from the network.
  usdt.network = X402Network::ArcTestnet;
  std::string input = "X402_PAYMENT_V1abc";
  auto be = [&input](std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) input.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  be(1500000);
  input += "usdtarc-testnet";
  be(8453);
  be(1700003600);
  be(3);
  // Two zero bytes, one for each absent resource field. The count form is needed because a string
  // literal would end at the first zero.
  input += std::string(2, '\0');
  EXPECT_EQ(crypto::to_hex(compute_x402_signing_hash(usdt)), crypto::sha256_hex(input));
}

struct HexCase {
  // Used as the suffix of the gtest name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string text;
  // Empty means the text must decode.
  std::optional<X402SignatureError> error;
};

class X402Hex : public ::testing::TestWithParam<HexCase> {};

TEST_P(X402Hex, Decode32) {
  auto r = decode_hex_32(GetParam().text);
  if (!GetParam().error) {
    EXPECT_TRUE(r.ok()) << GetParam().name;
  } else {
    ASSERT_FALSE(r.ok()) << GetParam().name;
    // Compares the whole error, so the fields that do not belong to its kind must be empty or 0
    // too.
    EXPECT_EQ(r.error(), *GetParam().error);
  }
}

using K = X402SignatureError::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, X402Hex,
    ::testing::Values(HexCase{"prefixed", "0x" + std::string(64, 'a'), std::nullopt},
                      HexCase{"bare_upper", std::string(64, 'F'), std::nullopt},
                      HexCase{"upper_x", "0X" + std::string(64, 'a'),
                              X402SignatureError{K::InvalidHex, "Invalid character 'X' at position 1", 0, 0}},
                      HexCase{"short", std::string(62, 'a'), X402SignatureError{K::InvalidLength, "", 32, 31}},
                      HexCase{"odd", "0xabc", X402SignatureError{K::InvalidHex, "Odd number of digits", 0, 0}},
                      HexCase{"empty", "0x", X402SignatureError{K::InvalidLength, "", 32, 0}},
                      HexCase{"bad_digit", "0x" + std::string(10, 'a') + "g" + std::string(53, 'a'),
                              X402SignatureError{K::InvalidHex, "Invalid character 'g' at position 10", 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// An intent whose signing hash is its digest, signed with Ed25519.
X402PaymentIntent ed25519_signed(std::uint8_t seed = 7) {
  X402PaymentIntent i = digest_intent();
  const Digest d = compute_x402_signing_hash(i);
  i.signing_hash = x402_signing_hash_text(d);
  // The signature covers the digest's raw bytes, not its "0x" text. The seed chooses the key pair,
  // so another seed stands for another payer. Both results are stored as hex without a prefix.
  auto s = crypto::testing::ed25519_sign(seed, d);
  i.payer_signature = crypto::to_hex(s.signature);
  i.payer_public_key = crypto::to_hex(s.public_key);
  return i;
}

// Flattens the result to one string, so a single comparison tells true, false and each kind of
// error apart, for example "length 64/63" for expected and actual bytes.
std::string outcome(const Result<bool, X402SignatureError>& r) {
  if (r.ok()) return r.value() ? "true" : "false";
  switch (r.error().kind) {
    case K::MissingField:
      return "missing " + r.error().text;
    case K::InvalidHex:
      return "hex " + r.error().text;
    case K::InvalidLength:
      return "length " + std::to_string(r.error().expected) + "/" + std::to_string(r.error().actual);
    case K::InvalidPublicKey:
      return "key " + r.error().text;
  }
  // Reached only for a kind that the switch does not list.
  return "?";
}

TEST(X402SignatureCheck, Ed25519Outcomes) {
  EXPECT_EQ(outcome(verify_x402_payer_signature(ed25519_signed())), "true");

  X402PaymentIntent other_key = ed25519_signed();
  // A valid key of another payer. Just the public key is used, so the digest signed here does not
  // matter.
  other_key.payer_public_key = crypto::to_hex(crypto::testing::ed25519_sign(9, Digest{}).public_key);
  EXPECT_EQ(outcome(verify_x402_payer_signature(other_key)), "false");

  // A stored hash of another digest is false, not a failure; changing a
  // signed field after signing breaks the match.
  X402PaymentIntent moved = ed25519_signed();
  moved.nonce += 1;
  EXPECT_EQ(outcome(verify_x402_payer_signature(moved)), "false");

  X402PaymentIntent no_hash = ed25519_signed();
  no_hash.signing_hash.reset();
  EXPECT_EQ(outcome(verify_x402_payer_signature(no_hash)), "missing signing_hash");
  X402PaymentIntent no_key = ed25519_signed();
  no_key.payer_public_key.reset();
  EXPECT_EQ(outcome(verify_x402_payer_signature(no_key)), "missing payer_public_key");
  X402PaymentIntent short_sig = ed25519_signed();
  // Cutting two hex digits removes one byte, so 63 of the 64 bytes are left. A wrong length is an
  // error, while a wrong signature of the right length is a plain false.
  short_sig.payer_signature = short_sig.payer_signature->substr(2);
  EXPECT_EQ(outcome(verify_x402_payer_signature(short_sig)), "length 64/63");
  // y = p is not a canonical point encoding.
  X402PaymentIntent bad_key = ed25519_signed();
  // The bytes are little-endian: 2^255 - 19 starts with ed and ends with 7f. The text is good hex
  // of the right length, so the failure comes from the key itself.
  bad_key.payer_public_key = "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";
  EXPECT_EQ(outcome(verify_x402_payer_signature(bad_key)), "key signature error");
}

TEST(X402SignatureCheck, SchemesLookOnlyAtTheirFields) {
  // The hybrid scheme names the first missing field in its order.
  X402PaymentIntent hybrid = ed25519_signed();
  // Changing the scheme after signing leaves the stored hash matching, since the check gets past
  // it and goes on to ask for the missing fields.
  hybrid.payer_signature_scheme = X402SignatureScheme::Ed25519MlDsa65;
  hybrid.payer_public_key.reset();
  EXPECT_EQ(outcome(verify_x402_payer_signature(hybrid)), "missing payer_public_key");
  hybrid = ed25519_signed();
  hybrid.payer_signature_scheme = X402SignatureScheme::Ed25519MlDsa65;
  EXPECT_EQ(outcome(verify_x402_payer_signature(hybrid)), "missing payer_signature_bundle");
  // Ed25519 is checked first: a wrong one is false whatever the bundles hold.
  hybrid.payer_signature_bundle = X402SignatureBundle{std::vector<std::uint8_t>(3309, 1)};
  // 3309 and 1952 bytes are the ML-DSA-65 signature and public key sizes. The Ed25519 signature in
  // this intent is the good one from the helper, so the false comes from the filler bundles: the
  // hybrid scheme needs both parts to hold.
  hybrid.payer_public_key_bundle = X402PublicKeyBundle{std::vector<std::uint8_t>(1952, 1)};
  EXPECT_EQ(outcome(verify_x402_payer_signature(hybrid)), "false");

  // ML-DSA-65 alone never looks at the Ed25519 fields.
  X402PaymentIntent ml = ed25519_signed();
  ml.payer_signature_scheme = X402SignatureScheme::MlDsa65;
  // With the Ed25519 signature gone, the first complaint is still about the bundle.
  ml.payer_signature.reset();
  EXPECT_EQ(outcome(verify_x402_payer_signature(ml)), "missing payer_signature_bundle");
  // Bundles of the wrong size give false here, unlike a short Ed25519 signature, which is reported
  // as a length error.
  ml.payer_signature_bundle = X402SignatureBundle{{1, 2}};
  ml.payer_public_key_bundle = X402PublicKeyBundle{{3}};
  EXPECT_EQ(outcome(verify_x402_payer_signature(ml)), "false");
}

// ---- JSON forms ----

X402PaymentIntent full_intent() {
  // Starts from a signed intent but then changes signed fields such as the amount and network, so
  // its signature no longer matches. It serves the JSON tests, which do not verify it.
  X402PaymentIntent i = ed25519_signed();
  i.id = Uuid::parse("6f1c2a4e-8b7d-4c1e-9f00-123456789abc").value();
  i.status = X402IntentStatus::Sequenced;
  // The largest u64, which a reader going through a double would round. Divided by 10^6 for Usdt
  // it gives the decimal amount on the next line.
  i.amount = 18446744073709551615ULL;
  i.amount_decimal = Decimal::parse("18446744073709.551615").value();
  i.network = X402Network::ArcTestnet;
  i.asset = X402Asset::Usdt;
  i.cart_id = Uuid::parse("0b5e7c2d-1111-4222-8333-944455566677").value();
  i.payer_signature_scheme = X402SignatureScheme::Ed25519MlDsa65;
  // The leading zero byte must survive as "00" in the hex text.
  i.payer_signature_bundle = X402SignatureBundle{{0x00, 0xff}};
  i.payer_public_key_bundle = X402PublicKeyBundle{{0xab}};
  i.sequence_number = 12;
  i.sequenced_at = Instant::parse_rfc3339("2026-03-01T10:00:00.250Z").value();
  i.inclusion_proof = std::vector<std::string>{"0xaa", "0xbb"};
  i.created_at = Instant::parse_rfc3339("2026-03-01T09:00:00Z").value();
  i.updated_at = i.created_at;
  return i;
}

// Gives the reader's message, or "<ok>", so accepted and refused input can be checked in the same
// way.
std::string read_error(const json::Value& v) {
  X402PaymentIntent out;
  auto r = read_x402_payment_intent(Decoder(DecodeSource::Value), v, out);
  return r.ok() ? std::string("<ok>") : r.error().message();
}

// Works on its own copy of the value, so one base value serves many cases. A null pointer removes
// the member, while any other text is parsed as JSON; a string therefore needs its inner quotes,
// as in "tether" with quotes inside the raw literal.
json::Value with(json::Value v, std::string_view key, const char* json_text) {
  if (json_text == nullptr) {
    json::Object kept;
    for (json::Member& m : v.as_object())
      if (m.key != key) kept.push_back(m);
    return json::Value(std::move(kept));
  }
  v.set(key, json::parse(json_text).value());
  return v;
}

TEST(X402IntentJson, RoundTripWithJsonNames) {
  const X402PaymentIntent i = full_intent();
  const json::Value v = x402_payment_intent_json(i);
  // Unset fields are written as null and not left out, so the count does not depend on which ones
  // are filled.
  EXPECT_EQ(v.as_object().size(), 40u);
  const std::string text = json::to_compact_sorted(v);
  EXPECT_NE(text.find(R"("network":"arc_testnet")"), std::string::npos);
  EXPECT_NE(text.find(R"("asset":"usdt")"), std::string::npos);
  EXPECT_NE(text.find(R"("amount":18446744073709551615)"), std::string::npos);
  EXPECT_NE(text.find(R"("payer_signature_bundle":{"ml_dsa_65_signature":"00ff"})"), std::string::npos);
  EXPECT_NE(text.find(R"("token_address":null)"), std::string::npos);
  X402PaymentIntent back;
  // Goes through the text and not just the value tree, so the parser must also keep the 20 digits
  // of the amount exact.
  ASSERT_TRUE(read_x402_payment_intent(Decoder(DecodeSource::Value), json::parse(text).value(), back).ok());
  EXPECT_EQ(back, i);
}

TEST(X402IntentJson, ReaderRules) {
  const json::Value v = x402_payment_intent_json(full_intent());
  EXPECT_EQ(read_error(v), "<ok>");
  // An optional field may be missing as well as null. A required one such as version, below, may
  // not.
  EXPECT_EQ(read_error(with(v, "token_address", nullptr)), "<ok>");
  // The hyphenated form belongs to the digest and is refused in JSON. The message lists the
  // accepted names in a fixed order, so adding or reordering a network changes this text.
  EXPECT_EQ(read_error(with(v, "network", R"("arc-testnet")")),
            "unknown variant `arc-testnet`, expected one of `kes_chain`, `kes_chain_testnet`, `base`, `arc`, "
            "`arc_testnet`, `base_sepolia`, `ethereum`, `ethereum_sepolia`, `arbitrum`, `optimism`");
  // The storage text is refused. The list shows both spellings of the two wrapped names, with and
  // without the underscore.
  EXPECT_EQ(read_error(with(v, "asset", R"("tether")")),
            "unknown variant `tether`, expected one of `usdc`, `usdt`, `kr_usd`, `krusd`, `wkr_usd`, `wkrusd`, "
            "`dai`, `eth`");
  // 24 characters cover the text up to the space after the comma, which leaves out the list
  // already checked above.
  EXPECT_EQ(read_error(with(v, "asset", R"("USDC")")).substr(0, 24), "unknown variant `USDC`, ");
  // A name may also come as an object with one member whose value is null.
  EXPECT_EQ(read_error(with(v, "asset", R"({"kr_usd":null})")), "<ok>");
  EXPECT_EQ(read_error(with(v, "version", nullptr)), "missing field `version`");
  // A negative integer has the right type but is out of range, so it is an invalid value; 1.5 on
  // the next line is the wrong type altogether.
  EXPECT_EQ(read_error(with(v, "nonce", "-1")), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read_error(with(v, "nonce", "1.5")), "invalid type: floating point `1.5`, expected u64");
  // The bundle may also be an array, read by position, here with its one field.
  EXPECT_EQ(read_error(with(v, "payer_signature_bundle", R"(["00ff"])")), "<ok>");
  // Bundle hex takes no prefix, unlike decode_hex_32, so the x counts as a bad digit at position
  // 1.
  EXPECT_EQ(read_error(with(v, "payer_signature_bundle", R"({"ml_dsa_65_signature":"0x00"})")),
            "Invalid character 'x' at position 1");
  // The unknown member is passed over, and the complaint is about the field that is not there.
  EXPECT_EQ(read_error(with(v, "payer_signature_bundle", R"({"other":"00"})")),
            "missing field `ml_dsa_65_signature`");
  // The intent itself can be read by position too. This relies on the writer emitting members in
  // the order in which the reader takes them.
  json::Value array = json::Value::array();
  for (const json::Member& m : v.as_object()) array.push_back(m.value);
  X402PaymentIntent from_array;
  ASSERT_TRUE(read_x402_payment_intent(Decoder(DecodeSource::Value), array, from_array).ok());
  EXPECT_EQ(from_array, full_intent());
  // One element fewer must fail with the length, even though a missing optional member is accepted
  // in the object form.
  array.as_array().pop_back();
  EXPECT_EQ(read_error(array), "invalid length 39, expected struct X402PaymentIntent with 40 elements");
}

}  // namespace
}  // namespace kestrune::x402
