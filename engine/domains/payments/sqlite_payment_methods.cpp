// SQLite saved payment methods: at most one default per customer, kept by
// the writes here.
#include <string>

#include "engine/domains/payments/repository.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

namespace {

// Touches every method of the customer, so whoever runs it must set the new default afterwards and
// in the same write unit.
constexpr std::string_view kClearDefaults =
    "UPDATE payment_methods SET is_default = 0 WHERE customer_id = ?";
// The columns must stay in step with the fifteen values bound by position in add_payment_method; a
// column added here needs a placeholder and a value at the same place.
constexpr std::string_view kInsertMethod =
    "INSERT INTO payment_methods (id, customer_id, method_type, is_default, card_brand, "
    "card_last4, card_exp_month, card_exp_year, cardholder_name, bank_name, account_last4, "
    "external_id, billing_address, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectMethod = "SELECT * FROM payment_methods WHERE id = ?";
// is_default is stored as 0 or 1, so descending order puts the default first and the rest follow
// by creation time, newest first.
constexpr std::string_view kSelectMethods =
    "SELECT * FROM payment_methods WHERE customer_id = ? ORDER BY is_default DESC, created_at DESC";
constexpr std::string_view kDeleteMethod = "DELETE FROM payment_methods WHERE id = ?";
constexpr std::string_view kSelectOwnedMethod =
    "SELECT 1 FROM payment_methods WHERE id = ? AND customer_id = ?";
// The customer is part of the condition, so a method id alone can't make another customer's method
// the default.
constexpr std::string_view kSetDefault =
    "UPDATE payment_methods SET is_default = 1 WHERE id = ? AND customer_id = ?";

}  // namespace

Result<PaymentMethod, CommerceError> SqlitePaymentRepository::add_payment_method(
    CreatePaymentMethod input) const {
  KR_TRY(validate_create_payment_method(input));
  const std::string id = Uuid::new_v4().to_string();
  const std::string customer_id = input.customer_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  // An absent flag means not default, even for the customer's first method, so a customer can have
  // methods and no default.
  const bool is_default = input.is_default.value_or(false);
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // Clearing comes before the insert; the other way round it would also reset the new row. With
    // A as default, adding B as default first sets A to 0 and then stores B with 1.
    if (is_default) {
      KR_ASSIGN(Statement clear, c.prepare_cached(kClearDefaults));
      clear.bind_text(1, customer_id);
      KR_TRY(clear.execute());
    }
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertMethod));
    // Values are bound in the column order of kInsertMethod. Absent optional fields are stored as
    // NULL, and both timestamps start out equal.
    bind_params(insert, SqlParams{
                            id,
                            customer_id,
                            std::string(payment_method_text(input.method_type)),
                            std::int64_t{is_default ? 1 : 0},
                            input.card_brand ? SqlParam(std::string(card_brand_text(*input.card_brand)))
                                             : SqlParam(nullptr),
                            optional_text_param(input.card_last4),
                            optional_i32_param(input.card_exp_month),
                            optional_i32_param(input.card_exp_year),
                            optional_text_param(input.cardholder_name),
                            optional_text_param(input.bank_name),
                            optional_text_param(input.account_last4),
                            optional_text_param(input.external_id),
                            optional_text_param(input.billing_address),
                            now,
                            now,
                        });
    KR_TRY(insert.execute());
    return Unit{};
  }));
  // Reads the stored row back by its new id once the write unit is done. The result is empty only
  // if the row has gone in the meantime.
  KR_ASSIGN(std::vector<PaymentMethod> rows,
            storage::query_rows<PaymentMethod>(pool_, kSelectMethod, {id}, map_payment_method_row));
  if (rows.empty()) return Err(CommerceError::not_found());
  return std::move(rows.front());
}

Result<std::vector<PaymentMethod>, CommerceError> SqlitePaymentRepository::get_payment_methods(
    const Uuid& customer_id) const {
  // A customer without methods, or an unknown one, gets an empty list and not NotFound.
  return storage::query_rows<PaymentMethod>(pool_, kSelectMethods, {customer_id.to_string()},
                                  map_payment_method_row);
}

Status<CommerceError> SqlitePaymentRepository::delete_payment_method(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto statement = connection->prepare_cached(kDeleteMethod);
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  statement->bind_text(1, id.to_string());
  // The affected-row count is dropped, so deleting an unknown id succeeds. Deleting the default
  // promotes no other method, which leaves the customer without one.
  KR_TRY(mapped(statement->execute()));
  return Unit{};
}

Status<CommerceError> SqlitePaymentRepository::set_default_payment_method(
    const Uuid& customer_id, const Uuid& method_id) const {
  const std::string customer = customer_id.to_string();
  const std::string method = method_id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // A method of another customer, or none, must not clear this
    // customer's default.
    KR_ASSIGN(Statement owned, c.prepare_cached(kSelectOwnedMethod));
    owned.bind_text(1, method).bind_text(2, customer);
    KR_ASSIGN(bool found, owned.step());
    // Only the existence of the row matters, and found already holds that, so the select is ended
    // before the updates begin.
    owned.reset();
    if (!found) return boxed(CommerceError::not_found());
    // Clear, then set, in one write unit: at most one method ends up as default. If the chosen
    // method already was the default, it goes to 0 and back to 1.
    KR_ASSIGN(Statement clear, c.prepare_cached(kClearDefaults));
    clear.bind_text(1, customer);
    KR_TRY(clear.execute());
    KR_ASSIGN(Statement set, c.prepare_cached(kSetDefault));
    set.bind_text(1, method).bind_text(2, customer);
    KR_TRY(set.execute());
    return Unit{};
  }));
  return Unit{};
}

}  // namespace kestrune::payments
