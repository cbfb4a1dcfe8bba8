// The x402 vocabulary every x402 and agent-commerce table shares: the text
// forms of networks and assets, the EVM chain id of each network, the
// decimals of each asset, and the payer signature schemes.
//
// A network has one text form (stored in single-network columns, bound to
// filters, hashed; the Arc test net is "arc-testnet") and a JSON name
// ("arc_testnet"). An asset has a display text ("TETHER"), a storage text
// (the display text in lower case, "tether"), a JSON name ("usdt") and a
// digest text (its variant name in lower case, "usdt").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/enum_table.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/result.hpp"
#include "engine/core/status_enums.hpp"

namespace kestrune {

// ---- Networks ----

inline constexpr std::size_t kX402NetworkCount = 10;
// "kes_chain", ..., "arc-testnet", ...: stored, bound and hashed.
std::string_view x402_network_text(X402Network network);
// The JSON names in declaration order ("arc_testnet" for the Arc test net).
inline constexpr std::array<std::string_view, kX402NetworkCount> kX402NetworkJsonNames = {
    "kes_chain", "kes_chain_testnet", "base",     "arc",      "arc_testnet",
    "base_sepolia", "ethereum", "ethereum_sepolia", "arbitrum", "optimism"};
std::string_view x402_network_json_name(X402Network network);
// The chain id written on intents of the network. The own chain and its
// test net are two consecutive settings.
inline constexpr std::uint64_t kKesChainId = 7402001;
std::uint64_t x402_network_chain_id(X402Network network);
// Text forms, JSON names and the aliases ("kes", "krc", "kes_testnet",
// "eth", "mainnet", "sepolia", "arb", "op"), ASCII case ignored, nothing
// trimmed; anything else fails with "Matching variant not found".
Result<X402Network, std::string> parse_x402_network(std::string_view text);
// The public test networks (kes_chain_testnet, arc-testnet, base_sepolia,
// ethereum_sepolia): their tokens carry no value, so a payment settled there
// pays for nothing unless the store chose to accept them.
bool x402_network_is_testnet(X402Network network);

// ---- Assets ----

// The display text (x402_asset_text) in lower case: "usdc", "tether",
// "kr_usd", "wkr_usd", "dai", "ether".
std::string_view x402_asset_storage_text(X402Asset asset);
// Written JSON names: "usdc", "usdt", "krusd", "wkrusd", "dai", "eth".
std::string_view x402_asset_json_name(X402Asset asset);
// The JSON names a reader accepts, in the order its failure lists them.
inline constexpr std::array<std::string_view, 8> kX402AssetJsonNamesRead = {"usdc", "usdt", "kr_usd", "krusd",
                                                                            "wkr_usd", "wkrusd", "dai", "eth"};
X402Asset x402_asset_of_json_name_index(std::size_t index);
// The variant name in lower case: "usdc", "usdt", "krusd", "wkrusd", "dai", "eth".
std::string_view x402_asset_digest_text(X402Asset asset);
// Decimal places of one whole token: 6, or 18 for dai and eth.
std::uint32_t x402_asset_decimals(X402Asset asset);
// The currency one whole token is worth: "USD" for the dollar stablecoins
// (usdc, tether, kr_usd, wkr_usd, dai); none for ether, whose price floats.
std::optional<std::string_view> x402_asset_currency(X402Asset asset);
// "usdc", "usdt", "tether", "krusd", "kr_usd", "wkrusd", "wkr_usd", "dai",
// "eth", "ether", ASCII case ignored; else "Matching variant not found".
Result<X402Asset, std::string> parse_x402_asset(std::string_view text);

// ---- Signature schemes ----

enum class X402SignatureScheme : std::uint8_t { Ed25519, MlDsa65, Ed25519MlDsa65 };
inline constexpr std::array<std::string_view, 3> kX402SignatureSchemeTexts = {"ed25519", "ml_dsa65",
                                                                              "ed25519_ml_dsa65"};
std::string_view x402_signature_scheme_text(X402SignatureScheme scheme);
// The three texts, ASCII case ignored, nothing trimmed.
std::optional<X402SignatureScheme> parse_x402_signature_scheme(std::string_view text);

}  // namespace kestrune
