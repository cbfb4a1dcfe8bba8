// Python methods of RevenueRecognition. Values are converted under the lock
// in the documented order, the capability is checked once before the first
// storage call, and engine failures are raised with the method's prefix.
// update_contract and recognize publish their events through the engine's
// publishing steps, after the storage work has committed.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/cost_revenue/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/revenue/recognition_events.hpp"
#include "engine/domains/revenue/repository.hpp"

namespace kestrune::py {
namespace {

using database::BackendCapability;
using revenue::RevenueContract;
using revenue::RevenueSchedule;

// Python calls reach the revenue repository here in three stages: one lambda takes the arguments
// from their slots, a second turns texts into engine values and calls storage, and a third builds
// the Python result. The stages share the locals of the enclosing function, so a local filled in
// one stage is read in the next. A stage that returns false ends the call, with the error set by
// the helper that failed. Methods that take just an id use run_id_method, which parses the id
// before handing it over. The two text lists and the obligation constructor serve the same
// vocabulary that create_contract later checks.
constexpr Method kCreate{"RevenueRecognition.create_contract()", kRevenueCreateContractParams,
                         "Failed to create revenue contract: "};
constexpr Method kGet{"RevenueRecognition.get_contract()", kRevenueGetContractParams,
                      "Failed to get revenue contract: "};
constexpr Method kList{"RevenueRecognition.list_contracts()", kRevenueListContractsParams,
                       "Failed to list revenue contracts: "};
constexpr Method kUpdate{"RevenueRecognition.update_contract()", kRevenueUpdateContractParams,
                         "Failed to update revenue contract: "};
constexpr Method kObligations{"RevenueRecognition.list_obligations()", kRevenueListObligationsParams,
                              "Failed to list obligations: "};
constexpr Method kGenerate{"RevenueRecognition.generate_schedule()", kRevenueGenerateScheduleParams,
                           "Failed to generate schedule: "};
constexpr Method kSchedule{"RevenueRecognition.get_schedule()", kRevenueGetScheduleParams,
                           "Failed to get schedule: "};
constexpr Method kRecognize{"RevenueRecognition.recognize()", kRevenueRecognizeParams,
                            "Failed to recognize revenue: "};

// An absent text succeeds and leaves out untouched, so list_contracts gets no status filter and
// update_contract no new status. Unknown text raises a value error instead of being treated as
// absent.
bool contract_status_arg(const std::optional<std::string>& text, std::optional<revenue::RevenueContractStatus>& out) {
  if (!text) return true;
  auto parsed = revenue::parse_revenue_contract_status(*text);
  if (!parsed.ok()) return fail_value("Invalid revenue contract status");
  out = parsed.value();
  return true;
}

// The date is parsed into a local first, so out changes only after a successful parse. An absent
// text is success with out left as it was.
bool optional_date_arg(const std::optional<std::string>& text, std::string_view label, std::optional<Date>& out) {
  if (!text) return true;
  Date day;
  if (!parse_date_arg(*text, label, day)) return false;
  out = day;
  return true;
}

// Turns one Python obligation into the engine's create input. The checks run in a fixed order
// (standalone price, allocated amount, method, dates), so the first bad value decides the error.
// On false, out may be partly filled and the caller must drop it.
bool obligation_of(const PerformanceObligationInputPy& in, revenue::CreatePerformanceObligation& out) {
  // The optional price goes through a local because the target is an optional; without a text it
  // stays unset, which differs from a price of zero.
  if (in.standalone_selling_price) {
    Decimal price;
    if (!parse_decimal_arg(*in.standalone_selling_price, "standalone_selling_price", price)) return false;
    out.standalone_selling_price = price;
  }
  if (!parse_decimal_arg(in.allocated_amount, "allocated_amount", out.allocated_amount)) return false;
  using revenue::RecognitionMethodKind;
  // The text is compared with the engine's own spelling by exact match, so a text that differs
  // just in case falls through to the error branch.
  if (in.recognition_method == revenue::recognition_method_kind_text(RecognitionMethodKind::PointInTime)) {
    out.recognition_method = revenue::RecognitionMethod::point_in_time();
  } else if (in.recognition_method == revenue::recognition_method_kind_text(RecognitionMethodKind::Milestone)) {
    out.recognition_method = revenue::RecognitionMethod::milestone();
  } else if (in.recognition_method == revenue::recognition_method_kind_text(RecognitionMethodKind::RatableOverTime)) {
    // A missing start is reported before a missing end. The other two methods skip this branch, so
    // dates given with "milestone" are neither parsed nor passed on.
    if (!in.recognition_start) return fail_value("ratable_over_time requires recognition_start");
    if (!in.recognition_end) return fail_value("ratable_over_time requires recognition_end");
    Date start;
    Date end;
    if (!parse_date_arg(*in.recognition_start, "recognition_start", start) ||
        !parse_date_arg(*in.recognition_end, "recognition_end", end)) {
      return false;
    }
    out.recognition_method = revenue::RecognitionMethod::ratable_over_time(start, end);
  } else {
    return fail_value("Invalid recognition method (expected point_in_time, ratable_over_time, or milestone)");
  }
  // Copied rather than moved, because the input is const here.
  out.description = in.description;
  return true;
}

}  // namespace

// Gives the accepted method texts in the order of the list below. They come from the same function
// obligation_of compares with, so the two agree on spelling; a new kind needs an entry here and a
// branch there.
std::vector<std::string> recognition_method_texts() {
  using revenue::RecognitionMethodKind;
  std::vector<std::string> out;
  for (RecognitionMethodKind kind :
       {RecognitionMethodKind::PointInTime, RecognitionMethodKind::RatableOverTime, RecognitionMethodKind::Milestone}) {
    out.emplace_back(revenue::recognition_method_kind_text(kind));
  }
  return out;
}

// The statuses are listed by hand, so a new enumerator stays out of the result until it is added
// to this list.
std::vector<std::string> revenue_contract_status_texts() {
  using revenue::RevenueContractStatus;
  std::vector<std::string> out;
  for (RevenueContractStatus status : {RevenueContractStatus::Draft, RevenueContractStatus::Active,
                                       RevenueContractStatus::Completed, RevenueContractStatus::Cancelled}) {
    out.emplace_back(revenue::revenue_contract_status_text(status));
  }
  return out;
}

// Reads texts and nothing more: an amount such as "abc" is accepted here and refused when
// create_contract runs obligation_of over the object.
PyObject* construct_performance_obligation_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  static constexpr Signature kSignature{"PerformanceObligationInput.__new__()",
                                        kConstructPerformanceObligationInputParams};
  // One slot per parameter; the size is a compile-time constant because the signature is
  // constexpr. The slots hold nothing usable until take_tuple_args has succeeded.
  PyObject* slots[kSignature.params.size()];
  if (!take_tuple_args(kSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSignature>(slots);
  PerformanceObligationInputPy in;
  // The chain stops at the first argument that cannot be read, and nullptr then tells Python that
  // an exception is set.
  if (!text_arg(s, kSignature["description"], in.description) ||
      !text_arg(s, kSignature["allocated_amount"], in.allocated_amount) ||
      !text_arg(s, kSignature["recognition_method"], in.recognition_method) ||
      !optional_text_arg(s, kSignature["standalone_selling_price"], in.standalone_selling_price) ||
      !optional_text_arg(s, kSignature["recognition_start"], in.recognition_start) ||
      !optional_text_arg(s, kSignature["recognition_end"], in.recognition_end)) {
    return nullptr;
  }
  return create_py_object(cls::PerformanceObligationInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

// Creates a contract together with its obligations in one storage call, so a bad obligation is
// found before anything is stored.
KPY_API_METHOD(revenue_create_contract) {
  // These views own no text. What they point at must stay alive until the second stage has parsed
  // it, whereas the optional values below are owned strings.
  std::string_view customer_text, price_text, date_text;
  std::vector<PerformanceObligationInputPy> inputs;
  std::optional<std::string> number, order_text, invoice_text, currency_text;
  // Declared outside the lambdas because the second stage fills it and the third moves it into the
  // Python object.
  RevenueContract created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The names index the method's parameter list at this point, so a renamed parameter must
        // be renamed here too.
        return text_view_arg(s, kCreate["customer_id"], customer_text) &&
               text_view_arg(s, kCreate["transaction_price"], price_text) &&
               text_view_arg(s, kCreate["effective_date"], date_text) &&
               input_list_arg(s, kCreate["obligations"], cls::PerformanceObligationInput, inputs) &&
               optional_text_arg(s, kCreate["contract_number"], number) &&
               optional_text_arg(s, kCreate["order_id"], order_text) &&
               optional_text_arg(s, kCreate["invoice_id"], invoice_text) &&
               optional_text_arg(s, kCreate["currency"], currency_text);
      },
      [&](Call& c) {
        revenue::CreateRevenueContract input;
        // Conversion does not follow the argument order: customer and currency come first, then
        // obligations, then the rest. With both a bad currency and a bad transaction_price, the
        // caller sees the currency error.
        if (!parse_uuid_arg(customer_text, "customer", input.customer_id) ||
            !parse_optional_currency_code_arg(currency_text, input.currency)) {
          return false;
        }
        // Obligations keep the order given. The first one that fails ends the call, and the ones
        // already converted are dropped with input.
        for (const PerformanceObligationInputPy& in : inputs) {
          revenue::CreatePerformanceObligation o;
          if (!obligation_of(in, o)) return false;
          input.obligations.push_back(std::move(o));
        }
        // Price and date are parsed after the obligations, so an invalid allocated_amount is
        // reported ahead of an invalid transaction_price.
        if (!parse_optional_uuid_arg(order_text, "order_id", input.order_id) ||
            !parse_optional_uuid_arg(invoice_text, "invoice_id", input.invoice_id) ||
            !parse_decimal_arg(price_text, "transaction_price", input.transaction_price) ||
            !parse_date_arg(date_text, "effective_date", input.effective_date)) {
          return false;
        }
        input.contract_number = std::move(number);
        // The && matters: the repository is not asked for unless the capability check passes. take
        // then either fills created or reports the engine's failure.
        return c.require(BackendCapability::RevenueRecognition) &&
               c.take(c.database().revenue_recognition()->create_contract(std::move(input)), created);
      },
      [&] { return create_py_object(cls::RevenueContract, std::move(created)); });
}

// The result is optional, so a lookup that finds no contract is not a failure; optional_record
// decides what Python gets from the empty value.
KPY_API_METHOD(revenue_get_contract) {
  std::optional<RevenueContract> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(BackendCapability::RevenueRecognition) &&
               c.take(c.database().revenue_recognition()->get_contract(id), found);
      },
      [&] { return optional_record(cls::RevenueContract, found); });
}

KPY_API_METHOD(revenue_list_contracts) {
  std::optional<std::string> customer_text, order_text, invoice_text, status_text, from_text, to_text;
  // Filled in two steps: the first stage writes search, limit and offset directly, and the second
  // adds the values that need parsing.
  revenue::RevenueContractFilter filter;
  std::vector<RevenueContract> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["customer_id"], customer_text) &&
               optional_text_arg(s, kList["order_id"], order_text) &&
               optional_text_arg(s, kList["invoice_id"], invoice_text) &&
               optional_text_arg(s, kList["status"], status_text) &&
               optional_text_arg(s, kList["effective_from"], from_text) &&
               optional_text_arg(s, kList["effective_to"], to_text) &&
               optional_text_arg(s, kList["search"], filter.search) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // A malformed filter value fails the call rather than being ignored, since ignoring it
        // would silently widen the result.
        if (!parse_optional_uuid_arg(customer_text, "customer_id", filter.customer_id) ||
            !parse_optional_uuid_arg(order_text, "order_id", filter.order_id) ||
            !parse_optional_uuid_arg(invoice_text, "invoice_id", filter.invoice_id) ||
            !contract_status_arg(status_text, filter.status) ||
            !optional_date_arg(from_text, "effective_from", filter.effective_from) ||
            !optional_date_arg(to_text, "effective_to", filter.effective_to)) {
          return false;
        }
        // The filter is moved away here, so nothing after this call may read it.
        return c.require(BackendCapability::RevenueRecognition) &&
               c.take(c.database().revenue_recognition()->list_contracts(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::RevenueContract, std::move(rows)); });
}

// Arguments left out stay empty in the update input; just the id is required.
KPY_API_METHOD(revenue_update_contract) {
  std::string_view id_text;
  std::optional<std::string> order_text, invoice_text, status_text, date_text;
  RevenueContract updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) && optional_text_arg(s, kUpdate["order_id"], order_text) &&
               optional_text_arg(s, kUpdate["invoice_id"], invoice_text) &&
               optional_text_arg(s, kUpdate["status"], status_text) &&
               optional_text_arg(s, kUpdate["effective_date"], date_text);
      },
      [&](Call& c) {
        Uuid id;
        revenue::UpdateRevenueContract input;
        // Status is parsed before order_id, although it comes after it when the arguments are
        // read. With both invalid, the status error is the one raised.
        if (!plain_uuid_text(id_text, id) || !contract_status_arg(status_text, input.status) ||
            !parse_optional_uuid_arg(order_text, "order_id", input.order_id) ||
            !parse_optional_uuid_arg(invoice_text, "invoice_id", input.invoice_id) ||
            !optional_date_arg(date_text, "effective_date", input.effective_date)) {
          return false;
        }
        if (!c.require(BackendCapability::RevenueRecognition)) return false;
        // The handle is kept in a local so that the repository stays alive while the publishing
        // step works with it.
        auto repository = c.database().revenue_recognition();
        // Calling the repository directly here would store the change without going through the
        // event publishing step.
        return c.take(revenue::update_contract_publishing(*repository, c.events(), id, std::move(input)), updated);
      },
      [&] { return create_py_object(cls::RevenueContract, std::move(updated)); });
}

// An empty result becomes an empty Python list, not an error.
KPY_API_METHOD(revenue_list_obligations) {
  std::vector<revenue::PerformanceObligation> rows;
  return run_id_method(
      kObligations, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(BackendCapability::RevenueRecognition) &&
               c.take(c.database().revenue_recognition()->list_obligations(id), rows);
      },
      [&] { return create_py_list(cls::PerformanceObligation, std::move(rows)); });
}

// The schedule is not optional here: a successful call must deliver one, unlike get_schedule,
// which may find none. No event sink is handed over.
KPY_API_METHOD(revenue_generate_schedule) {
  RevenueSchedule schedule;
  return run_id_method(
      kGenerate, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(BackendCapability::RevenueRecognition) &&
               c.take(c.database().revenue_recognition()->generate_schedule(id), schedule);
      },
      [&] { return create_py_object(cls::RevenueSchedule, std::move(schedule)); });
}

// Reads the schedule without generating one; an empty optional goes to optional_record.
KPY_API_METHOD(revenue_get_schedule) {
  std::optional<RevenueSchedule> found;
  return run_id_method(
      kSchedule, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(BackendCapability::RevenueRecognition) &&
               c.take(c.database().revenue_recognition()->get_schedule(id), found);
      },
      [&] { return optional_record(cls::RevenueSchedule, found); });
}

// Takes an obligation id and a date, both required, and returns the schedule the engine reports
// after recognizing.
KPY_API_METHOD(revenue_recognize) {
  std::string_view id_text, through_text;
  RevenueSchedule schedule;
  return run_method<kRecognize>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kRecognize["obligation_id"], id_text) &&
                            text_view_arg(s, kRecognize["through"], through_text); },
      [&](Call& c) {
        Uuid id;
        Date through;
        // The id is checked before the date, and both before the capability, so bad arguments are
        // reported even on a backend without revenue support.
        if (!plain_uuid_text(id_text, id) || !parse_date_arg(through_text, "through", through)) return false;
        if (!c.require(BackendCapability::RevenueRecognition)) return false;
        auto repository = c.database().revenue_recognition();
        // As in update_contract, the work goes through the publishing function so that storage and
        // event stay together.
        return c.take(revenue::recognize_publishing(*repository, c.events(), id, through), schedule);
      },
      [&] { return create_py_object(cls::RevenueSchedule, std::move(schedule)); });
}

}  // namespace kestrune::py
