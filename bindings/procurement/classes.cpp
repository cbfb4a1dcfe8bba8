// Python classes of the procurement area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace cls {

// PurchaseOrders, Supplier and PurchaseOrder: purchase_orders_api.cpp.

}  // namespace cls
}  // namespace kestrune::py
