// The layout of VectorSearch: the API object layout plus the embeddings
// service key given to Commerce.vector, stored unchanged and not looked at
// until a search method needs the service.
#pragma once

#include <memory>
#include <string>

#include "bindings/commerce/api_object.hpp"

namespace kestrune::py {

struct VectorSearchObject {
  ApiObject base;
  std::string api_key;
};

void dealloc_vector_search(PyObject* self);

PyObject* new_vector_search(const std::shared_ptr<CommerceState>& state, std::string api_key);

}  // namespace kestrune::py
