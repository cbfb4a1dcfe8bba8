// SqliteDatabase: the SQLite backend of the Database facade. It holds one
// DbPool handle; every accessor copies the handle into a new repository
// object, so the pool (and an in-memory database's file) lives while any
// repository object does. Products and customers are the exception: their
// repositories are made once and live as long as the database. No
// connection is taken until a repository operation runs.
#pragma once

#include <memory>
#include <string>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/database/database.hpp"

namespace kestrune::database {

// Presents the SQLite repositories through the Database interface, so callers written against that
// interface need not name this backend. A database normally comes from open_sqlite_database, which
// opens the pool and reports a failure as a CommerceError; the constructor itself takes a pool
// that already exists. From then on the const accessors hand out repositories in two ways: by
// unique_ptr, where the caller owns a separate object, or by reference to a member of this class.
// The objects have the pool in common, so it is the one thing the accessors share. The unique_ptr
// members rule out copying and the declared destructor suppresses an implicit move, so a database
// is passed around by pointer or reference.
class SqliteDatabase final : public Database {
 public:
  // Takes the handle by value, so a caller can keep its own copy or move its handle in. It is
  // explicit, so a DbPool never turns into a database by implicit conversion. A constructor has no
  // Result to return, which is why opening a path belongs to open_sqlite_database.
  explicit SqliteDatabase(storage::DbPool pool);
  // Has no inline body, so the deletes for products_ and customers_ are compiled where the
  // destructor is defined, and the two repository types must be complete there. Running it ends
  // the life of the objects behind products() and customers().
  ~SqliteDatabase() override;

  std::string backend_name() const override;
  // Answers with a plain bool, for callers that choose between two paths. require_capability takes
  // the same argument but answers with a Status, for callers that want to hand an error upwards.
  bool supports(BackendCapability capability) const override;
  Status<CommerceError> require_capability(BackendCapability capability) const override;

  // Sets the pattern for the unique_ptr accessors below: two calls give two separate objects, and
  // dropping one leaves the other usable. Code that runs several operations can keep one result
  // instead of asking again. Using or destroying the result needs the complete repository type,
  // not just its name.
  std::unique_ptr<storage::HttpIdempotencyRepository> http_idempotency() const override;
  // The reference points at the object owned by products_, so repeated calls give the same
  // repository. Keep the database alive for as long as the reference is held; it does not extend
  // any lifetime.
  const catalog::ProductRepository& products() const override;
  std::unique_ptr<catalog::CustomObjectRepository> custom_objects() const override;
  std::unique_ptr<catalog::ChannelRepository> channels() const override;
  std::unique_ptr<catalog::UnitOfMeasureRepository> units_of_measure() const override;
  // Follows products(), not the customer-related accessors after it: the result is borrowed from
  // customers_, while companies() and those that follow give the caller an object to own.
  const customers::CustomerRepository& customers() const override;
  std::unique_ptr<customers::CompanyRepository> companies() const override;
  std::unique_ptr<customers::SegmentRepository> segments() const override;
  std::unique_ptr<customers::ReviewRepository> reviews() const override;
  std::unique_ptr<customers::WishlistRepository> wishlists() const override;
  std::unique_ptr<customers::ActivityLogRepository> activity_logs() const override;
  std::unique_ptr<payments::PaymentRepository> payments() const override;
  std::unique_ptr<payments::GiftCardRepository> gift_cards() const override;
  std::unique_ptr<payments::StoreCreditRepository> store_credits() const override;
  std::unique_ptr<payments::PrepaymentRepository> prepayments() const override;
  std::unique_ptr<inventory::InventoryRepository> inventory() const override;
  std::unique_ptr<orders::OrderRepository> orders() const override;
  std::unique_ptr<orders::PurgatoryRepository> purgatory() const override;
  std::unique_ptr<tax::TaxRepository> tax() const override;
  std::unique_ptr<fulfillment::FulfillmentRepository> fulfillment() const override;
  std::unique_ptr<backorders::BackorderRepository> backorder() const override;
  std::unique_ptr<print_stations::PrintStationRepository> print_stations() const override;
  std::unique_ptr<shipping::ShipmentRepository> shipments() const override;
  std::unique_ptr<shipping::ShippingZoneRepository> shipping_zones() const override;
  std::unique_ptr<shipping::ZoneShippingMethodRepository> zone_shipping_methods() const override;
  std::unique_ptr<shipping::InboundShipmentRepository> inbound_shipments() const override;
  std::unique_ptr<warehouse::WarehouseRepository> warehouse() const override;
  std::unique_ptr<warehouse::BinRepository> bins() const override;
  std::unique_ptr<lots::LotRepository> lots() const override;
  std::unique_ptr<manufacturing::BomRepository> bom() const override;
  std::unique_ptr<manufacturing::ProductionBatchRepository> production_batches() const override;
  std::unique_ptr<inventory::TransferOrderRepository> transfer_orders() const override;
  std::unique_ptr<inventory::StockSnapshotRepository> stock_snapshots() const override;
  std::unique_ptr<inventory::TopologySnapshotRepository> topology_snapshots() const override;
  std::unique_ptr<pricing::PromotionRepository> promotions() const override;
  std::unique_ptr<pricing::CurrencyRepository> currency() const override;
  std::unique_ptr<pricing::PriceLevelRepository> price_levels() const override;
  std::unique_ptr<pricing::PriceScheduleRepository> price_schedules() const override;
  std::unique_ptr<carts::CartRepository> carts() const override;
  std::unique_ptr<returns::ReturnRepository> returns() const override;
  std::unique_ptr<warranties::WarrantyRepository> warranties() const override;
  std::unique_ptr<procurement::PurchaseOrderRepository> purchase_orders() const override;
  std::unique_ptr<procurement::ReceivingRepository> receiving() const override;
  std::unique_ptr<procurement::SupplierSkuRepository> supplier_skus() const override;
  std::unique_ptr<invoicing::InvoiceRepository> invoices() const override;
  std::unique_ptr<invoicing::AccountsReceivableRepository> accounts_receivable() const override;
  std::unique_ptr<fixed_assets::FixedAssetRepository> fixed_assets() const override;
  std::unique_ptr<revenue::RevenueRecognitionRepository> revenue_recognition() const override;
  std::unique_ptr<ledger::GeneralLedgerRepository> general_ledger() const override;
  std::unique_ptr<credit::CreditRepository> credit() const override;
  std::unique_ptr<loyalty::LoyaltyRepository> loyalty() const override;
  std::unique_ptr<loyalty::RewardRepository> rewards() const override;
  std::unique_ptr<subscriptions::SubscriptionRepository> subscriptions() const override;
  std::unique_ptr<agent_identity::AgentCardRepository> agent_cards() const override;
  std::unique_ptr<agent_identity::AgentIdentityRepository> agent_identities() const override;
  std::unique_ptr<agent_identity::AgentReputationRepository> agent_reputation() const override;
  std::unique_ptr<agent_identity::AgentValidationRepository> agent_validation() const override;
  std::unique_ptr<payables::AccountsPayableRepository> accounts_payable() const override;
  std::unique_ptr<payables::PaymentObligationRepository> payment_obligations() const override;
  std::unique_ptr<payables::VendorCreditRepository> vendor_credits() const override;
  std::unique_ptr<payables::VendorReturnRepository> vendor_returns() const override;
  std::unique_ptr<analytics::AnalyticsRepository> analytics() const override;
  std::unique_ptr<fraud::FraudRepository> fraud() const override;
  std::unique_ptr<integrations::IntegrationMappingRepository> integration_mappings() const override;
  std::unique_ptr<integrations::EdiDocumentRepository> edi_documents() const override;
  std::unique_ptr<integrations::IntegrationFieldMappingRepository> integration_field_mappings() const override;
  std::unique_ptr<work_orders::WorkOrderRepository> work_orders() const override;
  std::unique_ptr<serials::SerialRepository> serials() const override;
  std::unique_ptr<quality::QualityRepository> quality() const override;
  std::unique_ptr<cost_accounting::CostAccountingRepository> cost_accounting() const override;
  std::unique_ptr<search::SearchConfigRepository> search_configs() const override;
  std::unique_ptr<x402::X402PaymentIntentRepository> x402_payment_intents() const override;
  std::unique_ptr<x402::X402CreditRepository> x402_credits() const override;
  std::unique_ptr<a2a::A2aCommerceRepository> a2a_commerce() const override;
  // Has the same return type as a2a_commerce(), so the compiler cannot tell a caller which of the
  // two was used. Both are virtuals of Database, and a change to the interface type has to be made
  // in both.
  std::unique_ptr<a2a::A2aCommerceRepository> a2a() const override;

  // The direct handle (the kernel executor and vector search use it).
  const storage::DbPool& pool() const { return pool_; }

 private:
  // Must stay declared before the two repositories. Members are built in declaration order, so the
  // handle is ready when products_ and customers_ are made from it, and they are destroyed in
  // reverse order, so the repositories go first.
  storage::DbPool pool_;
  // Made once with the database; each holds its own copy of the pool handle.
  std::unique_ptr<catalog::ProductRepository> products_;
  // Held by pointer but handed out as a const reference. The const on the accessor would not by
  // itself protect the object behind a unique_ptr; the const in the return type does that.
  std::unique_ptr<customers::CustomerRepository> customers_;
};

// Opens `path` (":memory:" included) with the engine's pool size and wraps
// the pool in the SQLite backend.
Result<std::shared_ptr<SqliteDatabase>, CommerceError> open_sqlite_database(const std::string& path);

}  // namespace kestrune::database
