// The embedding index: storing vectors with their metadata, indexing
// products and customers, counting and clearing.
#include <cstring>
#include <utility>

#include "engine/core/enum_table.hpp"
#include "engine/domains/search/vector_search.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::search {

namespace {

using storage::Connection;
using storage::SqliteAccessError;

// Turns products and customers into text, has the embeddings client convert that text to vectors,
// and stores each vector beside a metadata row holding the model and text hash. Single-record and
// batch indexing both end in store_embedding, which writes the two rows in one unit.
// clear_embeddings removes both kinds of row together, and embedding_stats reads them back for
// counts, model and vector size. The entity type picks the table, the key column and the metadata
// text, so these mappings must agree.
constexpr std::size_t kIndexBatch = 100;

// Works through the records in slices: 250 records make three requests, of 100, 100 and 50 texts,
// and an empty list makes none. Each record is stored in its own write unit, so when a later
// request or write fails, the records already stored stay indexed and the error is returned.
template <typename Record, typename Text>
Status<CommerceError> index_batches(const VectorSearchEngine& engine, const std::vector<Record>& records,
                                    EmbeddingEntityType type, Text text_of) {
  for (std::size_t first = 0; first < records.size(); first += kIndexBatch) {
    const std::size_t last = std::min(records.size(), first + kIndexBatch);
    std::vector<std::string> texts;
    texts.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) texts.push_back(text_of(records[i]));
    KR_ASSIGN(std::vector<EmbeddingResult> results, request_embeddings(*engine.client, texts));
    for (std::size_t i = first; i < last; ++i) {
      // Results are matched to records by position within the slice: record 150, in the slice
      // starting at 100, takes result 50.
      const EmbeddingResult& r = results[i - first];
      KR_TRY(store_embedding(engine.pool, type, records[i].id.to_string(), r.embedding, r.text_hash,
                             engine.client->model));
    }
  }
  return Unit{};
}

}  // namespace

namespace {

// Listed in the order EmbeddingEntityType declares its values. These texts are also the
// entity_type stored in embedding_metadata, so changing one would hide existing rows from the
// counts and from clearing.
constexpr std::string_view kEntityTypeTexts[] = {"product", "customer", "order", "inventory_item"};
constexpr EnumTable<EmbeddingEntityType> kEntityTypeTable{{.texts = kEntityTypeTexts}};

}  // namespace

std::string_view embedding_entity_type_text(EmbeddingEntityType type) { return kEntityTypeTable.text(type); }

// The name is concatenated into SQL, since SQLite can't bind a table name as a parameter; it must
// therefore stay one of these fixed literals and never come from input.
std::string_view embedding_table(EmbeddingEntityType type) {
  switch (type) {
    case EmbeddingEntityType::Product: return "product_embeddings";
    case EmbeddingEntityType::Customer: return "customer_embeddings";
    case EmbeddingEntityType::Order: return "order_embeddings";
    case EmbeddingEntityType::InventoryItem: return "inventory_embeddings";
  }
  // Reached just for a value outside the declared enumerators.
  return "product_embeddings";
}

Result<VectorSearchEngine, CommerceError> open_vector_search(const storage::DbPool* pool, std::string api_key) {
  // Covers both a missing pool pointer and a pool handle that is itself empty, before the endpoint
  // is looked up.
  if (pool == nullptr || !*pool) {
    return Err(CommerceError::not_permitted(
        "Vector search requires SQLite database. Use Commerce::new() instead of with_database() or "
        "with_postgres()."));
  }
  KR_ASSIGN(std::string base_url, embeddings_endpoint());
  auto client = std::make_shared<EmbeddingsClient>();
  client->api_key = std::move(api_key);
  client->base_url = std::move(base_url);
  return VectorSearchEngine{*pool, std::move(client)};
}

// Bytes are picked out by shifting, so the stored form is the same on any host byte order. For
// example 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F. memcpy reads the bits
// without breaking the aliasing rules.
std::string encode_embedding(const std::vector<float>& vector) {
  std::string out(vector.size() * 4, '\0');
  for (std::size_t i = 0; i < vector.size(); ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &vector[i], 4);
    for (int b = 0; b < 4; ++b) out[i * 4 + static_cast<std::size_t>(b)] = static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  return out;
}

// Reverses encode_embedding: 00 00 80 3F becomes 0x3F800000, which is 1.0f. A size of 10 gives two
// values. Reading through unsigned char matters, because a signed byte such as 0x80 would be
// sign-extended and spoil the higher bits.
std::vector<float> decode_embedding(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::vector<float> out(size / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t bits = std::uint32_t{p[i * 4]} | (std::uint32_t{p[i * 4 + 1]} << 8) |
                               (std::uint32_t{p[i * 4 + 2]} << 16) | (std::uint32_t{p[i * 4 + 3]} << 24);
    std::memcpy(&out[i], &bits, 4);
  }
  return out;
}

// Storing a record again replaces its rows, so created_at is the time of the latest indexing and
// equals updated_at. The blob and the other bound values are built outside the unit and outlive
// each run of its body.
Status<CommerceError> store_embedding(const storage::DbPool& pool, EmbeddingEntityType type, const std::string& id,
                                      const std::vector<float>& vector, const std::string& text_hash,
                                      const std::string& model) {
  const std::string now = Instant::now().to_rfc3339();
  const std::string blob = encode_embedding(vector);
  const std::string table(embedding_table(type));
  // The key column differs by table and must match the one embedding_table names; any type not
  // tested here falls to item_id.
  const std::string key = type == EmbeddingEntityType::Product    ? "product_id"
                          : type == EmbeddingEntityType::Customer ? "customer_id"
                          : type == EmbeddingEntityType::Order    ? "order_id"
                                                                  : "item_id";
  const std::string insert_vector =
      "INSERT OR REPLACE INTO " + table + " (" + key + ", embedding, created_at, updated_at) VALUES (?, ?, ?, ?)";
  // The vector and the hash it was made from change together or not at all.
  auto stored = storage::run_write_unit(pool, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    {
      KR_ASSIGN(storage::Statement st, c.prepare_cached(insert_vector));
      st.bind_text(1, id);
      st.bind_blob(2, blob.data(), blob.size());
      st.bind_text(3, now);
      st.bind_text(4, now);
      KR_TRY(st.execute());
    }
    KR_TRY(storage::run_statement(c,
                                  "INSERT OR REPLACE INTO embedding_metadata (entity_type, entity_id, model, "
                                  "text_hash, created_at)\n             VALUES (?, ?, ?, ?, ?)",
                                  {std::string(embedding_entity_type_text(type)), id, model, text_hash, now}));
    return Unit{};
  });
  if (!stored.ok()) return Err(std::move(stored).error());
  return Unit{};
}

// An empty description leaves two spaces in a row: name "Lamp" and slug "lamp" give "Lamp  lamp".
// Changing this layout changes what gets embedded, so vectors already stored would reflect the
// older layout until reindexed.
std::string product_index_text(const catalog::Product& product) {
  return product.name + " " + product.description + " " + product.slug;
}

std::string customer_index_text(const customers::Customer& customer) {
  return customer.first_name + " " + customer.last_name + " " + customer.email;
}

// The embedding is obtained before the write unit opens, so no transaction waits on the service,
// and a failed request leaves the vector stored earlier in place.
Status<CommerceError> index_product_record(const VectorSearchEngine& engine, const catalog::Product& product) {
  KR_ASSIGN(EmbeddingResult r, embed_text(*engine.client, product_index_text(product)));
  return store_embedding(engine.pool, EmbeddingEntityType::Product, product.id.to_string(), r.embedding, r.text_hash,
                         engine.client->model);
}

Status<CommerceError> index_customer_record(const VectorSearchEngine& engine, const customers::Customer& customer) {
  KR_ASSIGN(EmbeddingResult r, embed_text(*engine.client, customer_index_text(customer)));
  return store_embedding(engine.pool, EmbeddingEntityType::Customer, customer.id.to_string(), r.embedding,
                         r.text_hash, engine.client->model);
}

Status<CommerceError> index_products(const VectorSearchEngine& engine, const std::vector<catalog::Product>& products) {
  return index_batches(engine, products, EmbeddingEntityType::Product, product_index_text);
}

Status<CommerceError> index_customers(const VectorSearchEngine& engine,
                                      const std::vector<customers::Customer>& customers) {
  return index_batches(engine, customers, EmbeddingEntityType::Customer, customer_index_text);
}

Result<std::uint64_t, CommerceError> clear_embeddings(const storage::DbPool& pool, EmbeddingEntityType type) {
  const std::string table(embedding_table(type));
  return storage::run_write_unit(pool, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    // Counted inside the same unit as the deletion, so the number returned matches the rows
    // removed. It counts vectors, not metadata rows.
    KR_ASSIGN(const std::int64_t count, storage::query_count(c, "SELECT COUNT(*) FROM " + table, {}));
    KR_TRY(storage::run_statement(c, "DELETE FROM " + table, {}));
    KR_TRY(storage::run_statement(c, "DELETE FROM embedding_metadata WHERE entity_type = ?",
                                  {std::string(embedding_entity_type_text(type))}));
    return static_cast<std::uint64_t>(count);
  });
}

Result<EmbeddingStatsRecord, CommerceError> embedding_stats(const storage::DbPool& pool) {
  return storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<EmbeddingStatsRecord, SqliteAccessError> {
    EmbeddingStatsRecord s;
    // These pointers must keep the order of kEmbeddingEntityTypes, since the loop pairs them by
    // index.
    std::uint64_t* counts[] = {&s.product_count, &s.customer_count, &s.order_count, &s.inventory_count};
    for (std::size_t i = 0; i < 4; ++i) {
      KR_ASSIGN(const std::int64_t n,
                storage::query_count(c, "SELECT COUNT(*) FROM embedding_metadata WHERE entity_type = ?",
                                     {std::string(embedding_entity_type_text(kEmbeddingEntityTypes[i]))}));
      *counts[i] = static_cast<std::uint64_t>(n);
    }
    s.total_count = s.product_count + s.customer_count + s.order_count + s.inventory_count;
    KR_ASSIGN(std::vector<std::string> models,
              storage::select_rows<std::string>(c, "SELECT model FROM embedding_metadata ORDER BY created_at DESC LIMIT 1",
                                                {}, [](const storage::Statement& row) { return row.get_text(0); }));
    // Reports the model of the most recently written metadata row, even if older rows came from
    // another; with no metadata, the built-in model name is used.
    s.model = models.empty() ? std::string(kEmbeddingModel) : models.front();
    // Takes the size from one row of the first table that has a non-empty vector, dividing the
    // blob length by 4 bytes per float: 6144 bytes give 1536. If no table has one, the record's
    // default stays.
    for (EmbeddingEntityType type : kEmbeddingEntityTypes) {
      KR_ASSIGN(std::vector<std::int64_t> lengths,
                storage::select_rows<std::int64_t>(
                    c, "SELECT length(embedding) FROM " + std::string(embedding_table(type)) + " LIMIT 1", {},
                    [](const storage::Statement& row) { return row.get_i64(0); }));
      if (!lengths.empty() && lengths.front() > 0) {
        s.dimensions = static_cast<std::uint32_t>(lengths.front() / 4);
        break;
      }
    }
    return s;
  });
}

}  // namespace kestrune::search
