// Locating and reading the Wycheproof files shared by the crypto tests.
#include "tests/engine/crypto/wycheproof_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/crypto/sha.hpp"

namespace kestrune::crypto::testing {

// Finds the vector directory, reads a file from it as JSON and decodes its hex fields; each
// failure is recorded in the running test and an empty or null result returned.
std::string vectors_dir() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("KESTRUNE_VECTORS_DIR"); env != nullptr && *env != '\0') return env;
#ifdef KESTRUNE_VECTORS_DIR
  return KESTRUNE_VECTORS_DIR;
#else
  return "tests/vectors";
#endif
}

nlohmann::json load_wycheproof(const std::string& name) {
  const std::string path = vectors_dir() + "/wycheproof/" + name;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return nullptr;
  }
  // Without exceptions a syntax error yields a discarded value, which the next check turns into a
  // failure.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.contains("testGroups")) {
    ADD_FAILURE() << "malformed vector file " << path;
    return nullptr;
  }
  return doc;
}

std::vector<uint8_t> unhex(const std::string& text) {
  auto bytes = from_hex(text);
  if (!bytes.ok()) {
    ADD_FAILURE() << "bad hex in vector: " << bytes.error();
    return {};
  }
  return std::move(bytes).value();
}

}  // namespace kestrune::crypto::testing
