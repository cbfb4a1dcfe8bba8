// Hybrid search: cosine similarity of the query's embedding with every
// stored vector of the kind (kept in a heap of the best `limit`, whose
// records alone are read), the FTS5 bm25 ranking of the query's words, and
// their reciprocal-rank fusion (1 / (rank + 60)) normalised to 0..1.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/core/http_text.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/domains/catalog/products/sqlite_repository.hpp"
#include "engine/domains/customers/customer_rows.hpp"
#include "engine/domains/search/vector_search.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/statement_deadline.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::search {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

constexpr float kRankOffset = 60.0f;

// Every stored vector whose record exists, with the record's id only: the
// records of the winners are read afterwards, one by one.
constexpr std::string_view kProductVectors =
    "SELECT p.id, pe.embedding FROM product_embeddings pe JOIN products p ON p.id = pe.product_id";
constexpr std::string_view kCustomerVectors =
    "SELECT c.id, ce.embedding FROM customer_embeddings ce JOIN customers c ON c.id = ce.customer_id";
constexpr std::string_view kProductRecord = "SELECT * FROM products WHERE id = ?";
constexpr std::string_view kCustomerRecord = "SELECT * FROM customers WHERE id = ?";
constexpr std::string_view kProductWords =
    "SELECT p.*, bm25(product_fts) AS bm25_score\n                 FROM product_fts\n"
    "                 JOIN products p ON p.id = product_fts.entity_id\n"
    "                 WHERE product_fts MATCH ?\n                 ORDER BY bm25_score\n                 LIMIT ?";
constexpr std::string_view kCustomerWords =
    "SELECT c.*, bm25(customer_fts) AS bm25_score\n                 FROM customer_fts\n"
    "                 JOIN customers c ON c.id = customer_fts.entity_id\n"
    "                 WHERE customer_fts MATCH ?\n                 ORDER BY bm25_score\n                 LIMIT ?";

// How one kind's rows are read: the record, and where the embedding sits.
struct ProductKind {
  using Record = catalog::Product;
  using Hit = ProductHit;
  using Columns = catalog::product_sql::ProductColumns;
  static Result<Columns, SqliteAccessError> columns(const Statement& st) { return catalog::product_sql::product_columns(st); }
  static Result<Record, SqliteAccessError> read(const Statement& st, const Columns& at) {
    return catalog::product_sql::map_product_row(st, at);
  }
  static Hit hit(Record r, float distance, float score) { return Hit{std::move(r), distance, score}; }
  static Record& record(Hit& h) { return h.product; }
};

// The customers row of a search result, read column by column like the
// customers' own reader except for the two default address ids.
Result<customers::Customer, SqliteAccessError> map_customer_row_for_search(const Statement& row,
                                                                           const customers::CustomerColumns& at) {
  using namespace customers;
  constexpr std::string_view kEntity = "customer";
  Customer c;
  KR_ASSIGN(std::string_view tags_text, row.get_text_view(at[kCustomerTags]));
  KR_ASSIGN(std::optional<std::string_view> metadata_text, row.get_optional_text_view(at[kCustomerMetadata]));
  KR_ASSIGN(std::string_view id_text, row.get_text_view(at[kCustomerId]));
  KR_ASSIGN(c.id, storage::parse_uuid_sql(id_text, kEntity, "id"));
  KR_ASSIGN(c.email, row.get_text(at[kCustomerEmail]));
  KR_ASSIGN(c.first_name, row.get_text(at[kCustomerFirstName]));
  KR_ASSIGN(c.last_name, row.get_text(at[kCustomerLastName]));
  KR_ASSIGN(c.phone, row.get_optional_text(at[kCustomerPhone]));
  KR_ASSIGN(std::string_view status_text, row.get_text_view(at[kCustomerStatus]));
  KR_ASSIGN(c.status, parse_customer_status_column(status_text));
  KR_ASSIGN(std::int32_t accepts_marketing, row.get_i32(at[kCustomerAcceptsMarketing]));
  c.accepts_marketing = accepts_marketing != 0;
  KR_ASSIGN(std::int32_t email_verified, row.get_i32(at[kCustomerEmailVerified]));
  c.email_verified = email_verified != 0;
  KR_ASSIGN(c.tags, storage::parse_string_list_json_sql(tags_text, kEntity, "tags"));
  if (metadata_text && !metadata_text->empty()) {
    KR_ASSIGN(json::Value metadata, storage::parse_json_value_sql(*metadata_text, kEntity, "metadata"));
    c.metadata = std::move(metadata);
  }
  c.default_shipping_address_id = storage::lenient_uuid_at(row, at[kCustomerDefaultShipping]);
  c.default_billing_address_id = storage::lenient_uuid_at(row, at[kCustomerDefaultBilling]);
  KR_ASSIGN(std::string_view created_at, row.get_text_view(at[kCustomerCreatedAt]));
  KR_ASSIGN(c.created_at, storage::parse_stored_instant(created_at, kEntity, "created_at"));
  KR_ASSIGN(std::string_view updated_at, row.get_text_view(at[kCustomerUpdatedAt]));
  KR_ASSIGN(c.updated_at, storage::parse_stored_instant(updated_at, kEntity, "updated_at"));
  return c;
}

struct CustomerKind {
  using Record = customers::Customer;
  using Hit = CustomerHit;
  using Columns = customers::CustomerColumns;
  static Result<Columns, SqliteAccessError> columns(const Statement& st) { return customers::customer_columns(st); }
  static Result<Record, SqliteAccessError> read(const Statement& st, const Columns& at) {
    return map_customer_row_for_search(st, at);
  }
  static Hit hit(Record r, float distance, float score) { return Hit{std::move(r), distance, score}; }
  static Record& record(Hit& h) { return h.customer; }
};

// The rows of a started query, each read by `read_row` (skipped when it does
// not read). A failure to step is the caller's error, not a shorter list.
template <typename Kind, typename ReadRow>
Status<SqliteAccessError> each_row(Statement& st, ReadRow read_row) {
  std::optional<typename Kind::Columns> at;
  for (;;) {
    KR_ASSIGN(const bool has_row, st.step());
    if (!has_row) return Unit{};
    if (!at) {
      KR_ASSIGN(at, Kind::columns(st));
    }
    auto record = Kind::read(st, *at);
    if (!record.ok()) continue;
    read_row(st, std::move(record).value());
  }
}

// Cosine similarity of the query with a stored vector read in place from its
// BLOB: the arithmetic of cosine_similarity, element by element in the same
// order, without building the stored vector.
float cosine_similarity_of_blob(const std::vector<float>& query, const unsigned char* bytes, std::size_t size) {
  if (query.empty() || size / 4 != query.size()) return 0.0f;
  float dot = 0.0f, nq = 0.0f, ns = 0.0f;
  for (std::size_t i = 0; i < query.size(); ++i) {
    const unsigned char* p = bytes + i * 4;
    const std::uint32_t bits = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                               (std::uint32_t{p[3]} << 24);
    float s;
    std::memcpy(&s, &bits, 4);
    dot += query[i] * s;
    nq += query[i] * query[i];
    ns += s * s;
  }
  const float d = std::sqrt(nq) * std::sqrt(ns);
  const float similarity = d == 0.0f ? 0.0f : dot / d;
  // A stored value that is not finite (written before answers were
  // checked) makes the similarity NaN, which has no place in an order: such
  // a vector counts as one that cannot be compared.
  return std::isnan(similarity) ? 0.0f : similarity;
}

// One stored vector's place in the ranking: its distance, then the order
// in which the query returned it (equal distances keep that order).
struct Scored {
  float distance = 0.0f;
  std::uint64_t seq = 0;
  std::string id;
};
bool ranks_before(const Scored& a, const Scored& b) {
  return a.distance != b.distance ? a.distance < b.distance : a.seq < b.seq;
}

// The `limit` best (id, distance) pairs of every stored vector of the kind,
// best first, leaving out `skip`: a bounded heap whose top is the worst one
// kept, so memory follows `limit`, never the number of vectors.
Result<std::vector<Scored>, CommerceError> best_vectors(const storage::DbPool& pool, std::string_view sql,
                                                        const std::vector<float>& query, std::size_t limit,
                                                        const std::unordered_set<std::string>& skip) {
  std::vector<Scored> heap;
  KR_TRY(storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement st, c.prepare_cached(sql));
    sqlite3_stmt* raw = st.raw();
    std::uint64_t seq = 0;
    for (;;) {
      KR_ASSIGN(const bool has_row, st.step());
      if (!has_row) return Unit{};
      ++seq;
      if (sqlite3_column_type(raw, 1) != SQLITE_BLOB) continue;  // not a BLOB: the row does not read
      auto id = st.get_text_view(0);
      if (!id.ok()) continue;
      if (!skip.empty() && skip.count(std::string(*id)) != 0) continue;
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(raw, 1));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(raw, 1));
      const float distance = 1.0f - cosine_similarity_of_blob(query, bytes, size);
      if (heap.size() == limit) {
        const Scored& worst = heap.front();
        if (!(distance < worst.distance)) continue;  // equal distance: the earlier row stays ahead
        std::pop_heap(heap.begin(), heap.end(), ranks_before);
        heap.back() = Scored{distance, seq, std::string(*id)};
      } else {
        heap.push_back(Scored{distance, seq, std::string(*id)});
      }
      std::push_heap(heap.begin(), heap.end(), ranks_before);
    }
  }));
  std::sort_heap(heap.begin(), heap.end(), ranks_before);
  return heap;
}

// The vector ranking: the best `limit` stored vectors, then the records of
// those alone. A winner whose record does not read is left out, as a row
// that does not read always was, and the ranking is taken again without it
// so that the list still holds the best `limit` that read.
template <typename Kind>
Result<std::vector<typename Kind::Hit>, CommerceError> vector_ranking(const storage::DbPool& pool,
                                                                      std::string_view sql,
                                                                      std::string_view record_sql,
                                                                      const std::vector<float>& query,
                                                                      std::uint64_t limit) {
  std::vector<typename Kind::Hit> hits;
  if (limit == 0) return hits;
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
  std::unordered_set<std::string> unreadable;
  for (;;) {
    KR_ASSIGN(std::vector<Scored> best, best_vectors(pool, sql, query, kept, unreadable));
    hits.clear();
    bool all_read = true;
    KR_TRY(storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
      KR_ASSIGN(Statement st, c.prepare_cached(record_sql));
      std::optional<typename Kind::Columns> at;
      for (const Scored& s : best) {
        st.reset();
        st.bind_text(1, s.id);
        KR_ASSIGN(const bool has_row, st.step());
        std::optional<typename Kind::Record> record;
        if (has_row) {
          if (!at) {
            KR_ASSIGN(at, Kind::columns(st));
          }
          auto read = Kind::read(st, *at);
          if (read.ok()) record = std::move(read).value();
        }
        if (!record) {
          unreadable.insert(s.id);
          all_read = false;
          continue;
        }
        hits.push_back(Kind::hit(std::move(*record), s.distance, 1.0f - std::min(s.distance * 0.5f, 1.0f)));
      }
      return Unit{};
    }));
    if (all_read) return hits;
  }
}

template <typename Kind>
Result<std::vector<typename Kind::Record>, CommerceError> word_ranking(const storage::DbPool& pool,
                                                                       std::string_view sql,
                                                                       const std::string& query,
                                                                       std::uint64_t limit) {
  std::vector<typename Kind::Record> records;
  if (is_blank(query)) return records;
  const std::string expression = fts5_query_text(query);
  if (expression.empty()) return records;  // nothing but control characters
  bool expired = false;
  auto ran = storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    storage::StatementDeadline deadline(c.handle(), kFullTextBudget);
    KR_ASSIGN(Statement st, c.prepare_cached(sql));
    st.bind_text(1, expression);
    st.bind_int(2, static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX)));
    auto rows = each_row<Kind>(st, [&](const Statement&, typename Kind::Record record) {
      records.push_back(std::move(record));
    });
    expired = deadline.expired();
    KR_TRY(rows);
    return Unit{};
  });
  if (expired) {
    return Err(CommerceError::database_error("full-text search took longer than " +
                                             std::to_string(kFullTextBudget.count()) + " ms"));
  }
  KR_TRY(ran);
  return records;
}

template <typename Kind>
std::vector<typename Kind::Hit> fuse_rankings(std::vector<typename Kind::Hit> vectors,
                                              std::vector<typename Kind::Record> words, std::uint64_t limit) {
  struct Entry {
    typename Kind::Record record;
    float sum = 0.0f;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> at;
  auto add = [&](typename Kind::Record& record, std::size_t rank) {
    const std::string key = record.id.to_string();
    auto found = at.find(key);
    if (found == at.end()) {
      found = at.emplace(key, entries.size()).first;
      entries.push_back(Entry{std::move(record), 0.0f});
    }
    entries[found->second].sum += 1.0f / (static_cast<float>(rank) + kRankOffset);
  };
  for (std::size_t i = 0; i < vectors.size(); ++i) add(Kind::record(vectors[i]), i + 1);
  for (std::size_t i = 0; i < words.size(); ++i) add(words[i], i + 1);
  float max = 0.0f;
  for (const Entry& e : entries) max = std::max(max, e.sum);
  std::vector<typename Kind::Hit> fused;
  fused.reserve(entries.size());
  for (Entry& e : entries) {
    const float score = max > 0.0f ? e.sum / max : 0.0f;
    fused.push_back(Kind::hit(std::move(e.record), 2.0f * (1.0f - score), score));
  }
  std::stable_sort(fused.begin(), fused.end(), [](const typename Kind::Hit& a, const typename Kind::Hit& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.distance < b.distance;
  });
  if (fused.size() > limit) fused.resize(static_cast<std::size_t>(limit));
  return fused;
}

template <typename Kind>
Result<std::vector<typename Kind::Hit>, CommerceError> hybrid(const VectorSearchEngine& engine,
                                                              const std::string& query, std::uint64_t limit,
                                                              std::string_view vector_sql, std::string_view record_sql,
                                                              std::string_view word_sql) {
  KR_ASSIGN(EmbeddingResult embedded, embed_text(*engine.client, query));
  KR_ASSIGN(std::vector<typename Kind::Hit> vectors,
            vector_ranking<Kind>(engine.pool, vector_sql, record_sql, embedded.embedding, limit));
  KR_ASSIGN(std::vector<typename Kind::Record> words, word_ranking<Kind>(engine.pool, word_sql, query, limit));
  if (words.empty()) return vectors;
  return fuse_rankings<Kind>(std::move(vectors), std::move(words), limit);
}

}  // namespace

float cosine_similarity(const std::vector<float>& query, const std::vector<float>& stored) {
  if (query.empty() || query.size() != stored.size()) return 0.0f;
  float dot = 0.0f, nq = 0.0f, ns = 0.0f;
  for (std::size_t i = 0; i < query.size(); ++i) {
    dot += query[i] * stored[i];
    nq += query[i] * query[i];
    ns += stored[i] * stored[i];
  }
  const float d = std::sqrt(nq) * std::sqrt(ns);
  return d == 0.0f ? 0.0f : dot / d;
}

std::string fts5_query_text(std::string_view query) {
  // Only the head of the text is read, so that no text can make the
  // expression (and the work of matching it) larger than the bounds; a cut
  // inside a UTF-8 sequence drops that sequence.
  const bool cut = query.size() > kMaxFullTextQueryBytes;
  std::string head(cut ? without_cut_utf8_sequence(query.substr(0, kMaxFullTextQueryBytes)) : query);
  // Control characters (NUL included) separate words, as a space does.
  for (std::size_t i = 0; i < head.size(); ++i) {
    const auto byte = static_cast<unsigned char>(head[i]);
    if (byte < 0x20 || byte == 0x7F) {
      head[i] = ' ';
    } else if (byte == 0xC2 && i + 1 < head.size() && static_cast<unsigned char>(head[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(head[i + 1]) <= 0x9F) {
      head[i] = ' ';  // U+0080..U+009F
      head[++i] = ' ';
    }
  }
  // Terms are split at any Unicode white space, as the blank-query test
  // trims it: words parted by a no-break space are two terms, not one phrase.
  std::vector<std::string_view> terms = split_unicode_whitespace(head);
  // The last term of a cut text may be a piece of a word: it is not looked
  // for, unless the byte after the cut ends it anyway.
  const auto next = cut ? static_cast<unsigned char>(query[head.size()]) : 0;
  const bool whole_at_cut = next <= 0x20 || next == 0x7F;
  if (cut && !whole_at_cut && !terms.empty() && terms.back().data() + terms.back().size() == head.data() + head.size())
    terms.pop_back();
  std::string out;
  // The full-text index folds case, so "Tea" and "tea" are one term.
  std::unordered_set<std::string> seen;
  for (std::string_view term : terms) {
    if (seen.size() == kMaxFullTextTerms) break;
    if (!seen.insert(to_lower_full(term)).second) continue;  // a repeated term adds nothing to the match
    if (!out.empty()) out += ' ';
    out += '"';
    for (char ch : term) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  return out;
}

Result<std::vector<ProductHit>, CommerceError> search_products(const VectorSearchEngine& engine,
                                                               const std::string& query, std::uint64_t limit) {
  return hybrid<ProductKind>(engine, query, limit, kProductVectors, kProductRecord, kProductWords);
}

Result<std::vector<CustomerHit>, CommerceError> search_customers(const VectorSearchEngine& engine,
                                                                 const std::string& query, std::uint64_t limit) {
  return hybrid<CustomerKind>(engine, query, limit, kCustomerVectors, kCustomerRecord, kCustomerWords);
}

}  // namespace kestrune::search
