// Full Unicode upper-casing of coupon codes and currency codes: one
// character may become several (the ligature "fi" becomes "FI", a sharp s
// becomes "SS"). ICU supplies the case mapping.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::pricing {

std::string to_upper_full(std::string_view text);

}  // namespace kestrune::pricing
