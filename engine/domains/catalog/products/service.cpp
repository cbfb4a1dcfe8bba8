// Product creation with its event.
#include "engine/domains/catalog/products/service.hpp"

namespace kestrune::catalog {

Result<Product, CommerceError> create_product(const ProductRepository& products, events::EventBus& bus,
                                              const CreateProduct& input) {
  KR_TRY(input.validate());
  KR_ASSIGN(Product product, products.create(input));
  // Reached only once create has returned a product. The slug is taken from that product because
  // the input may carry none and leave it to be derived.
  bus.publish(events::ProductCreated{product.id, product.name, product.slug, product.created_at});
  return product;
}

}  // namespace kestrune::catalog
