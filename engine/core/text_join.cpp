/*
 * Appends the items in order, putting the separator before every item except the first.
 */
#include "engine/core/text_join.hpp"

namespace kestrune {

std::string join_strings(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace kestrune
