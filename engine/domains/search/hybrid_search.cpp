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

// One candidate's place in the ranking: its distance, then the order in
// which the query returned it (equal distances keep that order).
template <typename Record>
struct Scored {
  float distance = 0.0f;
  std::uint64_t seq = 0;
  Record record;
};
template <typename Record>
bool ranks_before(const Scored<Record>& a, const Scored<Record>& b) {
  return a.distance != b.distance ? a.distance < b.distance : a.seq < b.seq;
}

// The vector ranking, in one pass over every stored vector of the kind: a
// bounded heap of the `limit` best so far, whose top is the worst one kept,
// so memory follows `limit`, never the number of vectors. A vector's record
// is read when the vector would take a place in the heap; one whose record
// does not read (as a row that does not read always was) is left out there
// and then, so the heap holds the best `limit` that read, however many of
// the nearest do not, and no second pass is ever needed.
template <typename Kind>
Result<std::vector<typename Kind::Hit>, SqliteAccessError> vector_ranking_on(Connection& c, std::string_view sql,
                                                                           std::string_view record_sql,
                                                                           const std::vector<float>& query,
                                                                           std::uint64_t limit) {
  using Entry = Scored<typename Kind::Record>;
  std::vector<typename Kind::Hit> hits;
  if (limit == 0) return hits;
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
  std::vector<Entry> heap;
  auto ranked = [&]() -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement st, c.prepare_cached(sql));
    KR_ASSIGN(Statement records, c.prepare_cached(record_sql));
    std::optional<typename Kind::Columns> at;
    // The record of `id`, or nothing when it is gone or does not read.
    auto read_record = [&](std::string_view id) -> Result<std::optional<typename Kind::Record>, SqliteAccessError> {
      records.reset();
      records.bind_text(1, id);
      KR_ASSIGN(const bool has_row, records.step());
      std::optional<typename Kind::Record> record;
      if (has_row) {
        if (!at) {
          KR_ASSIGN(at, Kind::columns(records));
        }
        auto read = Kind::read(records, *at);
        if (read.ok()) record = std::move(read).value();
      }
      records.reset();
      return record;
    };
    sqlite3_stmt* raw = st.raw();
    std::uint64_t seq = 0;
    for (;;) {
      KR_ASSIGN(const bool has_row, st.step());
      if (!has_row) return Unit{};
      ++seq;
      if (sqlite3_column_type(raw, 1) != SQLITE_BLOB) continue;  // not a BLOB: the row does not read
      auto id = st.get_text_view(0);
      if (!id.ok()) continue;
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(raw, 1));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(raw, 1));
      const float distance = 1.0f - cosine_similarity_of_blob(query, bytes, size);
      // Equal distance to the worst kept: the earlier row stays ahead.
      if (heap.size() == kept && !(distance < heap.front().distance)) continue;
      KR_ASSIGN(std::optional<typename Kind::Record> record, read_record(*id));
      if (!record) continue;
      if (heap.size() == kept) {
        std::pop_heap(heap.begin(), heap.end(), ranks_before<typename Kind::Record>);
        heap.back() = Entry{distance, seq, std::move(*record)};
      } else {
        heap.push_back(Entry{distance, seq, std::move(*record)});
      }
      std::push_heap(heap.begin(), heap.end(), ranks_before<typename Kind::Record>);
    }
  }();
  KR_TRY(ranked);
  std::sort_heap(heap.begin(), heap.end(), ranks_before<typename Kind::Record>);
  hits.reserve(heap.size());
  for (Entry& e : heap) {
    hits.push_back(Kind::hit(std::move(e.record), e.distance, 1.0f - std::min(e.distance * 0.5f, 1.0f)));
  }
  return hits;
}

template <typename Kind>
Result<std::vector<typename Kind::Hit>, CommerceError> vector_ranking(const storage::DbPool& pool,
                                                                      std::string_view sql,
                                                                      std::string_view record_sql,
                                                                      const std::vector<float>& query,
                                                                      std::uint64_t limit) {
  return storage::run_on_search_connection(pool, [&](Connection& c) {
    return vector_ranking_on<Kind>(c, sql, record_sql, query, limit);
  });
}

CommerceError full_text_budget_spent() {
  return CommerceError::database_error("full-text search took longer than " +
                                       std::to_string(kFullTextBudget.count()) + " ms");
}

// The word ranking on a search connection, its statements stopped at
// `deadline`; past it the budget's error.
template <typename Kind>
Result<std::vector<typename Kind::Record>, CommerceError> word_ranking_on(Connection& c, std::string_view sql,
                                                                          const FullTextIndex& index,
                                                                          const std::string& query,
                                                                          std::uint64_t limit,
                                                                          std::chrono::steady_clock::time_point deadline) {
  std::vector<typename Kind::Record> records;
  bool expired = false;
  auto ran = [&]() -> Result<Unit, SqliteAccessError> {
    storage::StatementDeadline within(c.handle(), deadline);
    auto expression = fts5_bounded_query_text(c, index, query);
    expired = within.expired();
    KR_TRY(expression);
    if (expression.value().empty()) return Unit{};  // no letter or digit to look for
    KR_ASSIGN(Statement st, c.prepare_cached(sql));
    st.bind_text(1, expression.value());
    st.bind_int(2, static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX)));
    auto rows = each_row<Kind>(st, [&](const Statement&, typename Kind::Record record) {
      records.push_back(std::move(record));
    });
    expired = within.expired();
    KR_TRY(rows);
    return Unit{};
  }();
  if (expired) return Err(full_text_budget_spent());
  if (!ran.ok()) return Err(storage::map_sqlite_error(std::move(ran).error()));
  return records;
}

template <typename Kind>
Result<std::vector<typename Kind::Record>, CommerceError> word_ranking(const storage::DbPool& pool,
                                                                       std::string_view sql,
                                                                       const FullTextIndex& index,
                                                                       const std::string& query,
                                                                       std::uint64_t limit) {
  if (is_blank(query)) return std::vector<typename Kind::Record>{};
  // The budget runs from here: a search that waits for its turn at the
  // pool's search share spends it waiting.
  const auto deadline = std::chrono::steady_clock::now() + kFullTextBudget;
  auto taken = pool->get_for_search(deadline);
  if (!taken.ok()) return Err(full_text_budget_spent());  // the wait ends only at the deadline
  return word_ranking_on<Kind>(taken.value().get(), sql, index, query, limit, deadline);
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

// Both rankings of an embedded query on one search connection. Its wait
// for a turn at the pool's search share is spent from the full-text
// budget, so a search box that many threads use at once answers or fails
// with the budget's text within it, whatever the queue; the word side then
// has what is left of the budget (the vector pass, bounded by the stored
// vectors, is not charged to it).
template <typename Kind>
Result<std::vector<typename Kind::Hit>, CommerceError> rank_both(const storage::DbPool& pool, const std::string& query,
                                                                 const std::vector<float>& embedded,
                                                                 std::uint64_t limit, std::string_view vector_sql,
                                                                 std::string_view record_sql, std::string_view word_sql,
                                                                 const FullTextIndex& index) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point asked = Clock::now();
  auto taken = pool->get_for_search(asked + kFullTextBudget);
  if (!taken.ok()) return Err(full_text_budget_spent());  // the wait ends only at the deadline
  Connection& c = taken.value().get();
  const Clock::duration waited = Clock::now() - asked;
  auto vectors = vector_ranking_on<Kind>(c, vector_sql, record_sql, embedded, limit);
  if (!vectors.ok()) return Err(storage::map_sqlite_error(std::move(vectors).error()));
  std::vector<typename Kind::Record> words;
  if (!is_blank(query)) {
    KR_ASSIGN(words, word_ranking_on<Kind>(c, word_sql, index, query, limit, Clock::now() + (kFullTextBudget - waited)));
  }
  if (words.empty()) return std::move(vectors).value();
  return fuse_rankings<Kind>(std::move(vectors).value(), std::move(words), limit);
}

template <typename Kind>
Result<std::vector<typename Kind::Hit>, CommerceError> hybrid(const VectorSearchEngine& engine,
                                                              const std::string& query, std::uint64_t limit,
                                                              std::string_view vector_sql, std::string_view record_sql,
                                                              std::string_view word_sql, const FullTextIndex& index) {
  const std::string_view embedded_text =
      query.size() > kMaxEmbeddedQueryBytes
          ? without_cut_utf8_sequence(std::string_view(query).substr(0, kMaxEmbeddedQueryBytes))
          : std::string_view(query);
  KR_ASSIGN(EmbeddingResult embedded, embed_text(*engine.client, std::string(embedded_text)));
  return rank_both<Kind>(engine.pool, query, embedded.embedding, limit, vector_sql, record_sql, word_sql, index);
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

namespace {

// The index's own tokenizer, asked for the tokens of a text. A token comes
// back folded as the index stores it, with the byte range it was read from.
struct QueryTokens {
  struct Token {
    std::string folded;
    std::size_t end = 0;  // byte offset just past the token in the text
    std::string_view text;
  };
  std::vector<Token> tokens;
  std::string_view source;
};

int on_query_token(void* p, int, const char* token, int size, int start, int end) {
  auto* out = static_cast<QueryTokens*>(p);
  if (size <= 0 || start < 0 || end < start) return SQLITE_OK;
  out->tokens.push_back(QueryTokens::Token{std::string(token, static_cast<std::size_t>(size)),
                                           static_cast<std::size_t>(end),
                                           out->source.substr(static_cast<std::size_t>(start),
                                                              static_cast<std::size_t>(end - start))});
  return SQLITE_OK;
}

// The FTS5 interface of the connection, or nullptr without FTS5.
fts5_api* fts5_api_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  (void)sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

// The tokens of `text` as the full-text tables' tokenizer (unicode61, their
// default) splits and folds them; false when the tokenizer is not there.
bool tokenize_as_index(sqlite3* db, std::string_view text, QueryTokens& out) {
  fts5_api* api = fts5_api_of(db);
  if (api == nullptr) return false;
  void* user = nullptr;
  fts5_tokenizer methods{};
  if (api->xFindTokenizer(api, "unicode61", &user, &methods) != SQLITE_OK) return false;
  Fts5Tokenizer* tokenizer = nullptr;
  if (methods.xCreate(user, nullptr, 0, &tokenizer) != SQLITE_OK) return false;
  out.source = text;
  const int rc = methods.xTokenize(tokenizer, &out, FTS5_TOKENIZE_QUERY, text.data(), static_cast<int>(text.size()),
                                   on_query_token);
  methods.xDelete(tokenizer);
  return rc == SQLITE_OK;
}

// The bytes of the UTF-8 sequence that starts at `at` (1 for a stray byte).
std::size_t utf8_sequence_size(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(wanted, text.size() - at);
}

}  // namespace

namespace {

// One token to look for: as the index folds it, and as the query typed it.
struct QueryTerm {
  std::string folded;
  std::string_view text;
};

// The distinct tokens of `query` within the bounds, in query order; false
// when the tokenizer is not there.
bool query_terms(sqlite3* db, std::string_view query, std::vector<QueryTerm>& terms) {
  // Only the head of the text is read, so that no text can make the
  // expression (and the work of matching it) larger than the bounds; a cut
  // inside a UTF-8 sequence drops that sequence.
  const bool cut = query.size() > kMaxFullTextQueryBytes;
  const std::string_view head = cut ? without_cut_utf8_sequence(query.substr(0, kMaxFullTextQueryBytes)) : query;
  // The character after the cut is read too: a token that runs on into it
  // is a piece of a word and is not looked for; one that a separator ends
  // there is whole.
  const std::string_view read = cut ? query.substr(0, head.size() + utf8_sequence_size(query, head.size())) : head;
  // The bounds count what the index counts: the tokens its tokenizer splits
  // (any character that is not a letter or digit separates, so "a.a.a" is
  // three tokens, not one word), folded as it folds them.
  QueryTokens found;
  if (!tokenize_as_index(db, read, found)) return false;
  std::unordered_set<std::string> seen;
  for (QueryTokens::Token& token : found.tokens) {
    if (token.end > head.size()) break;
    if (seen.size() == kMaxFullTextTerms) break;
    if (!seen.insert(token.folded).second) continue;  // a repeated token adds nothing to the match
    terms.push_back(QueryTerm{std::move(token.folded), token.text});
  }
  return true;
}

// The expression of the terms that `kept` marks (all when it is empty).
std::string expression_of(const std::vector<QueryTerm>& terms, const std::vector<bool>& kept) {
  std::string out;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (!kept.empty() && !kept[i]) continue;
    if (!out.empty()) out += ' ';
    out += '"';
    for (char ch : terms[i].text) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  return out;
}

// The single count that `sql` answers (0 when it answers no row).
Result<std::uint64_t, SqliteAccessError> count_of(Connection& c, std::string_view sql, const std::string* term) {
  KR_ASSIGN(Statement st, c.prepare_cached(sql));
  if (term != nullptr) st.bind_text(1, *term);
  KR_ASSIGN(const bool has_row, st.step());
  std::int64_t count = 0;
  if (has_row) {
    KR_ASSIGN(count, st.get_i64(0));
  }
  st.reset();
  return static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0));
}

}  // namespace

std::string fts5_query_text(sqlite3* db, std::string_view query) {
  std::vector<QueryTerm> terms;
  if (!query_terms(db, query, terms)) return std::string();
  return expression_of(terms, {});
}

std::vector<bool> keep_rarest_tokens(const std::vector<std::uint64_t>& record_counts, std::uint64_t bound) {
  std::vector<std::size_t> order(record_counts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return record_counts[a] < record_counts[b]; });
  std::vector<bool> kept(record_counts.size(), false);
  std::uint64_t sum = 0;
  for (std::size_t i : order) {
    if (sum > bound) break;
    kept[i] = true;
    sum += record_counts[i];  // a token holds at most every record: no overflow
  }
  return kept;
}

Result<std::string, SqliteAccessError> fts5_bounded_query_text(Connection& connection, const FullTextIndex& index,
                                                               std::string_view query) {
  std::vector<QueryTerm> terms;
  if (!query_terms(connection.handle(), query, terms)) return std::string();
  if (terms.size() <= kKeptTokenRecordsPerRecord) return expression_of(terms, {});
  KR_TRY(connection.execute_batch(index.vocabulary_sql));
  std::vector<std::uint64_t> counts;
  counts.reserve(terms.size());
  for (const QueryTerm& term : terms) {
    KR_ASSIGN(const std::uint64_t count, count_of(connection, index.token_records_sql, &term.folded));
    counts.push_back(count);
  }
  KR_ASSIGN(const std::uint64_t records, count_of(connection, index.records_sql, nullptr));
  const std::uint64_t bound = std::max(records * kKeptTokenRecordsPerRecord, kKeptTokenRecordsFloor);
  return expression_of(terms, keep_rarest_tokens(counts, bound));
}

Result<std::vector<ProductHit>, CommerceError> search_products(const VectorSearchEngine& engine,
                                                               const std::string& query, std::uint64_t limit) {
  return hybrid<ProductKind>(engine, query, limit, kProductVectors, kProductRecord, kProductWords, kProductWordIndex);
}

Result<std::vector<ProductHit>, CommerceError> rank_products(const storage::DbPool& pool, const std::string& query,
                                                              const std::vector<float>& embedded,
                                                              std::uint64_t limit) {
  return rank_both<ProductKind>(pool, query, embedded, limit, kProductVectors, kProductRecord, kProductWords,
                                kProductWordIndex);
}

Result<std::vector<ProductHit>, CommerceError> rank_products_by_vector(const storage::DbPool& pool,
                                                                       const std::vector<float>& query,
                                                                       std::uint64_t limit) {
  return vector_ranking<ProductKind>(pool, kProductVectors, kProductRecord, query, limit);
}

Result<std::vector<catalog::Product>, CommerceError> rank_products_by_words(const storage::DbPool& pool,
                                                                           const std::string& query,
                                                                           std::uint64_t limit) {
  return word_ranking<ProductKind>(pool, kProductWords, kProductWordIndex, query, limit);
}

Result<std::vector<CustomerHit>, CommerceError> search_customers(const VectorSearchEngine& engine,
                                                                 const std::string& query, std::uint64_t limit) {
  return hybrid<CustomerKind>(engine, query, limit, kCustomerVectors, kCustomerRecord, kCustomerWords,
                              kCustomerWordIndex);
}

}  // namespace kestrune::search
