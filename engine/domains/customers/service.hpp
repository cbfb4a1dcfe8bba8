// The customer operation that does more than one repository call: creating a
// customer pre-checks the request, stores it and publishes CustomerCreated.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/customers/model.hpp"
#include "engine/domains/customers/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::customers {

// CreateCustomer::validate, then CustomerRepository::create, then, after the
// commit, one CustomerCreated event (id, stored e-mail, created_at). A
// failure stores nothing and publishes nothing.
Result<Customer, CommerceError> create_customer(const CustomerRepository& customers,
                                                events::EventBus& bus, CreateCustomer input);

}  // namespace kestrune::customers
