// Python methods of SerialsApi: each converts its arguments, runs one serial
// storage operation and hands back SerialNumber objects. Failures of the
// engine are raised with the error's own message, without a method prefix.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/serials_quality/bindings.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/serials/repository.hpp"

namespace kestrune::py {
namespace {

using serials::SerialNumber;
using serials::SerialStatus;

constexpr Method kCreate{"SerialsApi.create()", kSerialsCreateParams, ""};
constexpr Method kGetBySerial{"SerialsApi.get_by_serial()", kSerialsGetBySerialParams, ""};
constexpr Method kList{"SerialsApi.list()", {}, ""};
constexpr Method kChangeStatus{"SerialsApi.change_status()", kSerialsChangeStatusParams, ""};

constexpr std::string_view kQuarantineWord = "quarantine";

// The status a caller names: any of the thirteen stored texts, or
// "quarantine", in any letter case. Anything else is refused rather than
// read as "available": a typo must not put a unit back on sale.
bool serial_status_arg(std::string_view text, SerialStatus& out) {
  const std::string lowered = to_lower_full(text);
  if (lowered == kQuarantineWord) {
    out = SerialStatus::Quarantined;
    return true;
  }
  auto parsed = serials::parse_serial_status(lowered);
  if (!parsed.ok()) return fail_value("Invalid serial status: " + std::string(text));
  out = parsed.value();
  return true;
}

}  // namespace

std::vector<std::string> settable_serial_status_texts() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < serials::kSerialStatusCount; ++i) {
    out.emplace_back(serials::serial_status_text(static_cast<SerialStatus>(i)));
  }
  out.emplace_back(kQuarantineWord);
  return out;
}

KPY_API_METHOD(serials_create) {
  serials::CreateSerialNumber input;
  SerialNumber created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_arg(s, kCreate["sku"], input.sku) &&
                            optional_text_arg(s, kCreate["serial"], input.serial); },
      [&](Call& c) { return c.take(c.database().serials()->create(std::move(input)), created); },
      [&] { return create_py_object(cls::SerialNumber, std::move(created)); });
}

KPY_API_METHOD(serials_get_by_serial) {
  std::string serial;
  std::optional<SerialNumber> found;
  return run_method<kGetBySerial>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGetBySerial["serial"], serial); },
      [&](Call& c) { return c.take(c.database().serials()->get_by_serial(serial), found); },
      [&] { return optional_record(cls::SerialNumber, found); });
}

KPY_API_NOARGS(serials_list) {
  std::vector<SerialNumber> rows;
  return run_method(
      kList, self, [&](Call& c) { return c.take(c.database().serials()->list(serials::SerialFilter{}), rows); },
      [&] { return create_py_list(cls::SerialNumber, std::move(rows)); });
}

KPY_API_METHOD(serials_change_status) {
  std::string_view id_text;
  std::string_view status_text;
  SerialNumber changed;
  return run_method<kChangeStatus>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kChangeStatus["id"], id_text) &&
                            text_view_arg(s, kChangeStatus["status"], status_text); },
      [&](Call& c) {
        serials::ChangeSerialStatus input;
        return plain_uuid_text(id_text, input.serial_id) && serial_status_arg(status_text, input.status) &&
               c.take(c.database().serials()->change_status(std::move(input)), changed);
      },
      [&] { return create_py_object(cls::SerialNumber, std::move(changed)); });
}

}  // namespace kestrune::py
