// SQLite subscription plans: creation with the plan's lines, lookups by id
// and code, the filtered list, and the partial update behind activation and
// archiving.
#include <utility>

#include "engine/domains/subscriptions/repository.hpp"
#include "engine/domains/subscriptions/rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::subscriptions {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// The nineteen parameters bind by position, so plan_params in create_plan must keep exactly this
// column order. A value added to one but not the other would shift every later column.
constexpr std::string_view kInsertPlan =
    "INSERT INTO subscription_plans (id, code, name, description, status, billing_interval, custom_interval_days, "
    "price, setup_fee, currency, trial_days, trial_requires_payment_method, min_cycles, max_cycles, "
    "discount_percent, discount_amount, metadata, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";
// Parameter ?2 is the id of the owning plan. The order of the eleven values is repeated in the
// line_params that create_plan builds.
constexpr std::string_view kInsertPlanItem =
    "INSERT INTO subscription_plan_items (id, plan_id, product_id, variant_id, sku, name, quantity, min_quantity, "
    "max_quantity, is_required, unit_price) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
constexpr std::string_view kSelectById = "SELECT * FROM subscription_plans WHERE id = ?1";
constexpr std::string_view kSelectByCode = "SELECT * FROM subscription_plans WHERE code = ?1";
// A null parameter means "leave this column alone", because COALESCE then falls back to the stored
// value. With ?4 null and ?3 "active", only the status and updated_at change. It follows that this
// statement cannot set a column back to null. Code, billing interval, custom days and currency are
// not in the list, so they keep the values the plan was created with.
constexpr std::string_view kUpdatePlan =
    "UPDATE subscription_plans SET name = COALESCE(?1, name), description = COALESCE(?2, description), "
    "status = COALESCE(?3, status), price = COALESCE(?4, price), setup_fee = COALESCE(?5, setup_fee), "
    "trial_days = COALESCE(?6, trial_days), "
    "trial_requires_payment_method = COALESCE(?7, trial_requires_payment_method), "
    "min_cycles = COALESCE(?8, min_cycles), max_cycles = COALESCE(?9, max_cycles), "
    "discount_percent = COALESCE(?10, discount_percent), discount_amount = COALESCE(?11, discount_amount), "
    "metadata = COALESCE(?12, metadata), updated_at = ?13 WHERE id = ?14";

// The fallback currency for plans created without one. The static is parsed on the first call and
// shared afterwards, so the returned reference stays valid for the life of the program.
const CurrencyCode& usd() {
  static const CurrencyCode code = CurrencyCode::parse("USD").value();
  return code;
}

// Keeps "not given" apart from "false": an absent flag binds null, which kUpdatePlan reads as no
// change, while false binds a real value and overwrites the column.
SqlParam optional_flag_param(const std::optional<bool>& value) {
  if (value) return storage::flag_param(*value);
  return SqlParam(nullptr);
}

// The plan by a key on a pooled connection; a failure is the read's.
Result<std::optional<SubscriptionPlan>, CommerceError> read_plan(const storage::DbPool& pool, std::string_view sql,
                                                                 const std::string& key) {
  // The connection is held only for this call. A plan that does not exist is not a failure here:
  // it comes back as an empty optional, and the caller decides what that means.
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool));
  auto plan = query_plan(*connection, sql, key);
  if (!plan.ok()) return Err(read_failure(std::move(plan).error()));
  return std::move(plan).value();
}

}  // namespace

// Validates the amounts, builds all parameters, writes the plan and its lines in one unit, then
// reads the plan back. A new plan is stored as a draft whatever the input, and subscribe refuses
// it until activate_plan has run.
Result<SubscriptionPlan, CommerceError> SqliteSubscriptionRepository::create_plan(CreateSubscriptionPlan input) const {
  FieldIssues issues;
  validate_subscription_amounts(issues, input.price, input.setup_fee, input.discount_percent, input.discount_amount);
  KR_TRY(first_invalid_input_error(std::move(issues)));

  // The id is made here rather than by the database, because the line rows need it as their
  // plan_id before anything is written and get_plan needs it afterwards.
  const Uuid id = Uuid::new_v4();
  const std::string id_text = id.to_string();
  // A code given by the caller is used as it is; otherwise one is derived from the name. The name
  // is only read here, since it is bound again below.
  std::string code = input.code ? std::move(*input.code) : generate_plan_code(input.name);
  const std::string now = Instant::now().to_rfc3339();
  // Absent options become fixed defaults at this point: USD, zero trial days, and a payment method
  // required for the trial. The same timestamp is bound twice, so created_at and updated_at start
  // out equal.
  const SqlParams plan_params = {
      id_text,
      std::move(code),
      input.name,
      storage::optional_text_param(input.description),
      std::string(plan_status_text(PlanStatus::Draft)),
      std::string(billing_interval_text(input.billing_interval)),
      storage::optional_i32_param(input.custom_interval_days),
      decimal_param(input.price),
      optional_decimal_param(input.setup_fee),
      input.currency.value_or(usd()).to_string(),
      std::int64_t{input.trial_days.value_or(0)},
      storage::flag_param(input.trial_requires_payment_method.value_or(true)),
      storage::optional_i32_param(input.min_cycles),
      storage::optional_i32_param(input.max_cycles),
      optional_decimal_param(input.discount_percent),
      optional_decimal_param(input.discount_amount),
      optional_json_param(input.metadata),
      now,
      now,
  };
  // Line parameters are prepared before the unit starts, so the unit itself only runs inserts.
  // Without input.items the vector stays empty and the plan is stored with no lines.
  std::vector<SqlParams> line_params;
  if (input.items) {
    for (const CreateSubscriptionPlanItem& line : *input.items) {
      line_params.push_back(SqlParams{
          Uuid::new_v4().to_string(),
          id_text,
          line.product_id.to_string(),
          storage::optional_uuid_param(line.variant_id),
          line.sku,
          line.name,
          std::int64_t{line.quantity},
          storage::optional_i32_param(line.min_quantity),
          storage::optional_i32_param(line.max_quantity),
          storage::flag_param(line.is_required.value_or(true)),
          optional_decimal_param(line.unit_price),
      });
    }
  }
  // The plan and its lines land together: a refused line leaves no plan
  // behind in draft without the lines it was created with.
  auto done = run_subscription_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    // The plan row goes in before its lines because they refer to it by plan_id. The first failing
    // step ends the lambda with its error.
    KR_TRY(at_step(kInsertError, storage::run_statement(c, kInsertPlan, plan_params)));
    for (const SqlParams& params : line_params)
      KR_TRY(at_step(kInsertError, storage::run_statement(c, kInsertPlanItem, params)));
    return Unit{};
  });
  if (!done.ok()) return Err(std::move(done).error());

  // Returns the plan as stored, not as assembled from the input. The unit has just succeeded, so a
  // missing row is reported as a database error rather than as not found.
  KR_ASSIGN(std::optional<SubscriptionPlan> created, get_plan(id));
  if (!created) return Err(CommerceError::database("Failed to retrieve created plan"));
  return std::move(*created);
}

Result<std::optional<SubscriptionPlan>, CommerceError> SqliteSubscriptionRepository::get_plan(const Uuid& id) const {
  return read_plan(pool_, kSelectById, id.to_string());
}

Result<std::optional<SubscriptionPlan>, CommerceError> SqliteSubscriptionRepository::get_plan_by_code(
    const std::string& code) const {
  return read_plan(pool_, kSelectByCode, code);
}

// Each filter that is set adds one more condition, and with none set the base WHERE 1=1 matches
// every plan. The search text is checked before a connection is taken, so a refused search costs
// no pool slot.
Result<std::vector<SubscriptionPlan>, CommerceError> SqliteSubscriptionRepository::list_plans(
    SubscriptionPlanFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q("SELECT * FROM subscription_plans WHERE 1=1");
  if (filter.status) q.equal("status", std::string(plan_status_text(*filter.status)));
  if (filter.billing_interval) {
    // Every spelling the column reads as this interval: the seeded annual
    // plan holds "annual" and is still a yearly plan.
    q.where("billing_interval COLLATE NOCASE IN (");
    // Puts the comma before every placeholder but the first, so two spellings give "?, ?". One
    // value is bound per placeholder, in the same order, because the placeholders carry no
    // numbers.
    bool first = true;
    for (std::string_view spelling : billing_interval_spellings(*filter.billing_interval)) {
      q.append(first ? "?" : ", ?");
      first = false;
      q.bind(std::string(spelling));
    }
    q.append(")");
  }
  if (filter.search) {
    // Wildcards in the search text are escaped so that they match literally, and the clauses name
    // the backslash as the escape character. The outer percent signs make it a substring match. A
    // plan with a null description can still match by name or code.
    const std::string pattern = "%" + storage::escape_like_pattern(*filter.search) + "%";
    q.where("(name LIKE ? ESCAPE '\\' OR code LIKE ? ESCAPE '\\' OR description LIKE ? ESCAPE '\\')",
            {pattern, pattern, pattern});
  }
  q.append(" ORDER BY created_at DESC");
  // Paging has to come after the ordering, since SQL expects LIMIT and OFFSET behind ORDER BY.
  q.page(filter.limit, filter.offset);

  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  auto plans = storage::select_rows<SubscriptionPlan>(*connection, q.sql(), q.params(), map_subscription_plan_row);
  if (!plans.ok()) return Err(read_failure(std::move(plans).error()));
  // Fills in the lines of the plans just read, on the connection already held. If this fails the
  // whole list fails, so callers do not get plans with their lines silently absent.
  auto attached = attach_plan_items(*connection, plans.value());
  if (!attached.ok()) return Err(read_failure(std::move(attached).error()));
  return std::move(plans).value();
}

Result<SubscriptionPlan, CommerceError> SqliteSubscriptionRepository::update_plan(
    const Uuid& id, UpdateSubscriptionPlan changes) const {
  FieldIssues issues;
  validate_subscription_amounts(issues, changes.price, changes.setup_fee, changes.discount_percent,
                                changes.discount_amount);
  KR_TRY(first_invalid_input_error(std::move(issues)));

  // Order follows ?1 to ?14 of kUpdatePlan, with the id last for the WHERE clause. Fields that are
  // not set bind null and so leave their columns unchanged.
  SqlParams params = {
      storage::optional_text_param(changes.name),
      storage::optional_text_param(changes.description),
      changes.status ? SqlParam(std::string(plan_status_text(*changes.status))) : SqlParam(nullptr),
      optional_decimal_param(changes.price),
      optional_decimal_param(changes.setup_fee),
      storage::optional_i32_param(changes.trial_days),
      optional_flag_param(changes.trial_requires_payment_method),
      storage::optional_i32_param(changes.min_cycles),
      storage::optional_i32_param(changes.max_cycles),
      optional_decimal_param(changes.discount_percent),
      optional_decimal_param(changes.discount_amount),
      optional_json_param(changes.metadata),
      Instant::now().to_rfc3339(),
      id.to_string(),
  };
  {
    // The block gives the connection back before get_plan takes its own. Without it, one call
    // would hold two pooled connections at once.
    KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
    auto updated = storage::run_statement(*connection, kUpdatePlan, params);
    if (!updated.ok()) return Err(read_failure(step_failure(kUpdateError, std::move(updated).error())));
  }
  KR_ASSIGN(std::optional<SubscriptionPlan> plan, get_plan(id));
  // An update that matches no row is not an SQL error, so an unknown id is only noticed here, when
  // the read finds nothing.
  if (!plan) return Err(CommerceError::not_found());
  return std::move(*plan);
}

Result<SubscriptionPlan, CommerceError> SqliteSubscriptionRepository::activate_plan(const Uuid& id) const {
  // Only the status is set, so update_plan leaves price, trial and the other fields as stored. An
  // unknown id comes back as its not-found error.
  UpdateSubscriptionPlan changes;
  changes.status = PlanStatus::Active;
  return update_plan(id, std::move(changes));
}

Result<SubscriptionPlan, CommerceError> SqliteSubscriptionRepository::archive_plan(const Uuid& id) const {
  UpdateSubscriptionPlan changes;
  changes.status = PlanStatus::Archived;
  return update_plan(id, std::move(changes));
}

}  // namespace kestrune::subscriptions
