// x402 networks, assets and signature schemes.
#include "engine/core/x402_vocabulary.hpp"

namespace kestrune {

namespace {

constexpr std::array<std::string_view, kX402NetworkCount> kNetworkTexts = {
    "kes_chain", "kes_chain_testnet", "base",     "arc",      "arc-testnet",
    "base_sepolia", "ethereum", "ethereum_sepolia", "arbitrum", "optimism"};

constexpr std::array<bool, kX402NetworkCount> kTestNetworks = {false, true,  false, false, true,
                                                               true,  false, true,  false, false};

constexpr std::array<std::uint64_t, kX402NetworkCount> kChainIds = {
    kKesChainId, kKesChainId + 1, 8453, 5042001, 5042002, 84532, 1, 11155111, 42161, 10};

struct Spelling {
  std::string_view text;
  std::uint8_t value;
};

constexpr std::array<Spelling, 19> kNetworkSpellings = {{
    {"kes_chain", 0}, {"kes", 0}, {"krc", 0},
    {"kes_chain_testnet", 1}, {"kes_testnet", 1},
    {"base", 2},
    {"arc", 3},
    {"arc-testnet", 4}, {"arc_testnet", 4},
    {"base_sepolia", 5},
    {"ethereum", 6}, {"eth", 6}, {"mainnet", 6},
    {"ethereum_sepolia", 7}, {"sepolia", 7},
    {"arbitrum", 8}, {"arb", 8},
    {"optimism", 9}, {"op", 9},
}};

constexpr std::array<Spelling, 10> kAssetSpellings = {{
    {"usdc", 0}, {"usdt", 1}, {"tether", 1}, {"krusd", 2}, {"kr_usd", 2},
    {"wkrusd", 3}, {"wkr_usd", 3}, {"dai", 4}, {"eth", 5}, {"ether", 5},
}};

constexpr std::array<std::string_view, kX402AssetCount> kAssetStorageTexts = {"usdc",    "tether", "kr_usd",
                                                                              "wkr_usd", "dai",    "ether"};
constexpr std::array<std::string_view, kX402AssetCount> kAssetJsonNames = {"usdc",   "usdt", "krusd",
                                                                           "wkrusd", "dai",  "eth"};
constexpr std::array<std::uint8_t, 8> kAssetOfJsonNameRead = {0, 1, 2, 2, 3, 3, 4, 5};
constexpr std::array<std::uint32_t, kX402AssetCount> kAssetDecimals = {6, 6, 6, 6, 18, 18};

template <std::size_t N>
std::optional<std::uint8_t> find_spelling(const std::array<Spelling, N>& spellings, std::string_view text) {
  for (const Spelling& s : spellings) {
    if (str_eq_ignore_ascii_case(text, s.text)) return s.value;
  }
  return std::nullopt;
}

}  // namespace

std::string_view x402_network_text(X402Network network) { return kNetworkTexts[static_cast<std::size_t>(network)]; }
std::string_view x402_network_json_name(X402Network network) {
  return kX402NetworkJsonNames[static_cast<std::size_t>(network)];
}
std::uint64_t x402_network_chain_id(X402Network network) { return kChainIds[static_cast<std::size_t>(network)]; }

bool x402_network_is_testnet(X402Network network) { return kTestNetworks[static_cast<std::size_t>(network)]; }

Result<X402Network, std::string> parse_x402_network(std::string_view text) {
  auto value = find_spelling(kNetworkSpellings, text);
  if (!value) return Err(std::string(kX402NoMatchingVariant));
  return static_cast<X402Network>(*value);
}

std::string_view x402_asset_storage_text(X402Asset asset) {
  return kAssetStorageTexts[static_cast<std::size_t>(asset)];
}
std::string_view x402_asset_json_name(X402Asset asset) { return kAssetJsonNames[static_cast<std::size_t>(asset)]; }
X402Asset x402_asset_of_json_name_index(std::size_t index) {
  return static_cast<X402Asset>(kAssetOfJsonNameRead[index]);
}
std::string_view x402_asset_digest_text(X402Asset asset) { return kAssetJsonNames[static_cast<std::size_t>(asset)]; }
std::uint32_t x402_asset_decimals(X402Asset asset) { return kAssetDecimals[static_cast<std::size_t>(asset)]; }
std::optional<std::string_view> x402_asset_currency(X402Asset asset) {
  if (asset == X402Asset::Eth) return std::nullopt;
  return std::string_view("USD");
}

Result<X402Asset, std::string> parse_x402_asset(std::string_view text) {
  auto value = find_spelling(kAssetSpellings, text);
  if (!value) return Err(std::string(kX402NoMatchingVariant));
  return static_cast<X402Asset>(*value);
}

std::string_view x402_signature_scheme_text(X402SignatureScheme scheme) {
  return kX402SignatureSchemeTexts[static_cast<std::size_t>(scheme)];
}

std::optional<X402SignatureScheme> parse_x402_signature_scheme(std::string_view text) {
  for (std::size_t i = 0; i < kX402SignatureSchemeTexts.size(); ++i) {
    if (str_eq_ignore_ascii_case(text, kX402SignatureSchemeTexts[i])) return static_cast<X402SignatureScheme>(i);
  }
  return std::nullopt;
}

}  // namespace kestrune
