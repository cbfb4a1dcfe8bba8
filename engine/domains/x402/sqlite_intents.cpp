// x402 payment intents over SQLite: creation, signing and the status moves.
#include <limits>
#include <string>
#include <utility>

#include "engine/core/crypto/sha.hpp"
#include "engine/domains/x402/intent_writes.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/domains/x402/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::x402 {

using storage::Connection;
using storage::PooledConnection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// SQLite integers are signed 64-bit, so an unsigned value above this cannot be stored as it is.
constexpr std::uint64_t kMaxStored = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Lets a transaction or connection body, whose error type is SqliteAccessError, return a domain
// error such as a validation failure through the same channel as a database error.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// Makes no range check of its own. insert_new_intent compares the nonce and the validity with
// kMaxStored before they reach this cast.
std::int64_t stored(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// The status named is the one that blocked the move. After a lost race, callers pass the status
// read again and not the one they started from.
CommerceError status_refusal(std::string_view verb, X402IntentStatus status) {
  return CommerceError::validation("Cannot " + std::string(verb) + " intent in " +
                                   std::string(x402_intent_status_text(status)) + " status");
}

// The intent as stored, on an open connection; none is NotFound.
Result<X402PaymentIntent, SqliteAccessError> require_intent(Connection& connection, const Uuid& id) {
  KR_ASSIGN(std::optional<X402PaymentIntent> intent, find_x402_payment_intent(connection, id));
  if (!intent) return Err(boxed(CommerceError::not_found()));
  return std::move(*intent);
}

// Fixes the result type to a single intent, so the methods below can pass a plain lambda as the
// body.
template <typename F>
Result<X402PaymentIntent, CommerceError> on_connection(const storage::DbPool& pool, F&& body) {
  return storage::run_on_pooled_connection(pool, std::forward<F>(body));
}

}  // namespace

// Builds the row of one new intent and inserts it on `connection`, inside
// the caller's transaction. `next_nonce` gives the nonce when none is given.
Result<X402PaymentIntent, SqliteAccessError> insert_new_intent(Connection& connection,
                                                               const CreateX402PaymentIntent& input,
                                                               std::uint64_t nonce) {
  // create tests this before it takes a connection, but create_batch_atomic comes straight here.
  // The test also catches a nonce computed by next_nonce_on when the highest stored one is already
  // 2^63 - 1.
  if (nonce > kMaxStored) return Err(boxed(CommerceError::validation("x402 nonce exceeds i64 range")));
  // All the times of the row come from this instant: created_at_unix, created_at, updated_at and,
  // through the validity, valid_until.
  const Instant now = Instant::now();
  X402PaymentIntent i;
  i.id = Uuid::new_v4();
  i.status = X402IntentStatus::Created;
  i.payer_address = input.payer_address;
  i.payee_address = input.payee_address;
  i.amount = input.amount;
  i.amount_decimal = x402_amount_decimal(input.amount, input.asset);
  i.asset = input.asset;
  i.network = input.network;
  i.chain_id = x402_network_chain_id(input.network);
  // A pair of asset and network without a token address leaves the field empty, and the column is
  // then stored as NULL.
  if (auto token = x402_token_address(input.asset, input.network)) i.token_address = std::string(*token);
  i.created_at_unix = static_cast<std::uint64_t>(now.unix_seconds());
  // A validity past the signed range would be stored negative and expire at once.
  const std::uint64_t valid_for = input.valid_for_seconds.value_or(kDefaultValidForSeconds);
  // Compares by subtraction because adding first could wrap. With a creation time of 1700000000
  // and a validity of 3600 the test passes and valid_until becomes 1700003600; a validity of 2^63
  // - 1 is refused.
  if (valid_for > kMaxStored - i.created_at_unix) {
    return Err(boxed(CommerceError::validation("x402 valid_until exceeds i64 range")));
  }
  i.valid_until = i.created_at_unix + valid_for;
  i.nonce = nonce;
  i.idempotency_key = input.idempotency_key;
  i.resource_uri = input.resource_uri;
  i.resource_method = input.resource_method;
  i.description = input.description;
  i.cart_id = input.cart_id;
  i.order_id = input.order_id;
  i.invoice_id = input.invoice_id;
  i.merchant_id = input.merchant_id;
  // The scheme is set even when the caller names none. The bind below dereferences it, and sign
  // later refuses a request for a different scheme.
  i.payer_signature_scheme = input.payer_signature_scheme.value_or(kDefaultSignatureScheme);
  // Has to come after the fields that the digest covers, valid_until and both addresses among
  // them. sign computes the hash again from the stored row, so a covered field changed after this
  // point would give a different digest there.
  i.signing_hash = x402_signing_hash_text(compute_x402_signing_hash(i));
  i.metadata = input.metadata;
  i.created_at = now;
  i.updated_at = now;

  const std::string at = now.to_rfc3339();
  // The columns, the placeholders and the bind numbers 1 to 27 below go in step. A new column in
  // the middle shifts the number of each bind after it.
  KR_ASSIGN(Statement insert,
            connection.prepare_cached(
                "INSERT INTO x402_payment_intents (id, version, status, payer_address, payee_address, amount, "
                "amount_decimal, asset, network, chain_id, token_address, created_at_unix, valid_until, nonce, "
                "idempotency_key, resource_uri, resource_method, description, cart_id, order_id, invoice_id, "
                "merchant_id, signing_hash, payer_signature_scheme, metadata, created_at, updated_at) VALUES "
                "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  // The version is not set above, so it is the default of the intent type.
  insert.bind_text(1, i.id.to_string())
      .bind_text(2, i.version)
      .bind_text(3, x402_intent_status_text(i.status))
      .bind_text(4, i.payer_address)
      .bind_text(5, i.payee_address)
      .bind_int(6, stored(i.amount))
      .bind_text(7, i.amount_decimal.to_string())
      .bind_text(8, x402_asset_storage_text(i.asset))
      .bind_text(9, x402_network_text(i.network))
      .bind_int(10, stored(i.chain_id))
      .bind_optional_text(11, i.token_address)
      .bind_int(12, stored(i.created_at_unix))
      .bind_int(13, stored(i.valid_until))
      .bind_int(14, stored(i.nonce))
      .bind_optional_text(15, i.idempotency_key)
      .bind_optional_text(16, i.resource_uri)
      .bind_optional_text(17, i.resource_method)
      .bind_optional_text(18, i.description);
  // The optional ids are bound through free functions that take the statement, which is why the
  // chain of binds stops here and resumes at 22.
  storage::bind_optional_uuid(insert, 19, i.cart_id);
  storage::bind_optional_uuid(insert, 20, i.order_id);
  storage::bind_optional_uuid(insert, 21, i.invoice_id);
  insert.bind_optional_text(22, i.merchant_id)
      .bind_optional_text(23, i.signing_hash)
      .bind_text(24, x402_signature_scheme_text(*i.payer_signature_scheme))
      .bind_optional_text(25, i.metadata)
      .bind_text(26, at)
      .bind_text(27, at);
  KR_TRY(insert.execute());
  return i;
}

// The payer's highest nonce plus one (0 for a new payer), on `connection`.
Result<std::uint64_t, SqliteAccessError> next_nonce_on(Connection& connection, std::string_view payer) {
  // MAX over no rows yields one row holding NULL, so a new payer is recognised by the empty
  // optional below and not by a missing row.
  KR_ASSIGN(Statement select,
            connection.prepare_cached("SELECT MAX(nonce) FROM x402_payment_intents WHERE payer_address = ?"));
  select.bind_text(1, payer);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return std::uint64_t{0};
  KR_ASSIGN(std::optional<std::int64_t> highest, select.get_optional_i64(0));
  // The value has been copied out by now. Ending the read here leaves the connection free for the
  // insert that follows in the same transaction.
  select.reset();
  if (!highest) return std::uint64_t{0};
  // The cast comes before the addition, so even the largest stored nonce can be raised without
  // signed overflow: 4 gives 5, and 2^63 - 1 gives 2^63, which insert_new_intent refuses.
  return static_cast<std::uint64_t>(*highest) + 1;
}

// Choosing the nonce and inserting the row share one immediate transaction. If they were separate,
// two creators for the same payer could both read a highest nonce of 4 and both use 5.
Result<X402PaymentIntent, CommerceError> SqliteX402PaymentIntentRepository::create(
    CreateX402PaymentIntent input) const {
  if (input.amount == 0) return Err(CommerceError::validation("x402 amount must be greater than zero"));
  // Refuses bad input before a connection is taken or a write transaction begins.
  if (input.nonce && *input.nonce > kMaxStored) return Err(CommerceError::validation("x402 nonce exceeds i64 range"));
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  auto created = storage::run_immediate_transaction(
      connection.get(), [&](Connection& c) -> Result<X402PaymentIntent, SqliteAccessError> {
        std::uint64_t nonce = 0;
        if (input.nonce) {
          // A nonce given by the caller is used as it stands and is not compared with the payer's
          // highest one.
          nonce = *input.nonce;
        } else {
          KR_ASSIGN(nonce, next_nonce_on(c, input.payer_address));
        }
        return insert_new_intent(c, input, nonce);
      });
  if (!created.ok()) return Err(storage::map_sqlite_error(std::move(created).error()));
  // Reads the intent back on the same connection after the transaction, so the caller sees the
  // stored row and not the value built in memory.
  auto back = find_x402_payment_intent(connection.get(), created->id);
  if (!back.ok()) return Err(storage::map_sqlite_error(std::move(back).error()));
  if (!back.value()) return Err(CommerceError::not_found());
  return std::move(*back.value());
}

// Checks run from cheap to costly: matching id, status, expiry, scheme, then the signature itself.
// The row is written only after the signature verifies, and the UPDATE tests the status again
// because it may have changed in the meantime.
Result<X402PaymentIntent, CommerceError> SqliteX402PaymentIntentRepository::sign(const Uuid& id,
                                                                                 SignX402PaymentIntent input) const {
  // The request names its intent as well, and a signature meant for one intent must not be applied
  // to another.
  if (input.intent_id != id) {
    return Err(CommerceError::validation("Sign intent_id does not match target payment intent"));
  }
  return on_connection(pool_, [&](Connection& c) -> Result<X402PaymentIntent, SqliteAccessError> {
    KR_ASSIGN(X402PaymentIntent intent, require_intent(c, id));
    if (intent.status != X402IntentStatus::Created) return Err(boxed(status_refusal("sign", intent.status)));
    const std::int64_t now_seconds = Instant::now().unix_seconds();
    // A negative clock value is tested first, because the cast would turn it into a huge number.
    // The limit is inclusive: with valid_until 1700003600, signing still works in that second and
    // fails from 1700003601 on.
    if (now_seconds < 0 || static_cast<std::uint64_t>(now_seconds) > intent.valid_until) {
      return Err(boxed(CommerceError::validation("Payment intent has expired")));
    }
    // Computed from the stored fields and not taken from the signing_hash column, so the signature
    // is checked against what the row says now.
    const std::string hash = x402_signing_hash_text(compute_x402_signing_hash(intent));
    // The scheme in the request comes first, then the one stored with the intent, and Ed25519 only
    // when neither is present. A request without a scheme therefore follows the intent and cannot
    // fail the test below.
    const X402SignatureScheme requested =
        input.payer_signature_scheme.value_or(intent.payer_signature_scheme.value_or(X402SignatureScheme::Ed25519));
    // A stored scheme is binding: the signer cannot switch to another one, whether weaker or
    // stronger.
    if (intent.payer_signature_scheme && *intent.payer_signature_scheme != requested) {
      return Err(boxed(CommerceError::validation(
          "x402 intent requires " + std::string(x402_signature_scheme_text(*intent.payer_signature_scheme)) +
          " signatures; refusing " + std::string(x402_signature_scheme_text(requested)) +
          " authorization for this intent")));
    }
    // Turns text made up only of white space into no value, so it is stored as NULL. The UPDATE
    // below takes a non-NULL payer_signature to mean that an intent is signed, and a blank text
    // would count as one. Other text is returned unchanged, with its outer spaces.
    auto not_blank = [](const std::string& text) -> std::optional<std::string> {
      for (char ch : text) {
        if (!(ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v')) return text;
      }
      return std::nullopt;
    };
    // Verification works on a copy that looks as the row will after signing. The same copy
    // supplies the signature, key and bundle values for the UPDATE, so what is stored is what was
    // checked.
    X402PaymentIntent candidate = intent;
    candidate.signing_hash = hash;
    candidate.payer_signature_scheme = requested;
    candidate.payer_signature = not_blank(input.payer_signature);
    candidate.payer_public_key = not_blank(input.payer_public_key);
    // The bundles are cleared first, so those of the stored row cannot take part when the request
    // brings none.
    candidate.payer_signature_bundle.reset();
    candidate.payer_public_key_bundle.reset();
    if (input.ml_dsa_65_signature) candidate.payer_signature_bundle = X402SignatureBundle{*input.ml_dsa_65_signature};
    if (input.ml_dsa_65_public_key) {
      candidate.payer_public_key_bundle = X402PublicKeyBundle{*input.ml_dsa_65_public_key};
    }
    auto verified = verify_x402_payer_signature(candidate);
    // A check that could not be carried out and a signature that does not match are refused with
    // the same message.
    if (!verified.ok() || !verified.value()) {
      return Err(boxed(CommerceError::validation("Invalid x402 signature for payment intent")));
    }

    // One statement tests the status and that no other intent already
    // carries this digest signed (payer "ab" and payee "c" hash as payer "a"
    // and payee "bc"), so a signature authorises one intent only.
    KR_ASSIGN(Statement update,
              c.prepare_cached(
                  "UPDATE x402_payment_intents SET status = ?, signing_hash = ?, payer_signature_scheme = ?, "
                  "payer_signature = ?, payer_public_key = ?, payer_signature_bundle = ?, "
                  "payer_public_key_bundle = ?, updated_at = ? WHERE id = ? AND lower(status) = 'created' "
                  "AND NOT EXISTS (SELECT 1 FROM x402_payment_intents AS other WHERE other.valid_until = ? "
                  "AND other.signing_hash = ? AND other.id <> ? AND (other.payer_signature IS NOT NULL OR "
                  "other.payer_signature_bundle IS NOT NULL))"));
    const std::string id_text = id.to_string();
    update.bind_text(1, x402_intent_status_text(X402IntentStatus::Signed))
        .bind_text(2, hash)
        .bind_text(3, x402_signature_scheme_text(requested))
        .bind_optional_text(4, candidate.payer_signature)
        .bind_optional_text(5, candidate.payer_public_key);
    // An absent bundle is bound as NULL explicitly. The test for other signed intents relies on
    // NULL meaning that there is no bundle.
    if (candidate.payer_signature_bundle) {
      update.bind_text(6, x402_signature_bundle_text(*candidate.payer_signature_bundle));
    } else {
      update.bind_null(6);
    }
    if (candidate.payer_public_key_bundle) {
      update.bind_text(7, x402_public_key_bundle_text(*candidate.payer_public_key_bundle));
    } else {
      update.bind_null(7);
    }
    // valid_until enters the digest, so equal digests share it: its index
    // narrows the search for another intent carrying this one.
    update.bind_text(8, Instant::now().to_rfc3339())
        .bind_text(9, id_text)
        .bind_int(10, static_cast<std::int64_t>(intent.valid_until))
        .bind_text(11, hash)
        .bind_text(12, id_text);
    KR_ASSIGN(std::int64_t changed, update.execute());
    // No row changed can mean that the status moved on, that another intent already holds this
    // digest, or that the row is gone. Reading the row again separates them: a vanished row is
    // NotFound, a status other than Created is reported as such, and what remains is the digest.
    if (changed != 1) {
      KR_ASSIGN(X402PaymentIntent now_stored, require_intent(c, id));
      if (now_stored.status != X402IntentStatus::Created) {
        return Err(boxed(status_refusal("sign", now_stored.status)));
      }
      return Err(boxed(
          CommerceError::validation("x402 signing hash already authorised for another payment intent")));
    }
    return require_intent(c, id);
  });
}

namespace {

// One guarded status move: the UPDATE names the status that was read, so a
// concurrent move makes it change nothing; the loser reports the status it
// finds then.
template <typename Bind>
Result<X402PaymentIntent, SqliteAccessError> guarded_move(Connection& c, const Uuid& id, std::string_view verb,
                                                          bool (*allowed)(X402IntentStatus), std::string_view sql,
                                                          Bind&& bind) {
  // This read supplies the status for both the rule and the guard. Only a status accepted by
  // allowed goes on to the UPDATE.
  KR_ASSIGN(X402PaymentIntent intent, require_intent(c, id));
  if (!allowed(intent.status)) return Err(boxed(status_refusal(verb, intent.status)));
  KR_ASSIGN(Statement update, c.prepare_cached(sql));
  // bind fills the placeholders of the SET part and returns the number of the last one. The id and
  // the expected status follow it, so the SQL must end with those two in that order: after a
  // return of 5 they are 6 and 7, after 2 they are 3 and 4.
  const int last = bind(update);
  update.bind_text(last + 1, id.to_string());
  // The SQL compares this with lower(status), so the status text has to be lower case for the
  // guard to match.
  update.bind_text(last + 2, x402_intent_status_text(intent.status));
  KR_ASSIGN(std::int64_t changed, update.execute());
  // Someone else moved the intent after it was read. Suppose cancel reads Created and a signing
  // gets in first: the UPDATE matches nothing and the refusal names the signed status. The move is
  // not tried again here, although a new call to cancel could succeed.
  if (changed != 1) {
    KR_ASSIGN(X402PaymentIntent now_stored, require_intent(c, id));
    return Err(boxed(status_refusal(verb, now_stored.status)));
  }
  return require_intent(c, id);
}

// These three predicates are the rules for the guarded moves: Signed leads to Sequenced, Sequenced
// to Settled, and Created or Signed to Cancelled. Once an intent is sequenced it can no longer be
// cancelled.
bool is_signed(X402IntentStatus s) { return s == X402IntentStatus::Signed; }
bool is_sequenced(X402IntentStatus s) { return s == X402IntentStatus::Sequenced; }
bool is_cancellable(X402IntentStatus s) { return s == X402IntentStatus::Created || s == X402IntentStatus::Signed; }

// Moves that apply in any status: one statement, then the read-back.
Result<X402PaymentIntent, SqliteAccessError> unguarded_move(Connection& c, const Uuid& id, std::string_view sql,
                                                            const storage::SqlParams& params) {
  // An unknown id makes the statement change nothing without failing; the read-back then reports
  // it as NotFound.
  KR_TRY(storage::run_statement(c, sql, params));
  return require_intent(c, id);
}

}  // namespace

// Accepts only a signed intent, and records the batch and the position in the same statement as
// the status, so a sequenced row is not seen without them.
Result<X402PaymentIntent, CommerceError> SqliteX402PaymentIntentRepository::mark_sequenced(
    const Uuid& id, std::uint64_t sequence_number, const Uuid& batch_id) const {
  return on_connection(pool_, [&](Connection& c) {
    return guarded_move(c, id, "sequence", is_signed,
                        "UPDATE x402_payment_intents SET status = ?, sequence_number = ?, batch_id = ?, "
                        "sequenced_at = ?, updated_at = ? WHERE id = ? AND lower(status) = ?",
                        [&](Statement& s) {
                          s.bind_text(1, x402_intent_status_text(X402IntentStatus::Sequenced))
                              .bind_int(2, stored(sequence_number))
                              .bind_text(3, batch_id.to_string())
                              .bind_text(4, Instant::now().to_rfc3339())
                              .bind_text(5, Instant::now().to_rfc3339());
                          // Placeholders 1 to 5 are used above, so guarded_move puts the id at 6
                          // and the expected status at 7. Adding a column to the SET part means
                          // raising this number too.
                          return 5;
                        });
  });
}

// Accepts only a sequenced intent, so a second call for the same one is refused because its status
// is by then Settled. The transaction hash and block number given here are stored as they come.
Result<X402PaymentIntent, CommerceError> SqliteX402PaymentIntentRepository::mark_settled(
    const Uuid& id, const std::string& tx_hash, std::uint64_t block_number) const {
  return on_connection(pool_, [&](Connection& c) {
    return guarded_move(c, id, "settle", is_sequenced,
                        "UPDATE x402_payment_intents SET status = ?, tx_hash = ?, block_number = ?, settled_at = ?, "
                        "updated_at = ? WHERE id = ? AND lower(status) = ?",
                        [&](Statement& s) {
                          s.bind_text(1, x402_intent_status_text(X402IntentStatus::Settled))
                              .bind_text(2, tx_hash)
                              .bind_int(3, stored(block_number))
                              .bind_text(4, Instant::now().to_rfc3339())
                              .bind_text(5, Instant::now().to_rfc3339());
                          return 5;
                        });
  });
}

// Works until the intent is sequenced. The signature columns are left untouched, so a cancelled
// intent that had been signed still counts in the digest test made by sign.
Result<X402PaymentIntent, CommerceError> SqliteX402PaymentIntentRepository::cancel(const Uuid& id) const {
  return on_connection(pool_, [&](Connection& c) {
    return guarded_move(c, id, "cancel", is_cancellable,
                        "UPDATE x402_payment_intents SET status = ?, updated_at = ? WHERE id = ? "
                        "AND lower(status) = ?",
                        [&](Statement& s) {
                          s.bind_text(1, x402_intent_status_text(X402IntentStatus::Cancelled))
                              .bind_text(2, Instant::now().to_rfc3339());
                          // Only the status and updated_at are set, which puts the id at 3 and the
                          // expected status at 4.
                          return 2;
                        });
  });
}

// Applies from any status, so the caller decides whether failing the intent makes sense.
Result<X402PaymentIntent, CommerceError> SqliteX402PaymentIntentRepository::mark_failed(
    const Uuid& id, const std::string& reason) const {
  return on_connection(pool_, [&](Connection& c) {
    // The reason is merged into the metadata and other keys stay. NULL metadata with the reason
    // "timeout" becomes {"failure_reason":"timeout"}, and a second failure replaces the first
    // reason. json_set raises an error on text that is not valid JSON, and in that case the status
    // does not change either.
    return unguarded_move(c, id,
                          "UPDATE x402_payment_intents SET status = ?, metadata = json_set(COALESCE(metadata, '{}'), "
                          "'$.failure_reason', ?), updated_at = ? WHERE id = ?",
                          {std::string(x402_intent_status_text(X402IntentStatus::Failed)), reason,
                           Instant::now().to_rfc3339(), id.to_string()});
  });
}

// Does not look at valid_until or at the current status: the intent is expired because the caller
// says so. expire_stale is the method that goes by the clock.
Result<X402PaymentIntent, CommerceError> SqliteX402PaymentIntentRepository::mark_expired(const Uuid& id) const {
  return on_connection(pool_, [&](Connection& c) {
    return unguarded_move(c, id, "UPDATE x402_payment_intents SET status = ?, updated_at = ? WHERE id = ?",
                          {std::string(x402_intent_status_text(X402IntentStatus::Expired)),
                           Instant::now().to_rfc3339(), id.to_string()});
  });
}

// Expires the overdue intents in a single UPDATE and returns how many it changed, 0 when there
// were none. Sequenced, settled and other later states are left alone however old they are.
Result<std::uint64_t, CommerceError> SqliteX402PaymentIntentRepository::expire_stale() const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    const std::int64_t now_seconds = Instant::now().unix_seconds();
    // The comparison is strict, to agree with sign: an intent whose valid_until equals the current
    // second can still be signed and is not expired yet.
    KR_ASSIGN(Statement update, c.prepare_cached("UPDATE x402_payment_intents SET status = ?, updated_at = ? "
                                                 "WHERE status IN (?, ?) AND valid_until < ?"));
    update.bind_text(1, x402_intent_status_text(X402IntentStatus::Expired))
        .bind_text(2, Instant::now().to_rfc3339())
        .bind_text(3, x402_intent_status_text(X402IntentStatus::Created))
        .bind_text(4, x402_intent_status_text(X402IntentStatus::Signed))
        .bind_int(5, now_seconds);
    KR_ASSIGN(std::int64_t changed, update.execute());
    return static_cast<std::uint64_t>(changed);
  });
}

}  // namespace kestrune::x402
