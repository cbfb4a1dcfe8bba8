// The map reader that refuses a repeated key.
#include "engine/core/json_distinct_map.hpp"

#include <string_view>
#include <unordered_set>

namespace kestrune::json {

// Hands an object's members to `entry` one by one in the decoder's visiting order, and stops at
// the first repeated key or the first failure of `entry`.
Status<JsonError> decode_distinct_map(const Decoder& dec, const Value& v,
                                      const std::function<Status<JsonError>(const std::string&, const Value&)>& entry) {
  if (!v.is_object()) return Err(dec.invalid_type(v, kExpectMap));
  std::unordered_set<std::string_view> seen;
  for (const Member* m : dec.visiting_order(v)) {
    // Checked before `entry` runs, so a second occurrence never reaches the caller.
    if (!seen.insert(m->key).second) {
      const Position key_at = dec.source() == DecodeSource::Text ? m->key_end : Position{};
      return Err(JsonError("duplicate field `" + m->key + "`", key_at));
    }
    KR_TRY(entry(m->key, m->value));
  }
  return Unit{};
}

}  // namespace kestrune::json
