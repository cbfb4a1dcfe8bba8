// The x402 texts other components bind and parse, the hex and signature-field
// rules of the payer check, the stored forms of large numbers, and the A2A
// dispute record's resolution type, as tables.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/json_write.hpp"
#include "engine/core/x402_vocabulary.hpp"
#include "engine/domains/a2a/escrow_model.hpp"
#include "engine/domains/a2a/escrow_rows.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune {
namespace {

// Checks that x402 texts, payer-check errors, dispute records and stored rows keep exact forms,
// mostly by running small tables of inputs and expected outcomes. The first three tests call the
// parsers, JSON readers and signature check directly, with no database. The later ones use a
// fixture that holds a repository and a raw handle on the same file, so a value written one way
// can be examined the other way. Several tables pair accepted spellings with near misses, since
// the text forms and the JSON forms follow different rules.
TEST(X402TextChecks, TextsParseByTheirSpellingsOnly) {
  struct NetworkCase {
    std::string text;
    std::optional<X402Network> network;
  };
  // Letter case is folded, and both the hyphen and the underscore work in the Arc test net's name.
  // Nothing is trimmed: a space before, after or inside the text makes it unknown, and so does
  // empty text.
  const std::vector<NetworkCase> networks = {
      {"MAINNET", X402Network::Ethereum},   {"eth", X402Network::Ethereum},
      {"Sepolia", X402Network::EthereumSepolia}, {"ARB", X402Network::Arbitrum},
      {"op", X402Network::Optimism},         {"ARC-TESTNET", X402Network::ArcTestnet},
      {"arc_testnet", X402Network::ArcTestnet}, {"krc", X402Network::KesChain},
      {"kes_testnet", X402Network::KesChainTestnet}, {" base", std::nullopt},
      {"base ", std::nullopt},               {"arc testnet", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : networks) {
    auto r = parse_x402_network(c.text);
    if (c.network) {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(r.value(), *c.network) << c.text;
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), "Matching variant not found");
    }
  }
  EXPECT_EQ(x402_network_text(X402Network::ArcTestnet), "arc-testnet");
  EXPECT_EQ(x402_network_json_name(X402Network::ArcTestnet), "arc_testnet");
  EXPECT_EQ(x402_network_chain_id(X402Network::EthereumSepolia), 11155111u);
  // Ties the two ids to each other instead of fixing their numbers: the test net's id is one above
  // the main net's.
  EXPECT_EQ(x402_network_chain_id(X402Network::KesChainTestnet), x402_network_chain_id(X402Network::KesChain) + 1);

  struct AssetCase {
    std::string text;
    std::optional<X402Asset> asset;
  };
  const std::vector<AssetCase> assets = {
      {"Tether", X402Asset::Usdt}, {"ETHER", X402Asset::Eth},   {"KR_USD", X402Asset::KrUsd},
      {"wkrusd", X402Asset::WkrUsd}, {"DAI", X402Asset::Dai},   {"usd", std::nullopt},
      {"usdc ", std::nullopt},     {"ethereum", std::nullopt},
  };
  for (const auto& c : assets) {
    auto r = parse_x402_asset(c.text);
    if (c.asset) {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(r.value(), *c.asset) << c.text;
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), "Matching variant not found");
    }
  }
  // Texts per asset in the order storage, JSON, digest. Usdt is stored as "tether" but written to
  // JSON and hashed as "usdt", so mixing up the three functions would miss stored rows or change a
  // digest.
  const std::vector<std::pair<X402Asset, std::vector<std::string>>> forms = {
      {X402Asset::Usdt, {"tether", "usdt", "usdt"}},
      {X402Asset::KrUsd, {"kr_usd", "krusd", "krusd"}},
      {X402Asset::Eth, {"ether", "eth", "eth"}},
  };
  for (const auto& [asset, texts] : forms) {
    EXPECT_EQ(x402_asset_storage_text(asset), texts[0]);
    EXPECT_EQ(x402_asset_json_name(asset), texts[1]);
    EXPECT_EQ(x402_asset_digest_text(asset), texts[2]);
  }

  json::Decoder dec(json::DecodeSource::Value);
  // The JSON reader is narrower than parse_x402_network. It refuses the hyphenated text form, a
  // capital letter and the short form "eth", though the parser above takes "eth".
  for (const std::string& bad : {"arc-testnet", "Base", "eth"}) {
    EXPECT_FALSE(x402::read_x402_network(dec, json::Value(bad)).ok()) << bad;
  }
  // "tether" and "ether" are storage texts, so a value copied from a table column is not valid
  // JSON input here.
  for (const std::string& bad : {"USDC", "tether", "ether"}) {
    EXPECT_FALSE(x402::read_x402_asset(dec, json::Value(bad)).ok()) << bad;
  }
  // The underscore spelling is read as well, although the writer's name for this asset is "krusd".
  auto kr = x402::read_x402_asset(dec, json::Value(std::string("kr_usd")));
  ASSERT_TRUE(kr.ok());
  EXPECT_EQ(kr.value(), X402Asset::KrUsd);
}

TEST(X402TextChecks, HexAndMissingFieldsOfThePayerCheck) {
  const std::string digits(64, 'A');
  struct Case {
    std::string text;
    x402::X402SignatureError::Kind kind;
    std::string message;
    std::size_t actual;
  };
  using K = x402::X402SignatureError::Kind;
  // The lower-case "0x" is the prefix that gets stripped. With "0X" nothing is removed, so the X
  // itself is the bad digit at position 1. Positions count after the prefix: the g follows ten
  // digits and is reported at 10. The actual length is in bytes, so 62 digits give 31.
  const std::vector<Case> cases = {
      {"0X" + digits, K::InvalidHex, "Invalid character 'X' at position 1", 0},
      {"0x" + std::string(62, 'a'), K::InvalidLength, "", 31},
      {"0x", K::InvalidLength, "", 0},
      {"abc", K::InvalidHex, "Odd number of digits", 0},
      {"0x" + std::string(10, 'a') + "g" + std::string(53, 'a'), K::InvalidHex, "Invalid character 'g' at position 10",
       0},
  };
  for (const Case& c : cases) {
    auto r = x402::decode_hex_32(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    if (c.kind == K::InvalidHex) EXPECT_EQ(r.error().text, c.message);
    if (c.kind == K::InvalidLength) {
      EXPECT_EQ(r.error().expected, 32u);
      EXPECT_EQ(r.error().actual, c.actual);
    }
  }
  // 64 digits make the 32 bytes wanted; neither a prefix nor lower case is required.
  EXPECT_TRUE(x402::decode_hex_32(digits).ok());

  x402::X402PaymentIntent i;
  i.payer_address = "a";
  i.payee_address = "b";
  i.amount = 1;
  i.signing_hash = x402::x402_signing_hash_text(x402::compute_x402_signing_hash(i));
  // Upper-case digits without the prefix name the same digest.
  std::string upper = i.signing_hash->substr(2);
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  i.payer_signature_scheme = X402SignatureScheme::Ed25519MlDsa65;
  // 128 digits are 64 bytes, a well-formed signature length, so the absent public key is what the
  // check reports.
  i.payer_signature = std::string(128, '0');
  i.signing_hash = upper;
  auto missing = x402::verify_x402_payer_signature(i);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, K::MissingField);
  EXPECT_EQ(missing.error().text, "payer_public_key");

  // A well-formed hash of other fields is a plain false.
  i.signing_hash = "0x" + std::string(64, '0');
  // The public key is still missing, yet the answer is false and not MissingField: the hash is
  // compared before the key is asked for. It follows that the upper-case hash above did match, or
  // that call would have returned false too.
  auto other = x402::verify_x402_payer_signature(i);
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other.value());
}

TEST(X402TextChecks, DisputeResolutionTypeIsReadExactly) {
  // The closing brace is left off so that each case can append a member before the loop adds it.
  const std::string base =
      R"({"id":"d","tenant_id":"t","store_id":"s","status":"resolved","escrow_id":"e","claimant_address":"c",)"
      R"("respondent_address":"r","reason":"x","category":"y","amount":"1.50","asset":"USDC",)"
      R"("evidence_deadline":"2030-01-01T00:00:00Z","review_deadline":"2030-01-02T00:00:00Z",)"
      R"("created_at":"2030-01-01T00:00:00Z","updated_at":"2030-01-01T00:00:00Z")";
  json::Decoder dec(json::DecodeSource::Value);
  struct Case {
    std::string extra;
    bool reads;
  };
  // An absent member and null both read as no type. A type may be a plain string or an object with
  // one member whose value is null. Another letter case, an unknown name, a payload other than
  // null or two members at once make the whole dispute unreadable.
  const std::vector<Case> cases = {
      {"", true},
      {R"(,"resolution_type":null)", true},
      {R"(,"resolution_type":"split")", true},
      {R"(,"resolution_type":{"full_refund":null})", true},
      {R"(,"resolution_type":"Split")", false},
      {R"(,"resolution_type":"partial")", false},
      {R"(,"resolution_type":{"split":true})", false},
      {R"(,"resolution_type":{"split":null,"escalated":null})", false},
  };
  for (const Case& c : cases) {
    auto v = json::parse(base + c.extra + "}");
    ASSERT_TRUE(v.ok()) << c.extra;
    a2a::A2ADispute d;
    EXPECT_EQ(a2a::read_a2a_dispute(dec, v.value(), d).ok(), c.reads) << c.extra;
    if (c.reads) {
      // The trailing zero survives, so the amount keeps its written scale and does not become 1.5.
      EXPECT_EQ(d.amount.to_string(), "1.50");
      a2a::A2ADispute back;
      // Writes the dispute back to JSON and reads it again, so a field lost on either side shows
      // up in the comparison of the whole records.
      ASSERT_TRUE(a2a::read_a2a_dispute(dec, a2a::a2a_dispute_json(d), back).ok()) << c.extra;
      EXPECT_EQ(back, d) << c.extra;
    }
  }
}

// Repository and raw handle work on the same file through separate connections, which lets a test
// see the stored form of what the repository returns decoded.
class X402StoredForms : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("forms.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    repo_ = std::make_unique<x402::SqliteX402PaymentIntentRepository>(pool_);
  }
  // The repository was built on the pool, so it is dropped first and the pool last.
  void TearDown() override {
    repo_.reset();
    raw_.reset();
    pool_.reset();
  }
  x402::X402PaymentIntent create(const std::string& payer, X402Asset asset = X402Asset::Usdc) {
    x402::CreateX402PaymentIntent in;
    in.payer_address = payer;
    in.payee_address = "0xp";
    in.amount = 5;
    in.asset = asset;
    auto r = repo_->create(in);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? r.value() : x402::X402PaymentIntent{};
  }
  std::string col(const x402::X402PaymentIntent& i, const std::string& c) {
    return raw_->text("SELECT " + c + " FROM x402_payment_intents WHERE id = '" + i.id.to_string() + "'");
  }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<storage::testing::RawDb> raw_;
  std::unique_ptr<x402::SqliteX402PaymentIntentRepository> repo_;
};

// Follows one intent through sequencing and settling with the largest numbers, then checks how
// failures are recorded in the metadata column.
TEST_F(X402StoredForms, LargeNumbersKeepTheirBitsAndFailedMetadataMustBeJson) {
  x402::X402PaymentIntent i = create("0xbits");
  // Sets the status straight in the table, so the test reaches sequencing without signing
  // anything.
  ASSERT_EQ(raw_->exec("UPDATE x402_payment_intents SET status = 'signed' WHERE id = '" + i.id.to_string() + "'"),
            SQLITE_OK);
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  auto s = repo_->mark_sequenced(i.id, top, Uuid::new_v4());
  ASSERT_TRUE(s.ok()) << s.error().message();
  // SQLite integers are signed 64-bit, so 2^64 - 1 is stored with the same bits as -1 and comes
  // back as the original when read unsigned. In the same way 2^64 - 2 below is stored as -2. SQL
  // that sorts or compares such a column sees these values as negative.
  EXPECT_EQ(col(i, "sequence_number"), "-1");
  EXPECT_EQ(s->sequence_number, top);
  auto t = repo_->mark_settled(i.id, "0xTX", top - 1);
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(col(i, "block_number"), "-2");
  EXPECT_EQ(t->block_number, top - 1);
  EXPECT_EQ(col(i, "tx_hash"), "0xTX");

  ASSERT_EQ(raw_->exec("UPDATE x402_payment_intents SET metadata = 'not json' WHERE id = '" + i.id.to_string() + "'"),
            SQLITE_OK);
  auto f = repo_->mark_failed(i.id, "r");
  EXPECT_FALSE(f.ok());
  // The refused call must leave the row untouched: the status is still the one mark_settled wrote
  // and the metadata text is unchanged.
  EXPECT_EQ(col(i, "status"), "settled");
  EXPECT_EQ(col(i, "metadata"), "not json");
  auto fresh = create("0xmeta");
  ASSERT_TRUE(repo_->mark_failed(fresh.id, "first").ok());
  // A second failure on a failed intent is accepted. Its reason replaces the first under the same
  // key, so the metadata does not grow.
  ASSERT_TRUE(repo_->mark_failed(fresh.id, "second").ok());
  EXPECT_EQ(col(fresh, "metadata"), "{\"failure_reason\":\"second\"}");
}

// Fills the table with two batches of 1000 equal items plus one Usdt intent, 2001 rows in all,
// then checks paging, filters, batch reads and nonces against those numbers.
TEST_F(X402StoredForms, ListsPageFilterByStorageTextAndBatchReadsOnce) {
  std::vector<x402::CreateX402PaymentIntent> items;
  for (int k = 0; k < 1000; ++k) {
    x402::CreateX402PaymentIntent in;
    in.payer_address = "0xmany";
    in.payee_address = "0xp";
    in.amount = 1;
    items.push_back(in);
  }
  ASSERT_TRUE(repo_->create_batch_atomic(items).ok());
  ASSERT_TRUE(repo_->create_batch_atomic(items).ok());
  x402::X402PaymentIntent tether = create("0xt", X402Asset::Usdt);
  struct Case {
    std::optional<std::uint32_t> limit;
    std::size_t rows;
  };
  // Without a limit a page has 100 rows, 5000 is cut to 1000, and 0 means no rows, not the
  // default.
  for (const Case& c : std::vector<Case>{{std::nullopt, 100}, {5000, 1000}, {0, 0}, {7, 7}}) {
    x402::X402PaymentIntentFilter f;
    f.limit = c.limit;
    auto r = repo_->list(f);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->size(), c.rows);
    // The count ignores the limit, so it stays 2001 whichever page size is asked for.
    EXPECT_EQ(*repo_->count(f), 2001u);
  }
  x402::X402PaymentIntentFilter by_asset;
  // The column holds "tether", so the filter has to bind the storage text; the JSON name "usdt"
  // would find nothing.
  by_asset.asset = X402Asset::Usdt;
  auto found = repo_->list(by_asset);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().id, tether.id);
  x402::X402PaymentIntentFilter offset_only;
  offset_only.payer_address = "0xmany";
  // 2000 rows match and 1995 are skipped, which leaves 5. SQLite has no OFFSET without a LIMIT, so
  // the default limit has to apply here.
  offset_only.offset = 1995;
  EXPECT_EQ(repo_->list(offset_only)->size(), 5u);

  // A repeated id gives one entry, and an unknown id is left out without failing the call.
  auto batch = repo_->get_batch({tether.id, tether.id, Uuid::new_v4()});
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(batch->size(), 1u);
  // The 2000 intents of this payer used up nonces 0 to 1999. Addresses are matched by exact case,
  // so the upper-case spelling below counts as a new payer and starts at 0.
  EXPECT_EQ(*repo_->next_nonce("0xmany"), 2000u);
  EXPECT_EQ(*repo_->next_nonce("0xMANY"), 0u);
}

TEST_F(X402StoredForms, DisputeRowWithAnUnknownResolutionTypeIsUnreadable) {
  const std::string now = "2030-01-01T00:00:00+00:00";
  // The escrow goes in first because each dispute row below refers to it as 'e'.
  ASSERT_EQ(raw_->exec("INSERT INTO a2a_escrows (id, buyer_address, seller_address, amount, amount_decimal, "
                       "expires_at, created_at, updated_at, tenant_id, store_id) VALUES ('e', 'b', 's', 1, '1', '" +
                       now + "', '" + now + "', '" + now + "', 't', 's')"),
            SQLITE_OK);
  int n = 0;
  // The types are SQL literals with their own quotes, so NULL stays a real null. Stored text folds
  // case, so 'SPLIT' reads, while the JSON reader refuses "Split". An unknown name fails the load
  // and is not passed off as a dispute without a type.
  for (const auto& [type, reads] : std::vector<std::pair<std::string, bool>>{
           {"NULL", true}, {"'split'", true}, {"'SPLIT'", true}, {"'partial'", false}}) {
    const std::string id = "d-" + std::to_string(++n);
    ASSERT_EQ(raw_->exec("INSERT INTO a2a_disputes (id, tenant_id, store_id, status, escrow_id, claimant_address, "
                         "respondent_address, reason, category, amount_decimal, asset, resolution_type, "
                         "evidence_deadline, review_deadline, created_at, updated_at) VALUES ('" +
                         id + "', 't', 's', 'resolved', 'e', 'c', 'r', 'x', 'y', '1', 'USDC', " + type + ", '" + now +
                         "', '" + now + "', '" + now + "', '" + now + "')"),
              SQLITE_OK)
        << sqlite3_errmsg(raw_->get());
    auto r = storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
      return a2a::load_a2a_dispute(c, id, "t", "s");
    });
    EXPECT_EQ(r.ok(), reads) << type;
    if (r.ok()) {
      // The result holds an optional, so it must be known to contain a dispute before the next
      // line dereferences it.
      ASSERT_TRUE(r->has_value()) << type;
      EXPECT_EQ((*r)->resolution_type.has_value(), type != "NULL");
    }
  }
}

}  // namespace
}  // namespace kestrune
