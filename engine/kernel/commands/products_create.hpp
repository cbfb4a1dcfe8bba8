// products.create: one draft product with its variants, under policy, exactly
// once per idempotency key. A taken slug or variant SKU is refused with a
// stored rejection, never an error. Slug and SKUs are compared and stored
// trimmed of white space, so " ABC" cannot slip past an existing "ABC".
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/catalog/products/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kProductsCreate = "products.create";

// The payload reader (object or array form of seven fields).
Status<json::JsonError> read_create_product(const json::Decoder& dec, const json::Value& v,
                                            catalog::CreateProduct& out);
// The payload as it enters the request hash and the authority message.
json::Value create_product_payload_json(const catalog::CreateProduct& payload);

// The result record's JSON form and its reader.
json::Value product_json(const catalog::Product& product);
Status<json::JsonError> read_product(const json::Decoder& dec, const json::Value& v, catalog::Product& out);

Result<ExecutionReceipt, CommerceError> run_products_create_command(
    const KernelRunContext& context, const CommandEnvelope<catalog::CreateProduct>& envelope);

}  // namespace kestrune::kernel
