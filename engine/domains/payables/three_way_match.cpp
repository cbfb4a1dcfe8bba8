// The three-way match: gathering a bill's lines, its order's lines and the
// receipt lines of that order, comparing them, and publishing a variance.
#include <utility>

#include "engine/domains/payables/service.hpp"
#include "engine/events/commerce_event.hpp"

namespace kestrune::payables {

namespace {

// The receipts of one order are read page by page: a long-running order may
// hold more receipts than one page of the receipt list, and a match that
// missed the older ones would report goods as never received.
constexpr std::uint32_t kReceiptPage = 1000;

Result<std::vector<MatchReceiptLine>, CommerceError> receipt_lines_of(const procurement::ReceivingRepository& receiving,
                                                                     const Uuid& order_id) {
  std::vector<MatchReceiptLine> lines;
  for (std::uint32_t offset = 0;; offset += kReceiptPage) {
    procurement::ReceiptFilter filter;
    filter.reference_id = order_id;
    filter.limit = kReceiptPage;
    filter.offset = offset;
    KR_ASSIGN(std::vector<procurement::Receipt> page, receiving.list_receipts(std::move(filter)));
    for (const procurement::Receipt& receipt : page) {
      if (receipt.status == procurement::ReceiptStatus::Cancelled) continue;
      KR_ASSIGN(std::vector<procurement::ReceiptLine> items, receiving.get_receipt_items(receipt.id));
      for (const procurement::ReceiptLine& item : items) {
        lines.push_back(MatchReceiptLine{item.po_line_id, item.received_quantity});
      }
    }
    if (page.size() < kReceiptPage) break;
  }
  return lines;
}

}  // namespace

Result<ThreeWayMatchResult, CommerceError> three_way_match(const AccountsPayableRepository& bills,
                                                           const procurement::PurchaseOrderRepository& orders,
                                                           const procurement::ReceivingRepository& receiving,
                                                           events::EventBus& events, const Uuid& bill_id,
                                                           const Decimal& tolerance) {
  KR_ASSIGN(std::optional<Bill> bill, bills.get_bill(bill_id));
  if (!bill) return Err(CommerceError::not_found());
  if (!bill->purchase_order_id) return ThreeWayMatchResult{};
  const Uuid order_id = *bill->purchase_order_id;
  KR_ASSIGN(std::vector<BillItem> bill_lines, bills.get_bill_items(bill_id));
  KR_ASSIGN(std::vector<procurement::PurchaseOrderItem> items, orders.get_items(order_id));
  std::vector<MatchOrderLine> order_lines;
  order_lines.reserve(items.size());
  for (const procurement::PurchaseOrderItem& item : items) {
    order_lines.push_back(MatchOrderLine{item.id, item.quantity_ordered, item.unit_cost});
  }
  KR_ASSIGN(std::vector<MatchReceiptLine> received, receipt_lines_of(receiving, order_id));
  auto result = match_bill_lines(order_lines, received, bill_lines, tolerance);
  if (!result.ok()) return Err(CommerceError::validation_error(result.error()));
  if (result.value().match_status == ThreeWayMatchStatus::Variance) {
    events.publish(events::ThreeWayMatchVarianceDetected{bill_id, order_id, result.value().variance_line_count,
                                                         result.value().tolerance_percent, Instant::now()});
  }
  return std::move(result).value();
}

}  // namespace kestrune::payables
