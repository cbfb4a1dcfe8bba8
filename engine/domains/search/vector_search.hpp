// Vector search: the embedding index of products and customers (vectors
// from the embeddings service, stored as little-endian f32 BLOBs with the
// hash of their text), its maintenance (stats, clear) and the hybrid search
// that fuses a cosine ranking over every stored vector with the FTS5 bm25
// ranking by reciprocal rank. A VectorSearchEngine is built per call from
// the backend's pool and the caller's key.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/catalog/products/model.hpp"
#include "engine/domains/customers/model.hpp"
#include "engine/domains/search/embeddings_client.hpp"
#include "engine/storage/connection_pool.hpp"

struct sqlite3;

namespace kestrune::search {

enum class EmbeddingEntityType : std::uint8_t { Product, Customer, Order, InventoryItem };
inline constexpr EmbeddingEntityType kEmbeddingEntityTypes[] = {
    EmbeddingEntityType::Product, EmbeddingEntityType::Customer, EmbeddingEntityType::Order,
    EmbeddingEntityType::InventoryItem};

// "product", "customer", "order", "inventory_item".
std::string_view embedding_entity_type_text(EmbeddingEntityType type);
// product_embeddings, customer_embeddings, order_embeddings, inventory_embeddings.
std::string_view embedding_table(EmbeddingEntityType type);

struct VectorSearchEngine {
  storage::DbPool pool;
  std::shared_ptr<EmbeddingsClient> client;
};

// NotPermitted without a SQLite backend; the refusal of
// embeddings_endpoint() for a KESTRUNE_EMBEDDINGS_URL it does not accept.
Result<VectorSearchEngine, CommerceError> open_vector_search(const storage::DbPool* pool, std::string api_key);

// 4 bytes per element, little-endian IEEE 754, no header.
std::string encode_embedding(const std::vector<float>& vector);
// Whole 4-byte values only; 1 to 3 trailing bytes are ignored.
std::vector<float> decode_embedding(const void* bytes, std::size_t size);
// 0 for an empty query, different lengths or a zero norm; f32 throughout.
float cosine_similarity(const std::vector<float>& query, const std::vector<float>& stored);

// The embedding row and its metadata row, in one write unit.
Status<CommerceError> store_embedding(const storage::DbPool& pool, EmbeddingEntityType type, const std::string& id,
                                      const std::vector<float>& vector, const std::string& text_hash,
                                      const std::string& model);
// "<name> <description> <slug>" and "<first_name> <last_name> <email>".
std::string product_index_text(const catalog::Product& product);
std::string customer_index_text(const customers::Customer& customer);
Status<CommerceError> index_product_record(const VectorSearchEngine& engine, const catalog::Product& product);
Status<CommerceError> index_customer_record(const VectorSearchEngine& engine, const customers::Customer& customer);
// One embeddings request per 100 records, each result stored as it comes.
Status<CommerceError> index_products(const VectorSearchEngine& engine, const std::vector<catalog::Product>& products);
Status<CommerceError> index_customers(const VectorSearchEngine& engine,
                                      const std::vector<customers::Customer>& customers);

// The rows of the kind's embedding table before the deletion; the table and
// the kind's metadata rows go in one write unit.
Result<std::uint64_t, CommerceError> clear_embeddings(const storage::DbPool& pool, EmbeddingEntityType type);

struct EmbeddingStatsRecord {
  std::uint64_t product_count = 0;
  std::uint64_t customer_count = 0;
  std::uint64_t order_count = 0;
  std::uint64_t inventory_count = 0;
  std::uint64_t total_count = 0;
  std::string model;
  std::uint32_t dimensions = kEmbeddingDimensions;
};
Result<EmbeddingStatsRecord, CommerceError> embedding_stats(const storage::DbPool& pool);

// Bounds of the full-text side of a search. A search box holds a few words;
// these are far above that and keep the expression, and the work of
// matching it, small whatever the caller sends: only the first
// kMaxFullTextQueryBytes of the query are read (a token cut by the bound is
// dropped), and at most kMaxFullTextTerms distinct tokens are looked for.
// Tokens are counted as the index splits and folds them, so "a.a.a" is one
// token "a" and "Lamp." and "lamp" are one. The rest of a longer text is
// ignored, not refused.
inline constexpr std::size_t kMaxFullTextQueryBytes = 4096;
inline constexpr std::size_t kMaxFullTextTerms = 64;
// The embedding side of a search sees at most kMaxEmbeddedQueryBytes of the
// query, cut at a character boundary: far more than a search box holds and
// about what the embedding model reads of one text, so one input cannot
// make a request, or a copy of it, many times its useful size. The rest is
// ignored, not refused, as on the full-text side.
inline constexpr std::size_t kMaxEmbeddedQueryBytes = 32 * 1024;
// Matching a token costs a pass over the records that hold it, so a query
// of words that every record holds (a shared shipping paragraph) costs as
// many passes over the whole index as it has words. Tokens are therefore
// kept rarest first, by the records that hold each, and no more once their
// summed record counts pass kKeptTokenRecordsPerRecord times the number of
// records (at least kKeptTokenRecordsFloor, so that a small shop, where
// every pass is cheap, always looks for every token). Dropping a token only
// widens the match, and the tokens dropped are the commonest; a query whose
// tokens stay under the bound is looked for whole, exactly as typed. A
// query of at most kKeptTokenRecordsPerRecord tokens can never pass it, so
// its counts are not read at all.
inline constexpr std::uint64_t kKeptTokenRecordsPerRecord = 4;
inline constexpr std::uint64_t kKeptTokenRecordsFloor = 4096;
// The time one full-text search may take, its wait for a connection
// included; past it the search fails ("full-text search took longer than
// 2000 ms") instead of holding a pooled connection.
inline constexpr std::chrono::milliseconds kFullTextBudget{2000};

// The FTS5 expression of a user's query, within the bounds above: the
// tokens the full-text tables' tokenizer finds in it (asked of `db`), each
// quoted once as its own term, joined by spaces, so that quotes, "*", NEAR
// and "col:" are never query grammar. Empty when the query holds no token
// or `db` has no FTS5.
std::string fts5_query_text(sqlite3* db, std::string_view query);

// Which tokens of a query are kept, given the number of records that hold
// each (in query order): rarest first, equal counts in query order, until
// the summed counts of those kept pass `bound`; the token that passes it is
// the last one kept. The answer is in query order.
std::vector<bool> keep_rarest_tokens(const std::vector<std::uint64_t>& record_counts, std::uint64_t bound);

// A full-text table as the token rule reads it: the statement that gives
// the connection its own fts5vocab table ("row" kind) over it when missing,
// the number of records holding token ?1 in that table (no row: none), and
// the number of records in the index.
struct FullTextIndex {
  std::string_view vocabulary_sql;
  std::string_view token_records_sql;
  std::string_view records_sql;
};
inline constexpr FullTextIndex kProductWordIndex{
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.product_fts_vocab USING fts5vocab(main, product_fts, row)",
    "SELECT doc FROM temp.product_fts_vocab WHERE term = ?1", "SELECT count(*) FROM products"};
inline constexpr FullTextIndex kCustomerWordIndex{
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.customer_fts_vocab USING fts5vocab(main, customer_fts, row)",
    "SELECT doc FROM temp.customer_fts_vocab WHERE term = ?1", "SELECT count(*) FROM customers"};

// fts5_query_text with only the tokens that keep_rarest_tokens keeps, their
// record counts read from `index` on `connection` (the tokens stay in query
// order). Counts are read only for a query of more than
// kKeptTokenRecordsPerRecord tokens.
Result<std::string, storage::SqliteAccessError> fts5_bounded_query_text(storage::Connection& connection,
                                                                         const FullTextIndex& index,
                                                                         std::string_view query);

struct ProductHit {
  catalog::Product product;
  float distance = 0.0f;
  float score = 0.0f;
};
struct CustomerHit {
  customers::Customer customer;
  float distance = 0.0f;
  float score = 0.0f;
};

// Best first, at most `limit`. Rows that do not read are skipped; any other
// failure of either ranking is the call's error.
Result<std::vector<ProductHit>, CommerceError> search_products(const VectorSearchEngine& engine,
                                                               const std::string& query, std::uint64_t limit);
// search_products once its query is embedded: both rankings on one search
// connection, whose wait for its turn at the pool's search share is spent
// from the full-text budget (past it, the budget's error).
Result<std::vector<ProductHit>, CommerceError> rank_products(const storage::DbPool& pool, const std::string& query,
                                                              const std::vector<float>& embedded,
                                                              std::uint64_t limit);
// The vector side of search_products alone: the `limit` products nearest
// `query` whose records read, best first, from one pass over the stored
// vectors.
Result<std::vector<ProductHit>, CommerceError> rank_products_by_vector(const storage::DbPool& pool,
                                                                       const std::vector<float>& query,
                                                                       std::uint64_t limit);
// The word side of search_products alone: the products whose text holds
// the kept tokens of `query`, best bm25 first, at most `limit`, within the
// full-text budget (its wait for a search's connection included).
Result<std::vector<catalog::Product>, CommerceError> rank_products_by_words(const storage::DbPool& pool,
                                                                           const std::string& query,
                                                                           std::uint64_t limit);
Result<std::vector<CustomerHit>, CommerceError> search_customers(const VectorSearchEngine& engine,
                                                                 const std::string& query, std::uint64_t limit);

}  // namespace kestrune::search
