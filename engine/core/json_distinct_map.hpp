// A JSON object read as a map whose keys must each be given once: for maps
// whose keys name things a reader must not choose between, such as the
// rules of a host policy, where keeping the later of two rules for one
// command would drop every guard the earlier one set.
#pragma once

#include <functional>
#include <string>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"

namespace kestrune::json {

// As Decoder::map(), except that a key given twice fails with "duplicate
// field `k`", placed (Text source) on the ':' after the repeated key, as a
// record's repeated field does. A Value source holds each key once.
Status<JsonError> decode_distinct_map(const Decoder& dec, const Value& v,
                                      const std::function<Status<JsonError>(const std::string&, const Value&)>& entry);

}  // namespace kestrune::json
