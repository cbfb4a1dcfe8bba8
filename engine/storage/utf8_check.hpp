// UTF-8 validation for text read out of SQLite, which stores whatever bytes
// it is given. The failure texts are those of a standard UTF-8 decoder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::storage {

// None when `bytes` is valid UTF-8; otherwise the decoder's description,
// "invalid utf-8 sequence of <n> bytes from index <i>" or
// "incomplete utf-8 byte sequence from index <i>".
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace kestrune::storage
