// The pure pieces of search: the FTS5 expression of a query, cosine
// similarity, the stored vector form, the request body and status texts,
// the endpoint rule, and the stored JSON of search configurations.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/domains/search/model.hpp"
#include "engine/domains/search/vector_search.hpp"

namespace kestrune::search {
namespace {

// The FTS5 expression of a query, built with the tokenizer of an in-memory
// database (the one every full-text table uses).
std::string expression_of(std::string_view query) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string out = fts5_query_text(db, query);
  sqlite3_close(db);
  return out;
}

// The terms of an expression: its quoted tokens.
std::size_t terms_of(const std::string& expression) {
  std::size_t quotes = 0;
  for (char c : expression) quotes += c == '"' ? 1 : 0;
  return quotes / 2;
}

struct QueryCase {
  const char* query;
  const char* expression;
};

class Fts5Expression : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Fts5Expression, EveryTokenIsQuoted) { EXPECT_EQ(expression_of(GetParam().query), GetParam().expression); }

INSTANTIATE_TEST_SUITE_P(Table, Fts5Expression,
                         ::testing::Values(QueryCase{"wireless headphones", "\"wireless\" \"headphones\""},
                                           QueryCase{"  lamp\t", "\"lamp\""},
                                           QueryCase{"say \"hi\"", "\"say\" \"hi\""},
                                           QueryCase{"desk*", "\"desk\""},
                                           QueryCase{"NEAR(a b)", "\"NEAR\" \"a\" \"b\""},
                                           QueryCase{"name:lamp OR", "\"name\" \"lamp\" \"OR\""},
                                           QueryCase{"lamp\xc2\xa0" "desk\xe3\x80\x80", "\"lamp\" \"desk\""},
                                           QueryCase{"oak-lamp oak.lamp", "\"oak\" \"lamp\""},
                                           QueryCase{"Caf\xc3\xa9 CAFE cafe\xcc\x81", "\"Caf\xc3\xa9\""},
                                           QueryCase{"...", ""},
                                           QueryCase{"   ", ""}));

TEST(Fts5Bounds, TermsDifferingOnlyInCaseAreOneAndAWordEndingAtTheCutIsKept) {
  // The index folds case: "Lamp" after "lamp" is the same term, so it takes
  // no place of the term cap.
  EXPECT_EQ(expression_of("lamp Lamp LAMP desk"), "\"lamp\" \"desk\"");
  std::string capped;
  for (int i = 0; i < static_cast<int>(kMaxFullTextTerms) - 1; ++i) capped += "t" + std::to_string(i) + " ";
  EXPECT_NE(expression_of("T0 " + capped + "last").find("\"last\""), std::string::npos);
  // A word that ends exactly at the byte bound is whole; one the bound cuts
  // is not looked for.
  const std::string word(kMaxFullTextQueryBytes - 6, 'x');
  EXPECT_EQ(expression_of("bravo " + word + " q"), "\"bravo\" \"" + word + "\"");
  EXPECT_EQ(expression_of("bravo " + word + ".q"), "\"bravo\" \"" + word + "\"");
  EXPECT_EQ(expression_of("bravo " + word + "yq"), "\"bravo\"");
}

// Queries that are one word, or a few, between spaces but thousands of
// tokens to the index: each is reduced to the distinct tokens it holds, and
// never to more than the term cap.
TEST(Fts5Bounds, TokensAreCountedAsTheIndexSplitsThem) {
  std::string dots;
  while (dots.size() + 2 <= kMaxFullTextQueryBytes) dots += "a.";
  EXPECT_EQ(expression_of(dots), "\"a\"");
  std::string alternating;
  while (alternating.size() + 6 <= kMaxFullTextQueryBytes) alternating += "the.a.";
  EXPECT_EQ(expression_of(alternating), "\"the\" \"a\"");
  std::string spellings;
  for (int i = 1; i <= 64; ++i) spellings += "the" + std::string(static_cast<std::size_t>(i), '.') + " ";
  EXPECT_EQ(expression_of(spellings), "\"the\"");
  std::string distinct;
  for (int i = 0; i < 1000; ++i) distinct += "w" + std::to_string(i) + ".";
  const std::string capped = expression_of(distinct);
  EXPECT_EQ(terms_of(capped), kMaxFullTextTerms);
  EXPECT_EQ(capped.substr(0, 10), "\"w0\" \"w1\" ");
  EXPECT_NE(capped.find("\"w63\""), std::string::npos);
  EXPECT_EQ(capped.find("\"w64\""), std::string::npos);
}

TEST(Cosine, ZeroForEmptyMismatchedOrZeroVectors) {
  EXPECT_FLOAT_EQ(cosine_similarity({}, {}), 0.0f);
  EXPECT_FLOAT_EQ(cosine_similarity({1, 0}, {1, 0, 0}), 0.0f);
  EXPECT_FLOAT_EQ(cosine_similarity({1, 0}, {0, 0}), 0.0f);
  EXPECT_FLOAT_EQ(cosine_similarity({1, 0}, {3, 0}), 1.0f);
  EXPECT_FLOAT_EQ(cosine_similarity({1, 0}, {-2, 0}), -1.0f);
  EXPECT_NEAR(cosine_similarity({1, 0}, {1, 1}), 0.70710677f, 1e-6);
}

TEST(StoredVector, LittleEndianFloatsWithoutHeader) {
  const std::string blob = encode_embedding({1.0f, -2.5f});
  ASSERT_EQ(blob.size(), 8u);
  EXPECT_EQ(std::string(blob.data(), 4), std::string("\x00\x00\x80\x3f", 4));
  EXPECT_EQ(decode_embedding(blob.data(), blob.size()), (std::vector<float>{1.0f, -2.5f}));
  // Trailing bytes that do not fill a value are ignored.
  EXPECT_EQ(decode_embedding(blob.data(), 7), std::vector<float>{1.0f});
  EXPECT_TRUE(decode_embedding(blob.data(), 3).empty());
}

TEST(Request, CompactBodyAndStatusTexts) {
  EmbeddingsClient client;
  EXPECT_EQ(embeddings_request_body(client, {"a \"b\"", "c"}),
            "{\"model\":\"text-embedding-3-small\",\"input\":[\"a \\\"b\\\"\",\"c\"],\"dimensions\":1536}");
  EXPECT_EQ(http_status_text(401), "401 Unauthorized");
  EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

// The variable as the test found it, put back when the test ends.
class EndpointVariableKept {
 public:
  EndpointVariableKept() {
    if (const char* found = std::getenv(kVariable)) found_ = found;
  }
  ~EndpointVariableKept() {
    if (found_) ::setenv(kVariable, found_->c_str(), 1);
    else ::unsetenv(kVariable);
  }
  EndpointVariableKept(const EndpointVariableKept&) = delete;
  EndpointVariableKept& operator=(const EndpointVariableKept&) = delete;
  static constexpr const char* kVariable = "KESTRUNE_EMBEDDINGS_URL";

 private:
  std::optional<std::string> found_;
};

TEST(Endpoint, OnlyLoopbackMayReplaceTheService) {
  const EndpointVariableKept kept;
  ::unsetenv("KESTRUNE_EMBEDDINGS_URL");
  EXPECT_EQ(embeddings_endpoint().value(), std::string(kEmbeddingsServiceUrl));
  for (const char* good : {"http://127.0.0.1:8080", "http://[::1]:1"}) {
    ::setenv("KESTRUNE_EMBEDDINGS_URL", good, 1);
    ASSERT_TRUE(embeddings_endpoint().ok()) << good;
    EXPECT_EQ(embeddings_endpoint().value(), good);
  }
  for (const char* bad : {"http://127.0.0.1:0", "http://127.0.0.1:65536", "http://127.0.0.1:80/", "https://[::1]:443",
                          "http://evil.example:80", ""}) {
    ::setenv("KESTRUNE_EMBEDDINGS_URL", bad, 1);
    auto refused = embeddings_endpoint();
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_NE(refused.error().message().find(std::string("'") + bad + "'"), std::string::npos);
  }
}

TEST(ConfigJson, WritesEveryMemberInDeclarationOrder) {
  EXPECT_EQ(search_fields_to_json({{"title", 2.0, TokenizerKind::Standard, true}}),
            "[{\"field_name\":\"title\",\"weight\":2.0,\"tokenizer\":\"standard\",\"enabled\":true}]");
  EXPECT_EQ(facets_to_json({{"f", FacetType::Hierarchical, "F", -1, std::nullopt}}),
            "[{\"field_name\":\"f\",\"facet_type\":\"hierarchical\",\"display_name\":\"F\",\"sort_order\":-1,"
            "\"max_values\":null}]");
  EXPECT_EQ(boost_rules_to_json({{"a", "b", 1e-7}}), "[{\"field\":\"a\",\"value_match\":\"b\",\"boost_factor\":1e-7}]");
  EXPECT_EQ(synonym_groups_to_json({}), "[]");
}

TEST(ConfigJson, ReadersRefuseWithPositions) {
  EXPECT_EQ(read_boost_rules_json("{}").error(), "invalid type: map, expected a sequence at line 1 column 0");
  EXPECT_EQ(read_synonym_groups_json("[{\"canonical\":\"a\",\"synonyms\":\"b\"}]").error(),
            "invalid type: string \"b\", expected a sequence at line 1 column 32");
  auto max = read_facets_json(
      "[{\"field_name\":\"f\",\"facet_type\":\"value\",\"display_name\":\"F\",\"sort_order\":0,\"max_values\":-1}]");
  ASSERT_FALSE(max.ok());
  EXPECT_NE(max.error().find("expected u32"), std::string::npos) << max.error();
}

}  // namespace
}  // namespace kestrune::search
