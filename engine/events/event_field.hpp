// Field descriptors of the event kinds (see event_fields.hpp) and the JSON
// names of the enumerations events carry. A descriptor names a member of a
// kind's struct and the wire type it is written and read as; the wire type
// only differs from what the member's C++ type implies for the unsigned
// counts, whose reader messages name the type "usize" instead of "u64".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/money.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::events {

// Gives each event field a compile-time descriptor: a JSON name, a pointer to member and a wire
// tag. The factories in f build descriptors and fix the tag from the factory chosen, while the
// compiler deduces the event struct from the member pointer. Enumeration fields also need an
// EventEnumNames specialization, which turns a value into its name and an accepted name back into
// a value. The tag is part of the descriptor's type, so code that walks the fields can choose its
// handling at compile time.
enum class Wire : std::uint8_t {
  Uuid, OptionalUuid, Decimal, Text, OptionalText, Timestamp, Date, Currency,
  I32, I64, OptionalU8, U32, U64, Count, TextList, Enumeration
};

// Member alone cannot select the wire form, because U64 and Count both sit on std::uint64_t; W
// keeps such descriptors distinct types.
template <typename Kind, typename Member, Wire W>
struct FieldDef {
  static constexpr Wire wire = W;
  // Holds a view, not a copy, so the text must outlive the descriptor; string literals do.
  std::string_view name;
  Member Kind::*member;
};

namespace f {
// Accepts only a plain Uuid member. Passing a std::optional<Uuid> member does not compile, so a
// field cannot lose its optional state by mistake.
template <typename K> constexpr auto uuid(std::string_view n, Uuid K::*m) { return FieldDef<K, Uuid, Wire::Uuid>{n, m}; }
template <typename K> constexpr auto optional_uuid(std::string_view n, std::optional<Uuid> K::*m) {
  return FieldDef<K, std::optional<Uuid>, Wire::OptionalUuid>{n, m};
}
template <typename K> constexpr auto decimal(std::string_view n, Decimal K::*m) {
  return FieldDef<K, Decimal, Wire::Decimal>{n, m};
}
// Free text has no name table behind it, unlike enumeration.
template <typename K> constexpr auto text(std::string_view n, std::string K::*m) {
  return FieldDef<K, std::string, Wire::Text>{n, m};
}
template <typename K> constexpr auto optional_text(std::string_view n, std::optional<std::string> K::*m) {
  return FieldDef<K, std::optional<std::string>, Wire::OptionalText>{n, m};
}
template <typename K> constexpr auto timestamp(std::string_view n, Instant K::*m) {
  return FieldDef<K, Instant, Wire::Timestamp>{n, m};
}
template <typename K> constexpr auto date(std::string_view n, Date K::*m) { return FieldDef<K, Date, Wire::Date>{n, m}; }
template <typename K> constexpr auto currency(std::string_view n, CurrencyCode K::*m) {
  return FieldDef<K, CurrencyCode, Wire::Currency>{n, m};
}
template <typename K> constexpr auto i32(std::string_view n, std::int32_t K::*m) {
  return FieldDef<K, std::int32_t, Wire::I32>{n, m};
}
template <typename K> constexpr auto i64(std::string_view n, std::int64_t K::*m) {
  return FieldDef<K, std::int64_t, Wire::I64>{n, m};
}
// The optional keeps an absent value apart from a present 0.
template <typename K> constexpr auto optional_u8(std::string_view n, std::optional<std::uint8_t> K::*m) {
  return FieldDef<K, std::optional<std::uint8_t>, Wire::OptionalU8>{n, m};
}
template <typename K> constexpr auto u32(std::string_view n, std::uint32_t K::*m) {
  return FieldDef<K, std::uint32_t, Wire::U32>{n, m};
}
template <typename K> constexpr auto u64(std::string_view n, std::uint64_t K::*m) {
  return FieldDef<K, std::uint64_t, Wire::U64>{n, m};
}
// Takes the same member type as u64, so swapping the two compiles silently and changes only the
// wire tag.
template <typename K> constexpr auto count(std::string_view n, std::uint64_t K::*m) {
  return FieldDef<K, std::uint64_t, Wire::Count>{n, m};
}
template <typename K> constexpr auto text_list(std::string_view n, std::vector<std::string> K::*m) {
  return FieldDef<K, std::vector<std::string>, Wire::TextList>{n, m};
}
// E is deduced from the member, so this one factory serves every enum, and E then identifies the
// EventEnumNames specialization to use.
template <typename K, typename E> constexpr auto enumeration(std::string_view n, E K::*m) {
  return FieldDef<K, E, Wire::Enumeration>{n, m};
}
}  // namespace f

// JSON names of an enumeration inside events: `written[v]` is the name of
// value v; `accepted` lists every name the reader takes, in the order its
// unknown-name message lists them, and `accepted_value` the value of each.
template <typename E>
struct EventEnumNames;


// For enums whose accepted names are exactly the written ones. accepted is a reference to written,
// so an accepted index is already the enum value and the cast is the whole mapping. Names must
// follow the numeric order of the enumerators, starting at 0 without gaps.
#define KR_EVENT_ENUM_SAME_NAMES(E, ...)                                           \
  template <>                                                                      \
  struct EventEnumNames<E> {                                                       \
    static constexpr auto written = std::to_array<std::string_view>({__VA_ARGS__}); \
    static constexpr auto& accepted = written;                                     \
    static constexpr std::uint8_t value_of_accepted(std::size_t i) {               \
      return static_cast<std::uint8_t>(i);                                         \
    }                                                                              \
  };

// Position is the value: "processing" stands at index 2, so it is written for value 2 and reads
// back as 2. A name inserted in the middle shifts every later one.
KR_EVENT_ENUM_SAME_NAMES(OrderStatus, std::string_view("pending"), "confirmed", "processing",
                         "partially_shipped", "shipped", "delivered", "cancelled", "refunded")
KR_EVENT_ENUM_SAME_NAMES(PaymentStatus, std::string_view("pending"), "authorized", "paid", "partially_paid",
                         "refunded", "partially_refunded", "failed")
KR_EVENT_ENUM_SAME_NAMES(FulfillmentStatus, std::string_view("unfulfilled"), "partially_fulfilled", "fulfilled",
                         "shipped", "delivered")
KR_EVENT_ENUM_SAME_NAMES(CustomerStatus, std::string_view("active"), "inactive", "suspended", "deleted")
KR_EVENT_ENUM_SAME_NAMES(ReturnReason, std::string_view("defective"), "wrong_item", "not_as_described",
                         "changed_mind", "better_price_found", "no_longer_needed", "damaged", "other")
KR_EVENT_ENUM_SAME_NAMES(ReturnStatus, std::string_view("requested"), "approved", "rejected", "in_transit",
                         "received", "inspecting", "completed", "cancelled")
KR_EVENT_ENUM_SAME_NAMES(CartStatus, std::string_view("active"), "ready_for_payment", "payment_pending",
                         "completed", "abandoned", "cancelled", "expired")
KR_EVENT_ENUM_SAME_NAMES(InvoiceStatus, std::string_view("draft"), "sent", "viewed", "partially_paid", "paid",
                         "overdue", "voided", "written_off", "disputed")
KR_EVENT_ENUM_SAME_NAMES(SubscriptionStatus, std::string_view("trial"), "active", "paused", "past_due",
                         "cancelled", "expired", "pending")
KR_EVENT_ENUM_SAME_NAMES(X402Network, std::string_view("kes_chain"), "kes_chain_testnet", "base", "arc",
                         "arc_testnet", "base_sepolia", "ethereum", "ethereum_sepolia", "arbitrum", "optimism")
KR_EVENT_ENUM_SAME_NAMES(TrustLevel, std::string_view("sandbox"), "standard", "verified", "enterprise")

#undef KR_EVENT_ENUM_SAME_NAMES

// Two assets have a second accepted name, listed before the written one.
template <>
struct EventEnumNames<X402Asset> {
  // Six names for values 0 to 5; the alternative spellings are never written.
  static constexpr std::array<std::string_view, 6> written = {"usdc", "usdt", "krusd", "wkrusd", "dai", "eth"};
  // Indexes here differ from enum values after the first alias, so they must go through
  // value_of_accepted.
  static constexpr std::array<std::string_view, 8> accepted = {"usdc", "usdt", "kr_usd", "krusd",
                                                               "wkr_usd", "wkrusd", "dai", "eth"};
  // The caller must pass an index below 8, since the array access is not bounds-checked.
  static constexpr std::uint8_t value_of_accepted(std::size_t i) {
    // Runs parallel to accepted: "kr_usd" at 2 and "krusd" at 3 both give 2, and written[2] is
    // "krusd". "eth" at 7 gives 5. A new accepted name needs an entry here at the same position.
    constexpr std::array<std::uint8_t, 8> values = {0, 1, 2, 2, 3, 3, 4, 5};
    return values[i];
  }
};

}  // namespace kestrune::events
