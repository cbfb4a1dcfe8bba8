// The parameters of a statement whose text is built at run time: each is
// NULL, a text, an integer or a REAL (scores), bound to positions 1.. in
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestrune::storage {

using SqlParam = std::variant<std::nullptr_t, std::string, std::int64_t, double>;
using SqlParams = std::vector<SqlParam>;

class Statement;
// Binds `params` to positions 1.. in order.
void bind_params(Statement& statement, const SqlParams& params);

}  // namespace kestrune::storage
