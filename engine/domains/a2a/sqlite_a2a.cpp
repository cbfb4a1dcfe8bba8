// A2A quotes and purchases over SQLite.
#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/domains/a2a/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::a2a {

using json::Decoder;
using json::JsonError;
using json::Presence;
using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;
using storage::Statement;

namespace {

// Singular entity labels passed to the column readers and put into parse failures, as in "Invalid
// a2a_quote.payment_network". They are not the table names: the SQL below spells out a2a_quotes
// and a2a_purchases itself.
constexpr std::string_view kQuote = "a2a_quote";
constexpr std::string_view kPurchase = "a2a_purchase";

// Wraps a domain error such as not_found or a validation failure so that it can leave a closure
// whose error type is SqliteAccessError. The closures run on a storage connection can then report
// rule failures and SQLite failures through one return type.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// ---- The items column ----

Result<QuotedItemAvailability, JsonError> read_availability(const Decoder& dec, const json::Value& v) {
  // The JSON text is matched against kQuotedItemAvailabilityTexts, so that table decides which
  // availability words an items column may hold.
  return json::read_enum<QuotedItemAvailability>(dec, v, kQuotedItemAvailabilityTexts);
}
// This and read_i32 turn decoder member calls into free functions, because into<> in read_item
// takes its reader as a template argument of this shape.
Result<std::uint32_t, JsonError> read_u32(const Decoder& dec, const json::Value& v) { return dec.u32(v); }
Result<std::int32_t, JsonError> read_i32(const Decoder& dec, const json::Value& v) { return dec.i32(v); }

// Fills out from one JSON object of the items array. sku and lead_time_days may be missing; the
// other six fields are required, and an item lacking one of them fails to decode. The keys must
// stay in step with what serialize_quoted_items_json writes, since both create methods store items
// through it and the row mappers read them back here.
Status<JsonError> read_item(const Decoder& dec, const json::Value& v, QuotedItem& out) {
  using json::into;
  static const json::RecordShape shape{"struct QuotedItem"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_u32>(dec, "line_number", Presence::Required, out.line_number),
                                 into<json::read_text>(dec, "sku", Presence::Optional, out.sku),
                                 into<json::read_text>(dec, "name", Presence::Required, out.name),
                                 into<read_i32>(dec, "quantity", Presence::Required, out.quantity),
                                 into<json::read_decimal>(dec, "unit_price", Presence::Required, out.unit_price),
                                 into<json::read_decimal>(dec, "total", Presence::Required, out.total),
                                 into<read_availability>(dec, "availability", Presence::Required, out.availability),
                                 into<read_i32>(dec, "lead_time_days", Presence::Optional, out.lead_time_days),
                             });
}

// The "items" column of quotes and purchases.
Result<std::vector<QuotedItem>, JsonError> quoted_items(std::string_view text) {
  // Filled by reference from inside the nested callbacks. A decode error returns before the vector
  // is handed out, so a caller never sees a partly read list. An empty JSON array gives an empty
  // vector here; the rule that a document needs at least one item is kept by the create methods,
  // not on reading.
  std::vector<QuotedItem> items;
  KR_TRY(json::decode_text(text, [&items](const Decoder& dec, const json::Value& v) -> Status<JsonError> {
    return dec.sequence(v, [&](const json::Value& element) -> Status<JsonError> {
      // A fresh item for each element, so an optional field missing from one element cannot keep
      // the value of the element before it.
      QuotedItem item;
      KR_TRY(read_item(dec, element, item));
      items.push_back(std::move(item));
      return Unit{};
    });
  }));
  return items;
}

// ---- Column readers ----

using storage::decimal_of, storage::instant_of, storage::opt_instant_of, storage::opt_uuid_of, storage::uuid_of;

// Turns stored status text into the enum by position: the index of the matching text becomes the
// enum value. The table must therefore list its texts in the enum's numeric order, starting at 0
// and without gaps; reordering one side alone would silently read rows as the wrong status. The
// match is exact, including letter case.
template <typename E, std::size_t N>
Result<E, SqliteAccessError> exact_status(std::string_view text, const std::array<std::string_view, N>& texts,
                                          std::string_view entity, std::string_view kind) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == texts[i]) return static_cast<E>(i);
  }
  // With entity a2a_quote, kind quote_status and the stored text "Foo", the message reads: Invalid
  // a2a_quote.status for quote_status: 'Foo'.
  return Err(storage::row_parse_failure("Invalid " + std::string(entity) + ".status for " + std::string(kind) + ": '" +
                                        std::string(text) + "'"));
}

// Narrows a stored rating to eight bits, with a null column staying empty. The column name is used
// just for the error message.
Result<std::optional<std::uint8_t>, SqliteAccessError> checked_rating(std::optional<std::int64_t> value,
                                                                      std::string_view column) {
  if (!value) return std::optional<std::uint8_t>();
  // The range is tested on the 64-bit value before the cast. After the cast it would be too late:
  // a stored 260 would wrap to 4 and pass as a valid rating.
  if (*value < 0 || *value > kMaxRating) {
    return Err(storage::row_parse_failure("Invalid a2a_purchase." + std::string(column) + " '" +
                                          std::to_string(*value) + "': expected 0-5"));
  }
  return std::optional<std::uint8_t>(static_cast<std::uint8_t>(*value));
}

// Builds a quote from the current row, looking columns up by name, so the order in which SELECT *
// returns them does not matter. The first column that fails to parse ends the mapping with its
// error, and no partly filled quote is returned.
Result<A2AQuote, SqliteAccessError> map_quote_row(const Statement& row) {
  A2AQuote q;
  KR_ASSIGN(q.id, uuid_of(row, kQuote, "id"));
  KR_ASSIGN(q.quote_number, text_column(row, "quote_number"));
  // The status is read as a view and turned into the enum on the next line, before the statement
  // can move on; text that SQLite hands out for a column does not outlive a step or reset.
  KR_ASSIGN(std::string_view status, storage::text_of(row, "status"));
  KR_ASSIGN(q.status, (exact_status<A2AQuoteStatus>(status, kA2AQuoteStatusTexts, kQuote, "quote_status")));
  KR_ASSIGN(q.buyer_agent_id, uuid_of(row, kQuote, "buyer_agent_id"));
  KR_ASSIGN(q.seller_agent_id, uuid_of(row, kQuote, "seller_agent_id"));
  // The JSON goes through quoted_items, so one malformed item makes the whole quote row fail to
  // map.
  KR_ASSIGN(q.items, storage::decoded_of(row, kQuote, "items", quoted_items));
  KR_ASSIGN(q.subtotal, decimal_of(row, kQuote, "subtotal"));
  KR_ASSIGN(q.tax_amount, decimal_of(row, kQuote, "tax_amount"));
  KR_ASSIGN(q.shipping_amount, decimal_of(row, kQuote, "shipping_amount"));
  KR_ASSIGN(q.discount_amount, decimal_of(row, kQuote, "discount_amount"));
  KR_ASSIGN(q.total, decimal_of(row, kQuote, "total"));
  KR_ASSIGN(q.currency, storage::read_currency_column(row));
  KR_ASSIGN(std::optional<std::string> network, optional_text_column(row, "payment_network"));
  // A null column leaves payment_network empty, while text that parse_x402_network does not accept
  // is an error. Unknown networks are thus reported and not mistaken for "none chosen".
  // payment_asset below follows the same rule.
  if (network) {
    auto parsed = parse_x402_network(*network);
    if (!parsed.ok()) {
      return Err(storage::row_parse_failure("Invalid a2a_quote.payment_network for x402_network: '" + *network +
                                            "' - " + parsed.error()));
    }
    q.payment_network = parsed.value();
  }
  KR_ASSIGN(std::optional<std::string> asset, optional_text_column(row, "payment_asset"));
  if (asset) {
    auto parsed = parse_x402_asset(*asset);
    if (!parsed.ok()) {
      return Err(storage::row_parse_failure("Invalid a2a_quote.payment_asset for x402_asset: '" + *asset + "' - " +
                                            parsed.error()));
    }
    q.payment_asset = parsed.value();
  }
  KR_ASSIGN(std::optional<std::string> address, optional_text_column(row, "shipping_address"));
  KR_ASSIGN(q.shipping_address, storage::parse_cart_address_json_sql(address, kQuote, "shipping_address"));
  KR_ASSIGN(q.valid_until, instant_of(row, kQuote, "valid_until"));
  KR_ASSIGN(q.purchase_id, opt_uuid_of(row, kQuote, "purchase_id"));
  KR_ASSIGN(q.payment_intent_id, opt_uuid_of(row, kQuote, "payment_intent_id"));
  KR_ASSIGN(q.notes, optional_text_column(row, "notes"));
  // Metadata is passed on as raw text and is not parsed as JSON here.
  KR_ASSIGN(q.metadata, optional_text_column(row, "metadata"));
  KR_ASSIGN(q.created_at, instant_of(row, kQuote, "created_at"));
  KR_ASSIGN(q.updated_at, instant_of(row, kQuote, "updated_at"));
  return q;
}

// The purchase counterpart of map_quote_row, with the same stop at the first bad column. Unlike a
// quote's amounts, which are all required, the links to quote, cart, order and payment intent and
// both delivery times may be null.
Result<A2APurchase, SqliteAccessError> map_purchase_row(const Statement& row) {
  A2APurchase p;
  KR_ASSIGN(p.id, uuid_of(row, kPurchase, "id"));
  KR_ASSIGN(p.purchase_number, text_column(row, "purchase_number"));
  KR_ASSIGN(std::string_view status, storage::text_of(row, "status"));
  KR_ASSIGN(p.status,
            (exact_status<A2APurchaseStatus>(status, kA2APurchaseStatusTexts, kPurchase, "purchase_status")));
  KR_ASSIGN(p.buyer_agent_id, uuid_of(row, kPurchase, "buyer_agent_id"));
  KR_ASSIGN(p.seller_agent_id, uuid_of(row, kPurchase, "seller_agent_id"));
  KR_ASSIGN(p.quote_id, opt_uuid_of(row, kPurchase, "quote_id"));
  KR_ASSIGN(p.cart_id, opt_uuid_of(row, kPurchase, "cart_id"));
  KR_ASSIGN(p.order_id, opt_uuid_of(row, kPurchase, "order_id"));
  KR_ASSIGN(p.payment_intent_id, opt_uuid_of(row, kPurchase, "payment_intent_id"));
  KR_ASSIGN(p.items, storage::decoded_of(row, kPurchase, "items", quoted_items));
  KR_ASSIGN(p.total, decimal_of(row, kPurchase, "total"));
  KR_ASSIGN(p.currency, storage::read_currency_column(row));
  KR_ASSIGN(p.fulfillment_type, optional_text_column(row, "fulfillment_type"));
  KR_ASSIGN(p.tracking_info, optional_text_column(row, "tracking_info"));
  KR_ASSIGN(p.delivered_at, opt_instant_of(row, kPurchase, "delivered_at"));
  KR_ASSIGN(p.delivery_confirmed_at, opt_instant_of(row, kPurchase, "delivery_confirmed_at"));
  KR_ASSIGN(p.delivery_confirmation_signature, optional_text_column(row, "delivery_confirmation_signature"));
  // Ratings are read as 64-bit integers first, so that checked_rating sees the stored number in
  // full before it is narrowed.
  KR_ASSIGN(std::optional<std::int64_t> buyer_rating, optional_i64_column(row, "buyer_rating"));
  KR_ASSIGN(p.buyer_rating, checked_rating(buyer_rating, "buyer_rating"));
  KR_ASSIGN(p.buyer_feedback, optional_text_column(row, "buyer_feedback"));
  KR_ASSIGN(std::optional<std::int64_t> seller_rating, optional_i64_column(row, "seller_rating"));
  KR_ASSIGN(p.seller_rating, checked_rating(seller_rating, "seller_rating"));
  KR_ASSIGN(p.seller_feedback, optional_text_column(row, "seller_feedback"));
  KR_ASSIGN(p.notes, optional_text_column(row, "notes"));
  KR_ASSIGN(p.metadata, optional_text_column(row, "metadata"));
  KR_ASSIGN(p.created_at, instant_of(row, kPurchase, "created_at"));
  KR_ASSIGN(p.updated_at, instant_of(row, kPurchase, "updated_at"));
  return p;
}

// Works on a connection the caller already holds, so the update methods can read, write and read
// again on the same one. A missing id gives an empty optional, not an error; callers that need the
// row wrap the call in required.
Result<std::optional<A2AQuote>, SqliteAccessError> find_quote(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached("SELECT * FROM a2a_quotes WHERE id = ?"));
  s.bind_text(1, id.to_string());
  return storage::first_row<A2AQuote>(s, map_quote_row);
}

Result<std::optional<A2APurchase>, SqliteAccessError> find_purchase(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached("SELECT * FROM a2a_purchases WHERE id = ?"));
  s.bind_text(1, id.to_string());
  return storage::first_row<A2APurchase>(s, map_purchase_row);
}

// Turns "no such row" into a not_found error for callers that cannot go on without the row. A
// storage or parse error passes through unchanged, so a row that exists but cannot be read is not
// reported as missing.
template <typename T>
Result<T, SqliteAccessError> required(Result<std::optional<T>, SqliteAccessError> found) {
  if (!found.ok()) return Err(std::move(found).error());
  if (!found.value()) return Err(boxed(CommerceError::not_found()));
  return std::move(*found.value());
}

// Appends the filters that quotes and purchases share, which works because both tables use the
// same names for these columns. Each piece of SQL is added together with its parameter: the
// placeholders are plain question marks bound by position, so text and values must grow in the
// same order.
void add_common_conditions(std::string& where, SqlParams& params, const std::optional<Uuid>& buyer,
                           const std::optional<Uuid>& seller, const std::optional<std::string_view>& status) {
  if (buyer) {
    where += " AND buyer_agent_id = ?";
    params.emplace_back(std::in_place_type<std::string>, buyer->to_string());
  }
  if (seller) {
    where += " AND seller_agent_id = ?";
    params.emplace_back(std::in_place_type<std::string>, seller->to_string());
  }
  if (status) {
    where += " AND status = ?";
    // The view is copied into an owned string, so the parameter list does not depend on the
    // lifetime of the text behind it.
    params.emplace_back(std::in_place_type<std::string>, std::string(*status));
  }
}

// Both bounds are inclusive: a row created exactly at after or before is kept. They are bound as
// RFC 3339 text, the form in which the create methods write created_at.
void add_created_conditions(std::string& where, SqlParams& params, const std::optional<Instant>& after,
                            const std::optional<Instant>& before) {
  if (after) {
    where += " AND created_at >= ?";
    params.emplace_back(std::in_place_type<std::string>, after->to_rfc3339());
  }
  if (before) {
    where += " AND created_at <= ?";
    params.emplace_back(std::in_place_type<std::string>, before->to_rfc3339());
  }
}

std::string quote_conditions(const A2AQuoteFilter& f, SqlParams& params) {
  // A condition that is true for every row. It keeps the WHERE clause valid when no filter is set
  // and lets each later piece begin with " AND ". A filter with only buyer and status gives "1=1
  // AND buyer_agent_id = ? AND status = ?" and two parameters, buyer first.
  std::string where = "1=1";
  std::optional<std::string_view> status;
  if (f.status) status = a2a_quote_status_text(*f.status);
  add_common_conditions(where, params, f.buyer_agent_id, f.seller_agent_id, status);
  add_created_conditions(where, params, f.created_after, f.created_before);
  return where;
}

// Same scheme as quote_conditions, with the order_id test placed between the shared conditions and
// the dates. Its parameter is added at that same point, which keeps the positions aligned.
std::string purchase_conditions(const A2APurchaseFilter& f, SqlParams& params) {
  std::string where = "1=1";
  std::optional<std::string_view> status;
  if (f.status) status = a2a_purchase_status_text(*f.status);
  add_common_conditions(where, params, f.buyer_agent_id, f.seller_agent_id, status);
  if (f.order_id) {
    where += " AND order_id = ?";
    params.emplace_back(std::in_place_type<std::string>, f.order_id->to_string());
  }
  add_created_conditions(where, params, f.created_after, f.created_before);
  return where;
}

// Adds the values for the closing "LIMIT ? OFFSET ?", so it must run after the conditions have
// added theirs.
void add_page(SqlParams& params, const std::optional<std::uint32_t>& limit, const std::optional<std::uint32_t>& offset) {
  // An absent limit becomes kDefaultA2APage, and a larger request is cut to kMaxA2APage without an
  // error. An explicit limit of 0 stays 0, and the query then returns no rows.
  params.emplace_back(std::in_place_type<std::int64_t>, std::min(limit.value_or(kDefaultA2APage), kMaxA2APage));
  params.emplace_back(std::in_place_type<std::int64_t>, offset.value_or(0));
}

// The debug name tables are indexed by the enum's numeric value, so they have to follow the enum's
// order just as the status text tables do.
CommerceError quote_transition_error(A2AQuoteStatus from, A2AQuoteStatus to) {
  return CommerceError::validation("invalid quote status transition: " +
                                   std::string(kA2AQuoteStatusDebugNames[static_cast<std::size_t>(from)]) + " -> " +
                                   std::string(kA2AQuoteStatusDebugNames[static_cast<std::size_t>(to)]));
}

CommerceError purchase_transition_error(A2APurchaseStatus from, A2APurchaseStatus to) {
  return CommerceError::validation("invalid purchase status transition: " +
                                   std::string(kA2APurchaseStatusDebugNames[static_cast<std::size_t>(from)]) +
                                   " -> " + std::string(kA2APurchaseStatusDebugNames[static_cast<std::size_t>(to)]));
}

// An absent amount is stored as "0", because map_quote_row reads tax, shipping and discount as
// required decimals. A quote created without a tax amount therefore reads back with a tax of zero,
// not with an empty value.
std::string opt_decimal_text(const std::optional<Decimal>& d) { return d ? d->to_string() : std::string("0"); }

// A status move guarded by the status it was checked against: when another
// writer moved the row first, the check runs again on what is stored now.
constexpr int kGuardedAttempts = 8;

}  // namespace

// ---- Quotes ----

Result<A2AQuote, CommerceError> SqliteA2aCommerceRepository::create_quote(CreateA2AQuote input) const {
  // The input checks come before a connection is taken, so a refused request does not touch the
  // database. The first failed check decides the error the caller gets.
  if (input.buyer_agent_id.is_nil()) {
    return Err(CommerceError::invalid_input("buyer_agent_id", "buyer_agent_id cannot be nil UUID"));
  }
  if (input.seller_agent_id.is_nil()) {
    return Err(CommerceError::invalid_input("seller_agent_id", "seller_agent_id cannot be nil UUID"));
  }
  if (input.items.empty()) return Err(CommerceError::validation("a2a quote must include at least one item"));
  if (input.total.is_negative()) return Err(CommerceError::invalid_input("total", "total must be non-negative"));
  if (input.subtotal.is_negative()) {
    return Err(CommerceError::invalid_input("subtotal", "subtotal must be non-negative"));
  }
  const Instant now = Instant::now();
  // The comparison is strict: a quote whose valid_until equals the current instant is refused.
  if (!(input.valid_until > now)) return Err(CommerceError::validation("valid_until must be in the future"));
  const Uuid id = Uuid::new_v4();
  const std::string number = a2a_document_number("QTE-", Instant::now());
  // One timestamp text serves both created_at and updated_at, so the two are equal on a new quote.
  const std::string at = now.to_rfc3339();
  // The order is that of ?1 to ?20 in the INSERT below; a new column has to be added to the column
  // list, the placeholders and this list at the same position. A new quote starts as Pending, its
  // currency falls back to USD, and absent network, asset and address values are stored as null.
  SqlParams params = {
      id.to_string(),
      number,
      std::string(a2a_quote_status_text(A2AQuoteStatus::Pending)),
      input.buyer_agent_id.to_string(),
      input.seller_agent_id.to_string(),
      serialize_quoted_items_json(input.items),
      input.subtotal.to_string(),
      opt_decimal_text(input.tax_amount),
      opt_decimal_text(input.shipping_amount),
      opt_decimal_text(input.discount_amount),
      input.total.to_string(),
      input.currency ? input.currency->to_string() : std::string("USD"),
      input.payment_network ? SqlParam(std::string(x402_network_text(*input.payment_network))) : SqlParam(nullptr),
      input.payment_asset ? SqlParam(std::string(x402_asset_text(*input.payment_asset))) : SqlParam(nullptr),
      input.shipping_address ? SqlParam(input.shipping_address->serialize()) : SqlParam(nullptr),
      input.valid_until.to_rfc3339(),
      storage::optional_text_param(input.notes),
      storage::optional_text_param(input.metadata),
      at,
      at,
  };
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<A2AQuote, SqliteAccessError> {
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO a2a_quotes (id, quote_number, status, buyer_agent_id, seller_agent_id, items, subtotal, "
        "tax_amount, shipping_amount, discount_amount, total, currency, payment_network, payment_asset, "
        "shipping_address, valid_until, notes, metadata, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)",
        params));
    // The quote is read back on the same connection, so the caller gets the row as stored and
    // mapped, not an echo of the input.
    return required(find_quote(c, id));
  });
}

// An unknown id is a successful, empty result here, whereas update_quote_status reports it as
// not_found.
Result<std::optional<A2AQuote>, CommerceError> SqliteA2aCommerceRepository::get_quote(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_quote(c, id); });
}

Result<std::optional<A2AQuote>, CommerceError> SqliteA2aCommerceRepository::get_quote_by_number(
    std::string_view number) const {
  return storage::query_optional_row<A2AQuote>(pool_, "SELECT * FROM a2a_quotes WHERE quote_number = ?",
                                               {std::string(number)}, map_quote_row);
}

// Moves a quote to a new status by reading it, checking the move and writing only if the status is
// still the one read. This needs no transaction around the steps, because the UPDATE itself
// detects that another writer came in between.
Result<A2AQuote, CommerceError> SqliteA2aCommerceRepository::update_quote_status(const Uuid& id,
                                                                                 A2AQuoteStatus status) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<A2AQuote, SqliteAccessError> {
    for (int attempt = 0;; ++attempt) {
      // The row is read again on each pass, so the transition is judged against the current
      // status. If the quote has been deleted in the meantime, this read ends the loop with
      // not_found.
      KR_ASSIGN(A2AQuote quote, required(find_quote(c, id)));
      // Asking for the status the quote already has succeeds without a write, so updated_at keeps
      // its value. This also covers a concurrent writer who has just made the same move.
      if (quote.status == status) return quote;
      if (!a2a_quote_transition_allowed(quote.status, status)) {
        return Err(boxed(quote_transition_error(quote.status, status)));
      }
      // The last condition is the guard: it names the status that was checked above. If the row
      // has since moved to another status, no row matches and the change count is 0, so the other
      // writer's move is not overwritten.
      KR_ASSIGN(Statement update,
                c.prepare_cached("UPDATE a2a_quotes SET status = ?, updated_at = ? WHERE id = ? AND status = ?"));
      update.bind_text(1, a2a_quote_status_text(status))
          .bind_text(2, Instant::now().to_rfc3339())
          .bind_text(3, id.to_string())
          .bind_text(4, a2a_quote_status_text(quote.status));
      KR_ASSIGN(std::int64_t changed, update.execute());
      if (changed == 1) return required(find_quote(c, id));
      // With kGuardedAttempts at 8, attempt runs from 0 to 7, and the eighth lost race ends here
      // with a transition error instead of looping on.
      if (attempt + 1 >= kGuardedAttempts) return Err(boxed(quote_transition_error(quote.status, status)));
    }
  });
}

Result<std::vector<A2AQuote>, CommerceError> SqliteA2aCommerceRepository::list_quotes(
    const A2AQuoteFilter& filter) const {
  SqlParams params;
  // Building this string also fills params through quote_conditions. add_page comes afterwards, so
  // limit and offset land on the last two placeholders. With a seller filter alone the parameters
  // are seller, limit, offset.
  const std::string sql =
      "SELECT * FROM a2a_quotes WHERE " + quote_conditions(filter, params) + " ORDER BY created_at DESC LIMIT ? OFFSET ?";
  add_page(params, filter.limit, filter.offset);
  return storage::query_rows<A2AQuote>(pool_, sql, params, map_quote_row);
}

Result<std::int64_t, CommerceError> SqliteA2aCommerceRepository::count_quotes(const A2AQuoteFilter& filter) const {
  SqlParams params;
  // Uses the same conditions as list_quotes but ignores the filter's limit and offset. The result
  // is the number of all matching quotes, not the size of one page.
  const std::string sql = "SELECT COUNT(*) FROM a2a_quotes WHERE " + quote_conditions(filter, params);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return storage::query_count(c, sql, params); });
}

// ---- Purchases ----

Result<A2APurchase, CommerceError> SqliteA2aCommerceRepository::create_purchase(CreateA2APurchase input) const {
  // Checks that need nothing but the input run before the write unit. The comparison with a quote
  // happens inside it.
  if (input.buyer_agent_id.is_nil()) {
    return Err(CommerceError::invalid_input("buyer_agent_id", "buyer_agent_id cannot be nil UUID"));
  }
  if (input.seller_agent_id.is_nil()) {
    return Err(CommerceError::invalid_input("seller_agent_id", "seller_agent_id cannot be nil UUID"));
  }
  if (input.items.empty()) return Err(CommerceError::validation("a2a purchase must include at least one item"));
  if (input.total.is_negative()) return Err(CommerceError::invalid_input("total", "total must be non-negative"));
  const Uuid id = Uuid::new_v4();
  const Instant now = Instant::now();
  const std::string at = now.to_rfc3339();
  const std::string number = a2a_document_number("PUR-", Instant::now());
  // The default is settled here because the same text is both stored and compared with the quote's
  // currency. A purchase that names no currency counts as USD, so against a quote in EUR it is
  // refused.
  const std::string currency = input.currency ? input.currency->to_string() : std::string("USD");
  // The items are serialized before the write unit starts, so this work is not done while the
  // write lock is held.
  const std::string items = serialize_quoted_items_json(input.items);

  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // The quote is checked and taken inside the unit, under the write lock,
    // so two buyers cannot both purchase it.
    if (input.quote_id) {
      // Reads just the six columns the checks need. The quote's items are not decoded, so this
      // path does not go through map_quote_row.
      KR_ASSIGN(Statement select, c.prepare_cached("SELECT buyer_agent_id, seller_agent_id, status, total, currency, "
                                                   "valid_until FROM a2a_quotes WHERE id = ?"));
      select.bind_text(1, input.quote_id->to_string());
      KR_ASSIGN(bool found, select.step());
      if (!found) return Err(boxed(CommerceError::not_found()));
      KR_ASSIGN(Uuid buyer, uuid_of(select, kQuote, "buyer_agent_id"));
      KR_ASSIGN(Uuid seller, uuid_of(select, kQuote, "seller_agent_id"));
      KR_ASSIGN(std::string_view status_text, storage::text_of(select, "status"));
      KR_ASSIGN(A2AQuoteStatus status,
                (exact_status<A2AQuoteStatus>(status_text, kA2AQuoteStatusTexts, kQuote, "quote_status")));
      KR_ASSIGN(Decimal total, decimal_of(select, kQuote, "total"));
      KR_ASSIGN(std::string quote_currency, text_column(select, "currency"));
      KR_ASSIGN(Instant valid_until, instant_of(select, kQuote, "valid_until"));
      // Everything needed has been parsed into local values by now, so the row can be released
      // before the writes below. status_text is a view into that row and must not be used after
      // this point; the checks use the enum.
      select.reset();
      // Both sides must match: a quote cannot be used with another buyer or another seller than
      // the ones it names.
      if (buyer != input.buyer_agent_id || seller != input.seller_agent_id) {
        return Err(boxed(CommerceError::validation("quote participants do not match purchase participants")));
      }
      // Quoted and Accepted are the two states that can be bought. This is also what stops a
      // second purchase: the first one sets the quote to Purchased in the same unit, so a later
      // attempt that reads it is refused here.
      if (status != A2AQuoteStatus::Quoted && status != A2AQuoteStatus::Accepted) {
        return Err(boxed(CommerceError::validation("quote is not available for purchase creation")));
      }
      // The clock is read again inside the unit, since waiting for the write lock may take time. A
      // quote that expires at exactly this instant counts as expired.
      if (!(valid_until > Instant::now())) return Err(boxed(CommerceError::validation("quote has expired")));
      if (quote_currency != currency) {
        return Err(boxed(CommerceError::validation("purchase currency does not match quote currency")));
      }
      if (total != input.total) {
        return Err(boxed(CommerceError::validation("purchase total must match quote total")));
      }
    }
    // The values follow ?1 to ?17 in order. The two nulls are cart_id and order_id: a new purchase
    // starts with neither, and link_order fills in the order later. The delivery and rating
    // columns are not part of the insert.
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO a2a_purchases (id, purchase_number, status, buyer_agent_id, seller_agent_id, quote_id, cart_id, "
        "order_id, payment_intent_id, items, total, currency, fulfillment_type, notes, metadata, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
        {id.to_string(), number, std::string(a2a_purchase_status_text(A2APurchaseStatus::Initiated)),
         input.buyer_agent_id.to_string(), input.seller_agent_id.to_string(),
         storage::optional_uuid_param(input.quote_id), nullptr, nullptr,
         storage::optional_uuid_param(input.payment_intent_id), items, input.total.to_string(), currency,
         storage::optional_text_param(input.fulfillment_type), storage::optional_text_param(input.notes),
         storage::optional_text_param(input.metadata), at, at}));
    // Marks the quote as taken and points it at the new purchase. The UPDATE needs no status guard
    // like the one in update_quote_status, because the status was checked earlier in this same
    // unit under the write lock. If it fails, the error leaves the unit together with the insert,
    // so purchase and quote change as one.
    if (input.quote_id) {
      KR_TRY(storage::run_statement(c, "UPDATE a2a_quotes SET purchase_id = ?, status = ?, updated_at = ? WHERE id = ?",
                                    {id.to_string(), std::string(a2a_quote_status_text(A2AQuoteStatus::Purchased)), at,
                                     input.quote_id->to_string()}));
    }
    return Unit{};
  }));
  // The read happens after the unit has finished and goes through get_purchase, which takes a
  // connection of its own. A purchase that can no longer be found at that point is reported as
  // not_found.
  KR_ASSIGN(std::optional<A2APurchase> purchase, get_purchase(id));
  if (!purchase) return Err(CommerceError::not_found());
  return std::move(*purchase);
}

Result<std::optional<A2APurchase>, CommerceError> SqliteA2aCommerceRepository::get_purchase(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_purchase(c, id); });
}

Result<std::optional<A2APurchase>, CommerceError> SqliteA2aCommerceRepository::get_purchase_by_number(
    std::string_view number) const {
  return storage::query_optional_row<A2APurchase>(pool_, "SELECT * FROM a2a_purchases WHERE purchase_number = ?",
                                                  {std::string(number)}, map_purchase_row);
}

// Follows the same read, check and guarded write as update_quote_status. It changes just status
// and updated_at: a move to Delivered made here does not set delivered_at, which confirm_delivery
// fills in if it is still empty.
Result<A2APurchase, CommerceError> SqliteA2aCommerceRepository::update_purchase_status(
    const Uuid& id, A2APurchaseStatus status) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<A2APurchase, SqliteAccessError> {
    for (int attempt = 0;; ++attempt) {
      KR_ASSIGN(A2APurchase purchase, required(find_purchase(c, id)));
      if (purchase.status == status) return purchase;
      if (!a2a_purchase_transition_allowed(purchase.status, status)) {
        return Err(boxed(purchase_transition_error(purchase.status, status)));
      }
      // The status read above is part of the condition, so a purchase that moved in between gives
      // a count of 0 and goes through the check again.
      KR_ASSIGN(Statement update,
                c.prepare_cached("UPDATE a2a_purchases SET status = ?, updated_at = ? WHERE id = ? AND status = ?"));
      update.bind_text(1, a2a_purchase_status_text(status))
          .bind_text(2, Instant::now().to_rfc3339())
          .bind_text(3, id.to_string())
          .bind_text(4, a2a_purchase_status_text(purchase.status));
      KR_ASSIGN(std::int64_t changed, update.execute());
      if (changed == 1) return required(find_purchase(c, id));
      if (attempt + 1 >= kGuardedAttempts) return Err(boxed(purchase_transition_error(purchase.status, status)));
    }
  });
}

// Sets the order without looking at the purchase's status. An order id that is already stored is
// replaced, and the last call wins.
Result<A2APurchase, CommerceError> SqliteA2aCommerceRepository::link_order(const Uuid& id, const Uuid& order_id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<A2APurchase, SqliteAccessError> {
    KR_ASSIGN(Statement update, c.prepare_cached("UPDATE a2a_purchases SET order_id = ?, updated_at = ? WHERE id = ?"));
    update.bind_text(1, order_id.to_string()).bind_text(2, Instant::now().to_rfc3339()).bind_text(3, id.to_string());
    KR_ASSIGN(std::int64_t changed, update.execute());
    // SQLite counts the rows an UPDATE matches even when the new value equals the old one, so
    // linking the same order twice still succeeds. A count of 0 means that no purchase has this
    // id.
    if (changed == 0) return Err(boxed(CommerceError::not_found()));
    return required(find_purchase(c, id));
  });
}

// Completes a purchase on the buyer's confirmation, recording the signature and, if given, a
// rating and feedback. It decides by its own switch which statuses may be confirmed and does not
// consult a2a_purchase_transition_allowed. The write uses the same status guard and retry as the
// status updates.
Result<A2APurchase, CommerceError> SqliteA2aCommerceRepository::confirm_delivery(
    const Uuid& id, const std::string& signature, std::optional<std::uint8_t> rating,
    std::optional<std::string> feedback) const {
  // A signature that is_blank accepts as blank is refused. The text is otherwise just stored; its
  // content is not checked here.
  if (is_blank(signature)) return Err(CommerceError::invalid_input("signature", "signature cannot be empty"));
  // A stored rating above 5 would make the purchase unreadable.
  if (rating && *rating > kMaxRating) {
    return Err(CommerceError::invalid_input("rating", "must be between 0 and 5"));
  }
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<A2APurchase, SqliteAccessError> {
    for (int attempt = 0;; ++attempt) {
      KR_ASSIGN(A2APurchase purchase, required(find_purchase(c, id)));
      switch (purchase.status) {
        case A2APurchaseStatus::Cancelled:
        case A2APurchaseStatus::Disputed:
          return Err(boxed(CommerceError::validation("cannot confirm delivery for cancelled purchase")));
        case A2APurchaseStatus::Initiated:
        case A2APurchaseStatus::PaymentPending:
        case A2APurchaseStatus::Paid:
        case A2APurchaseStatus::Fulfilling:
          return Err(boxed(CommerceError::validation("purchase must be shipped before confirming delivery")));
        // A shipped purchase goes straight to Completed. One that is already Completed passes as
        // well: confirming again replaces the signature and the confirmation time but keeps the
        // delivery time.
        case A2APurchaseStatus::Shipped:
        case A2APurchaseStatus::Delivered:
        case A2APurchaseStatus::Completed:
          break;
      }
      const Instant now = Instant::now();
      const std::string at = now.to_rfc3339();
      // A delivery time already on the row is kept, otherwise the confirmation time stands in for
      // it. A Shipped purchase without delivered_at ends up with delivered_at,
      // delivery_confirmed_at and updated_at all equal.
      const std::string delivered = purchase.delivered_at ? purchase.delivered_at->to_rfc3339() : at;
      // COALESCE keeps the stored rating or feedback when the parameter is null. With a stored
      // rating of 4, a call without a rating leaves 4 in place, while a call with 0 overwrites it,
      // since 0 is a value and not null. The nine placeholders are bound by position below, with
      // id and the guarding status last.
      KR_ASSIGN(Statement update,
                c.prepare_cached("UPDATE a2a_purchases\n"
                                 "         SET status = ?, delivered_at = ?, delivery_confirmed_at = ?, "
                                 "delivery_confirmation_signature = ?,\n"
                                 "             buyer_rating = COALESCE(?, buyer_rating), buyer_feedback = "
                                 "COALESCE(?, buyer_feedback), updated_at = ? WHERE id = ? AND status = ?"));
      update.bind_text(1, a2a_purchase_status_text(A2APurchaseStatus::Completed))
          .bind_text(2, delivered)
          .bind_text(3, at)
          .bind_text(4, signature);
      if (rating) {
        update.bind_int(5, *rating);
      } else {
        // The null must be bound explicitly, as it is what tells COALESCE to keep the old rating.
        update.bind_null(5);
      }
      update.bind_optional_text(6, feedback)
          .bind_text(7, at)
          .bind_text(8, id.to_string())
          .bind_text(9, a2a_purchase_status_text(purchase.status));
      KR_ASSIGN(std::int64_t changed, update.execute());
      if (changed == 1) return required(find_purchase(c, id));
      if (attempt + 1 >= kGuardedAttempts) return Err(boxed(CommerceError::not_found()));
    }
  });
}

Result<std::vector<A2APurchase>, CommerceError> SqliteA2aCommerceRepository::list_purchases(
    const A2APurchaseFilter& filter) const {
  SqlParams params;
  // purchase_conditions fills params while the text is put together, and add_page then supplies
  // the two values for LIMIT and OFFSET, so these statements must keep their order.
  const std::string sql = "SELECT * FROM a2a_purchases WHERE " + purchase_conditions(filter, params) +
                          " ORDER BY created_at DESC LIMIT ? OFFSET ?";
  add_page(params, filter.limit, filter.offset);
  return storage::query_rows<A2APurchase>(pool_, sql, params, map_purchase_row);
}

Result<std::int64_t, CommerceError> SqliteA2aCommerceRepository::count_purchases(
    const A2APurchaseFilter& filter) const {
  SqlParams params;
  // The count covers all purchases that match the filter. Its limit and offset play no part, so
  // the number can be larger than what list_purchases returns for the same filter.
  const std::string sql = "SELECT COUNT(*) FROM a2a_purchases WHERE " + purchase_conditions(filter, params);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return storage::query_count(c, sql, params); });
}

}  // namespace kestrune::a2a
