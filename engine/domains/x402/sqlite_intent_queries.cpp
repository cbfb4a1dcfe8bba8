// x402 payment intents over SQLite: reads, lists and batches.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/domains/x402/intent_writes.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/domains/x402/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::x402 {

using storage::Connection;
using storage::PooledConnection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;
using storage::Statement;

namespace {

// The list methods and get_batch come through here, so they share one row mapper. The values in
// params are given in the order of the placeholders in sql.
Result<std::vector<X402PaymentIntent>, CommerceError> query_intents(const storage::DbPool& pool, std::string_view sql,
                                                                    const SqlParams& params) {
  return storage::query_rows<X402PaymentIntent>(pool, sql, params, map_x402_payment_intent_row);
}

// "1=1" and the given filter fields in their fixed order, with their values.
std::string filter_conditions(const X402PaymentIntentFilter& f, SqlParams& params) {
  // The constant condition lets each field be appended with AND and keeps the statement valid when
  // no field is set, since both callers write WHERE in front of it.
  std::string where = "1=1";
  // Text and value are added together, so the number and order of placeholders match params. Only
  // fixed text enters the SQL; what the caller supplied is bound.
  auto add = [&](std::string_view condition, SqlParam value) {
    where.append(" AND ").append(condition);
    params.push_back(std::move(value));
  };
  // Addresses are matched exactly as given, and insert_new_intent stores them as given too.
  if (f.payer_address) add("payer_address = ?", *f.payer_address);
  if (f.payee_address) add("payee_address = ?", *f.payee_address);
  if (f.status) add("status = ?", std::string(x402_intent_status_text(*f.status)));
  if (f.network) add("network = ?", std::string(x402_network_text(*f.network)));
  if (f.asset) add("asset = ?", std::string(x402_asset_storage_text(*f.asset)));
  if (f.order_id) add("order_id = ?", f.order_id->to_string());
  if (f.batch_id) add("batch_id = ?", f.batch_id->to_string());
  // Both time bounds are inclusive. The comparison is between texts, so it depends on created_at
  // being written with the same to_rfc3339 form as the bound.
  if (f.created_after) add("created_at >= ?", f.created_after->to_rfc3339());
  if (f.created_before) add("created_at <= ?", f.created_before->to_rfc3339());
  return where;
}

}  // namespace

// An unknown id gives an empty optional here. The methods that change an intent use require_intent
// instead, which makes it NotFound.
Result<std::optional<X402PaymentIntent>, CommerceError> SqliteX402PaymentIntentRepository::get(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_x402_payment_intent(c, id); });
}

// The creating methods do not look the key up before they insert, so a caller that wants the
// intent of an earlier request has to ask here first.
Result<std::optional<X402PaymentIntent>, CommerceError> SqliteX402PaymentIntentRepository::get_by_idempotency_key(
    std::string_view key) const {
  return storage::query_optional_row<X402PaymentIntent>(
      pool_, "SELECT * FROM x402_payment_intents WHERE idempotency_key = ?", {std::string(key)},
      map_x402_payment_intent_row);
}

Result<std::vector<X402PaymentIntent>, CommerceError> SqliteX402PaymentIntentRepository::list_for_cart(
    const Uuid& cart_id) const {
  return query_intents(pool_, "SELECT * FROM x402_payment_intents WHERE cart_id = ? ORDER BY created_at DESC",
                       {cart_id.to_string()});
}

Result<std::vector<X402PaymentIntent>, CommerceError> SqliteX402PaymentIntentRepository::list_for_order(
    const Uuid& order_id) const {
  return query_intents(pool_, "SELECT * FROM x402_payment_intents WHERE order_id = ? ORDER BY created_at DESC",
                       {order_id.to_string()});
}

// Tells what the next nonce would be at this moment but reserves nothing: two callers can get the
// same answer. create works the number out again inside its own transaction.
Result<std::uint64_t, CommerceError> SqliteX402PaymentIntentRepository::next_nonce(
    std::string_view payer_address) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return next_nonce_on(c, payer_address); });
}

Result<std::vector<X402PaymentIntent>, CommerceError> SqliteX402PaymentIntentRepository::list(
    const X402PaymentIntentFilter& filter) const {
  SqlParams params;
  // filter_conditions fills params while the text is built, so it has to run before the limit and
  // offset are added below.
  const std::string sql = "SELECT * FROM x402_payment_intents WHERE " + filter_conditions(filter, params) +
                          " ORDER BY created_at DESC LIMIT ? OFFSET ?";
  // A missing limit becomes the default page, and a larger one is cut to kMaxIntentPage without an
  // error, so a caller may receive fewer rows than it asked for.
  params.emplace_back(std::in_place_type<std::int64_t>, std::min(filter.limit.value_or(kDefaultIntentPage), kMaxIntentPage));
  params.emplace_back(std::in_place_type<std::int64_t>, filter.offset.value_or(0));
  return query_intents(pool_, sql, params);
}

// Uses the same conditions as list but ignores the filter's limit and offset, so it gives the
// total over all pages and not the size of one.
Result<std::uint64_t, CommerceError> SqliteX402PaymentIntentRepository::count(
    const X402PaymentIntentFilter& filter) const {
  SqlParams params;
  const std::string sql = "SELECT COUNT(*) FROM x402_payment_intents WHERE " + filter_conditions(filter, params);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    KR_ASSIGN(std::int64_t n, storage::query_count(c, sql, params));
    return static_cast<std::uint64_t>(n);
  });
}

// Each item goes through create and its own transaction, so an item that fails does not undo those
// stored before it. Use create_batch_atomic when the items must stand or fall together.
Result<BatchResult<X402PaymentIntent>, CommerceError> SqliteX402PaymentIntentRepository::create_batch(
    std::vector<CreateX402PaymentIntent> items) const {
  return run_batch_items(
      std::move(items), [this](CreateX402PaymentIntent&& item) { return create(std::move(item)); },
      [](const CreateX402PaymentIntent&) { return std::optional<std::string>(); });
}

Result<std::vector<X402PaymentIntent>, CommerceError> SqliteX402PaymentIntentRepository::create_batch_atomic(
    std::vector<CreateX402PaymentIntent> items) const {
  // The size is checked before anything else, and an empty batch returns before a connection is
  // taken.
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<X402PaymentIntent>();
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // Each intent is stored with its signing hash and scheme, as create stores
  // it: an intent without a scheme would accept the weakest one at signing.
  auto created = storage::run_immediate_transaction(
      connection.get(), [&](Connection& c) -> Result<std::vector<Uuid>, SqliteAccessError> {
        // Holds the next free nonce for each payer in the batch, so the table is asked once per
        // payer. If a payer's highest stored nonce is 4, three of its items without a nonce get 5,
        // 6 and 7.
        std::unordered_map<std::string, std::uint64_t> next_of_payer;
        std::vector<Uuid> ids;
        ids.reserve(items.size());
        for (const CreateX402PaymentIntent& item : items) {
          if (item.amount == 0) {
            // Returning an error from the body fails the whole batch, including the items inserted
            // before this one.
            return Err(SqliteAccessError::boxed(CommerceError::validation("x402 amount must be greater than zero")));
          }
          std::uint64_t nonce = 0;
          if (item.nonce) {
            nonce = *item.nonce;
          } else {
            auto found = next_of_payer.find(item.payer_address);
            if (found == next_of_payer.end()) {
              // Read inside the immediate transaction, so another writer cannot take the same
              // number between this query and the inserts.
              KR_ASSIGN(std::uint64_t first, next_nonce_on(c, item.payer_address));
              found = next_of_payer.emplace(item.payer_address, first).first;
            }
            // Hands out the current number and moves the stored one on for the payer's next item.
            nonce = found->second++;
          }
          KR_ASSIGN(X402PaymentIntent intent, insert_new_intent(c, item, nonce));
          ids.push_back(intent.id);
        }
        return ids;
      });
  if (!created.ok()) return Err(storage::map_sqlite_error(std::move(created).error()));
  std::vector<X402PaymentIntent> out;
  out.reserve(created->size());
  // The rows are read back on the same connection once the transaction has succeeded, so the
  // caller gets them as stored. The ids were collected in item order, and the result keeps that
  // order.
  for (const Uuid& id : *created) {
    auto intent = find_x402_payment_intent(connection.get(), id);
    if (!intent.ok()) return Err(storage::map_sqlite_error(std::move(intent).error()));
    if (!intent.value()) return Err(CommerceError::not_found());
    out.push_back(std::move(*intent.value()));
  }
  return out;
}

// The result is a set of found rows and not a position-by-position answer: there is no ORDER BY,
// an unknown id is simply absent, and an id given twice yields one row. Callers should match rows
// by their id.
Result<std::vector<X402PaymentIntent>, CommerceError> SqliteX402PaymentIntentRepository::get_batch(
    const std::vector<Uuid>& ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<X402PaymentIntent>();
  std::string sql = "SELECT * FROM x402_payment_intents WHERE id IN (";
  SqlParams params;
  // Writes one placeholder per id, so three ids give "IN (?, ?, ?)" with three values.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += "?";
    params.push_back(ids[i].to_string());
  }
  sql += ")";
  return query_intents(pool_, sql, params);
}

}  // namespace kestrune::x402
