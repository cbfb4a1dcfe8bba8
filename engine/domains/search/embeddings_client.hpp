// The client of the outside embeddings web service: texts in, one vector of
// 32-bit floats per text out, each with the SHA-256 of its text. One HTTP
// request per call, no retry, no cache; every failure is an
// ExternalServiceError in fixed words, none of which quotes the key.
//
// Answers are bounded like every answer from outside the process: a success
// body over kMaxEmbeddingsAnswerBytes is refused, of a failed answer at most
// kMaxEmbeddingsErrorBodyBytes are read and a masked prefix of at most
// kQuotedEmbeddingsErrorBytes quoted, and every vector must hold exactly the
// client's dimensions of finite 32-bit values; a refused answer stores
// nothing.
//
// The service is one fixed HTTPS host. Only so that tests can answer from a
// loopback server, the environment variable KESTRUNE_EMBEDDINGS_URL may name
// http://127.0.0.1:<port> or http://[::1]:<port> instead; nothing else is
// accepted (embeddings_endpoint).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace kestrune::search {

inline constexpr std::string_view kEmbeddingsServiceUrl = "https://api.openai.com";
inline constexpr std::string_view kEmbeddingsPath = "/v1/embeddings";
inline constexpr std::string_view kEmbeddingsUrlVariable = "KESTRUNE_EMBEDDINGS_URL";
inline constexpr std::string_view kEmbeddingModel = "text-embedding-3-small";
inline constexpr std::uint32_t kEmbeddingDimensions = 1536;
inline constexpr long kEmbeddingsTimeoutSeconds = 30;
// 100 texts of 1536 values written at full precision take about 4 MB; the
// bound leaves room for that and for the service's own members.
inline constexpr std::size_t kMaxEmbeddingsAnswerBytes = 8 * 1024 * 1024;
// An error answer is a short JSON object; more than this is never quoted.
inline constexpr std::size_t kMaxEmbeddingsErrorBodyBytes = 4 * 1024;
inline constexpr std::size_t kQuotedEmbeddingsErrorBytes = 512;

// The service's base URL: the build constant, or the loopback address the
// environment names. Another value of the variable is refused, named in the
// error.
Result<std::string, CommerceError> embeddings_endpoint();

struct EmbeddingsClient {
  std::string api_key;
  std::string base_url;  // from embeddings_endpoint()
  std::string model = std::string(kEmbeddingModel);
  std::uint32_t dimensions = kEmbeddingDimensions;
};

struct EmbeddingResult {
  std::vector<float> embedding;
  std::string text_hash;  // lower-case hex SHA-256 of the text
};

// One result per text, in the order of the texts. `texts` is not empty.
Result<std::vector<EmbeddingResult>, CommerceError> request_embeddings(const EmbeddingsClient& client,
                                                                       const std::vector<std::string>& texts);
// The one result of `text`.
Result<EmbeddingResult, CommerceError> embed_text(const EmbeddingsClient& client, const std::string& text);

// The compact request body: {"model":...,"input":[...],"dimensions":N}.
std::string embeddings_request_body(const EmbeddingsClient& client, const std::vector<std::string>& texts);
// "401 Unauthorized"; a code without a standard phrase gets "<unknown status code>".
std::string http_status_text(long code);

}  // namespace kestrune::search
