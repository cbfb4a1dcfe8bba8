// The client of the outside embeddings web service: texts in, one vector of
// 32-bit floats per text out, each with the SHA-256 of its text. One HTTP
// request per call, no retry, no cache; every failure is an
// ExternalServiceError in fixed words, none of which quotes the key.
//
// The service is one fixed HTTPS host. Only so that tests can answer from a
// loopback server, the environment variable KESTRUNE_EMBEDDINGS_URL may name
// http://127.0.0.1:<port> or http://[::1]:<port> instead; nothing else is
// accepted (embeddings_endpoint).
#pragma once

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
