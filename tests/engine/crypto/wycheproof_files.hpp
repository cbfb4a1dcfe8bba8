// Access to the Wycheproof vector files for the crypto tests: where they
// live, reading one as a JSON document, and hex decoding that fails the test
// on malformed input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::crypto::testing {

// KESTRUNE_VECTORS_DIR from the environment, else the directory compiled in,
// else tests/vectors relative to the working directory.
std::string vectors_dir();

// Parses <vectors_dir>/wycheproof/<name>; fails the calling test (and returns
// null) when the file is missing or malformed.
nlohmann::json load_wycheproof(const std::string& name);

// Hex text to bytes; fails the calling test on bad input.
std::vector<uint8_t> unhex(const std::string& text);

}  // namespace kestrune::crypto::testing
