// The product operations that do more than one repository call: creating a
// product validates the request, stores it and publishes ProductCreated.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/catalog/products/model.hpp"
#include "engine/domains/catalog/products/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::catalog {

// CreateProduct::validate, then ProductRepository::create, then one
// ProductCreated event (id, stored name and slug, created_at). A failure
// stores nothing and publishes nothing.
Result<Product, CommerceError> create_product(const ProductRepository& products, events::EventBus& bus,
                                              const CreateProduct& input);

}  // namespace kestrune::catalog
