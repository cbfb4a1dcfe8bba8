// Python methods of ReceivingApi: each converts its text arguments, runs one
// receiving storage operation and hands back Receipt or ReceiptLine objects.
// Failures of the engine are raised with the error's own message, without a
// method prefix.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/procurement/receiving_bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/procurement/receiving_repository.hpp"

namespace kestrune::py {
namespace {

using procurement::Receipt;
using procurement::ReceiptLine;

// Each constant ties a Python-visible name to the parameter table declared in
// receiving_bindings.hpp. The class declaration lists the same tables, so a parameter changed
// there changes both parsing and signature.
constexpr Method kCreate{"ReceivingApi.create_receipt()", kReceivingCreateReceiptParams, ""};
constexpr Method kGet{"ReceivingApi.get_receipt()", kReceivingGetReceiptParams, ""};
constexpr Method kList{"ReceivingApi.list_receipts()", {}, ""};
constexpr Method kItems{"ReceivingApi.get_receipt_items()", kReceivingGetReceiptItemsParams, ""};
constexpr Method kComplete{"ReceivingApi.complete_receiving()", kReceivingCompleteReceivingParams, ""};

}  // namespace

// The locals live outside the lambdas because the three stages share them by reference: the first
// fills the texts, the second parses them and stores the receipt, the third wraps the result.
KPY_API_METHOD(receiving_create_receipt) {
  // A view owns no characters, so it may be used only during this call; the optional supplier text
  // is held in a string of its own.
  std::string_view warehouse_text;
  std::optional<std::string> supplier_text;
  procurement::CreateReceipt input;
  Receipt created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The names in brackets must match entries of kReceivingCreateReceiptParams. If the first
        // conversion returns false, the second is not tried.
        return text_view_arg(s, kCreate["warehouse_id"], warehouse_text) &&
               optional_text_arg(s, kCreate["supplier_id"], supplier_text);
      },
      [&](Call& c) {
        // A supplier id that does not read is refused rather than dropped: a
        // receipt stored without its supplier would not be found by it.
        input.receipt_type = procurement::ReceiptType::PurchaseOrder;
        // The order keeps a bad argument from storing anything: "1" becomes the key 1 and the
        // chain goes on, while "abc" ends it before create_receipt runs. The input is moved from,
        // so it cannot be used after this.
        return parse_i32_text_arg(warehouse_text, "Invalid warehouse ID", input.warehouse_id) &&
               parse_optional_uuid_arg(supplier_text, "supplier", input.supplier_id) &&
               c.take(c.database().receiving()->create_receipt(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Receipt, std::move(created)); });
}

// The lambda receives an id that is already a Uuid, so it does no parsing. The result stays
// optional up to the last stage, where a missing receipt becomes None instead of an error.
KPY_API_METHOD(receiving_get_receipt) {
  std::optional<Receipt> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().receiving()->get_receipt(id), found); },
      [&] { return optional_record(cls::Receipt, found); });
}

KPY_API_NOARGS(receiving_list_receipts) {
  std::vector<Receipt> rows;
  return run_method(
      kList, self,
      [&](Call& c) { return c.take(c.database().receiving()->list_receipts(procurement::ReceiptFilter{}), rows); },
      [&] { return create_py_list(cls::Receipt, std::move(rows)); });
}

// Unlike get_receipt, this cannot tell an unknown receipt from one without lines: both give an
// empty list.
KPY_API_METHOD(receiving_get_receipt_items) {
  std::vector<ReceiptLine> lines;
  return run_id_method(
      kItems, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().receiving()->get_receipt_items(id), lines); },
      [&] { return create_py_list(cls::ReceiptLine, std::move(lines)); });
}

KPY_API_METHOD(receiving_complete_receiving) {
  // Filled only when the engine call succeeds; the status rule is not checked here but left to
  // complete_receiving.
  Receipt completed;
  return run_id_method(
      kComplete, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().receiving()->complete_receiving(id), completed); },
      [&] { return create_py_object(cls::Receipt, std::move(completed)); });
}

}  // namespace kestrune::py
