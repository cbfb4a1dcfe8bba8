// ledger.post: payload and result forms and the apply body.
#include "engine/kernel/commands/ledger_post.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/money_json.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/domains/ledger/entry_writes.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;

namespace {

using json::Presence;
using json::RecordShape;
using ledger::JournalEntry;
using ledger::JournalEntryLine;
using storage::SqliteAccessError;

// Passed to the command traits in run_ledger_post_command, so ledger.post runs under the journal
// entry aggregate type that the outbox definitions name.
constexpr std::string_view kAggregateType = events::outbox_type::kAggregateJournalEntry;

// Builds the name table by calling text once for each value from 0 to N-1, so slot i holds the
// name of the enumerator whose value is i. With N = 5 it asks for values 0 to 4. This holds only
// while the enumerators are numbered from 0 without gaps.
template <typename E, std::size_t N>
std::array<std::string_view, N> names_of(std::string_view (*text)(E)) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = text(static_cast<E>(i));
  return names;
}

// The counts 5, 9 and 5 are written by hand and must follow the enums. An enumerator added at the
// end without raising its count would have no slot here, so the readers below would not find its
// name in their table.
const auto kEntryTypeNames = names_of<ledger::JournalEntryType, 5>(ledger::journal_entry_type_text);
const auto kEntrySourceNames = names_of<ledger::JournalEntrySource, 9>(ledger::journal_entry_source_text);
const auto kEntryStatusNames = names_of<ledger::JournalEntryStatus, 5>(ledger::journal_entry_status_text);

Result<ledger::JournalEntryType, JsonError> read_entry_type(const Decoder& dec, const json::Value& v) {
  return read_enum<ledger::JournalEntryType>(dec, v, kEntryTypeNames);
}
Result<ledger::JournalEntrySource, JsonError> read_entry_source(const Decoder& dec, const json::Value& v) {
  return read_enum<ledger::JournalEntrySource>(dec, v, kEntrySourceNames);
}
Result<ledger::JournalEntryStatus, JsonError> read_entry_status(const Decoder& dec, const json::Value& v) {
  return read_enum<ledger::JournalEntryStatus>(dec, v, kEntryStatusNames);
}
Result<CurrencyCode, JsonError> read_currency(const Decoder& dec, const json::Value& v) {
  return currency_code_from_json(dec, v);
}
// Decodes in two steps, first as a JSON string and then as a date. A string that Date::parse
// refuses becomes a decode error tied to v, so callers see one error type for both failures.
Result<Date, JsonError> read_date(const Decoder& dec, const json::Value& v) {
  KR_ASSIGN(std::string text, dec.string(v));
  auto date = Date::parse(text);
  if (!date.ok()) return Err(dec.error_after(v, std::move(date).error()));
  return date.value();
}

// Counterpart of read_line: both must use the same keys, because journal_entry_result_reader
// decodes a result and writes it out again. A field added on one side only would either be lost on
// that trip or, if required, make the decode fail.
json::Value line_json(const JournalEntryLine& l) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(l.id));
  out.add("journal_entry_id", uuid_json(l.journal_entry_id));
  out.add("line_number", i64_json(l.line_number));
  out.add("account_id", uuid_json(l.account_id));
  out.add("account_number", opt_text_json(l.account_number));
  out.add("account_name", opt_text_json(l.account_name));
  out.add("description", opt_text_json(l.description));
  out.add("debit_amount", decimal_json(l.debit_amount));
  out.add("credit_amount", decimal_json(l.credit_amount));
  out.add("currency", text_json(l.currency.view()));
  out.add("reference_type", opt_text_json(l.reference_type));
  out.add("reference_id", opt_uuid_json(l.reference_id));
  out.add("created_at", instant_json(l.created_at));
  return out;
}

// Fills out field by field under the same keys line_json writes. The account number, account name,
// description and reference pair may be missing; the ids, line number, amounts, currency and
// creation time may not.
Status<JsonError> read_line(const Decoder& dec, const json::Value& v, JournalEntryLine& out) {
  static const RecordShape shape{"struct JournalEntryLine"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "id", Presence::Required, out.id),
          into<read_uuid>(dec, "journal_entry_id", Presence::Required, out.journal_entry_id),
          into<read_i32>(dec, "line_number", Presence::Required, out.line_number),
          into<read_uuid>(dec, "account_id", Presence::Required, out.account_id),
          into<read_text>(dec, "account_number", Presence::Optional, out.account_number),
          into<read_text>(dec, "account_name", Presence::Optional, out.account_name),
          into<read_text>(dec, "description", Presence::Optional, out.description),
          into<read_decimal>(dec, "debit_amount", Presence::Required, out.debit_amount),
          into<read_decimal>(dec, "credit_amount", Presence::Required, out.credit_amount),
          into<read_currency>(dec, "currency", Presence::Required, out.currency),
          into<read_text>(dec, "reference_type", Presence::Optional, out.reference_type),
          into<read_uuid>(dec, "reference_id", Presence::Optional, out.reference_id),
          into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
      });
}

// Decodes the array in order, stopping at the first bad line, whose error is returned in place of
// the list. An empty array gives an empty vector.
Result<std::vector<JournalEntryLine>, JsonError> read_lines(const Decoder& dec, const json::Value& v) {
  std::vector<JournalEntryLine> lines;
  KR_TRY(dec.sequence(v, [&](const json::Value& element) -> Status<JsonError> {
    // A new line for each element keeps optional values of one element, such as a reference_id,
    // from carrying over into the next.
    JournalEntryLine line;
    KR_TRY(read_line(dec, element, line));
    lines.push_back(std::move(line));
    return Unit{};
  }));
  return lines;
}

// The period of the entry takes postings only while it is open; a period
// that cannot be read as open is not open.
Result<bool, SqliteAccessError> period_is_open(storage::Connection& connection, const Uuid& period_id) {
  KR_ASSIGN(storage::Statement s, connection.prepare_cached("SELECT status FROM gl_periods WHERE id = ?1"));
  s.bind_text(1, period_id.to_string());
  KR_ASSIGN(bool has_row, s.step());
  // Starts as false so that a period id with no row counts as not open, just like a closed period.
  bool open = false;
  if (has_row) {
    KR_ASSIGN(std::string_view text, s.get_text_view(0));
    auto status = ledger::parse_gl_period_status(text);
    open = status.ok() && status.value() == ledger::GlPeriodStatus::Open;
  }
  // The statement comes from the connection's cache, so it is reset for its next use. This comes
  // after the status has been parsed, because text is only a view of the row's column.
  s.reset();
  return open;
}

// Changes the entry in memory only and writes nothing to the database. The preview and the real
// posting both use it, so their results show the posted state in the same way.
void mark_posted(JournalEntry& entry, const std::string& posted_by, const Instant& at) {
  entry.status = ledger::JournalEntryStatus::Posted;
  entry.posted_at = at;
  entry.updated_at = at;
  entry.posted_by = posted_by;
}

// Loads the entry, runs the checks, and then either previews or writes balances, status and outbox
// row in that order. Business refusals go through apply.reject and end as a receipt, while storage
// failures return as Err. Nothing here undoes an earlier write when a later step fails, so all the
// writes belong to the one governed unit that calls this.
Result<ExecutionReceipt, SqliteAccessError> apply_ledger_post(GovernedApply& apply, const PostJournalEntry& payload,
                                                              const Instant& started_at) {
  storage::Connection& connection = apply.connection();
  auto loaded = ledger::load_journal_entry_with_lines(connection, payload.journal_entry_id);
  if (!loaded.ok()) {
    // A missing entry can show up in two ways: as a plain NoRow, or as a boxed NotFound from the
    // domain code. The null test must come before the boxed error is read. Any other failure is
    // passed on as an error, not reported as a missing entry.
    const bool missing = loaded.error().kind() == SqliteAccessError::Kind::NoRow ||
                         (loaded.error().boxed_error() != nullptr &&
                          loaded.error().boxed_error()->kind() == CommerceError::Kind::NotFound);
    if (!missing) return Err(std::move(loaded).error());
    return apply.reject("commerce.ledger.entry_not_found", "journal entry does not exist");
  }
  JournalEntry entry = std::move(loaded).value();
  // The entry's own rules come before the period check, so an entry that fails both is rejected
  // with the reason from validate_for_posting.
  auto postable = entry.validate_for_posting();
  if (!postable.ok())
    return apply.reject(commerce_error_code(postable.error(), "commerce.ledger.entry_not_postable"),
                        postable.error().message());
  KR_ASSIGN(bool open, period_is_open(connection, entry.period_id));
  if (!open)
    return apply.reject("commerce.ledger.entry_not_postable",
                        CommerceError::validation_error(std::string(ledger::texts::kPeriodNotOpen)).message());
  // The preview branches off after every check above and before the first write. It therefore
  // gives the same rejections as a real run on the same data, but moves no balance and writes no
  // outbox row. It also never reaches the draft guard on the update below.
  if (apply.preview()) {
    mark_posted(entry, payload.posted_by, started_at);
    return apply.previewed(journal_entry_json(entry));
  }

  // Each line moves its own account by its debit and credit. An entry with a debit of 100 on one
  // account and a credit of 100 on another makes two calls, with amounts (100, 0) and (0, 100).
  // Lines that share an account are applied one after the other.
  for (const JournalEntryLine& line : entry.lines) {
    auto moved = ledger::update_gl_account_balance(connection, line.account_id, line.debit_amount, line.credit_amount);
    // The domain error is boxed because this function can return only SqliteAccessError; the
    // original error travels inside it.
    if (!moved.ok()) return Err(SqliteAccessError::boxed(std::move(moved).error()));
  }
  {
    // The status = 'draft' condition tests the state again at the moment of writing, since the
    // checks above worked on a copy loaded earlier. The three placeholders are bound by position:
    // posted_at, posted_by, then id.
    KR_ASSIGN(storage::Statement s,
              connection.prepare_cached("UPDATE gl_journal_entries SET status = 'posted', posted_at = ?, "
                                        "posted_by = ? WHERE id = ? AND status = 'draft'"));
    s.bind_text(1, started_at.to_rfc3339()).bind_text(2, payload.posted_by).bind_text(3, entry.id.to_string());
    KR_ASSIGN(std::int64_t changed, s.execute());
    // No changed row means the entry is no longer a draft or no longer exists. The run then ends
    // in a conflict error, not a rejection, although the balances have already been moved by the
    // loop above.
    if (changed == 0)
      return Err(SqliteAccessError::boxed(CommerceError::conflict(std::string(ledger::texts::kModifiedConcurrently))));
  }
  // The event takes its number, source and totals from the loaded entry, not from the payload,
  // which carries only the id and the poster.
  json::Value event = json::Value::object();
  event.add("journal_entry_id", uuid_json(payload.journal_entry_id));
  event.add("entry_number", text_json(entry.entry_number));
  event.add("source", text_json(ledger::journal_entry_source_text(entry.source)));
  event.add("total_debits", decimal_json(entry.total_debits));
  event.add("total_credits", decimal_json(entry.total_credits));
  event.add("line_count", json::Value::from_u64(entry.lines.size()));
  event.add("posted_by", text_json(payload.posted_by));
  // Written as a literal because entry still holds its loaded status here; mark_posted runs only
  // after the outbox write.
  event.add("status", text_json("posted"));
  // A failed outbox write ends the command with an error, so a success is never reported without
  // its event row.
  KR_TRY(apply.write_outbox(events::outbox_type::kLedgerJournalEntryPosted, entry.id.to_string(), std::move(event)));
  mark_posted(entry, payload.posted_by, started_at);
  return apply.succeeded(journal_entry_json(entry), entry.id.to_string(), std::nullopt, std::nullopt);
}

}  // namespace

// Counterpart of read_journal_entry, with the same need for matching keys. It serves the preview,
// the posted result and the result reader, so a change here alters all three.
json::Value journal_entry_json(const JournalEntry& e) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(e.id));
  out.add("entry_number", text_json(e.entry_number));
  out.add("entry_date", text_json(e.entry_date.to_string()));
  out.add("period_id", uuid_json(e.period_id));
  out.add("entry_type", text_json(ledger::journal_entry_type_text(e.entry_type)));
  out.add("source", text_json(ledger::journal_entry_source_text(e.source)));
  out.add("source_document_type", opt_text_json(e.source_document_type));
  out.add("source_document_id", opt_uuid_json(e.source_document_id));
  out.add("description", text_json(e.description));
  out.add("total_debits", decimal_json(e.total_debits));
  out.add("total_credits", decimal_json(e.total_credits));
  out.add("is_balanced", json::Value(e.is_balanced));
  out.add("status", text_json(ledger::journal_entry_status_text(e.status)));
  out.add("posted_at", opt_instant_json(e.posted_at));
  out.add("posted_by", opt_text_json(e.posted_by));
  out.add("reversed_entry_id", opt_uuid_json(e.reversed_entry_id));
  out.add("reversing_entry_id", opt_uuid_json(e.reversing_entry_id));
  // The array is added even when the entry has no lines, because read_journal_entry requires the
  // key. Lines keep the order they have in the entry.
  json::Value lines = json::Value::array();
  for (const JournalEntryLine& line : e.lines) lines.push_back(line_json(line));
  out.add("lines", std::move(lines));
  out.add("created_at", instant_json(e.created_at));
  out.add("updated_at", instant_json(e.updated_at));
  return out;
}

// Checks the shape of the record, not its accounting: totals and is_balanced are taken as given
// and not worked out again from the lines.
Status<JsonError> read_journal_entry(const Decoder& dec, const json::Value& v, JournalEntry& out) {
  static const RecordShape shape{"struct JournalEntry"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "id", Presence::Required, out.id),
          into<read_text>(dec, "entry_number", Presence::Required, out.entry_number),
          into<read_date>(dec, "entry_date", Presence::Required, out.entry_date),
          into<read_uuid>(dec, "period_id", Presence::Required, out.period_id),
          into(dec, "entry_type", Presence::Required, out.entry_type, read_entry_type),
          into(dec, "source", Presence::Required, out.source, read_entry_source),
          into<read_text>(dec, "source_document_type", Presence::Optional, out.source_document_type),
          into<read_uuid>(dec, "source_document_id", Presence::Optional, out.source_document_id),
          into<read_text>(dec, "description", Presence::Required, out.description),
          into<read_decimal>(dec, "total_debits", Presence::Required, out.total_debits),
          into<read_decimal>(dec, "total_credits", Presence::Required, out.total_credits),
          into<read_bool>(dec, "is_balanced", Presence::Required, out.is_balanced),
          into(dec, "status", Presence::Required, out.status, read_entry_status),
          into<read_instant>(dec, "posted_at", Presence::Optional, out.posted_at),
          into<read_text>(dec, "posted_by", Presence::Optional, out.posted_by),
          into<read_uuid>(dec, "reversed_entry_id", Presence::Optional, out.reversed_entry_id),
          into<read_uuid>(dec, "reversing_entry_id", Presence::Optional, out.reversing_entry_id),
          into(dec, "lines", Presence::Required, out.lines, read_lines),
          into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
          into<read_instant>(dec, "updated_at", Presence::Required, out.updated_at),
      });
}

// The reader decodes a result into a JournalEntry and encodes it again, so a result that does not
// fit the record is an error and one that does comes back in the form journal_entry_json writes.
// It is a function-local static, so the returned reference stays valid after the call.
const ResultReader& journal_entry_result_reader() {
  static const ResultReader reader = [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
    JournalEntry entry;
    KR_TRY(read_journal_entry(dec, v, entry));
    return journal_entry_json(entry);
  };
  return reader;
}

// Both fields must be present, but a nil id or a blank posted_by is not tested here;
// run_ledger_post_command rejects those.
Status<JsonError> read_post_journal_entry(const Decoder& dec, const json::Value& v, PostJournalEntry& out) {
  static const RecordShape shape{"struct PostJournalEntry"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "journal_entry_id", Presence::Required, out.journal_entry_id),
                                 into<read_text>(dec, "posted_by", Presence::Required, out.posted_by),
                             });
}

// Gives the payload form that run_ledger_post_command hands to judge_command, under the same keys
// that read_post_journal_entry accepts.
json::Value post_journal_entry_json(const PostJournalEntry& payload) {
  json::Value out = json::Value::object();
  out.add("journal_entry_id", uuid_json(payload.journal_entry_id));
  out.add("posted_by", text_json(payload.posted_by));
  return out;
}

// Runs the contract check, then the judgement, then the governed unit, which is given
// apply_ledger_post as its body. Only a failed contract check returns early; the rejections found
// here are stored in the judgement and passed on to run_governed_unit.
Result<ExecutionReceipt, CommerceError> run_ledger_post_command(const KernelRunContext& context,
                                                                const CommandEnvelope<PostJournalEntry>& envelope) {
  static const CommandTraits traits{kLedgerPost, kAggregateType, journal_entry_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const PostJournalEntry& payload = envelope.payload;
  const json::Value payload_json = post_journal_entry_json(payload);
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  // A wrong command type is settled first and skips the shared and payload checks, so it is the
  // only reason reported.
  if (envelope.command_type != kLedgerPost)
    judgement.rejection = KernelRejection{"kernel.command_type_mismatch", "expected ledger.post command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      // These tests run in order and the first match wins: a blank posted_by together with an
      // expected_version is reported as validation_failed.
      if (payload.journal_entry_id.is_nil() || is_blank(payload.posted_by))
        return KernelRejection{"commerce.ledger.validation_failed", "journal_entry_id and posted_by are required"};
      // An expected version is refused, not ignored, so a caller cannot believe it was compared
      // with anything. Concurrent posting is caught by the draft condition in apply_ledger_post
      // instead.
      if (envelope.expected_version)
        return KernelRejection{"kernel.expected_version_not_applicable",
                               "journal entries do not expose an aggregate version"};
      return std::nullopt;
    });
  // One start time serves as posted_at in the database and in the returned entry, so the two
  // agree.
  const Instant started_at = judgement.started_at;
  // The lambda captures payload and started_at by reference, so it must not be kept beyond this
  // call.
  return run_governed_unit(context, envelope, traits, judgement, [&](GovernedApply& apply) {
    return apply_ledger_post(apply, payload, started_at);
  });
}

}  // namespace kestrune::kernel
