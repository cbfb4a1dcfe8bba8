// Row readers of payments, refunds and saved payment methods.
#include "engine/domains/payments/rows.hpp"

#include <array>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::payments {

namespace {

// Turns rows of payments, refunds and saved payment methods into typed records, and looks up
// single records by id or idempotency key. A lookup prepares its statement, runs it through a
// query function that takes the first row, and passes that row to the mapper of its type. The
// mappers stop at the first value they cannot read, and enumeration texts go through small readers
// that share one error format. Payments resolve their column positions up front, while refunds and
// methods find columns by name as they go.
constexpr std::string_view kPayment = "payment";
constexpr std::string_view kRefund = "refund";
constexpr std::string_view kMethod = "payment_method";

// The chain columns: absent unless a text is fetched, which must then read.
Status<SqliteAccessError> read_chain_columns(const Statement& row, std::string_view record,
                                             std::optional<BlockchainNetwork>& network,
                                             std::optional<StablecoinType>& coin) {
  // A missing value leaves the caller's optional untouched, so a fresh record stays without a
  // network. A text that is present but unknown is an error, not an absence, so a payment is not
  // shown as if it had no chain.
  if (auto value = storage::lenient_text_of(row, "blockchain_network")) {
    network = parse_blockchain_network(*value);
    if (!network)
      return Err(enum_column_failure(kBlockchainNetworkTypePath, record, "blockchain_network", *value));
  }
  if (auto value = storage::lenient_text_of(row, "stablecoin_type")) {
    coin = parse_stablecoin_type(*value);
    if (!coin) return Err(enum_column_failure(kStablecoinTypePath, record, "stablecoin_type", *value));
  }
  return Unit{};
}

}  // namespace

// Builds the message shared by the enumeration columns of this payment area, prepayments included.
// For the record payment, the column status and the text bogus it reads: Invalid, the type path,
// for payment.status: 'bogus' - and then the fixed ending. The text is put in as stored, without
// escaping.
SqliteAccessError enum_column_failure(std::string_view type_path, std::string_view record,
                                      std::string_view column, std::string_view text) {
  std::string message = "Invalid ";
  message += type_path;
  message += " for ";
  message += record;
  message += '.';
  message += column;
  message += ": '";
  message += text;
  message.append("\' - ").append(kMatchingVariantNotFound);
  return storage::row_parse_failure(std::move(message));
}

// The record and column are fixed, since this status type is read from payments alone; refunds
// have their own reader below.
Result<PaymentTransactionStatus, SqliteAccessError> read_payment_status_column(std::string_view text) {
  auto status = parse_payment_status(text);
  if (!status) return Err(enum_column_failure(kPaymentStatusTypePath, kPayment, "status", text));
  return *status;
}

// The column is a parameter because the same type is stored as payment_method in payments and as
// method_type in saved methods, and the error must name the right one.
Result<PaymentMethodType, SqliteAccessError> read_payment_method_column(std::string_view text,
                                                                        std::string_view record,
                                                                        std::string_view column) {
  auto method = parse_payment_method(text);
  if (!method) return Err(enum_column_failure(kPaymentMethodTypePath, record, column, text));
  return *method;
}

// Both payments and saved methods store card_brand, so only the record name varies.
Result<CardBrand, SqliteAccessError> read_card_brand_column(std::string_view text,
                                                            std::string_view record) {
  auto brand = parse_card_brand(text);
  if (!brand) return Err(enum_column_failure(kCardBrandTypePath, record, "card_brand", text));
  return *brand;
}

Result<RefundStatus, SqliteAccessError> read_refund_status_column(std::string_view text) {
  auto status = parse_refund_status(text);
  if (!status) return Err(enum_column_failure(kRefundStatusTypePath, kRefund, "status", text));
  return *status;
}

namespace {

// The 28 columns of table payments, in table order, so that resolving them
// costs one compare each on a "SELECT *" row.
enum PaymentColumn : std::size_t {
  // Each enumerator is an index into kPaymentColumnNames and into the resolved positions: kAmount
  // is 7, and entry 7 of the names is amount. Add or move a column in both lists together, or
  // fields will read from the wrong column. The last entry is the count, not a column.
  kId, kNumber, kOrderId, kInvoiceId, kCustomerId, kStatus, kPaymentMethod, kAmount, kCurrency,
  kAmountRefunded, kExternalId, kProcessor, kCardBrand, kCardLast4, kCardExpMonth, kCardExpYear,
  kBillingEmail, kBillingName, kBillingAddress, kDescription, kFailureReason, kFailureCode,
  kMetadata, kPaidAt, kCreatedAt, kUpdatedAt, kVersion, kIdempotencyKey, kPaymentColumnCount
};
// The array's size comes from the enumeration. A name too many does not compile, but a missing one
// leaves an empty name at the end without a complaint from the compiler.
constexpr std::string_view kPaymentColumnNames[kPaymentColumnCount] = {
    "id", "payment_number", "order_id", "invoice_id", "customer_id", "status", "payment_method",
    "amount", "currency", "amount_refunded", "external_id", "processor", "card_brand", "card_last4",
    "card_exp_month", "card_exp_year", "billing_email", "billing_name", "billing_address",
    "description", "failure_reason", "failure_code", "metadata", "paid_at", "created_at",
    "updated_at", "version", "idempotency_key"};

}  // namespace

// Required columns fail the row when they cannot be read, while optional ones become absent
// fields. Text that is only parsed is taken as a view, to avoid a copy; text that is kept is
// copied into the record.
Result<Payment, SqliteAccessError> map_payment_row(const Statement& row) {
  std::array<int, kPaymentColumnCount> at{};
  // After this call at[kAmount] is the position of amount in this row, so the reads below go by
  // number and do not search for names again.
  KR_TRY(storage::resolve_columns(row, kPaymentColumnNames, at));

  Payment p;
  // The view points into the statement's current row and is valid only until the statement moves
  // on or is reset, so it is parsed at once and not stored.
  KR_ASSIGN(std::string_view id, row.get_text_view(at[kId]));
  KR_ASSIGN(p.id, storage::parse_uuid_sql(id, kPayment, "id"));
  KR_ASSIGN(p.payment_number, row.get_text(at[kNumber]));
  // With kNullOnly just a null stands for a missing id. This differs from paid_at below, where an
  // empty text counts as missing too.
  KR_ASSIGN(p.order_id,
            storage::optional_uuid_at(row, at[kOrderId], kPayment, "order_id", storage::Absence::kNullOnly));
  KR_ASSIGN(p.invoice_id,
            storage::optional_uuid_at(row, at[kInvoiceId], kPayment, "invoice_id", storage::Absence::kNullOnly));
  KR_ASSIGN(p.customer_id,
            storage::optional_uuid_at(row, at[kCustomerId], kPayment, "customer_id", storage::Absence::kNullOnly));
  KR_ASSIGN(std::string_view status, row.get_text_view(at[kStatus]));
  KR_ASSIGN(p.status, read_payment_status_column(status));
  KR_ASSIGN(std::string_view method, row.get_text_view(at[kPaymentMethod]));
  KR_ASSIGN(p.payment_method, read_payment_method_column(method, kPayment, "payment_method"));
  KR_ASSIGN(std::string_view amount, row.get_text_view(at[kAmount]));
  KR_ASSIGN(p.amount, storage::parse_decimal_sql(amount, kPayment, "amount"));
  // A payment made from the float -0.0 is stored as "-0" and must read back
  // with its sign; the decimal reader itself folds "-0" into a plain zero.
  if (p.amount.is_zero() && !amount.empty() && amount.front() == '-') p.amount = -p.amount;
  KR_ASSIGN(p.currency, storage::row_get_currency_code_by_index(row, at[kCurrency]));
  KR_ASSIGN(std::string_view refunded, row.get_text_view(at[kAmountRefunded]));
  KR_ASSIGN(p.amount_refunded, storage::parse_decimal_sql(refunded, kPayment, "amount_refunded"));
  KR_ASSIGN(p.external_id, row.get_optional_text(at[kExternalId]));
  KR_ASSIGN(p.idempotency_key, row.get_optional_text(at[kIdempotencyKey]));
  KR_ASSIGN(p.processor, row.get_optional_text(at[kProcessor]));
  KR_ASSIGN(std::optional<std::string_view> brand, row.get_optional_text_view(at[kCardBrand]));
  // A null brand is normal for payments not made by card; a brand that is present has to be a
  // known one.
  if (brand) {
    KR_ASSIGN(CardBrand parsed, read_card_brand_column(*brand, kPayment));
    p.card_brand = parsed;
  }
  KR_ASSIGN(p.card_last4, row.get_optional_text(at[kCardLast4]));
  KR_ASSIGN(p.card_exp_month, row.get_optional_i32(at[kCardExpMonth]));
  KR_ASSIGN(p.card_exp_year, row.get_optional_i32(at[kCardExpYear]));
  // The chain fields have no column in table payments; a row carries them
  // only when a statement adds such columns.
  if (row.column_count() > static_cast<int>(kPaymentColumnCount)) {
    // Network and coin are checked against their enumerations, while the wallet, hash and block
    // fields after them are read leniently and may simply stay absent. The column count test
    // spares a plain 28-column row these nine lookups by name.
    KR_TRY(read_chain_columns(row, kPayment, p.blockchain_network, p.stablecoin_type));
    p.from_wallet_address = storage::lenient_text_of(row, "from_wallet_address");
    p.to_wallet_address = storage::lenient_text_of(row, "to_wallet_address");
    p.tx_hash = storage::lenient_text_of(row, "tx_hash");
    p.block_number = storage::lenient_i64_of(row, "block_number");
    p.confirmations = storage::lenient_i32_of(row, "confirmations");
    p.token_address = storage::lenient_text_of(row, "token_address");
    p.zel_intent_id = storage::lenient_text_of(row, "zel_intent_id");
  }
  KR_ASSIGN(p.billing_email, row.get_optional_text(at[kBillingEmail]));
  KR_ASSIGN(p.billing_name, row.get_optional_text(at[kBillingName]));
  KR_ASSIGN(p.billing_address, row.get_optional_text(at[kBillingAddress]));
  KR_ASSIGN(p.description, row.get_optional_text(at[kDescription]));
  KR_ASSIGN(p.failure_reason, row.get_optional_text(at[kFailureReason]));
  KR_ASSIGN(p.failure_code, row.get_optional_text(at[kFailureCode]));
  KR_ASSIGN(p.metadata, row.get_optional_text(at[kMetadata]));
  KR_ASSIGN(std::optional<std::string_view> paid_at, row.get_optional_text_view(at[kPaidAt]));
  // An empty text is treated like null, so an unpaid payment stored either way has no paid_at.
  // Other text has to parse as an instant.
  if (paid_at && !paid_at->empty()) {
    KR_ASSIGN(Instant paid, storage::parse_stored_instant(*paid_at, kPayment, "paid_at"));
    p.paid_at = paid;
  }
  KR_ASSIGN(std::optional<std::int32_t> version, row.get_optional_i32(at[kVersion]));
  // A row with a null version counts as version 1, so later code always has a number to work with.
  p.version = version.value_or(1);
  KR_ASSIGN(std::string_view created, row.get_text_view(at[kCreatedAt]));
  KR_ASSIGN(p.created_at, storage::parse_stored_instant(created, kPayment, "created_at"));
  KR_ASSIGN(std::string_view updated, row.get_text_view(at[kUpdatedAt]));
  KR_ASSIGN(p.updated_at, storage::parse_stored_instant(updated, kPayment, "updated_at"));
  return p;
}

// Finds each column by name, so it works with whatever column order the statement yields. The
// storage helpers take the record name to place a failure in the refund.
Result<Refund, SqliteAccessError> map_refund_row(const Statement& row) {
  Refund r;
  KR_ASSIGN(r.id, storage::uuid_of(row, kRefund, "id"));
  KR_ASSIGN(r.refund_number, storage::text_column(row, "refund_number"));
  KR_ASSIGN(r.payment_id, storage::uuid_of(row, kRefund, "payment_id"));
  KR_ASSIGN(std::string status, storage::text_column(row, "status"));
  // Goes through the refund's own reader, so a status known only to payments fails here.
  KR_ASSIGN(r.status, read_refund_status_column(status));
  KR_ASSIGN(r.amount, storage::decimal_of(row, kRefund, "amount"));
  KR_ASSIGN(r.currency, storage::read_currency_column(row));
  KR_ASSIGN(r.reason, storage::optional_text_column(row, "reason"));
  KR_ASSIGN(r.external_id, storage::optional_text_column(row, "external_id"));
  KR_ASSIGN(r.idempotency_key, storage::optional_text_column(row, "idempotency_key"));
  KR_ASSIGN(r.failure_reason, storage::optional_text_column(row, "failure_reason"));
  KR_ASSIGN(r.notes, storage::optional_text_column(row, "notes"));
  // The refund instant is the optional one; the created and updated instants are required.
  KR_ASSIGN(r.refunded_at, storage::opt_instant_of(row, kRefund, "refunded_at"));
  KR_ASSIGN(r.created_at, storage::instant_of(row, kRefund, "created_at"));
  KR_ASSIGN(r.updated_at, storage::instant_of(row, kRefund, "updated_at"));
  return r;
}

// Mixes strict and lenient reads: identity, type and card columns must be readable, while the
// wallet and chain columns may be absent from the row.
Result<PaymentMethod, SqliteAccessError> map_payment_method_row(const Statement& row) {
  PaymentMethod m;
  KR_ASSIGN(m.id, storage::uuid_of(row, kMethod, "id"));
  KR_ASSIGN(m.customer_id, storage::uuid_of(row, kMethod, "customer_id"));
  KR_ASSIGN(std::string method, storage::text_column(row, "method_type"));
  KR_ASSIGN(m.method_type, read_payment_method_column(method, kMethod, "method_type"));
  KR_ASSIGN(int default_index, row.column_index("is_default"));
  KR_ASSIGN(std::int32_t is_default, row.get_i32(default_index));
  // SQLite has no boolean type, so the flag is stored as an integer and a value other than 0 means
  // default.
  m.is_default = is_default != 0;
  KR_ASSIGN(std::optional<std::string> brand, storage::optional_text_column(row, "card_brand"));
  if (brand) {
    KR_ASSIGN(CardBrand parsed, read_card_brand_column(*brand, kMethod));
    m.card_brand = parsed;
  }
  KR_ASSIGN(m.card_last4, storage::optional_text_column(row, "card_last4"));
  KR_ASSIGN(m.card_exp_month, storage::optional_i32_column(row, "card_exp_month"));
  KR_ASSIGN(m.card_exp_year, storage::optional_i32_column(row, "card_exp_year"));
  KR_ASSIGN(m.cardholder_name, storage::optional_text_column(row, "cardholder_name"));
  KR_ASSIGN(m.bank_name, storage::optional_text_column(row, "bank_name"));
  KR_ASSIGN(m.account_last4, storage::optional_text_column(row, "account_last4"));
  m.wallet_address = storage::lenient_text_of(row, "wallet_address");
  // Called for each row without a column count test, unlike in map_payment_row, because this
  // mapper keeps no fixed column list to compare with.
  KR_TRY(read_chain_columns(row, kMethod, m.blockchain_network, m.stablecoin_type));
  KR_ASSIGN(m.external_id, storage::optional_text_column(row, "external_id"));
  KR_ASSIGN(m.billing_address, storage::optional_text_column(row, "billing_address"));
  KR_ASSIGN(m.created_at, storage::instant_of(row, kMethod, "created_at"));
  KR_ASSIGN(m.updated_at, storage::instant_of(row, kMethod, "updated_at"));
  return m;
}

// Binds the value, steps once and maps that first row; further matches are not looked at. The
// statement must take exactly one text parameter and return the columns map_payment_row expects.
Result<Payment, SqliteAccessError> query_payment_row(Statement& statement, std::string_view value) {
  KR_ASSIGN(bool has_row, storage::query_with_one_text_param(statement, value));
  // An empty result is reported as an error of kind NoRow, which read_optional picks out and turns
  // into an empty optional.
  if (!has_row) return Err(SqliteAccessError::no_row());
  return map_payment_row(statement);
}

// The refund counterpart of query_payment_row. Both have the same signature, so read_optional can
// take either as its query argument.
Result<Refund, SqliteAccessError> query_refund_row(Statement& statement, std::string_view value) {
  KR_ASSIGN(bool has_row, storage::query_with_one_text_param(statement, value));
  if (!has_row) return Err(SqliteAccessError::no_row());
  return map_refund_row(statement);
}

namespace {

// The first row of a one-parameter query on an open connection, or none.
template <typename T>
Result<std::optional<T>, SqliteAccessError> read_optional(
    Connection& connection, std::string_view sql, std::string_view value,
    Result<T, SqliteAccessError> (*query)(Statement&, std::string_view)) {
  // Uses the caller's connection and opens none of its own, so a lookup made inside a write unit
  // sees that unit's own changes.
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  auto row = query(select, value);
  if (!row.ok()) {
    // Only NoRow becomes an empty result. An unreadable status or a database failure is passed on,
    // so a damaged row is not mistaken for a free idempotency key and answered with a second
    // payment.
    if (row.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<T>();
    return Err(std::move(row).error());
  }
  return std::optional<T>(std::move(row).value());
}

}  // namespace

// The row is selected whole, which gives the mapper every column of the table in table order.
Result<std::optional<Payment>, SqliteAccessError> read_payment(Connection& connection,
                                                               std::string_view id) {
  return read_optional<Payment>(connection, "SELECT * FROM payments WHERE id = ?", id,
                                query_payment_row);
}

// Finds the payment stored by an earlier request with the same key. Payments stored without a key
// are never matched, since a comparison with null is not true in SQL.
Result<std::optional<Payment>, SqliteAccessError> read_payment_by_key(Connection& connection,
                                                                      std::string_view key) {
  return read_optional<Payment>(connection, "SELECT * FROM payments WHERE idempotency_key = ?",
                                key, query_payment_row);
}

// Does for refunds what read_payment_by_key does for payments; the keys are searched per table, so
// a payment and a refund that share a key do not find each other.
Result<std::optional<Refund>, SqliteAccessError> read_refund_by_key(Connection& connection,
                                                                    std::string_view key) {
  return read_optional<Refund>(connection, "SELECT * FROM refunds WHERE idempotency_key = ?", key,
                               query_refund_row);
}

}  // namespace kestrune::payments
