// Status and kind enumerations that more than one area names: the domain
// that owns the record stores them, and the commerce events carry them. Each
// is listed in its fixed value order; the texts of each value live with the
// code that reads or writes them (stored columns, event JSON).
//
// OrderStatus and X402Asset are declared with their stored texts in
// enum_texts.hpp.
#pragma once

#include <cstdint>

namespace kestrune {

// The payment state of an order (also of a payment).
enum class PaymentStatus : std::uint8_t {
  Pending, Authorized, Paid, PartiallyPaid, Refunded, PartiallyRefunded, Failed
};

// The fulfillment state of an order.
enum class FulfillmentStatus : std::uint8_t {
  Unfulfilled, PartiallyFulfilled, Fulfilled, Shipped, Delivered
};

// The state of a customer.
enum class CustomerStatus : std::uint8_t { Active, Inactive, Suspended, Deleted };

// Why a customer returns goods.
enum class ReturnReason : std::uint8_t {
  Defective, WrongItem, NotAsDescribed, ChangedMind, BetterPriceFound, NoLongerNeeded, Damaged, Other
};

// The state of a return.
enum class ReturnStatus : std::uint8_t {
  Requested, Approved, Rejected, InTransit, Received, Inspecting, Completed, Cancelled
};

// The state of a cart.
enum class CartStatus : std::uint8_t {
  Active, ReadyForPayment, PaymentPending, Completed, Abandoned, Cancelled, Expired
};

// The state of an invoice.
enum class InvoiceStatus : std::uint8_t {
  Draft, Sent, Viewed, PartiallyPaid, Paid, Overdue, Voided, WrittenOff, Disputed
};

// The state of a subscription.
enum class SubscriptionStatus : std::uint8_t {
  Trial, Active, Paused, PastDue, Cancelled, Expired, Pending
};

// The network of an x402 payment.
enum class X402Network : std::uint8_t {
  KesChain, KesChainTestnet, Base, Arc, ArcTestnet, BaseSepolia, Ethereum, EthereumSepolia, Arbitrum,
  Optimism
};

// The trust level of an agent card.
enum class TrustLevel : std::uint8_t { Sandbox, Standard, Verified, Enterprise };

}  // namespace kestrune
