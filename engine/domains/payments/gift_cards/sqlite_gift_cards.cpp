// SQLite gift cards: issue, lookups, update, list, charge, refund, disable
// and the journal.
#include <string>

#include "engine/domains/payments/gift_cards/repository.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/domains/payments/stored_value.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

namespace {

// Keeps gift cards and their journal of charges and refunds in SQLite, with ids, amounts and times
// held as text. Reads go straight to a query and pass through one of two row mappers, which turn
// columns into typed fields and fail on text they cannot parse. Writes run inside a write unit and
// end by reading the row back, so callers get what the table holds. Charge and refund first work
// out the new balance from the stored one, then share write_movement, which updates the card and
// adds the journal row. Creating a card may repeat its insert when a generated code is already in
// use.
constexpr std::string_view kCard = "gift_card";
// Names journal rows in mapping errors only; the SQL table is gift_card_transactions.
constexpr std::string_view kTxn = "gift_card_txn";
// Fresh codes drawn when a generated code is already taken; 15 random hex
// digits make a second collision in a row practically impossible.
constexpr int kCodeDraws = 8;

// The placeholders follow the column list, and create_gift_card binds them by number from 1 to 12.
// Moving a column here means renumbering the binds there.
constexpr std::string_view kInsertCard =
    "INSERT INTO gift_cards (id, code, initial_balance, current_balance, currency, status, "
    "customer_id, issued_by, notes, expires_at, created_at, updated_at)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// SELECT * is enough because map_card looks columns up by name, so their order in the table does
// not matter.
constexpr std::string_view kSelectCard = "SELECT * FROM gift_cards WHERE id = ?";
constexpr std::string_view kSelectCardByCode = "SELECT * FROM gift_cards WHERE code = ?";
// Two reads of the same balance: the one for spending also fetches expires_at, since an expired
// card cannot be charged, while the one for credit leaves it out because refund decides on the
// status alone.
constexpr StoredBalanceRow kBalanceRow{
    kCard, "current_balance", "SELECT current_balance, status, expires_at FROM gift_cards WHERE id = ?",
    "SELECT current_balance, status FROM gift_cards WHERE id = ?"};
// The texts are matched by position to inactive, expired and too little balance. Swapping two
// would still compile but give the caller the wrong reason.
constexpr SpendRefusals kChargeRefusals{"Gift card is not active", "Gift card has expired",
                                        "Insufficient gift card balance"};
// The placeholder order is a contract with write_balance, which receives this statement from
// write_movement: balance, status, time, then the id.
constexpr std::string_view kUpdateBalance =
    "UPDATE gift_cards SET current_balance = ?, status = ?, updated_at = ? WHERE id = ?";
// The seven columns stand in the same order as the values write_movement puts into JournalRow.
constexpr std::string_view kInsertTxn =
    "INSERT INTO gift_card_transactions (id, gift_card_id, amount, balance_after, type, "
    "reference_id, created_at)\nVALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectTxn = "SELECT * FROM gift_card_transactions WHERE id = ?";
// Newest first. created_at is stored as text, so the sort compares strings, and rows with the same
// time have no fixed order between them.
constexpr std::string_view kSelectTxns =
    "SELECT * FROM gift_card_transactions WHERE gift_card_id = ? ORDER BY created_at DESC";
// The literal 'disabled' must stay a text that parse_gift_card_status accepts, because disable
// reads the row back through map_card.
constexpr std::string_view kDisable =
    "UPDATE gift_cards SET status = 'disabled', updated_at = ? WHERE id = ?";

// Unknown status text becomes an error that names the column and the text. It is never replaced by
// a default status, so a damaged row cannot pass as active.
Result<GiftCardStatus, SqliteAccessError> status_column(std::string_view text) {
  auto status = parse_gift_card_status(text);
  if (!status) return Err(enum_column_failure(kGiftCardStatusTypePath, kCard, "status", text));
  return *status;
}

// Each KR_ASSIGN returns at the first column that is missing or does not parse, so a half-filled
// card never reaches the caller.
Result<GiftCard, SqliteAccessError> map_card(const Statement& row) {
  GiftCard g;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(g.id, storage::parse_uuid_sql(id, kCard, "id"));
  KR_ASSIGN(g.code, text_column(row, "code"));
  KR_ASSIGN(std::string initial, text_column(row, "initial_balance"));
  KR_ASSIGN(g.initial_balance, storage::parse_decimal_sql(initial, kCard, "initial_balance"));
  KR_ASSIGN(std::string current, text_column(row, "current_balance"));
  KR_ASSIGN(g.current_balance, storage::parse_decimal_sql(current, kCard, "current_balance"));
  KR_ASSIGN(std::string currency, text_column(row, "currency"));
  KR_ASSIGN(g.currency, storage::parse_currency_code_field(currency, kCard));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  KR_ASSIGN(g.status, status_column(status));
  // These three fields live under other column names: recipient_email in customer_id, sender_name
  // in issued_by and message in notes. create_gift_card binds the same pairs, and update writes
  // recipient_email to customer_id too, so a change here must be made in all of them.
  KR_ASSIGN(g.recipient_email, optional_text_column(row, "customer_id"));
  KR_ASSIGN(g.sender_name, optional_text_column(row, "issued_by"));
  KR_ASSIGN(g.message, optional_text_column(row, "notes"));
  // A null column stays an empty optional, which means the card has no expiry date.
  KR_ASSIGN(std::optional<std::string> expires, optional_text_column(row, "expires_at"));
  KR_ASSIGN(g.expires_at, storage::parse_optional_datetime_sql(expires, kCard, "expires_at"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(g.created_at, storage::parse_stored_instant(created, kCard, "created_at"));
  KR_ASSIGN(std::string updated, text_column(row, "updated_at"));
  KR_ASSIGN(g.updated_at, storage::parse_stored_instant(updated, kCard, "updated_at"));
  return g;
}

// The shared journal mapper does the work. The member pointer tells it which field takes the
// owning card's id, and the lambda supplies the only part special to gift cards, reading the type.
Result<GiftCardTransaction, SqliteAccessError> map_txn(const Statement& row) {
  return map_journal_row<GiftCardTransaction, &GiftCardTransaction::gift_card_id>(
      row, JournalTable{kTxn, "gift_card_id", "type"},
      [](std::string_view type) -> Result<GiftCardTransactionType, SqliteAccessError> {
        auto parsed = parse_gift_card_transaction_type(type);
        if (!parsed) return Err(enum_column_failure(kGiftCardTransactionTypePath, kTxn, "type", type));
        return *parsed;
      });
}

// Writes the new balance and status and the journal row, then reads the row back.
Result<GiftCardTransaction, SqliteAccessError> write_movement(Connection& c, const std::string& card_id,
                                                              const std::string& txn_id,
                                                              const Decimal& amount,
                                                              const Decimal& new_balance,
                                                              GiftCardStatus new_status,
                                                              GiftCardTransactionType type,
                                                              const std::optional<std::string>& reference_id,
                                                              const std::string& now) {
  // Both writes use the caller's connection, so this must run inside a write unit, as charge and
  // refund do. Otherwise the balance could change without its journal row.
  KR_TRY(write_balance(c, kUpdateBalance, card_id, new_balance, gift_card_status_text(new_status), now));
  // new_balance goes into both the card and balance_after, so the latest journal row agrees with
  // the card.
  KR_TRY(insert_journal_row(c, kInsertTxn,
                            JournalRow{txn_id, card_id, amount, new_balance, gift_card_transaction_type_text(type),
                                       reference_id, now}));
  return read_one<GiftCardTransaction>(c, kSelectTxn, txn_id, map_txn);
}

// SQLite names the table and column in a uniqueness failure, so the text tells a taken code from
// other conflicts, such as one on the id, which a new code would not cure.
bool is_code_conflict(const CommerceError& error) {
  return error.kind() == CommerceError::Kind::Conflict &&
         error.message().find("gift_cards.code") != std::string::npos;
}

}  // namespace

Result<GiftCard, CommerceError> SqliteGiftCardRepository::create(CreateGiftCard input) const {
  return create_gift_card(pool_, std::move(input), generate_gift_card_code);
}

Result<GiftCard, CommerceError> create_gift_card(
    const storage::DbPool& pool, CreateGiftCard input,
    const std::function<Result<std::string, CommerceError>()>& next_code) {
  // Zero is allowed; only a negative balance is refused, before a code is drawn or the database is
  // touched.
  if (input.initial_balance.is_negative())
    return Err(CommerceError::validation("Gift card initial balance cannot be negative"));
  // The id and time are fixed before the loop, so a repeated insert differs from the last one only
  // in its code.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  const std::string balance = input.initial_balance.to_string();
  const std::optional<std::string> expires =
      input.expires_at ? std::optional<std::string>(input.expires_at->to_rfc3339()) : std::nullopt;
  const bool generated = !input.code.has_value();
  // The loop has no end condition of its own; the return after the write unit ends it. Draws run
  // from 0 to 7, and at draw 7 the test 7 + 1 >= 8 hands the last conflict to the caller.
  for (int draw = 0;; ++draw) {
    std::string code;
    if (generated) {
      KR_ASSIGN(code, next_code());
    } else {
      code = *input.code;
    }
    // Each attempt gets its own write unit, so a failed insert is finished with before another
    // code is drawn.
    auto created = storage::run_write_unit(pool, [&](Connection& c) -> Result<GiftCard, SqliteAccessError> {
      KR_ASSIGN(Statement insert, c.prepare_cached(kInsertCard));
      // The same balance is bound twice because a new card's current balance starts equal to its
      // initial one.
      insert.bind_text(1, id)
          .bind_text(2, code)
          .bind_text(3, balance)
          .bind_text(4, balance)
          .bind_text(5, input.currency.view())
          .bind_text(6, gift_card_status_text(GiftCardStatus::Active))
          .bind_optional_text(7, input.recipient_email)
          .bind_optional_text(8, input.sender_name)
          .bind_optional_text(9, input.message)
          .bind_optional_text(10, expires)
          .bind_text(11, now)
          .bind_text(12, now);
      KR_TRY(insert.execute());
      return read_one<GiftCard>(c, kSelectCard, id, map_card);
    });
    // The order matters: ok() is tested first, so error() is read only on failure. A code chosen
    // by the caller is never replaced; its conflict is returned at once.
    if (created.ok() || !generated || draw + 1 >= kCodeDraws || !is_code_conflict(created.error()))
      return created;
  }
}

Result<std::optional<GiftCard>, CommerceError> SqliteGiftCardRepository::get(const Uuid& id) const {
  return lookup_one<GiftCard>(pool_, kSelectCard, id.to_string(), map_card);
}

// The code is passed on as given, with no trimming or change of case here.
Result<std::optional<GiftCard>, CommerceError> SqliteGiftCardRepository::get_by_code(
    const std::string& code) const {
  return lookup_one<GiftCard>(pool_, kSelectCardByCode, code, map_card);
}

Result<GiftCard, CommerceError> SqliteGiftCardRepository::update(const Uuid& id,
                                                                 UpdateGiftCard changes) const {
  const std::string id_text = id.to_string();
  // Setting updated_at unconditionally keeps the SET list from being empty, so the optional
  // columns below can simply be added after it.
  storage::StatementBuilder q("UPDATE gift_cards SET updated_at = ?");
  q.bind(Instant::now().to_rfc3339());
  if (changes.status) q.set("status", std::string(gift_card_status_text(*changes.status)));
  if (changes.recipient_email) q.set("customer_id", *changes.recipient_email);
  // The optional is nested: an absent outer value leaves the date alone, an outer value holding
  // nothing stores NULL and removes the expiry, and a full one stores the new date.
  if (changes.expires_at) {
    q.set("expires_at", *changes.expires_at ? SqlParam((*changes.expires_at)->to_rfc3339()) : SqlParam(nullptr));
  }
  // The id must be bound last, since its placeholder comes after those of the SET list.
  q.append(" WHERE id = ?").bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<GiftCard, SqliteAccessError> {
    KR_ASSIGN(Statement update, c.prepare_cached(q.sql()));
    bind_params(update, q.params());
    KR_TRY(update.execute());
    // An UPDATE that matches no row is not an error in SQLite, so an unknown id first shows up in
    // this read.
    return read_one<GiftCard>(c, kSelectCard, id_text, map_card);
  });
}

Result<std::vector<GiftCard>, CommerceError> SqliteGiftCardRepository::list(GiftCardFilter filter) const {
  // The always-true condition lets each filter be added in the same way, whether or not another
  // came before it.
  storage::StatementBuilder q("SELECT * FROM gift_cards WHERE 1=1");
  if (filter.status) q.equal("status", std::string(gift_card_status_text(*filter.status)));
  if (filter.code) q.equal("code", *filter.code);
  q.append(" ORDER BY created_at DESC").optional_page(filter.limit, filter.offset);
  return storage::query_rows<GiftCard>(pool_, q.sql(), q.params(), map_card);
}

Result<GiftCardTransaction, CommerceError> SqliteGiftCardRepository::charge(
    const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const {
  if (!amount.is_positive()) return Err(CommerceError::validation("Charge amount must be positive"));
  const std::string card_id = id.to_string();
  const std::string txn_id = Uuid::new_v4().to_string();
  // One instant serves both the expiry check and the stored times, so the card cannot be valid by
  // one clock reading and recorded with another.
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<GiftCardTransaction, SqliteAccessError> {
    // Unreadable status text is passed on as an error instead of counting as inactive, which would
    // hide a damaged row behind a plain refusal.
    auto is_active = [](std::string_view text) -> Result<bool, SqliteAccessError> {
      KR_ASSIGN(GiftCardStatus status, status_column(text));
      return status == GiftCardStatus::Active;
    };
    KR_ASSIGN(Decimal left, spend_held_balance(c, kBalanceRow, card_id, amount, now, is_active, kChargeRefusals));
    // Spending 50.00 from 50.00 leaves zero and marks the card Depleted; spending 20.00 leaves
    // 30.00 and keeps it Active. A Depleted card fails the is_active test on the next charge.
    const GiftCardStatus new_status = left.is_zero() ? GiftCardStatus::Depleted : GiftCardStatus::Active;
    // The journal keeps the amount positive for charges as well as refunds; the type tells the
    // direction.
    return write_movement(c, card_id, txn_id, amount, left, new_status, GiftCardTransactionType::Charge,
                          reference_id, now_text);
  });
}

Result<GiftCardTransaction, CommerceError> SqliteGiftCardRepository::refund(
    const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const {
  if (!amount.is_positive()) return Err(CommerceError::validation("Refund amount must be positive"));
  const std::string card_id = id.to_string();
  const std::string txn_id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<GiftCardTransaction, SqliteAccessError> {
    KR_ASSIGN(HeldBalance held, read_held_balance(c, kBalanceRow.select_for_credit, card_id));
    KR_ASSIGN(GiftCardStatus status, status_column(held.status_text));
    // A disabled card is refused before its balance is parsed. Depleted and expired cards go on,
    // so money can be returned to them.
    if (status == GiftCardStatus::Disabled)
      return boxed(CommerceError::validation("Cannot refund to a disabled gift card"));
    KR_ASSIGN(Decimal balance, parse_held_balance(kBalanceRow, held));
    KR_ASSIGN(Decimal raised, balance_after_credit(balance, amount));
    // A refund of 15.00 to a Depleted card at zero makes it Active with 15.00. An Expired card
    // gains the balance but stays Expired, so the refund does not make it spendable again.
    const GiftCardStatus new_status =
        status == GiftCardStatus::Expired ? GiftCardStatus::Expired : GiftCardStatus::Active;
    return write_movement(c, card_id, txn_id, amount, raised, new_status, GiftCardTransactionType::Refund,
                          reference_id, now);
  });
}

// Changes only the status and updated_at: the balance stays and no journal row is written. Later
// charges and refunds are then refused because of the status.
Result<GiftCard, CommerceError> SqliteGiftCardRepository::disable(const Uuid& id) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<GiftCard, SqliteAccessError> {
    KR_ASSIGN(Statement update, c.prepare_cached(kDisable));
    update.bind_text(1, now).bind_text(2, id_text);
    KR_TRY(update.execute());
    return read_one<GiftCard>(c, kSelectCard, id_text, map_card);
  });
}

// The card itself is not looked up, so an unknown id gives an empty list, just like a card without
// movements.
Result<std::vector<GiftCardTransaction>, CommerceError> SqliteGiftCardRepository::get_transactions(
    const Uuid& gift_card_id) const {
  return storage::query_rows<GiftCardTransaction>(pool_, kSelectTxns, {gift_card_id.to_string()}, map_txn);
}

}  // namespace kestrune::payments
