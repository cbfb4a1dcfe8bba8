// SQLite fraud assessments and rules.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/domains/fraud/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::fraud {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Record names passed to the row parsing helpers along with the column name, to say where an
// unreadable value was found.
constexpr std::string_view kAssessment = "fraud_assessment";
constexpr std::string_view kRule = "fraud_rule";
constexpr std::string_view kDecisionPath = "kestrune_core::models::fraud::FraudDecision";
constexpr std::string_view kSignalTypePath = "kestrune_core::models::fraud::FraudSignalType";

constexpr std::string_view kSelectAssessment = "SELECT * FROM fraud_assessments WHERE order_id = ?";
constexpr std::string_view kSelectRule = "SELECT * FROM fraud_rules WHERE id = ?";
// A new assessment has neither reviewer nor notes, so both are literal NULLs and six values are
// bound for eight columns.
constexpr std::string_view kInsertAssessment =
    "INSERT INTO fraud_assessments (order_id, risk_score, signals, decision, reviewed_by, review_notes, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, NULL, NULL, ?, ?)";
// Risk score, signals and created_at are left alone, so a review changes the outcome but not the
// evidence behind it.
constexpr std::string_view kReview =
    "UPDATE fraud_assessments SET decision = ?, reviewed_by = ?, review_notes = ?, updated_at = ? WHERE "
    "order_id = ?";
// The literal 1 stands for enabled, which is why the creation input needs no flag and eight values
// are bound for nine columns.
constexpr std::string_view kInsertRule =
    "INSERT INTO fraud_rules (id, name, description, signal_type, threshold, action, enabled, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)";

// A bound value (scores are REAL).
using Param = storage::SqlParam;

void bind(Statement& statement, const std::vector<Param>& params) { storage::bind_params(statement, params); }

Param optional_text(const std::optional<std::string>& v) { return v ? Param(*v) : Param(nullptr); }

// Runs one statement without looking at how many rows it touched. An UPDATE that matches nothing
// succeeds here, and it is the following read_back that notices the missing row.
Status<SqliteAccessError> run(Connection& c, std::string_view sql, const std::vector<Param>& params) {
  KR_ASSIGN(Statement statement, c.prepare_cached(sql));
  bind(statement, params);
  KR_TRY(statement.execute());
  return Unit{};
}

// Builds an assessment from a row of SELECT *. Columns are found by name, so their order in the
// table does not matter. The first value that cannot be read fails the whole row, and in a list
// the whole list.
Result<FraudAssessment, SqliteAccessError> map_assessment(const Statement& row) {
  int order_id = 0, risk = 0, signals = 0, dec = 0, reviewer = 0, notes = 0, created = 0, updated = 0;
  KR_TRY(storage::resolve_columns(row, {{"order_id", &order_id},
                                        {"risk_score", &risk},
                                        {"signals", &signals},
                                        {"decision", &dec},
                                        {"reviewed_by", &reviewer},
                                        {"review_notes", &notes},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  FraudAssessment a;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(order_id));
  KR_ASSIGN(a.order_id, storage::parse_uuid_sql(id_text, kAssessment, "order_id"));
  KR_ASSIGN(a.risk_score, storage::row_get_f64_by_index(row, risk));
  KR_ASSIGN(std::string_view json_text, row.get_text_view(signals));
  // The signals are parsed strictly, with exact letter case for their types and a number required
  // for every score. The reason is joined with the column name and the stored text, so that the
  // message points at the bad row.
  auto read = read_signals_json(json_text);
  if (!read.ok()) {
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(json_text, kAssessment, "signals", read.error())));
  }
  a.signals = std::move(read).value();
  // The decision column is read with ASCII case folded, so "Review" and "review" give the same
  // value.
  KR_ASSIGN(a.decision, storage::enum_at(row, dec, kDecisionPath, kAssessment, "decision", parse_fraud_decision));
  KR_ASSIGN(a.reviewed_by, row.get_optional_text(reviewer));
  KR_ASSIGN(a.review_notes, row.get_optional_text(notes));
  KR_ASSIGN(a.created_at, storage::instant_at(row, created, kAssessment, "created_at"));
  KR_ASSIGN(a.updated_at, storage::instant_at(row, updated, kAssessment, "updated_at"));
  return a;
}

// Follows the same pattern as map_assessment: columns by name, then each value converted, with the
// first failure ending the row.
Result<FraudRule, SqliteAccessError> map_rule(const Statement& row) {
  int id = 0, name = 0, description = 0, type = 0, threshold = 0, action = 0, enabled = 0, created = 0,
      updated = 0;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"name", &name},
                                        {"description", &description},
                                        {"signal_type", &type},
                                        {"threshold", &threshold},
                                        {"action", &action},
                                        {"enabled", &enabled},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  FraudRule r;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(r.id, storage::parse_uuid_sql(id_text, kRule, "id"));
  KR_ASSIGN(r.name, row.get_text(name));
  KR_ASSIGN(r.description, row.get_optional_text(description));
  KR_ASSIGN(std::string_view type_text, row.get_text_view(type));
  // The case-folding reader is used for this column, so "PROXY_VPN" is accepted here although the
  // same text inside an assessment's signals JSON is refused.
  auto parsed = parse_fraud_signal_type(type_text);
  if (!parsed) return Err(storage::no_matching_variant(kSignalTypePath, kRule, "signal_type", type_text));
  r.signal_type = *parsed;
  KR_ASSIGN(r.threshold, storage::row_get_f64_by_index(row, threshold));
  KR_ASSIGN(r.action, storage::enum_at(row, action, kDecisionPath, kRule, "action", parse_fraud_decision));
  KR_ASSIGN(std::int32_t flag, row.get_i32(enabled));
  // Any non-zero integer counts as enabled, while get_active_rules and the enabled filter of
  // list_rules compare with 1.
  r.enabled = flag != 0;
  KR_ASSIGN(r.created_at, storage::instant_at(row, created, kRule, "created_at"));
  KR_ASSIGN(r.updated_at, storage::instant_at(row, updated, kRule, "updated_at"));
  return r;
}

// Reads the row just written, on the same connection and so within the same write unit. The
// statement must take the key as its only parameter. When no row has that key, the result is an
// error and not an empty value, which is what reports an unknown order or rule after an UPDATE.
template <typename T, typename Map>
Result<T, SqliteAccessError> read_back(Connection& c, std::string_view sql, const std::string& key, Map map) {
  KR_ASSIGN(Statement select, c.prepare_cached(sql));
  select.bind_text(1, key);
  return storage::single_row<T>(select, map);
}

// Runs a finished SELECT on a pooled connection and maps each row with the given function. The
// parameters must be in the order of the placeholders in the text, as StatementBuilder collects
// them.
template <typename T, typename Map>
Result<std::vector<T>, CommerceError> list_of(const storage::DbPool& pool, const std::string& sql,
                                             const std::vector<Param>& params, Map map) {
  return storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<std::vector<T>, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(sql));
    bind(select, params);
    return storage::collect_rows<T>(select, map);
  });
}

}  // namespace

// Signals, score and decision are all worked out before the write unit starts, so every attempt
// stores the same values. No lookup comes first: a second assessment of an order is refused by the
// insert itself.
Result<FraudAssessment, CommerceError> SqliteFraudRepository::create_assessment(CreateFraudAssessment input) const {
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const std::string order_text = input.order_id.to_string();
  std::vector<FraudSignal> signals;
  signals.reserve(input.signals.size());
  // Each signal gets the order's id and the same instant, so detected_at equals the assessment's
  // created_at. The details are moved out of the input, while the scores stay in place for
  // risk_score_of below.
  for (FraudSignalInput& s : input.signals) {
    signals.push_back(FraudSignal{input.order_id, s.signal_type, s.score, std::move(s.details), now});
  }
  // Scores of 0.35 and 0.9 give a risk of 0.9, which is stored with the decision "review"; with
  // 0.35 alone the decision is "accept".
  const double risk = risk_score_of(input.signals);
  const std::vector<Param> params = {order_text,
                                     risk,
                                     write_signals_json(signals),
                                     std::string(fraud_decision_text(decision_for(risk))),
                                     now_text,
                                     now_text};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<FraudAssessment, SqliteAccessError> {
    KR_TRY(run(c, kInsertAssessment, params));
    // The read-back is also a check. A score that is not finite was written as null, which
    // map_assessment cannot read, so the unit ends in an error instead of a commit.
    return read_back<FraudAssessment>(c, kSelectAssessment, order_text, map_assessment);
  });
}

Result<std::optional<FraudAssessment>, CommerceError> SqliteFraudRepository::get_assessment(
    const Uuid& order_id) const {
  // An order without an assessment gives none, whereas read_back treats a missing row as an error.
  return storage::query_optional_row<FraudAssessment>(pool_, kSelectAssessment, {order_id.to_string()},
                                                      map_assessment);
}

Result<std::vector<FraudAssessment>, CommerceError> SqliteFraudRepository::list_assessments(
    const FraudAssessmentFilter& filter) const {
  storage::StatementBuilder q("SELECT * FROM fraud_assessments WHERE 1=1");
  if (filter.decision) q.equal("decision", std::string(fraud_decision_text(*filter.decision)));
  if (filter.min_risk_score) {
    // Unary plus keeps the risk index out of the plan: the page is read in
    // time order through the created_at index and the threshold filters it,
    // rather than every assessment over the threshold being sorted. The
    // column is REAL and so is the bound value, so the comparison is the same.
    q.where("+risk_score >= ?", {*filter.min_risk_score});
  }
  // This looks at the reviewer only, so accepted assessments that nobody reviewed are listed too.
  // It is wider than needs_review, which also demands the decision Review; add the decision filter
  // to get that set.
  if (filter.unreviewed_only) q.where("reviewed_by IS NULL");
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return list_of<FraudAssessment>(pool_, q.sql(), q.params(), map_assessment);
}

// The stored decision is not consulted, so any assessment can be reviewed, and reviewed again,
// with the latest review replacing the earlier one.
Result<FraudAssessment, CommerceError> SqliteFraudRepository::review_assessment(
    const Uuid& order_id, FraudDecision decision, const std::string& reviewer,
    const std::optional<std::string>& notes) const {
  const std::string order_text = order_id.to_string();
  // Values follow the placeholders of kReview, with the order id last for the WHERE clause. Absent
  // notes are bound as NULL and so erase the notes of an earlier review.
  const std::vector<Param> params = {std::string(fraud_decision_text(decision)), reviewer, optional_text(notes),
                                     Instant::now().to_rfc3339(), order_text};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<FraudAssessment, SqliteAccessError> {
    // For an unknown order the UPDATE changes nothing and still succeeds; the error comes from the
    // read_back after it.
    KR_TRY(run(c, kReview, params));
    return read_back<FraudAssessment>(c, kSelectAssessment, order_text, map_assessment);
  });
}

Result<FraudRule, CommerceError> SqliteFraudRepository::create_rule(CreateFraudRule input) const {
  // The id and the time are fixed before the write unit, so a repeated attempt inserts the same
  // rule and the read-back looks for the same id.
  const std::string id_text = Uuid::new_v4().to_string();
  const std::string now_text = Instant::now().to_rfc3339();
  const std::vector<Param> params = {id_text,
                                     input.name,
                                     optional_text(input.description),
                                     std::string(fraud_signal_type_text(input.signal_type)),
                                     input.threshold,
                                     std::string(fraud_decision_text(input.action)),
                                     now_text,
                                     now_text};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<FraudRule, SqliteAccessError> {
    KR_TRY(run(c, kInsertRule, params));
    return read_back<FraudRule>(c, kSelectRule, id_text, map_rule);
  });
}

Result<std::optional<FraudRule>, CommerceError> SqliteFraudRepository::get_rule(const Uuid& id) const {
  return storage::query_optional_row<FraudRule>(pool_, kSelectRule, {id.to_string()}, map_rule);
}

Result<FraudRule, CommerceError> SqliteFraudRepository::update_rule(const Uuid& id,
                                                                    const UpdateFraudRule& changes) const {
  const std::string id_text = id.to_string();
  // Starting with updated_at keeps the SET list from ever being empty, so a call without changes
  // is still a valid statement that only moves the timestamp. Values must be bound in the order
  // their placeholders are added: with name and enabled given, that is time, name, flag and id.
  storage::StatementBuilder q("UPDATE fraud_rules SET updated_at = ?");
  q.bind(Instant::now().to_rfc3339());
  if (changes.name) q.set("name", *changes.name);
  // The outer optional says whether to touch the column, the inner one what to store. An outer
  // value holding none binds NULL and clears the description.
  if (changes.description) q.set("description", optional_text(*changes.description));
  if (changes.threshold) q.set("threshold", *changes.threshold);
  if (changes.action) q.set("action", std::string(fraud_decision_text(*changes.action)));
  if (changes.enabled) q.set("enabled", std::int64_t{*changes.enabled ? 1 : 0});
  // The id is bound after every SET value because its placeholder comes last; binding it earlier
  // would shift all the values by one.
  q.append(" WHERE id = ?");
  q.bind(id_text);
  // The finished text and values are captured by reference and not altered, so each attempt runs
  // the same UPDATE. An id without a rule matches no row and fails in read_back.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<FraudRule, SqliteAccessError> {
    KR_TRY(run(c, q.sql(), q.params()));
    return read_back<FraudRule>(c, kSelectRule, id_text, map_rule);
  });
}

Result<std::vector<FraudRule>, CommerceError> SqliteFraudRepository::list_rules(const FraudRuleFilter& filter) const {
  storage::StatementBuilder q("SELECT * FROM fraud_rules WHERE 1=1");
  if (filter.signal_type) q.equal("signal_type", std::string(fraud_signal_type_text(*filter.signal_type)));
  if (filter.action) q.equal("action", std::string(fraud_decision_text(*filter.action)));
  // The filter has three states: absent lists all rules, true binds 1 and false binds 0, so
  // disabled rules can be asked for on their own.
  if (filter.enabled) q.equal("enabled", std::int64_t{*filter.enabled ? 1 : 0});
  // A kind of signal has few rules, the flag splits them all in two.
  constexpr std::string_view kRuleWalks[] = {"signal_type", "enabled"};
  q.walk_rarest(kRuleWalks);
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return list_of<FraudRule>(pool_, q.sql(), q.params(), map_rule);
}

Status<CommerceError> SqliteFraudRepository::delete_rule(const Uuid& id) const {
  // Nothing is read before or after and no row count comes back, so deleting a rule twice gives
  // success both times.
  return storage::execute_autocommit(pool_, "DELETE FROM fraud_rules WHERE id = ?", {id.to_string()});
}

Result<std::vector<FraudRule>, CommerceError> SqliteFraudRepository::get_active_rules() const {
  // The statement is fixed, so no values are bound and no limit applies: a caller gets the
  // complete set in one call, unlike list_rules, which pages its result.
  return list_of<FraudRule>(pool_, "SELECT * FROM fraud_rules WHERE enabled = 1 ORDER BY created_at DESC", {},
                            map_rule);
}

}  // namespace kestrune::fraud
