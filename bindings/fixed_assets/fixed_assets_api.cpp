// Python methods of FixedAssets: each parses its texts into the fixed-asset
// model's values, asks for the fixed-asset storage module, runs one storage
// operation (the lifecycle moves through the service that publishes their
// events after the commit) and converts the result while the mutex is held.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/fixed_assets/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/record_values.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/fixed_assets/lifecycle_service.hpp"
#include "engine/domains/fixed_assets/repository.hpp"

namespace kestrune::py {
namespace {

using fixed_assets::CreateFixedAsset;
using fixed_assets::DepreciationMethod;
using fixed_assets::DepreciationMethodKind;
using fixed_assets::DepreciationSchedule;
using fixed_assets::FixedAsset;
using fixed_assets::FixedAssetFilter;
using fixed_assets::UpdateFixedAsset;

// Every method below passes this to c.require before it touches the fixed-asset module, and does
// so after its texts are parsed. A malformed argument is therefore reported first, even when the
// backend lacks the module.
constexpr auto kCapability = database::BackendCapability::FixedAssets;

// Each constant ties together the name of the call, its parameter array and the start of its
// failure message. Most are used as template arguments by reference, which is why they are
// constants at namespace scope and not locals. Indexing one with a parameter name, as in
// kCreate["name"], finds the slot, so the names used below must match the rows in bindings.hpp.
constexpr Method kCreate{"FixedAssets.create()", kFixedAssetsCreateParams, "Failed to create fixed asset: "};
constexpr Method kGet{"FixedAssets.get()", kFixedAssetsGetParams, "Failed to get fixed asset: "};
constexpr Method kList{"FixedAssets.list()", kFixedAssetsListParams, "Failed to list fixed assets: "};
constexpr Method kUpdate{"FixedAssets.update()", kFixedAssetsUpdateParams, "Failed to update fixed asset: "};
constexpr Method kPlace{"FixedAssets.place_in_service()", kFixedAssetsPlaceInServiceParams,
                        "Failed to place asset in service: "};
constexpr Method kDispose{"FixedAssets.dispose()", kFixedAssetsDisposeParams,
                          "Failed to dispose fixed asset: "};
constexpr Method kWriteOff{"FixedAssets.write_off()", kFixedAssetsWriteOffParams,
                           "Failed to write off fixed asset: "};
constexpr Method kGenerate{"FixedAssets.generate_schedule()", kFixedAssetsGenerateScheduleParams,
                           "Failed to generate schedule: "};
constexpr Method kGetSchedule{"FixedAssets.get_schedule()", kFixedAssetsGetScheduleParams,
                              "Failed to get schedule: "};
constexpr Method kPost{"FixedAssets.post_depreciation()", kFixedAssetsPostDepreciationParams,
                       "Failed to post depreciation: "};

// The accepted names are spelt out in this message, so a method added to parse_method has to be
// added here too.
constexpr std::string_view kInvalidMethod =
    "Invalid depreciation method (expected straight_line, declining_balance, or units_of_production)";

// ---- parsing (phase 2: ValueError recorded, nothing read yet) ----

bool parse_category(std::string_view text, fixed_assets::FixedAssetCategory& out) {
  // Writes to out only after a successful parse; a refused text leaves it unchanged.
  auto parsed = fixed_assets::parse_fixed_asset_category(text);
  if (!parsed.ok()) return fail_value("Invalid fixed asset category");
  out = parsed.value();
  return true;
}

// A missing text counts as success and leaves out empty. For list that means no filter on
// category, for update it means the category stays as it is.
bool parse_optional_category(const std::optional<std::string>& text,
                             std::optional<fixed_assets::FixedAssetCategory>& out) {
  if (!text) return true;
  // Parsing goes through a local value, so out never becomes a filled optional with a meaningless
  // category when the text is refused.
  fixed_assets::FixedAssetCategory category{};
  if (!parse_category(*text, category)) return false;
  out = category;
  return true;
}

// The method names are matched byte for byte; only declining balance reads
// the rate, so a rate given with another method is neither parsed nor kept.
bool parse_method(std::string_view text, const std::optional<std::string>& rate, DepreciationMethod& out) {
  using fixed_assets::depreciation_method_kind_text;
  // With "straight_line" and a rate of "abc" the call succeeds, because this branch returns before
  // the rate is looked at.
  if (text == depreciation_method_kind_text(DepreciationMethodKind::StraightLine)) {
    out = DepreciationMethod::straight_line();
    return true;
  }
  if (text == depreciation_method_kind_text(DepreciationMethodKind::UnitsOfProduction)) {
    out = DepreciationMethod::units_of_production();
    return true;
  }
  // The test is negated: anything still unmatched is refused here, and what passes is declining
  // balance. "Declining_Balance" ends here too, because letter case counts. A further method needs
  // its own branch above this line.
  if (text != depreciation_method_kind_text(DepreciationMethodKind::DecliningBalance)) {
    return fail_value(kInvalidMethod);
  }
  // The missing rate gets its own message, before any decimal is parsed. With "declining_balance"
  // and "0.02" the code goes on and builds the method with a rate of 0.02.
  if (!rate) return fail_value("declining_balance requires declining_balance_rate");
  Decimal parsed;
  if (!parse_decimal_arg(*rate, "declining_balance_rate", parsed)) return false;
  out = DepreciationMethod::declining_balance(parsed);
  return true;
}

// The label names the argument for parse_decimal_arg, so one helper can serve different
// parameters. A missing text is a success with out left empty, which update reads as "unchanged".
bool parse_optional_decimal(const std::optional<std::string>& text, std::string_view label,
                            std::optional<Decimal>& out) {
  if (!text) return true;
  Decimal value;
  if (!parse_decimal_arg(*text, label, value)) return false;
  out = value;
  return true;
}

// The four optional account and location ids, in the order they are parsed.
struct AssetLinkTexts {
  std::optional<std::string> location_id;
  std::optional<std::string> asset_account_id;
  std::optional<std::string> accumulated_depreciation_account_id;
  std::optional<std::string> depreciation_expense_account_id;

  // Create and update share this reader, with the Method as a template argument so that each looks
  // up its own slots. The texts are only collected here; turning them into ids waits for
  // parse_into. The && chain stops at the first argument that fails.
  template <const Method& M>
  bool take(MethodSlots<M> s) {
    return optional_text_arg(s, M["location_id"], location_id) &&
           optional_text_arg(s, M["asset_account_id"], asset_account_id) &&
           optional_text_arg(s, M["accumulated_depreciation_account_id"], accumulated_depreciation_account_id) &&
           optional_text_arg(s, M["depreciation_expense_account_id"], depreciation_expense_account_id);
  }
  // Works for CreateFixedAsset and UpdateFixedAsset alike, because both name these four members
  // the same way. When the second id is malformed, the first has already been written to input;
  // that does no harm, since the callers return false and drop the input.
  template <typename Input>
  bool parse_into(Input& input) const {
    return parse_optional_uuid_arg(location_id, "location_id", input.location_id) &&
           parse_optional_uuid_arg(asset_account_id, "asset_account_id", input.asset_account_id) &&
           parse_optional_uuid_arg(accumulated_depreciation_account_id, "accumulated_depreciation_account_id",
                                   input.accumulated_depreciation_account_id) &&
           parse_optional_uuid_arg(depreciation_expense_account_id, "depreciation_expense_account_id",
                                   input.depreciation_expense_account_id);
  }
};

// The date a lifecycle call uses when none is given: today in UTC.
bool date_or_today(const std::optional<std::string>& text, Date& out) {
  if (!text) {
    // The UTC day may differ from the caller's: at 23:30 on 31 March in a zone five hours behind
    // UTC it is already 04:30 on 1 April, so the date used is 1 April. Callers who need their
    // local day must pass it.
    out = Instant::now().date();
    return true;
  }
  return parse_date_arg(*text, "date", out);
}

// ---- conversion (phase 2: native values only) ----

std::optional<std::string> rate_text(const DepreciationMethod& method) {
  // Mirrors parse_method: only declining balance has a rate, so the other methods show none
  // instead of whatever their rate member holds.
  if (method.kind != DepreciationMethodKind::DecliningBalance) return std::nullopt;
  return method.rate.to_string();
}

// Turns a model asset into the Python record. in_service_date and disposal are assigned only when
// present, so out must arrive freshly constructed; a reused record would keep the old values.
// Every caller here passes a new one.
bool convert_asset(Call& c, const FixedAsset& a, FixedAssetPy& out) {
  // The book value is computed and can fail, so it comes before the first write to out. On an
  // error the call is marked as failed and the record stays untouched.
  auto book_value = a.book_value();
  if (!book_value.ok()) {
    c.fail(book_value.error());
    return false;
  }
  out.id = a.id.to_string();
  out.asset_number = a.asset_number;
  out.name = a.name;
  out.description = a.description;
  out.category = std::string(fixed_assets::fixed_asset_category_text(a.category));
  out.acquisition_date = a.acquisition_date.to_string();
  out.acquisition_cost = a.acquisition_cost.to_string();
  out.salvage_value = a.salvage_value.to_string();
  out.useful_life_months = a.useful_life_months;
  out.depreciation_method = std::string(fixed_assets::depreciation_method_kind_text(a.depreciation_method.kind));
  out.declining_balance_rate = rate_text(a.depreciation_method);
  out.status = std::string(fixed_assets::fixed_asset_status_text(a.status));
  // Left empty for an asset without an in-service date, instead of holding an empty text.
  if (a.in_service_date) out.in_service_date = a.in_service_date->to_string();
  out.location_id = optional_text(a.location_id);
  out.asset_account_id = optional_text(a.asset_account_id);
  out.accumulated_depreciation_account_id = optional_text(a.accumulated_depreciation_account_id);
  out.depreciation_expense_account_id = optional_text(a.depreciation_expense_account_id);
  out.accumulated_depreciation = a.accumulated_depreciation.to_string();
  out.book_value = book_value.value().to_string();
  out.currency = a.currency.to_string();
  if (a.disposal) {
    const auto& d = *a.disposal;
    // Filled by position, so this order must match AssetDisposalPy. The gain or loss is taken as
    // recorded and not worked out again here.
    out.disposal = AssetDisposalPy{d.disposal_date.to_string(), d.proceeds.to_string(),
                                   d.book_value_at_disposal.to_string(), d.gain_loss.to_string(), d.notes};
  }
  out.created_at = a.created_at.to_rfc3339();
  out.updated_at = a.updated_at.to_rfc3339();
  return true;
}

// Returns the record directly, with no failure result, because unlike convert_asset it has no
// computed value that can report an error.
DepreciationSchedulePy convert_schedule(const DepreciationSchedule& s) {
  DepreciationSchedulePy out;
  out.asset_id = s.asset_id.to_string();
  out.method = std::string(fixed_assets::depreciation_method_kind_text(s.method.kind));
  out.declining_balance_rate = rate_text(s.method);
  // The size is known, so one allocation serves the whole list; a schedule with one entry per
  // month for five years has 60 entries.
  out.entries.reserve(s.entries.size());
  for (const auto& e : s.entries) {
    // The five values follow the member order of DepreciationEntryPy. amount, accumulated and
    // book_value are all texts, so the compiler would not notice if two of them were exchanged.
    out.entries.push_back(DepreciationEntryPy{e.period, e.amount.to_string(), e.accumulated.to_string(),
                                              e.book_value.to_string(),
                                              std::string(fixed_assets::depreciation_entry_status_text(e.status))});
  }
  out.total_depreciation = s.total_depreciation.to_string();
  return out;
}

// Takes an asset-returning storage result and converts it under the mutex.
bool take_asset(Call& c, Result<FixedAsset, CommerceError>&& result, FixedAssetPy& out) {
  // Holds the model value between the two steps. If take reports a storage error, && stops there
  // and this empty asset is never converted.
  FixedAsset asset;
  return c.take(std::move(result), asset) && convert_asset(c, asset, out);
}

// Moves the texts out of the record, so it may be called only once for each record and nothing
// should read the record afterwards.
PyObject* asset_object(FixedAssetPy& asset) { return create_py_object(cls::FixedAsset, std::move(asset)); }

}  // namespace

// Shows the pattern that the other methods follow. The first lambda collects arguments, the second
// parses them and runs the storage call, and the third builds the Python object. The third
// receives no Call, so everything it needs must already be in the record. The locals stand outside
// because all three lambdas share them by reference.
KPY_API_METHOD(fixed_assets_create) {
  CreateFixedAsset input;
  // The required texts are held as views and copy nothing; they are read only while this call, and
  // with it the caller's arguments, is alive. Optional texts are held as owned strings.
  std::string_view category_text;
  std::string_view method_text;
  std::optional<std::string> rate_text_arg;
  std::optional<std::string> currency_text;
  std::string_view acquisition_date_text;
  std::string_view cost_text;
  std::string_view salvage_text;
  std::optional<std::uint32_t> months;
  std::optional<std::string> in_service_text;
  AssetLinkTexts links;
  FixedAssetPy created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // name, asset_number and description go straight into the input, since they need no
        // parsing. The rest wait in locals for the next step.
        return text_arg(s, kCreate["name"], input.name) && text_view_arg(s, kCreate["category"], category_text) &&
               text_view_arg(s, kCreate["acquisition_date"], acquisition_date_text) &&
               text_view_arg(s, kCreate["acquisition_cost"], cost_text) &&
               text_view_arg(s, kCreate["salvage_value"], salvage_text) &&
               optional_u32_arg(s, kCreate["useful_life_months"], months) &&
               text_view_arg(s, kCreate["depreciation_method"], method_text) &&
               optional_text_arg(s, kCreate["asset_number"], input.asset_number) &&
               optional_text_arg(s, kCreate["description"], input.description) &&
               optional_text_arg(s, kCreate["declining_balance_rate"], rate_text_arg) &&
               optional_text_arg(s, kCreate["in_service_date"], in_service_text) && links.take<kCreate>(s) &&
               optional_text_arg(s, kCreate["currency"], currency_text);
      },
      [&](Call& c) {
        // If the slot was left empty, the life passes on as 0.
        input.useful_life_months = months.value_or(0);
        // The order decides which error the caller sees when several texts are bad: with an
        // unknown category and a malformed date, only the category is reported, because || stops
        // at the first failure.
        if (!parse_category(category_text, input.category) ||
            !parse_method(method_text, rate_text_arg, input.depreciation_method) ||
            !parse_optional_currency_code_arg(currency_text, input.currency) ||
            !parse_date_arg(acquisition_date_text, "acquisition_date", input.acquisition_date) ||
            !parse_decimal_arg(cost_text, "acquisition_cost", input.acquisition_cost) ||
            !parse_decimal_arg(salvage_text, "salvage_value", input.salvage_value) ||
            !parse_optional_date_arg(in_service_text, "in_service_date", input.in_service_date) ||
            !links.parse_into(input)) {
          return false;
        }
        // require has to stand on the left of &&, so that the module is asked for only once the
        // capability is confirmed. The input is moved into create and must not be read after this.
        return c.require(kCapability) && take_asset(c, c.database().fixed_assets()->create(std::move(input)), created);
      },
      [&] { return asset_object(created); });
}

// Takes a single id, so run_id_method handles the argument and its parsing and hands over a
// finished Uuid. An unknown id is not an error: found then stays empty.
KPY_API_METHOD(fixed_assets_get) {
  std::optional<FixedAssetPy> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        if (!c.require(kCapability)) return false;
        std::optional<FixedAsset> asset;
        if (!c.take(c.database().fixed_assets()->get(id), asset)) return false;
        // Returning true without a record is what makes the answer None; returning false would
        // report a failure instead.
        if (!asset) return true;
        // The record must exist before convert_asset can write to it, because it is filled by
        // reference.
        found.emplace();
        return convert_asset(c, *asset, *found);
      },
      [&] { return optional_record(cls::FixedAsset, found); });
}

// Arguments left out stay empty in the filter. That includes limit and offset, for which this
// method sets no default of its own.
KPY_API_METHOD(fixed_assets_list) {
  FixedAssetFilter filter;
  std::optional<std::string> category_text;
  std::optional<std::string> status_text;
  std::optional<std::string> location_text;
  std::optional<std::string> from_text;
  std::optional<std::string> to_text;
  std::vector<FixedAssetPy> page;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // search, limit and offset are written directly into the filter, while the texts that need
        // parsing go to locals first.
        return optional_text_arg(s, kList["category"], category_text) &&
               optional_text_arg(s, kList["status"], status_text) &&
               optional_text_arg(s, kList["location_id"], location_text) &&
               optional_text_arg(s, kList["acquired_from"], from_text) &&
               optional_text_arg(s, kList["acquired_to"], to_text) &&
               optional_text_arg(s, kList["search"], filter.search) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!parse_optional_category(category_text, filter.category)) return false;
        if (status_text) {
          // Parsed in place, since list is the only method that takes a status. As with the
          // category, a refused text ends the call before storage is asked.
          auto status = fixed_assets::parse_fixed_asset_status(*status_text);
          if (!status.ok()) return fail_value("Invalid fixed asset status");
          filter.status = status.value();
        }
        if (!parse_optional_uuid_arg(location_text, "location_id", filter.location_id) ||
            !parse_optional_date_arg(from_text, "acquired_from", filter.acquired_from) ||
            !parse_optional_date_arg(to_text, "acquired_to", filter.acquired_to)) {
          return false;
        }
        std::vector<FixedAsset> rows;
        if (!c.require(kCapability) || !c.take(c.database().fixed_assets()->list(std::move(filter)), rows)) {
          return false;
        }
        // Creates all records up front, each one new as convert_asset requires. page[i] belongs to
        // rows[i], so the order given by storage is kept, and no rows give an empty list.
        page.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
          // One asset that cannot be converted fails the whole call, so the caller gets no list
          // with gaps in it.
          if (!convert_asset(c, rows[i], page[i])) return false;
        }
        return true;
      },
      [&] { return create_py_list(cls::FixedAsset, std::move(page)); });
}

// Sends only what was given: with an id and name="Van 2", every other member of changes stays
// empty and the asset keeps those values. It goes straight to the storage module, without the
// event source that the lifecycle methods pass along.
KPY_API_METHOD(fixed_assets_update) {
  std::string_view id_text;
  UpdateFixedAsset changes;
  std::optional<std::string> category_text;
  std::optional<std::string> salvage_text;
  std::optional<std::string> in_service_text;
  AssetLinkTexts links;
  FixedAssetPy updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) && optional_text_arg(s, kUpdate["name"], changes.name) &&
               optional_text_arg(s, kUpdate["description"], changes.description) &&
               optional_text_arg(s, kUpdate["category"], category_text) &&
               optional_text_arg(s, kUpdate["salvage_value"], salvage_text) &&
               optional_u32_arg(s, kUpdate["useful_life_months"], changes.useful_life_months) &&
               optional_text_arg(s, kUpdate["in_service_date"], in_service_text) && links.take<kUpdate>(s);
      },
      [&](Call& c) {
        Uuid id;
        // The id is checked first, so a malformed one is reported before any problem in the new
        // values.
        if (!plain_uuid_text(id_text, id) || !parse_optional_category(category_text, changes.category) ||
            !parse_optional_decimal(salvage_text, "salvage_value", changes.salvage_value) ||
            !parse_optional_date_arg(in_service_text, "in_service_date", changes.in_service_date) ||
            !links.parse_into(changes)) {
          return false;
        }
        return c.require(kCapability) &&
               take_asset(c, c.database().fixed_assets()->update(id, std::move(changes)), updated);
      },
      [&] { return asset_object(updated); });
}

// Goes through the lifecycle service with c.events(), not through a plain update. Setting
// in_service_date with update is a different path and does not call this service.
KPY_API_METHOD(fixed_assets_place_in_service) {
  std::string_view id_text;
  std::string_view date_text;
  FixedAssetPy placed;
  return run_method<kPlace>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kPlace["id"], id_text) && text_view_arg(s, kPlace["date"], date_text); },
      [&](Call& c) {
        Uuid id;
        Date date;
        if (!plain_uuid_text(id_text, id) || !parse_date_arg(date_text, "date", date)) return false;
        if (!c.require(kCapability)) return false;
        // Kept in a local so that the module stays available for as long as the service works on
        // *repo.
        auto repo = c.database().fixed_assets();
        return take_asset(c, fixed_assets::place_asset_in_service(*repo, c.events(), id, date), placed);
      },
      [&] { return asset_object(placed); });
}

// Needs proceeds but not a date. The service receives the asset's id, the date, the amount and the
// notes; the gain or loss comes back inside the returned asset and is not computed here.
KPY_API_METHOD(fixed_assets_dispose) {
  std::string_view id_text;
  std::string_view proceeds_text;
  std::optional<std::string> date_text;
  std::optional<std::string> notes;
  FixedAssetPy disposed;
  return run_method<kDispose>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kDispose["id"], id_text) && text_view_arg(s, kDispose["proceeds"], proceeds_text) &&
               optional_text_arg(s, kDispose["date"], date_text) && optional_text_arg(s, kDispose["notes"], notes);
      },
      [&](Call& c) {
        Uuid id;
        Decimal proceeds;
        Date date;
        // Checks run in the order id, proceeds, date. date_or_today reads the clock only if the
        // first two are valid and no date was given.
        if (!plain_uuid_text(id_text, id) || !parse_decimal_arg(proceeds_text, "proceeds", proceeds) ||
            !date_or_today(date_text, date)) {
          return false;
        }
        if (!c.require(kCapability)) return false;
        auto repo = c.database().fixed_assets();
        // The notes are an owned string and not a view, so they can be moved into the service
        // without another copy.
        return take_asset(c, fixed_assets::dispose_asset(*repo, c.events(), id, date, proceeds, std::move(notes)),
                          disposed);
      },
      [&] { return asset_object(disposed); });
}

KPY_API_METHOD(fixed_assets_write_off) {
  std::string_view id_text;
  std::optional<std::string> date_text;
  std::optional<std::string> notes;
  FixedAssetPy written_off;
  return run_method<kWriteOff>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kWriteOff["id"], id_text) && optional_text_arg(s, kWriteOff["date"], date_text) &&
               optional_text_arg(s, kWriteOff["notes"], notes);
      },
      [&](Call& c) {
        Uuid id;
        Date date;
        // The date falls back to today in UTC just as for dispose, so both calls record the same
        // day when neither is given one.
        if (!plain_uuid_text(id_text, id) || !date_or_today(date_text, date)) return false;
        if (!c.require(kCapability)) return false;
        auto repo = c.database().fixed_assets();
        return take_asset(c, fixed_assets::write_off_asset(*repo, c.events(), id, date, std::move(notes)),
                          written_off);
      },
      [&] { return asset_object(written_off); });
}

// Returns the schedule and not the asset, so it needs convert_schedule instead of take_asset. It
// calls storage directly and publishes no event from here.
KPY_API_METHOD(fixed_assets_generate_schedule) {
  DepreciationSchedulePy schedule;
  return run_id_method(
      kGenerate, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        DepreciationSchedule generated;
        if (!c.require(kCapability) || !c.take(c.database().fixed_assets()->generate_schedule(id), generated)) {
          return false;
        }
        // Converted inside this lambda and not in the next one, which gets no Call and has only
        // the finished record to work with.
        schedule = convert_schedule(generated);
        return true;
      },
      [&] { return create_py_object(cls::DepreciationSchedule, std::move(schedule)); });
}

KPY_API_METHOD(fixed_assets_get_schedule) {
  std::optional<DepreciationSchedulePy> schedule;
  return run_id_method(
      kGetSchedule, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        std::optional<DepreciationSchedule> stored;
        if (!c.require(kCapability) || !c.take(c.database().fixed_assets()->get_schedule(id), stored)) return false;
        // No stored schedule is a normal answer: the record stays empty, the call still succeeds,
        // and Python gets None.
        if (stored) schedule = convert_schedule(*stored);
        return true;
      },
      [&] { return optional_record(cls::DepreciationSchedule, schedule); });
}

// Posts through the lifecycle service and returns the asset, whose accumulated depreciation and
// book value show the effect. To see which entries are now posted, callers fetch the schedule
// again.
KPY_API_METHOD(fixed_assets_post_depreciation) {
  std::string_view id_text;
  std::uint32_t periods = 0;
  FixedAssetPy posted;
  // The count is required, so it is read with u32_arg into a plain number instead of an optional
  // one.
  return run_method<kPost>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kPost["id"], id_text) && u32_arg(s, kPost["periods"], periods); },
      [&](Call& c) {
        Uuid id;
        if (!plain_uuid_text(id_text, id)) return false;
        if (!c.require(kCapability)) return false;
        auto repo = c.database().fixed_assets();
        // periods is an upper limit and not an exact count: asking for 3 when 2 entries remain
        // posts those 2. The number is passed on as it was read.
        return take_asset(c, fixed_assets::post_asset_depreciation(*repo, c.events(), id, periods), posted);
      },
      [&] { return asset_object(posted); });
}

}  // namespace kestrune::py
