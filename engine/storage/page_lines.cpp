// The JSON array of a page's ids that its lines statement reads.
#include "engine/storage/page_lines.hpp"

namespace kestrune::storage {

std::string json_id_array(const std::vector<Uuid>& ids) {
  // A UUID's text is hex digits and hyphens: nothing in it needs escaping.
  std::string out;
  out.reserve(2 + ids.size() * 39);
  out += '[';
  for (const Uuid& id : ids) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += id.to_string();
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace kestrune::storage
