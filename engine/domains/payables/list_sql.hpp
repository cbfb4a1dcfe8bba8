// The supplier and status conditions that the payables lists share (bills,
// bill payments, obligations, vendor credits and vendor returns). The
// bill-payment and payment-run lists page with the builder's optional page:
// neither a default page size nor a cap, an offset alone skips that many.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/uuid.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::payables {

// The supplier and status conditions for the filters given.
inline void append_supplier_status(storage::StatementBuilder& q, const std::optional<Uuid>& supplier_id,
                                   std::optional<std::string_view> status) {
  if (supplier_id) q.equal("supplier_id", supplier_id->to_string());
  if (status) q.equal("status", std::string(*status));
}

}  // namespace kestrune::payables
