// The SQLite backend of the Database facade.
#include "engine/database/sqlite_database.hpp"

#include "engine/domains/carts/repository.hpp"
#include "engine/domains/catalog/channels/repository.hpp"
#include "engine/domains/catalog/custom_objects/repository.hpp"
#include "engine/domains/catalog/products/repository.hpp"
#include "engine/domains/catalog/units_of_measure/repository.hpp"
#include "engine/domains/customers/activity_logs/repository.hpp"
#include "engine/domains/customers/companies/repository.hpp"
#include "engine/domains/customers/repository.hpp"
#include "engine/domains/customers/reviews/repository.hpp"
#include "engine/domains/customers/segments/repository.hpp"
#include "engine/domains/customers/wishlists/repository.hpp"
#include "engine/domains/payments/gift_cards/repository.hpp"
#include "engine/domains/payments/prepayments/repository.hpp"
#include "engine/domains/payments/repository.hpp"
#include "engine/domains/payments/store_credits/repository.hpp"
#include "engine/domains/inventory/repository.hpp"
#include "engine/domains/orders/purgatory/repository.hpp"
#include "engine/domains/orders/repository.hpp"
#include "engine/domains/backorders/repository.hpp"
#include "engine/domains/fulfillment/repository.hpp"
#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/revenue/repository.hpp"
#include "engine/domains/cost_accounting/repository.hpp"
#include "engine/domains/search/search_configs.hpp"
#include "engine/domains/print_stations/repository.hpp"
#include "engine/domains/shipping/repository.hpp"
#include "engine/domains/tax/repository.hpp"
#include "engine/domains/inventory/snapshots/repository.hpp"
#include "engine/domains/inventory/transfer_orders/repository.hpp"
#include "engine/domains/warehouse/bin_repository.hpp"
#include "engine/domains/warehouse/repository.hpp"
#include "engine/domains/lots/repository.hpp"
#include "engine/domains/manufacturing/bom_repository.hpp"
#include "engine/domains/manufacturing/production_batch_repository.hpp"
#include "engine/domains/pricing/currency_repository.hpp"
#include "engine/domains/pricing/price_level_repository.hpp"
#include "engine/domains/pricing/price_schedule_repository.hpp"
#include "engine/domains/pricing/promotion_repository.hpp"
#include "engine/domains/returns/repository.hpp"
#include "engine/domains/warranties/repository.hpp"
#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/domains/procurement/receiving_repository.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/domains/procurement/supplier_sku_repository.hpp"
#include "engine/domains/invoicing/repository.hpp"
#include "engine/domains/invoicing/receivables_repository.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/credit/repository.hpp"
#include "engine/domains/loyalty/repository.hpp"
#include "engine/domains/subscriptions/repository.hpp"
#include "engine/domains/agent_identity/repository.hpp"
#include "engine/domains/analytics/repository.hpp"
#include "engine/domains/fraud/repository.hpp"
#include "engine/domains/integrations/repository.hpp"
#include "engine/domains/work_orders/repository.hpp"
#include "engine/domains/serials/repository.hpp"
#include "engine/domains/quality/repository.hpp"
#include "engine/domains/a2a/repository.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/storage/http_idempotency_repository.hpp"
#include "engine/storage/open_database.hpp"

namespace kestrune::database {

// Serves the storage modules of the Database interface from one SQLite pool. open_sqlite_database
// opens the pool and moves it in; the constructor then builds the product and customer
// repositories that live as long as the database, while the other accessors build a new repository
// over pool_ on each call. Both kept repositories are built from pool_, not from the moved-from
// argument, so the class must declare pool_ before them: members are initialised in declaration
// order. No accessor checks a capability itself; that is left to the caller.
SqliteDatabase::SqliteDatabase(storage::DbPool pool)
    : pool_(std::move(pool)),
      products_(catalog::make_sqlite_product_repository(pool_)),
      customers_(std::make_unique<customers::SqliteCustomerRepository>(pool_)) {}

// Defined in this source file, where the repository types are complete, because a unique_ptr to a
// type that is only forward-declared cannot be destroyed. Destruction also ends the life of the
// objects behind products() and customers().
SqliteDatabase::~SqliteDatabase() = default;

std::string SqliteDatabase::backend_name() const { return "sqlite"; }

// The parameter is unnamed because the answer does not depend on it: GiftCards (0) and
// StockSnapshots (33) both give true. A module added to BackendCapability is therefore reported as
// offered at once, so its accessor has to work from the same change on.
bool SqliteDatabase::supports(BackendCapability) const { return true; }

// Must agree with supports(): since that accepts each code, this returns the success value for
// each code and never builds an error. If one of the two ever refuses a module, the other has to
// refuse it too, because callers may ask either.
Status<CommerceError> SqliteDatabase::require_capability(BackendCapability) const {
  return Unit{};
}

// The pattern most accessors below follow: build the SQLite class over pool_ and return it as its
// interface. The caller then deletes it through the interface type, which therefore needs a
// virtual destructor. Nothing is cached, so two calls give two distinct objects.
std::unique_ptr<storage::HttpIdempotencyRepository> SqliteDatabase::http_idempotency() const {
  return std::make_unique<storage::SqliteHttpIdempotencyRepository>(pool_);
}

// The reference points into this database and must not outlive it. A caller that keeps it longer
// has to keep the database alive as well.
const catalog::ProductRepository& SqliteDatabase::products() const { return *products_; }

// Uses a factory function instead of make_unique, so the concrete class is not named here and can
// change without touching this accessor.
std::unique_ptr<catalog::CustomObjectRepository> SqliteDatabase::custom_objects() const {
  return catalog::make_sqlite_custom_object_repository(pool_);
}

std::unique_ptr<catalog::ChannelRepository> SqliteDatabase::channels() const {
  return catalog::make_sqlite_channel_repository(pool_);
}

std::unique_ptr<catalog::UnitOfMeasureRepository> SqliteDatabase::units_of_measure() const {
  return catalog::make_sqlite_unit_of_measure_repository(pool_);
}

// Same lifetime rule as products(): the object belongs to the database and the caller must not
// delete it. Only these two repositories are kept as members.
const customers::CustomerRepository& SqliteDatabase::customers() const { return *customers_; }

// Companies get a fresh object on each call, although they share the customers namespace with the
// kept customer repository.
std::unique_ptr<customers::CompanyRepository> SqliteDatabase::companies() const {
  return std::make_unique<customers::SqliteCompanyRepository>(pool_);
}

std::unique_ptr<customers::SegmentRepository> SqliteDatabase::segments() const {
  return std::make_unique<customers::SqliteSegmentRepository>(pool_);
}

std::unique_ptr<customers::ReviewRepository> SqliteDatabase::reviews() const {
  return std::make_unique<customers::SqliteReviewRepository>(pool_);
}

std::unique_ptr<customers::WishlistRepository> SqliteDatabase::wishlists() const {
  return std::make_unique<customers::SqliteWishlistRepository>(pool_);
}

std::unique_ptr<customers::ActivityLogRepository> SqliteDatabase::activity_logs() const {
  return std::make_unique<customers::SqliteActivityLogRepository>(pool_);
}

// Payments, gift cards, store credits and prepayments are four separate repositories. They have
// the pool in common and do not hold one another through anything done here.
std::unique_ptr<payments::PaymentRepository> SqliteDatabase::payments() const {
  return std::make_unique<payments::SqlitePaymentRepository>(pool_);
}

std::unique_ptr<payments::GiftCardRepository> SqliteDatabase::gift_cards() const {
  return std::make_unique<payments::SqliteGiftCardRepository>(pool_);
}

std::unique_ptr<payments::StoreCreditRepository> SqliteDatabase::store_credits() const {
  return std::make_unique<payments::SqliteStoreCreditRepository>(pool_);
}

std::unique_ptr<payments::PrepaymentRepository> SqliteDatabase::prepayments() const {
  return std::make_unique<payments::SqlitePrepaymentRepository>(pool_);
}

std::unique_ptr<inventory::InventoryRepository> SqliteDatabase::inventory() const {
  return std::make_unique<inventory::SqliteInventoryRepository>(pool_);
}

// Orders are built by a factory function like the catalog modules, which leaves the choice of
// concrete class to the orders domain.
std::unique_ptr<orders::OrderRepository> SqliteDatabase::orders() const {
  return orders::make_sqlite_order_repository(pool_);
}

// Builds the repository without consulting BackendCapability::Purgatory. The check belongs before
// the call, as the returned pointer carries no sign of whether the module is offered.
std::unique_ptr<orders::PurgatoryRepository> SqliteDatabase::purgatory() const {
  return orders::make_sqlite_purgatory_repository(pool_);
}

std::unique_ptr<tax::TaxRepository> SqliteDatabase::tax() const {
  return std::make_unique<tax::SqliteTaxRepository>(pool_);
}

std::unique_ptr<fulfillment::FulfillmentRepository> SqliteDatabase::fulfillment() const {
  return std::make_unique<fulfillment::SqliteFulfillmentRepository>(pool_);
}

// The singular name is the one Database declares. A method renamed only here would no longer
// override that pure virtual function.
std::unique_ptr<backorders::BackorderRepository> SqliteDatabase::backorder() const {
  return std::make_unique<backorders::SqliteBackorderRepository>(pool_);
}

std::unique_ptr<print_stations::PrintStationRepository> SqliteDatabase::print_stations() const {
  return std::make_unique<print_stations::SqlitePrintStationRepository>(pool_);
}

std::unique_ptr<shipping::ShipmentRepository> SqliteDatabase::shipments() const {
  return std::make_unique<shipping::SqliteShipmentRepository>(pool_);
}

// Zones and the shipping methods of zones have codes of their own, 3 and 4, so a caller using both
// accessors checks both.
std::unique_ptr<shipping::ShippingZoneRepository> SqliteDatabase::shipping_zones() const {
  return std::make_unique<shipping::SqliteShippingZoneRepository>(pool_);
}

std::unique_ptr<shipping::ZoneShippingMethodRepository> SqliteDatabase::zone_shipping_methods() const {
  return std::make_unique<shipping::SqliteZoneShippingMethodRepository>(pool_);
}

std::unique_ptr<shipping::InboundShipmentRepository> SqliteDatabase::inbound_shipments() const {
  return std::make_unique<shipping::SqliteInboundShipmentRepository>(pool_);
}

std::unique_ptr<warehouse::WarehouseRepository> SqliteDatabase::warehouse() const {
  return std::make_unique<warehouse::SqliteWarehouseRepository>(pool_);
}

std::unique_ptr<warehouse::BinRepository> SqliteDatabase::bins() const {
  return std::make_unique<warehouse::SqliteBinRepository>(pool_);
}

std::unique_ptr<lots::LotRepository> SqliteDatabase::lots() const {
  return std::make_unique<lots::SqliteLotRepository>(pool_);
}

std::unique_ptr<manufacturing::BomRepository> SqliteDatabase::bom() const {
  return std::make_unique<manufacturing::SqliteBomRepository>(pool_);
}

std::unique_ptr<manufacturing::ProductionBatchRepository> SqliteDatabase::production_batches() const {
  return std::make_unique<manufacturing::SqliteProductionBatchRepository>(pool_);
}

std::unique_ptr<inventory::TransferOrderRepository> SqliteDatabase::transfer_orders() const {
  return std::make_unique<inventory::SqliteTransferOrderRepository>(pool_);
}

// Its capability code is 33 and that of topology_snapshots is 32, the reverse of their order here.
// Match codes by enumerator name, not by position.
std::unique_ptr<inventory::StockSnapshotRepository> SqliteDatabase::stock_snapshots() const {
  return std::make_unique<inventory::SqliteStockSnapshotRepository>(pool_);
}

std::unique_ptr<inventory::TopologySnapshotRepository> SqliteDatabase::topology_snapshots() const {
  return std::make_unique<inventory::SqliteTopologySnapshotRepository>(pool_);
}

std::unique_ptr<pricing::PromotionRepository> SqliteDatabase::promotions() const {
  return std::make_unique<pricing::SqlitePromotionRepository>(pool_);
}

std::unique_ptr<pricing::CurrencyRepository> SqliteDatabase::currency() const {
  return std::make_unique<pricing::SqliteCurrencyRepository>(pool_);
}

std::unique_ptr<pricing::PriceLevelRepository> SqliteDatabase::price_levels() const {
  return std::make_unique<pricing::SqlitePriceLevelRepository>(pool_);
}

std::unique_ptr<pricing::PriceScheduleRepository> SqliteDatabase::price_schedules() const {
  return std::make_unique<pricing::SqlitePriceScheduleRepository>(pool_);
}

// The one accessor that builds the very type it returns: CartRepository is a concrete class, not
// an interface with a SQLite class behind it. A second backend could not supply its own cart
// storage without first splitting that type.
std::unique_ptr<carts::CartRepository> SqliteDatabase::carts() const {
  return std::make_unique<carts::CartRepository>(pool_);
}

std::unique_ptr<returns::ReturnRepository> SqliteDatabase::returns() const {
  return std::make_unique<returns::SqliteReturnRepository>(pool_);
}

std::unique_ptr<warranties::WarrantyRepository> SqliteDatabase::warranties() const {
  return std::make_unique<warranties::SqliteWarrantyRepository>(pool_);
}

std::unique_ptr<procurement::PurchaseOrderRepository> SqliteDatabase::purchase_orders() const {
  return std::make_unique<procurement::SqlitePurchaseOrderRepository>(pool_);
}

std::unique_ptr<procurement::ReceivingRepository> SqliteDatabase::receiving() const {
  return std::make_unique<procurement::SqliteReceivingRepository>(pool_);
}

std::unique_ptr<procurement::SupplierSkuRepository> SqliteDatabase::supplier_skus() const {
  return std::make_unique<procurement::SqliteSupplierSkuRepository>(pool_);
}

std::unique_ptr<invoicing::InvoiceRepository> SqliteDatabase::invoices() const {
  return std::make_unique<invoicing::SqliteInvoiceRepository>(pool_);
}

std::unique_ptr<invoicing::AccountsReceivableRepository> SqliteDatabase::accounts_receivable() const {
  return std::make_unique<invoicing::SqliteAccountsReceivableRepository>(pool_);
}

std::unique_ptr<fixed_assets::FixedAssetRepository> SqliteDatabase::fixed_assets() const {
  return std::make_unique<fixed_assets::SqliteFixedAssetRepository>(pool_);
}

std::unique_ptr<revenue::RevenueRecognitionRepository> SqliteDatabase::revenue_recognition() const {
  return std::make_unique<revenue::SqliteRevenueRecognitionRepository>(pool_);
}

std::unique_ptr<ledger::GeneralLedgerRepository> SqliteDatabase::general_ledger() const {
  return std::make_unique<ledger::SqliteGeneralLedgerRepository>(pool_);
}

std::unique_ptr<credit::CreditRepository> SqliteDatabase::credit() const {
  return std::make_unique<credit::SqliteCreditRepository>(pool_);
}

// Loyalty and rewards come from one domain header but are separate modules, with codes 7 and 8 and
// a repository each.
std::unique_ptr<loyalty::LoyaltyRepository> SqliteDatabase::loyalty() const {
  return std::make_unique<loyalty::SqliteLoyaltyRepository>(pool_);
}

std::unique_ptr<loyalty::RewardRepository> SqliteDatabase::rewards() const {
  return std::make_unique<loyalty::SqliteRewardRepository>(pool_);
}

std::unique_ptr<subscriptions::SubscriptionRepository> SqliteDatabase::subscriptions() const {
  return std::make_unique<subscriptions::SqliteSubscriptionRepository>(pool_);
}

std::unique_ptr<agent_identity::AgentCardRepository> SqliteDatabase::agent_cards() const {
  return std::make_unique<agent_identity::SqliteAgentCardRepository>(pool_);
}

std::unique_ptr<agent_identity::AgentIdentityRepository> SqliteDatabase::agent_identities() const {
  return std::make_unique<agent_identity::SqliteAgentIdentityRepository>(pool_);
}

std::unique_ptr<agent_identity::AgentReputationRepository> SqliteDatabase::agent_reputation() const {
  return std::make_unique<agent_identity::SqliteAgentReputationRepository>(pool_);
}

std::unique_ptr<agent_identity::AgentValidationRepository> SqliteDatabase::agent_validation() const {
  return std::make_unique<agent_identity::SqliteAgentValidationRepository>(pool_);
}

// The reports run over the same pool as the repositories that write; no separate pool is set up
// for reading.
std::unique_ptr<analytics::AnalyticsRepository> SqliteDatabase::analytics() const {
  return std::make_unique<analytics::SqliteAnalyticsRepository>(pool_);
}

std::unique_ptr<fraud::FraudRepository> SqliteDatabase::fraud() const {
  return std::make_unique<fraud::SqliteFraudRepository>(pool_);
}

std::unique_ptr<integrations::IntegrationMappingRepository> SqliteDatabase::integration_mappings() const {
  return std::make_unique<integrations::SqliteIntegrationMappingRepository>(pool_);
}

std::unique_ptr<integrations::EdiDocumentRepository> SqliteDatabase::edi_documents() const {
  return std::make_unique<integrations::SqliteEdiDocumentRepository>(pool_);
}

// The trailing const is part of the signature that Database declares, so the method would not
// override without it.
std::unique_ptr<integrations::IntegrationFieldMappingRepository> SqliteDatabase::integration_field_mappings()
    const {
  return std::make_unique<integrations::SqliteIntegrationFieldMappingRepository>(pool_);
}

std::unique_ptr<work_orders::WorkOrderRepository> SqliteDatabase::work_orders() const {
  return std::make_unique<work_orders::SqliteWorkOrderRepository>(pool_);
}

std::unique_ptr<serials::SerialRepository> SqliteDatabase::serials() const {
  return std::make_unique<serials::SqliteSerialRepository>(pool_);
}

std::unique_ptr<quality::QualityRepository> SqliteDatabase::quality() const {
  return std::make_unique<quality::SqliteQualityRepository>(pool_);
}

std::unique_ptr<cost_accounting::CostAccountingRepository> SqliteDatabase::cost_accounting() const {
  return std::make_unique<cost_accounting::SqliteCostAccountingRepository>(pool_);
}

std::unique_ptr<search::SearchConfigRepository> SqliteDatabase::search_configs() const {
  return std::make_unique<search::SqliteSearchConfigRepository>(pool_);
}

// BackendCapability has no code for the x402 repositories, so there is nothing to ask supports()
// before calling this accessor or the next one.
std::unique_ptr<x402::X402PaymentIntentRepository> SqliteDatabase::x402_payment_intents() const {
  return std::make_unique<x402::SqliteX402PaymentIntentRepository>(pool_);
}

std::unique_ptr<x402::X402CreditRepository> SqliteDatabase::x402_credits() const {
  return std::make_unique<x402::SqliteX402CreditRepository>(pool_);
}

std::unique_ptr<a2a::A2aCommerceRepository> SqliteDatabase::a2a_commerce() const {
  return std::make_unique<a2a::SqliteA2aCommerceRepository>(pool_);
}

// Forwards to a2a_commerce() so that both names build the same class. Each call still makes a new
// object, so the two names never hand out the same pointer.
std::unique_ptr<a2a::A2aCommerceRepository> SqliteDatabase::a2a() const { return a2a_commerce(); }

// The way to get a SqliteDatabase from a path. Opening comes first and can fail, in which case the
// caller receives a CommerceError instead of a database; the constructor itself only takes a pool
// that is already open and has no error to report.
Result<std::shared_ptr<SqliteDatabase>, CommerceError> open_sqlite_database(const std::string& path) {
  // The caller chooses only the path; the other settings come from default_database_config.
  KR_ASSIGN(storage::DbPool pool, storage::open_database(storage::default_database_config(path)));
  // Moving hands the pool over to the new object, so the local one must not be used afterwards.
  // Shared ownership lets several holders keep the database alive, and with it the references from
  // products() and customers(), until the last one lets go.
  return std::make_shared<SqliteDatabase>(std::move(pool));
}

// The remaining accessors are ordinary members again, placed after the free function above; they
// build over pool_ in the same way.
std::unique_ptr<payables::AccountsPayableRepository> SqliteDatabase::accounts_payable() const {
  return std::make_unique<payables::SqliteAccountsPayableRepository>(pool_);
}

// Obligations, vendor credits and vendor returns are optional modules with codes 19, 18 and 17,
// while accounts payable above has none. Asking for one of the three codes says nothing about the
// other two.
std::unique_ptr<payables::PaymentObligationRepository> SqliteDatabase::payment_obligations() const {
  return std::make_unique<payables::SqlitePaymentObligationRepository>(pool_);
}

std::unique_ptr<payables::VendorCreditRepository> SqliteDatabase::vendor_credits() const {
  return std::make_unique<payables::SqliteVendorCreditRepository>(pool_);
}

std::unique_ptr<payables::VendorReturnRepository> SqliteDatabase::vendor_returns() const {
  return std::make_unique<payables::SqliteVendorReturnRepository>(pool_);
}

}  // namespace kestrune::database
