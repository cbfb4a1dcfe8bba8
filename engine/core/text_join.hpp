// Joining texts with a separator, for SQL built at run time (placeholder
// lists) and for messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// The items in order with `separator` between each two; "" for no items.
std::string join_strings(const std::vector<std::string>& items, std::string_view separator);

}  // namespace kestrune
