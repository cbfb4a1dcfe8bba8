// The event JSON reader. The text is read once into a buffered document; the
// tag is found in it (the "type" member of the object form, or the first
// element of the array form) and the remaining members or elements are
// decoded by the selected kind's field table. Faults are reported in the
// order a streaming reader meets them: the text and the tag (with a
// position), then the fields (without), then trailing text (with a position).
#include <array>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/core/json_decode.hpp"
#include "engine/events/event_fields.hpp"
#include "engine/events/event_kinds.hpp"

namespace kestrune::events {

namespace {

using json::Decoder;
using json::JsonError;
using json::Value;

// Instants: the lenient RFC 3339 reader, and beyond it the signed extended
// years ("+10000-01-01T00:00:00Z") that the writer produces for years outside
// 0 to 9999, so that every written event reads back.
Result<Instant, std::string> parse_event_instant(std::string_view text) {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return Instant::parse_rfc3339_lenient(text);
  std::size_t sep = 1;
  while (sep < text.size() && text[sep] != 'T' && text[sep] != 't' && text[sep] != ' ') ++sep;
  KR_ASSIGN(Date day, Date::parse(text.substr(0, sep)));
  // The time of day and offset are read against the epoch's date, then moved
  // onto the real one.
  std::string rest = "1970-01-01";
  rest.append(text.substr(sep));
  KR_ASSIGN(Instant moment, Instant::parse_rfc3339_lenient(rest));
  return Instant::from_unix_seconds(day.days_since_epoch() * Instant::kSecondsPerDay + moment.unix_seconds(),
                                    moment.subsec_nanos());
}

template <typename Member, Wire W>
Status<JsonError> read_value(const Decoder& dec, const Value& v, Member& out) {
  if constexpr (W == Wire::Uuid || W == Wire::OptionalUuid) {
    if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectUuid));
    auto id = Uuid::parse(v.as_string());
    if (!id.ok()) return Err(dec.error_after(v, "UUID parsing failed: " + id.error()));
    out = *id;
  } else if constexpr (W == Wire::Decimal) {
    KR_ASSIGN(json::DecimalText t, dec.decimal_text(v));
    auto d = Decimal::parse(t.text);
    if (!d.ok() && t.from_string) d = Decimal::parse_scientific(t.text);
    if (!d.ok()) return Err(dec.invalid_value(v, json::kExpectDecimal));
    out = *d;
  } else if constexpr (W == Wire::Text || W == Wire::OptionalText) {
    KR_ASSIGN(std::string s, dec.string(v));
    out = std::move(s);
  } else if constexpr (W == Wire::Timestamp) {
    if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectTimestamp));
    auto at = parse_event_instant(v.as_string());
    if (!at.ok()) return Err(dec.error_after(v, at.error()));
    out = *at;
  } else if constexpr (W == Wire::Date) {
    if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectDate));
    auto day = Date::parse(v.as_string());
    if (!day.ok()) return Err(dec.error_after(v, day.error()));
    out = *day;
  } else if constexpr (W == Wire::Currency) {
    if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectString));
    auto code = CurrencyCode::parse(v.as_string());
    if (!code.ok()) return Err(dec.error_after(v, code.error().message()));
    out = *code;
  } else if constexpr (W == Wire::I32) {
    KR_ASSIGN(out, dec.i32(v));
  } else if constexpr (W == Wire::I64) {
    KR_ASSIGN(out, dec.i64(v));
  } else if constexpr (W == Wire::OptionalU8) {
    KR_ASSIGN(out, dec.u8(v));
  } else if constexpr (W == Wire::U32) {
    KR_ASSIGN(out, dec.u32(v));
  } else if constexpr (W == Wire::U64) {
    KR_ASSIGN(out, dec.u64(v));
  } else if constexpr (W == Wire::Count) {
    KR_ASSIGN(out, dec.usize(v));
  } else if constexpr (W == Wire::TextList) {
    std::vector<std::string> list;
    KR_TRY(dec.sequence(v, [&](const Value& item) -> Status<JsonError> {
      KR_ASSIGN(std::string s, dec.string(item));
      list.push_back(std::move(s));
      return Unit{};
    }));
    out = std::move(list);
  } else {
    static_assert(W == Wire::Enumeration);
    using Names = EventEnumNames<Member>;
    KR_ASSIGN(std::size_t index,
              dec.enumeration(v, std::span<const std::string_view>(Names::accepted.data(), Names::accepted.size())));
    out = static_cast<Member>(Names::value_of_accepted(index));
  }
  return Unit{};
}

constexpr json::Presence presence_of(Wire w) {
  return (w == Wire::OptionalUuid || w == Wire::OptionalText || w == Wire::OptionalU8) ? json::Presence::Optional
                                                                                       : json::Presence::Required;
}

template <typename Kind>
struct KindDecoding {
  Kind* out;
  const Decoder* dec;
};

template <typename Kind, std::size_t J>
json::Field field_reader(KindDecoding<Kind>* ctx) {
  constexpr auto field = std::get<J>(KindFields<Kind>::fields);
  using Def = std::remove_cvref_t<decltype(field)>;
  return json::Field{field.name, presence_of(Def::wire), [ctx](const Value& v) {
                       return read_value<std::remove_cvref_t<decltype(ctx->out->*(field.member))>, Def::wire>(
                           *ctx->dec, v, ctx->out->*(field.member));
                     }};
}

template <std::size_t I>
Result<CommerceEvent, JsonError> decode_kind(const Decoder& dec, const Value& body) {
  using Kind = std::variant_alternative_t<I, CommerceEvent::Payload>;
  constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(KindFields<Kind>::fields)>>;
  static_assert(kFieldCount == kEventKinds[I].field_count, "field table and kind table disagree");
  static_assert(KindFields<Kind>::kind == kEventKinds[I].kind, "field table out of kind order");
  static const std::string expecting = "struct variant CommerceEvent::" + std::string(kEventKinds[I].kind);

  Kind out{};
  KindDecoding<Kind> ctx{&out, &dec};
  const auto fields = [&]<std::size_t... J>(std::index_sequence<J...>) {
    return std::array<json::Field, kFieldCount>{field_reader<Kind, J>(&ctx)...};
  }(std::make_index_sequence<kFieldCount>{});
  KR_TRY(json::decode_struct(dec, body, json::RecordShape{expecting},
                             std::span<const json::Field>(fields.data(), fields.size())));
  return CommerceEvent(std::move(out));
}

using KindDecoder = Result<CommerceEvent, JsonError> (*)(const Decoder&, const Value&);

constexpr auto kDecoders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<KindDecoder, kEventKindCount>{&decode_kind<I>...};
}(std::make_index_sequence<kEventKindCount>{});

const std::unordered_map<std::string_view, std::size_t>& tag_index() {
  static const auto* index = [] {
    auto* m = new std::unordered_map<std::string_view, std::size_t>();
    for (std::size_t i = 0; i < kEventKinds.size(); ++i) m->emplace(kEventKinds[i].tag, i);
    return m;
  }();
  return *index;
}

Result<std::size_t, JsonError> read_tag(const Decoder& dec, const Value& v) {
  if (!v.is_string()) return Err(dec.invalid_type(v, "variant identifier"));
  const auto& index = tag_index();
  auto it = index.find(v.as_string());
  if (it != index.end()) return it->second;
  static const std::array<std::string_view, kEventKindCount> tags = [] {
    std::array<std::string_view, kEventKindCount> t{};
    for (std::size_t i = 0; i < kEventKinds.size(); ++i) t[i] = kEventKinds[i].tag;
    return t;
  }();
  return Err(dec.error_after(v, json::unknown_variant_message(v.as_string(), tags)));
}

}  // namespace

Result<CommerceEvent, JsonError> parse_commerce_event_json(std::string_view text) {
  KR_ASSIGN(json::LeadingValue doc, json::parse_leading(text));
  const Decoder text_dec(json::DecodeSource::Text);
  Value& root = doc.value;
  std::size_t kind = 0;
  Value body;
  if (root.is_object()) {
    bool tagged = false;
    json::Object rest;
    rest.reserve(root.as_object().size());
    for (json::Member& m : root.as_object()) {
      if (m.key != "type") {
        rest.push_back(std::move(m));
        continue;
      }
      if (tagged) return Err(JsonError("duplicate field `type`", m.key_end));
      KR_ASSIGN(kind, read_tag(text_dec, m.value));
      tagged = true;
    }
    if (!tagged) return Err(JsonError("missing field `type`", root.end()));
    body = Value(std::move(rest));
  } else if (root.is_array()) {
    json::Array& items = root.as_array();
    if (items.empty()) return Err(JsonError("missing field `type`", root.end()));
    KR_ASSIGN(kind, read_tag(text_dec, items.front()));
    items.erase(items.begin());
    body = Value(std::move(items));
  } else {
    return Err(text_dec.invalid_type(root, "internally tagged enum CommerceEvent"));
  }
  const Decoder dec(json::DecodeSource::Buffered);
  KR_ASSIGN(CommerceEvent event, kDecoders[kind](dec, body));
  if (doc.has_trailing) return Err(std::move(doc.trailing));
  return event;
}

}  // namespace kestrune::events
