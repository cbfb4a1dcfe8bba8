// x402 networks, assets and signature schemes.
#include "engine/core/x402_vocabulary.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune {

namespace {

// Translates x402 networks, assets and signature schemes between enum values, texts and numbers
// through constant tables. Rows are lined up by enumerator value, so a new network or asset needs
// its row at the same position in each array of its kind. Writers use the text functions, while
// the parse functions search the same texts plus the extra spellings. Nothing here changes at run
// time.
constexpr std::array<std::string_view, kX402NetworkCount> kNetworkTexts = {
    "kes_chain", "kes_chain_testnet", "base",     "arc",      "arc-testnet",
    "base_sepolia", "ethereum", "ethereum_sepolia", "arbitrum", "optimism"};

// Lined up with kNetworkTexts: positions 1, 4, 5 and 7 are true, which are kes_chain_testnet,
// arc-testnet, base_sepolia and ethereum_sepolia.
constexpr std::array<bool, kX402NetworkCount> kTestNetworks = {false, true,  false, false, true,
                                                               true,  false, true,  false, false};

// The own test net is derived from its chain, 7402001 and 7402002, so changing kKesChainId moves
// both.
constexpr std::array<std::uint64_t, kX402NetworkCount> kChainIds = {
    kKesChainId, kKesChainId + 1, 8453, 5042001, 5042002, 84532, 1, 11155111, 42161, 10};

// Every reader folds ASCII case and takes the short names beside the texts.
constexpr EnumSpelling kNetworkSpellings[] = {
    spelling("kes", X402Network::KesChain),         spelling("krc", X402Network::KesChain),
    spelling("kes_testnet", X402Network::KesChainTestnet), spelling("arc_testnet", X402Network::ArcTestnet),
    spelling("eth", X402Network::Ethereum),         spelling("mainnet", X402Network::Ethereum),
    spelling("sepolia", X402Network::EthereumSepolia), spelling("arb", X402Network::Arbitrum),
    spelling("op", X402Network::Optimism),
};
// The arc_testnet spelling lets the parser take the JSON name too, which differs from the stored
// text by its underscore.
constexpr EnumTable<X402Network> kNetworkTable{{.texts = kNetworkTexts, .spellings = kNetworkSpellings,
                                                .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                                .refusal_text = RefusalText::None}};
constexpr EnumTable<X402Network> kNetworkJsonNameTable{{.texts = kX402NetworkJsonNames}};

constexpr std::array<std::string_view, kX402AssetCount> kAssetStorageTexts = {"usdc",    "tether", "kr_usd",
                                                                              "wkr_usd", "dai",    "ether"};
constexpr std::array<std::string_view, kX402AssetCount> kAssetJsonNames = {"usdc",   "usdt", "krusd",
                                                                           "wkrusd", "dai",  "eth"};
// Lists the JSON names that differ from the storage text; usdc and dai are spelled alike in both.
constexpr EnumSpelling kAssetSpellings[] = {spelling("usdt", X402Asset::Usdt), spelling("krusd", X402Asset::KrUsd),
                                            spelling("wkrusd", X402Asset::WkrUsd), spelling("eth", X402Asset::Eth)};
constexpr EnumTable<X402Asset> kAssetTable{{.texts = kAssetStorageTexts, .spellings = kAssetSpellings,
                                            .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                            .refusal_text = RefusalText::None}};
constexpr EnumTable<X402Asset> kAssetJsonNameTable{{.texts = kAssetJsonNames}};
// Maps a position in kX402AssetJsonNamesRead to an asset value: 2 (kr_usd) and 3 (krusd) both give
// 2, 4 and 5 both give 3, 6 gives 4 (dai) and 7 gives 5 (eth).
constexpr std::array<std::uint8_t, 8> kAssetOfJsonNameRead = {0, 1, 2, 2, 3, 3, 4, 5};
constexpr std::array<std::uint32_t, kX402AssetCount> kAssetDecimals = {6, 6, 6, 6, 18, 18};

constexpr EnumTable<X402SignatureScheme> kSignatureSchemeTable{
    {.texts = kX402SignatureSchemeTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view x402_network_text(X402Network network) { return kNetworkTable.text(network); }
std::string_view x402_network_json_name(X402Network network) { return kNetworkJsonNameTable.text(network); }
std::uint64_t x402_network_chain_id(X402Network network) { return kChainIds[static_cast<std::size_t>(network)]; }

bool x402_network_is_testnet(X402Network network) { return kTestNetworks[static_cast<std::size_t>(network)]; }

Result<X402Network, std::string> parse_x402_network(std::string_view text) { return kNetworkTable.parse(text); }

std::string_view x402_asset_storage_text(X402Asset asset) { return kAssetTable.text(asset); }
std::string_view x402_asset_json_name(X402Asset asset) { return kAssetJsonNameTable.text(asset); }
// The index must be below 8, as the array access does not check it.
X402Asset x402_asset_of_json_name_index(std::size_t index) {
  return static_cast<X402Asset>(kAssetOfJsonNameRead[index]);
}
// Shares the JSON name table, so editing a name in kAssetJsonNames changes the digest text as
// well.
std::string_view x402_asset_digest_text(X402Asset asset) { return kAssetJsonNameTable.text(asset); }
std::uint32_t x402_asset_decimals(X402Asset asset) { return kAssetDecimals[static_cast<std::size_t>(asset)]; }
// Ether is the one exception, so an asset added to the enum reports USD unless it is excluded
// here.
std::optional<std::string_view> x402_asset_currency(X402Asset asset) {
  if (asset == X402Asset::Eth) return std::nullopt;
  return std::string_view("USD");
}

Result<X402Asset, std::string> parse_x402_asset(std::string_view text) { return kAssetTable.parse(text); }

std::string_view x402_signature_scheme_text(X402SignatureScheme scheme) { return kSignatureSchemeTable.text(scheme); }

// An unknown text gives an empty optional without an error message, unlike the two parsers above.
std::optional<X402SignatureScheme> parse_x402_signature_scheme(std::string_view text) {
  return kSignatureSchemeTable.find(text);
}

}  // namespace kestrune
