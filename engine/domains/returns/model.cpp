// Texts of the return enumerations, read with ASCII case folded and with the
// forms without underscores that older rows carry; the status transitions.
#include "engine/domains/returns/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::returns {

namespace {

constexpr EnumSpelling kStatusSpellings[] = {spelling("intransit", ReturnStatus::InTransit),
                                             spelling("canceled", ReturnStatus::Cancelled)};
constexpr EnumTable<ReturnStatus> kStatusTable{
    {.texts = kReturnStatusTexts, .spellings = kStatusSpellings, .fold = TextFold::AsciiCase}};
using RR = ReturnReason;
constexpr EnumSpelling kReasonSpellings[] = {
    spelling("wrongitem", RR::WrongItem),           spelling("notasdescribed", RR::NotAsDescribed),
    spelling("changedmind", RR::ChangedMind),       spelling("betterpricefound", RR::BetterPriceFound),
    spelling("nolongerneeded", RR::NoLongerNeeded),
};
constexpr EnumTable<ReturnReason> kReasonTable{
    {.texts = kReturnReasonTexts, .spellings = kReasonSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<ItemCondition> kConditionTable{{.texts = kItemConditionTexts, .fold = TextFold::AsciiCase}};
constexpr EnumSpelling kDispositionSpellings[] = {spelling("returntovendor", ReturnDisposition::ReturnToVendor)};
constexpr EnumTable<ReturnDisposition> kDispositionTable{
    {.texts = kReturnDispositionTexts, .spellings = kDispositionSpellings, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view return_status_text(ReturnStatus s) { return kStatusTable.text(s); }
std::string_view return_reason_text(ReturnReason r) { return kReasonTable.text(r); }
std::string_view item_condition_text(ItemCondition c) { return kConditionTable.text(c); }
std::string_view return_disposition_text(ReturnDisposition d) { return kDispositionTable.text(d); }

std::optional<ReturnStatus> parse_return_status(std::string_view t) { return kStatusTable.find(t); }
std::optional<ReturnReason> parse_return_reason(std::string_view t) { return kReasonTable.find(t); }
std::optional<ItemCondition> parse_item_condition(std::string_view t) { return kConditionTable.find(t); }
std::optional<ReturnDisposition> parse_return_disposition(std::string_view t) { return kDispositionTable.find(t); }

bool can_transition_to(ReturnStatus from, ReturnStatus to) {
  if (from == to) return true;
  using S = ReturnStatus;
  switch (from) {
    case S::Requested: return to == S::Approved || to == S::Rejected || to == S::Cancelled;
    case S::Approved: return to == S::InTransit || to == S::Cancelled;
    case S::InTransit: return to == S::Received;
    case S::Received: return to == S::Inspecting || to == S::Completed;
    case S::Inspecting: return to == S::Rejected || to == S::Completed;
    case S::Rejected:
    case S::Completed:
    case S::Cancelled: return false;
  }
  return false;
}

}  // namespace kestrune::returns
