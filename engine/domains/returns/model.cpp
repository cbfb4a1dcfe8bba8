#include "engine/domains/returns/model.hpp"

#include <span>
#include <utility>

#include "engine/core/enum_texts.hpp"

namespace kestrune::returns {

namespace {

template <typename E>
std::optional<E> parse_text(std::span<const std::string_view> texts, std::string_view text) {
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (str_eq_ignore_ascii_case(texts[i], text)) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view return_status_text(ReturnStatus s) { return kReturnStatusTexts[static_cast<std::size_t>(s)]; }
std::string_view return_reason_text(ReturnReason r) { return kReturnReasonTexts[static_cast<std::size_t>(r)]; }
std::string_view item_condition_text(ItemCondition c) { return kItemConditionTexts[static_cast<std::size_t>(c)]; }
std::string_view return_disposition_text(ReturnDisposition d) {
  return kReturnDispositionTexts[static_cast<std::size_t>(d)];
}

std::optional<ReturnStatus> parse_return_status(std::string_view t) {
  if (str_eq_ignore_ascii_case(t, "intransit")) return ReturnStatus::InTransit;
  if (str_eq_ignore_ascii_case(t, "canceled")) return ReturnStatus::Cancelled;
  return parse_text<ReturnStatus>(kReturnStatusTexts, t);
}
std::optional<ReturnReason> parse_return_reason(std::string_view t) {
  // The forms without underscores that older rows carry.
  static constexpr std::array<std::pair<std::string_view, ReturnReason>, 5> kJoined = {{
      {"wrongitem", ReturnReason::WrongItem},
      {"notasdescribed", ReturnReason::NotAsDescribed},
      {"changedmind", ReturnReason::ChangedMind},
      {"betterpricefound", ReturnReason::BetterPriceFound},
      {"nolongerneeded", ReturnReason::NoLongerNeeded},
  }};
  for (const auto& [text, reason] : kJoined)
    if (str_eq_ignore_ascii_case(t, text)) return reason;
  return parse_text<ReturnReason>(kReturnReasonTexts, t);
}
std::optional<ItemCondition> parse_item_condition(std::string_view t) {
  return parse_text<ItemCondition>(kItemConditionTexts, t);
}
std::optional<ReturnDisposition> parse_return_disposition(std::string_view t) {
  if (str_eq_ignore_ascii_case(t, "returntovendor")) return ReturnDisposition::ReturnToVendor;
  return parse_text<ReturnDisposition>(kReturnDispositionTexts, t);
}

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
