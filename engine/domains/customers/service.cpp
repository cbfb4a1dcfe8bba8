// Customer creation with its event.
#include "engine/domains/customers/service.hpp"

namespace kestrune::customers {

Result<Customer, CommerceError> create_customer(const CustomerRepository& customers,
                                                events::EventBus& bus, CreateCustomer input) {
  KR_TRY(input.validate());
  // Moves the input away, so validation must come first and the event is filled from the stored
  // customer. A failure returns before anything is published.
  KR_ASSIGN(Customer customer, customers.create(std::move(input)));
  bus.publish(events::CustomerCreated{customer.id, customer.email, customer.created_at});
  return customer;
}

}  // namespace kestrune::customers
