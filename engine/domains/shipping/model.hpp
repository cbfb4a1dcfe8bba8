// The records and rules of the shipping area: outbound shipments, shipping
// zones with their methods and rates, and inbound shipments.
#pragma once

#include "engine/domains/shipping/inbound_model.hpp"
#include "engine/domains/shipping/shipment_model.hpp"
#include "engine/domains/shipping/zone_model.hpp"
