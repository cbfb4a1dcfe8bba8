// The face procurement offers other areas: the purchase order and receiving
// storage interfaces (payables reads order lines and receipts to match bills).
#pragma once

#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/domains/procurement/receiving_repository.hpp"
