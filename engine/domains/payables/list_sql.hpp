// SQL pieces the payables lists share: the supplier and status conditions of
// bills, bill payments, obligations, vendor credits and vendor returns, and
// the page clause of the bill-payment and payment-run lists. Filter values
// go in as bound parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/uuid.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::payables {

// " AND supplier_id = ?" and " AND status = ?" for the filters given.
inline void append_supplier_status(std::string& sql, storage::SqlParams& params,
                                   const std::optional<Uuid>& supplier_id, std::optional<std::string_view> status) {
  if (supplier_id) {
    sql += " AND supplier_id = ?";
    params.emplace_back(supplier_id->to_string());
  }
  if (status) {
    sql += " AND status = ?";
    params.emplace_back(std::string(*status));
  }
}

// These lists have neither a default page size nor a cap: no limit reads
// every row, an offset alone skips that many.
inline void append_uncapped_page(std::string& sql, std::optional<std::uint32_t> limit,
                                 std::optional<std::uint32_t> offset) {
  if (limit && offset) {
    sql += " LIMIT " + std::to_string(*limit) + " OFFSET " + std::to_string(*offset);
  } else if (limit) {
    sql += " LIMIT " + std::to_string(*limit);
  } else if (offset) {
    sql += " LIMIT -1 OFFSET " + std::to_string(*offset);
  }
}

}  // namespace kestrune::payables
