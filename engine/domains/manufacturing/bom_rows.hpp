// The rows of the BOM tables and the steps that the single and the batch
// operations share, on a connection the caller holds.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/manufacturing/bom_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::manufacturing::bom_rows {

inline constexpr std::string_view kBomColumns =
    "id, bom_number, product_id, name, description, revision, status, created_by, updated_by, created_at, updated_at";
inline constexpr std::string_view kComponentColumns =
    "id, bom_id, component_product_id, component_sku, name, quantity, unit_of_measure, position, notes, "
    "created_at, updated_at";

// A BOM row read as its eleven texts (NULL as none).
using BomTexts = std::array<std::optional<std::string>, 11>;

// Every BOM failure reaches callers as DatabaseError with the storage text;
// a core error carried out of a step comes back unchanged.
CommerceError db_error(storage::SqliteAccessError error);
storage::SqliteAccessError carry(CommerceError error);

Result<storage::PooledConnection, CommerceError> take_connection(const storage::DbPool& pool);

// A component row of kComponentColumns (record "bom_component").
Result<BomComponent, storage::SqliteAccessError> map_component_row(const storage::Statement& row);

Result<BomTexts, storage::SqliteAccessError> read_bom_texts(const storage::Statement& row);
// The conversions of a BOM read by id, with their own messages
// ("Invalid bom.status '<value>': Matching variant not found"); the
// components are given.
Result<Bom, CommerceError> bom_from_texts(const BomTexts& texts, std::vector<BomComponent> components);

// The BOM with its components, or none.
Result<std::optional<Bom>, CommerceError> read_bom(storage::Connection& connection, const Uuid& id);
Result<std::vector<BomComponent>, CommerceError> read_components(storage::Connection& connection, const Uuid& bom_id);

// Inserts the BOM row (draft) and its components with `now` as both
// timestamps; gives the BOM as built.
Result<Bom, storage::SqliteAccessError> insert_bom(storage::Connection& connection, const CreateBom& input);
Result<BomComponent, storage::SqliteAccessError> insert_component(storage::Connection& connection,
                                                                  const Uuid& bom_id,
                                                                  const CreateBomComponent& input,
                                                                  const Instant& now);

// Merges `changes` into the stored BOM and writes it; NotFound (carried)
// when there is none. Reads nothing back.
Status<storage::SqliteAccessError> write_bom_update(storage::Connection& connection, const Uuid& id,
                                                    const UpdateBom& changes);

}  // namespace kestrune::manufacturing::bom_rows
