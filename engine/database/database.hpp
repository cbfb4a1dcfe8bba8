// Database: the composition root of the engine, the one place that knows
// every area. It is the polymorphic interface between the Python-facing layer
// and storage. It names its backend, answers per capability code whether an
// optional storage module is offered, and hands out one repository object per
// storage module (a new object each call, owned by the caller).
//
// Adding a storage module: forward-declare its repository interface below,
// add its accessor here in the module order and implement it in
// SqliteDatabase (engine/database/sqlite_database.hpp/.cpp). Repository headers are not
// included here so that this header stays cheap to include.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace kestrune::payables {
class AccountsPayableRepository;
class PaymentObligationRepository;
class VendorCreditRepository;
class VendorReturnRepository;
}  // namespace kestrune::payables

namespace kestrune::catalog {
class ProductRepository;
class CustomObjectRepository;
class ChannelRepository;
class UnitOfMeasureRepository;
}  // namespace kestrune::catalog

namespace kestrune::customers {
class CustomerRepository;
class CompanyRepository;
class SegmentRepository;
class ReviewRepository;
class WishlistRepository;
class ActivityLogRepository;
}  // namespace kestrune::customers

namespace kestrune::payments {
class PaymentRepository;
class GiftCardRepository;
class StoreCreditRepository;
class PrepaymentRepository;
}  // namespace kestrune::payments

namespace kestrune::inventory {
class InventoryRepository;
class TransferOrderRepository;
class StockSnapshotRepository;
class TopologySnapshotRepository;
}  // namespace kestrune::inventory

namespace kestrune::orders {
class OrderRepository;
class PurgatoryRepository;
}  // namespace kestrune::orders

namespace kestrune::warehouse {
class WarehouseRepository;
class BinRepository;
}  // namespace kestrune::warehouse

namespace kestrune::lots {
class LotRepository;
}  // namespace kestrune::lots

namespace kestrune::manufacturing {
class BomRepository;
class ProductionBatchRepository;
}  // namespace kestrune::manufacturing

namespace kestrune::pricing {
class PromotionRepository;
class CurrencyRepository;
class PriceLevelRepository;
class PriceScheduleRepository;
}  // namespace kestrune::pricing

namespace kestrune::carts {
class CartRepository;
}  // namespace kestrune::carts

namespace kestrune::storage {
class HttpIdempotencyRepository;
}  // namespace kestrune::storage

namespace kestrune::tax {
class TaxRepository;
}  // namespace kestrune::tax

namespace kestrune::fulfillment {
class FulfillmentRepository;
}  // namespace kestrune::fulfillment

namespace kestrune::backorders {
class BackorderRepository;
}  // namespace kestrune::backorders

namespace kestrune::print_stations {
class PrintStationRepository;
}  // namespace kestrune::print_stations

namespace kestrune::shipping {
class ShipmentRepository;
class ShippingZoneRepository;
class ZoneShippingMethodRepository;
class InboundShipmentRepository;
}  // namespace kestrune::shipping

namespace kestrune::returns {
class ReturnRepository;
}  // namespace kestrune::returns

namespace kestrune::warranties {
class WarrantyRepository;
}  // namespace kestrune::warranties

namespace kestrune::procurement {
class PurchaseOrderRepository;
class ReceivingRepository;
class SupplierSkuRepository;
}  // namespace kestrune::procurement

namespace kestrune::invoicing {
class InvoiceRepository;
class AccountsReceivableRepository;
}  // namespace kestrune::invoicing

namespace kestrune::fixed_assets {
class FixedAssetRepository;
}  // namespace kestrune::fixed_assets
namespace kestrune::ledger {
class GeneralLedgerRepository;
}  // namespace kestrune::ledger
namespace kestrune::revenue {
class RevenueRecognitionRepository;
}  // namespace kestrune::revenue
namespace kestrune::credit {
class CreditRepository;
}  // namespace kestrune::credit
namespace kestrune::loyalty {
class LoyaltyRepository;
class RewardRepository;
}  // namespace kestrune::loyalty
namespace kestrune::subscriptions {
class SubscriptionRepository;
}  // namespace kestrune::subscriptions
namespace kestrune::work_orders {
class WorkOrderRepository;
}  // namespace kestrune::work_orders
namespace kestrune::serials {
class SerialRepository;
}  // namespace kestrune::serials
namespace kestrune::quality {
class QualityRepository;
}  // namespace kestrune::quality
namespace kestrune::agent_identity {
class AgentCardRepository;
class AgentIdentityRepository;
class AgentReputationRepository;
class AgentValidationRepository;
}  // namespace kestrune::agent_identity
namespace kestrune::x402 {
class X402PaymentIntentRepository;
class X402CreditRepository;
}  // namespace kestrune::x402
namespace kestrune::a2a {
class A2aCommerceRepository;
}  // namespace kestrune::a2a

namespace kestrune::analytics {
class AnalyticsRepository;
}  // namespace kestrune::analytics
namespace kestrune::fraud {
class FraudRepository;
}  // namespace kestrune::fraud
namespace kestrune::integrations {
class IntegrationMappingRepository;
class IntegrationFieldMappingRepository;
class EdiDocumentRepository;
}  // namespace kestrune::integrations
namespace kestrune::cost_accounting {
class CostAccountingRepository;
}  // namespace kestrune::cost_accounting

namespace kestrune::search {
class SearchConfigRepository;
}  // namespace kestrune::search

namespace kestrune::database {

// The optional storage modules, by their fixed codes. 0 to 28 follow the
// order of their accessors; 29 and 30 belong to the last two accessors and
// 31 to 33 to the three between edi_documents and fixed_assets.
enum class BackendCapability : std::uint8_t {
  GiftCards = 0,
  StoreCredits = 1,
  Segments = 2,
  ShippingZones = 3,
  ZoneShippingMethods = 4,
  Reviews = 5,
  Wishlists = 6,
  Loyalty = 7,
  Rewards = 8,
  Fraud = 9,
  SearchConfigs = 10,
  Channels = 11,
  Companies = 12,
  TransferOrders = 13,
  UnitsOfMeasure = 14,
  ProductionBatches = 15,
  SupplierSkus = 16,
  VendorReturns = 17,
  VendorCredits = 18,
  PaymentObligations = 19,
  PriceLevels = 20,
  Prepayments = 21,
  PriceSchedules = 22,
  ActivityLogs = 23,
  IntegrationMappings = 24,
  InboundShipments = 25,
  Purgatory = 26,
  PrintStations = 27,
  EdiDocuments = 28,
  FixedAssets = 29,
  RevenueRecognition = 30,
  IntegrationFieldMappings = 31,
  TopologySnapshots = 32,
  StockSnapshots = 33,
};

inline constexpr std::uint8_t kBackendCapabilityCount = 34;

class Database {
 public:
  virtual ~Database() = default;

  // The backend's name ("sqlite" for the SQLite backend).
  virtual std::string backend_name() const = 0;
  // Whether the backend offers the optional module of `capability`.
  virtual bool supports(BackendCapability capability) const = 0;
  // Success when the module is offered, else an error naming it.
  virtual Status<CommerceError> require_capability(BackendCapability capability) const = 0;

  // ---- storage module accessors, in module order ----
  virtual std::unique_ptr<storage::HttpIdempotencyRepository> http_idempotency() const = 0;
  // Products and customers: the read path's hot accessors hand out the one
  // repository the database keeps (they hold nothing but the pool handle and
  // are safe to share), so a keyed read allocates no repository object.
  virtual const catalog::ProductRepository& products() const = 0;
  virtual std::unique_ptr<catalog::CustomObjectRepository> custom_objects() const = 0;
  virtual std::unique_ptr<catalog::ChannelRepository> channels() const = 0;
  virtual std::unique_ptr<catalog::UnitOfMeasureRepository> units_of_measure() const = 0;
  virtual const customers::CustomerRepository& customers() const = 0;
  virtual std::unique_ptr<customers::CompanyRepository> companies() const = 0;
  virtual std::unique_ptr<customers::SegmentRepository> segments() const = 0;
  virtual std::unique_ptr<customers::ReviewRepository> reviews() const = 0;
  virtual std::unique_ptr<customers::WishlistRepository> wishlists() const = 0;
  virtual std::unique_ptr<customers::ActivityLogRepository> activity_logs() const = 0;
  virtual std::unique_ptr<payments::PaymentRepository> payments() const = 0;
  virtual std::unique_ptr<payments::GiftCardRepository> gift_cards() const = 0;
  virtual std::unique_ptr<payments::StoreCreditRepository> store_credits() const = 0;
  virtual std::unique_ptr<payments::PrepaymentRepository> prepayments() const = 0;
  virtual std::unique_ptr<inventory::InventoryRepository> inventory() const = 0;
  virtual std::unique_ptr<orders::OrderRepository> orders() const = 0;
  // The optional module of BackendCapability::Purgatory.
  virtual std::unique_ptr<orders::PurgatoryRepository> purgatory() const = 0;
  virtual std::unique_ptr<tax::TaxRepository> tax() const = 0;
  virtual std::unique_ptr<fulfillment::FulfillmentRepository> fulfillment() const = 0;
  virtual std::unique_ptr<backorders::BackorderRepository> backorder() const = 0;
  // The optional module of capability PrintStations.
  virtual std::unique_ptr<print_stations::PrintStationRepository> print_stations() const = 0;
  virtual std::unique_ptr<shipping::ShipmentRepository> shipments() const = 0;
  // The optional modules of ShippingZones, ZoneShippingMethods and InboundShipments.
  virtual std::unique_ptr<shipping::ShippingZoneRepository> shipping_zones() const = 0;
  virtual std::unique_ptr<shipping::ZoneShippingMethodRepository> zone_shipping_methods() const = 0;
  virtual std::unique_ptr<shipping::InboundShipmentRepository> inbound_shipments() const = 0;
  virtual std::unique_ptr<warehouse::WarehouseRepository> warehouse() const = 0;
  // Not guarded by a capability code; no Python class reaches it.
  virtual std::unique_ptr<warehouse::BinRepository> bins() const = 0;
  // Not guarded by a capability code.
  virtual std::unique_ptr<lots::LotRepository> lots() const = 0;
  // Bills of materials; not guarded by a capability code.
  virtual std::unique_ptr<manufacturing::BomRepository> bom() const = 0;
  // The optional module of capability ProductionBatches: callers ask
  // require_capability(ProductionBatches) before using it.
  virtual std::unique_ptr<manufacturing::ProductionBatchRepository> production_batches() const = 0;
  virtual std::unique_ptr<inventory::TransferOrderRepository> transfer_orders() const = 0;
  virtual std::unique_ptr<inventory::StockSnapshotRepository> stock_snapshots() const = 0;
  virtual std::unique_ptr<inventory::TopologySnapshotRepository> topology_snapshots() const = 0;
  virtual std::unique_ptr<pricing::PromotionRepository> promotions() const = 0;
  virtual std::unique_ptr<pricing::CurrencyRepository> currency() const = 0;
  virtual std::unique_ptr<pricing::PriceLevelRepository> price_levels() const = 0;
  virtual std::unique_ptr<pricing::PriceScheduleRepository> price_schedules() const = 0;
  virtual std::unique_ptr<carts::CartRepository> carts() const = 0;
  virtual std::unique_ptr<returns::ReturnRepository> returns() const = 0;
  virtual std::unique_ptr<warranties::WarrantyRepository> warranties() const = 0;
  // Suppliers and purchase orders; not guarded by a capability code.
  virtual std::unique_ptr<procurement::PurchaseOrderRepository> purchase_orders() const = 0;
  // Receipts, put-aways and receipts from purchase orders; not guarded.
  virtual std::unique_ptr<procurement::ReceivingRepository> receiving() const = 0;
  // The optional module of capability SupplierSkus: callers ask
  // require_capability(SupplierSkus) before using it.
  virtual std::unique_ptr<procurement::SupplierSkuRepository> supplier_skus() const = 0;
  virtual std::unique_ptr<invoicing::InvoiceRepository> invoices() const = 0;
  virtual std::unique_ptr<invoicing::AccountsReceivableRepository> accounts_receivable() const = 0;
  // The optional module of capability FixedAssets: callers ask
  // require_capability(FixedAssets) before using it.
  virtual std::unique_ptr<fixed_assets::FixedAssetRepository> fixed_assets() const = 0;
  // The optional module of capability RevenueRecognition: callers ask
  // supports(RevenueRecognition) or require_capability before using it.
  virtual std::unique_ptr<revenue::RevenueRecognitionRepository> revenue_recognition() const = 0;
  // Not guarded by a capability code.
  virtual std::unique_ptr<ledger::GeneralLedgerRepository> general_ledger() const = 0;
  // Not guarded by a capability code.
  virtual std::unique_ptr<credit::CreditRepository> credit() const = 0;
  // The optional modules of capabilities Loyalty and Rewards.
  virtual std::unique_ptr<loyalty::LoyaltyRepository> loyalty() const = 0;
  virtual std::unique_ptr<loyalty::RewardRepository> rewards() const = 0;
  virtual std::unique_ptr<subscriptions::SubscriptionRepository> subscriptions() const = 0;
  // The agent registries; not guarded by a capability code.
  virtual std::unique_ptr<agent_identity::AgentCardRepository> agent_cards() const = 0;
  virtual std::unique_ptr<agent_identity::AgentIdentityRepository> agent_identities() const = 0;
  virtual std::unique_ptr<agent_identity::AgentReputationRepository> agent_reputation() const = 0;
  virtual std::unique_ptr<agent_identity::AgentValidationRepository> agent_validation() const = 0;
  // Bills, payments and payment runs; not guarded by a capability code.
  virtual std::unique_ptr<payables::AccountsPayableRepository> accounts_payable() const = 0;
  // The optional modules of capabilities PaymentObligations, VendorCredits
  // and VendorReturns: callers ask require_capability first.
  virtual std::unique_ptr<payables::PaymentObligationRepository> payment_obligations() const = 0;
  virtual std::unique_ptr<payables::VendorCreditRepository> vendor_credits() const = 0;
  virtual std::unique_ptr<payables::VendorReturnRepository> vendor_returns() const = 0;
  // The read-only reports; not guarded by a capability code.
  virtual std::unique_ptr<analytics::AnalyticsRepository> analytics() const = 0;
  // The optional modules of capabilities Fraud, IntegrationMappings and
  // IntegrationFieldMappings; the EDI log (EdiDocuments) has no Python caller.
  virtual std::unique_ptr<fraud::FraudRepository> fraud() const = 0;
  virtual std::unique_ptr<integrations::IntegrationMappingRepository> integration_mappings() const = 0;
  virtual std::unique_ptr<integrations::EdiDocumentRepository> edi_documents() const = 0;
  virtual std::unique_ptr<integrations::IntegrationFieldMappingRepository> integration_field_mappings() const = 0;
  // Manufacturing work orders with their tasks and materials; not guarded.
  virtual std::unique_ptr<work_orders::WorkOrderRepository> work_orders() const = 0;
  // Serialised units with their history and reservations; not guarded.
  virtual std::unique_ptr<serials::SerialRepository> serials() const = 0;
  // Inspections, non-conformance reports, holds and defect codes; not guarded.
  virtual std::unique_ptr<quality::QualityRepository> quality() const = 0;
  // Item costs, layers, variances, adjustments, roll-ups and valuation; not
  // guarded by a capability code.
  virtual std::unique_ptr<cost_accounting::CostAccountingRepository> cost_accounting() const = 0;
  // The optional module of capability SearchConfigs.
  virtual std::unique_ptr<search::SearchConfigRepository> search_configs() const = 0;
  virtual std::unique_ptr<x402::X402PaymentIntentRepository> x402_payment_intents() const = 0;
  virtual std::unique_ptr<x402::X402CreditRepository> x402_credits() const = 0;
  virtual std::unique_ptr<a2a::A2aCommerceRepository> a2a_commerce() const = 0;
  // The same repository as a2a_commerce, under its second name.
  virtual std::unique_ptr<a2a::A2aCommerceRepository> a2a() const = 0;
};

}  // namespace kestrune::database
