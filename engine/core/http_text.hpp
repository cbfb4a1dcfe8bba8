// Texts of HTTP answers shared by the outside-service clients (sync and
// embeddings): the standard reason phrases and a lossy UTF-8 reading of a
// body that may be cut or malformed.
#pragma once

#include <string>

namespace kestrune {

// The standard reason phrase of an HTTP status code; nullptr for a code
// without one.
const char* http_reason_phrase(long code);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(const std::string& in);

}  // namespace kestrune
