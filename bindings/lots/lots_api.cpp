// Python methods of LotsApi: each converts its arguments, runs one lots
// storage operation and hands back Lot objects. Failures of the engine are
// raised with the error's own message, without a method prefix.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/lots/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/lots/repository.hpp"

namespace kestrune::py {
namespace {

using lots::Lot;

// The parameter tables come from bindings.hpp, and the lookups such as kCreate["sku"] must use the
// names written there.
constexpr Method kCreate{"LotsApi.create_lot()", kLotsCreateLotParams, ""};
constexpr Method kGet{"LotsApi.get_lot()", kLotsGetLotParams, ""};
constexpr Method kList{"LotsApi.list_lots()", {}, ""};
constexpr Method kBySku{"LotsApi.get_lots_by_sku()", kLotsGetLotsBySkuParams, ""};
constexpr Method kQuarantine{"LotsApi.quarantine_lot()", kLotsQuarantineLotParams, ""};
constexpr Method kExpiring{"LotsApi.get_expiring_lots()", kLotsGetExpiringLotsParams, ""};

// No converter is needed, because a Python Lot holds the engine's record as it is. The whole
// vector is moved, so rows must not be used afterwards.
PyObject* lot_list(std::vector<Lot>& rows) { return create_py_list(cls::Lot, std::move(rows)); }

}  // namespace

KPY_API_METHOD(lots_create_lot) {
  // The argument step writes sku and lot_number straight into input; the expiry and the quantity
  // go through locals, as they still have to be converted.
  lots::CreateLot input;
  double quantity = 0.0;
  std::optional<std::string> expiration_text;
  Lot created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // lot_number is an optional in CreateLot, so emplace() first gives it an empty string for
        // text_arg to fill. Because of the && this happens only once the sku has been read.
        return text_arg(s, kCreate["sku"], input.sku) &&
               text_arg(s, kCreate["lot_number"], input.lot_number.emplace()) &&
               f64_arg(s, kCreate["quantity"], quantity) &&
               optional_text_arg(s, kCreate["expiration_date"], expiration_text);
      },
      [&](Call& c) {
        // An expiry that does not read is refused rather than dropped: a lot
        // stored without one would never show among the expiring lots.
        std::optional<Decimal> amount;
        // The expiry is tested first, so if both values are bad the caller hears about the expiry.
        // Both tests come before the storage call, so nothing is stored when either fails.
        if (!parse_optional_timestamp_arg(expiration_text, "expiration_date", input.expiration_date) ||
            !decimal_from_f64_arg(quantity, "quantity", amount)) {
          return false;
        }
        // amount is filled at this point, since a failed conversion has returned above.
        input.quantity = *amount;
        return c.take(c.database().lots()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Lot, std::move(created)); });
}

KPY_API_METHOD(lots_get_lot) {
  // Stays empty when no lot has the id. That is not a failure of the call: optional_record turns
  // it into None.
  std::optional<Lot> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().lots()->get(id), found); },
      [&] { return optional_record(cls::Lot, found); });
}

KPY_API_NOARGS(lots_list_lots) {
  std::vector<Lot> rows;
  // A default filter, as there are no arguments to narrow the list or to page through it.
  return run_method(
      kList, self, [&](Call& c) { return c.take(c.database().lots()->list(lots::LotFilter{}), rows); },
      [&] { return lot_list(rows); });
}

KPY_API_METHOD(lots_get_lots_by_sku) {
  // The text goes to storage as the caller wrote it, with no trimming or change of case here.
  std::string sku;
  std::vector<Lot> rows;
  return run_method<kBySku>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kBySku["sku"], sku); },
      [&](Call& c) { return c.take(c.database().lots()->get_by_sku(sku), rows); },
      [&] { return lot_list(rows); });
}

KPY_API_METHOD(lots_quarantine_lot) {
  std::string_view id_text;
  std::string reason;
  // Filled with the lot as storage returns it after the change. A Lot object that Python already
  // holds is a separate copy and still shows the earlier status.
  Lot quarantined;
  return run_method<kQuarantine>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kQuarantine["id"], id_text) &&
                            text_arg(s, kQuarantine["reason"], reason); },
      [&](Call& c) {
        Uuid id;
        // The && keeps storage untouched when the id does not parse, and passes either failure on
        // as the same false. reason goes to the engine along with the id; the returned Lot has no
        // attribute for it.
        return plain_uuid_text(id_text, id) && c.take(c.database().lots()->quarantine(id, reason), quarantined);
      },
      [&] { return create_py_object(cls::Lot, std::move(quarantined)); });
}

KPY_API_METHOD(lots_get_expiring_lots) {
  // Signed, and passed on without a test of its sign, so the meaning of zero or a negative number
  // is left to the storage query.
  std::int32_t days_ahead = 0;
  std::vector<Lot> rows;
  return run_method<kExpiring>(
      KPY_ROAD_ARGS, [&](auto s) { return i32_arg(s, kExpiring["days_ahead"], days_ahead); },
      [&](Call& c) { return c.take(c.database().lots()->get_expiring(days_ahead), rows); },
      [&] { return lot_list(rows); });
}

}  // namespace kestrune::py
