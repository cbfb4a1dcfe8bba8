// TransferOrderRepository: the storage interface of transfer orders and its
// SQLite implementation (which holds nothing but the pool handle). Every
// change is one write unit; none publishes an event or writes an outbox row.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/inventory/transfer_orders/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::inventory {

class TransferOrderRepository {
 public:
  virtual ~TransferOrderRepository() = default;

  // ValidationError "source and destination warehouses must differ", then
  // "a transfer order requires at least one item"; quantities and ids are
  // not checked. A draft with a new id and number; lines with an empty SKU
  // and nothing shipped or received.
  virtual Result<TransferOrder, CommerceError> create(CreateTransferOrder request) const = 0;
  virtual Result<std::optional<TransferOrder>, CommerceError> get(const Uuid& id) const = 0;
  // Newest created_at first; 500 by default, at most 1000; lines by SKU.
  virtual Result<std::vector<TransferOrder>, CommerceError> list(TransferOrderFilter filter) const = 0;
  // From any status: every line shipped in full, status in_transit,
  // shipped_at now. NotFound for an unknown id.
  virtual Result<TransferOrder, CommerceError> ship(const Uuid& id) const = 0;
  // "receive quantity must be positive"; NotFound for an unknown order or a
  // line of another order; "receiving <q> would exceed the <line quantity>
  // expected on this line (<received> already received)". Then the status
  // is recomputed: cancelled stays; every line received in full gives
  // received (received_at now); else partially_received.
  virtual Result<TransferOrder, CommerceError> receive_line(const Uuid& id, const Uuid& item_id,
                                                            const Decimal& quantity) const = 0;
  // "Cannot cancel a transfer order in status <status>" for received and
  // cancelled orders; NotFound for an unknown id.
  virtual Result<TransferOrder, CommerceError> cancel(const Uuid& id) const = 0;
};

class SqliteTransferOrderRepository final : public TransferOrderRepository {
 public:
  explicit SqliteTransferOrderRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<TransferOrder, CommerceError> create(CreateTransferOrder request) const override;
  Result<std::optional<TransferOrder>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<TransferOrder>, CommerceError> list(TransferOrderFilter filter) const override;
  Result<TransferOrder, CommerceError> ship(const Uuid& id) const override;
  Result<TransferOrder, CommerceError> receive_line(const Uuid& id, const Uuid& item_id,
                                                    const Decimal& quantity) const override;
  Result<TransferOrder, CommerceError> cancel(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::inventory
