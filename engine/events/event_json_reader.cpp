// The event JSON reader. The text is read once into a buffered document; the
// tag is found in it (the "type" member of the object form, or the first
// element of the array form) and the remaining members or elements are
// decoded by the selected kind's field table. Faults are reported in the
// order a streaming reader meets them: the text and the tag (with a
// position), then the fields (without), then trailing text (with a position).
#include <array>
#include <optional>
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
  static_assert(
      []<std::size_t... J>(std::index_sequence<J...>) {
        return ((std::string_view(std::get<J>(KindFields<Kind>::fields).name) != "type") && ...);
      }(std::make_index_sequence<kFieldCount>{}),
      "the tag member stays among the fields read, so no field may be named type");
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


// Where a text offset stands: line from 1, column as the JSON reader counts.
json::Position position_at(std::string_view text, std::size_t offset) {
  json::Position p{1, 0};
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++p.line;
      line_start = k + 1;
    }
  }
  p.column = static_cast<std::uint32_t>(offset - line_start);
  return p;
}

// The text offset of a position within `sub`.
std::size_t offset_in(std::string_view sub, json::Position p) {
  std::size_t k = 0;
  for (std::uint32_t line = 1; line < p.line && k < sub.size(); ++k) {
    if (sub[k] == '\n') ++line;
  }
  return k + p.column;
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

// One complete value starting at `at`, its span moved to the whole text's
// positions; `end` receives the offset just after it. Nothing when the value
// itself does not read.
std::optional<Value> value_at(std::string_view text, std::size_t at, std::size_t* end) {
  std::string_view sub = text.substr(at);
  auto leading = json::parse_leading(sub);
  if (!leading.ok()) return std::nullopt;
  Value v = std::move(leading->value);
  const std::size_t start = at + offset_in(sub, v.start());
  *end = at + offset_in(sub, v.end());
  v.set_span(position_at(text, start), position_at(text, *end));
  return v;
}

// A text that does not read as JSON may still hold a tag fault before its
// first syntax fault, which a streaming reader meets first. Walks the
// top-level members (or the first element) in order, as far as they read.
std::optional<JsonError> tag_fault_before_syntax_fault(std::string_view text) {
  const Decoder dec(json::DecodeSource::Text);
  std::size_t i = skip_blanks(text, 0);
  if (i >= text.size()) return std::nullopt;
  if (text[i] == '[') {
    i = skip_blanks(text, i + 1);
    std::size_t end = 0;
    auto tag = value_at(text, i, &end);
    if (!tag) return std::nullopt;
    auto kind = read_tag(dec, *tag);
    if (!kind.ok()) return std::move(kind).error();
    return std::nullopt;
  }
  if (text[i] != '{') return std::nullopt;
  ++i;
  bool tagged = false;
  for (bool first = true;; first = false) {
    i = skip_blanks(text, i);
    if (!first) {
      if (i >= text.size() || text[i] != ',') return std::nullopt;
      i = skip_blanks(text, i + 1);
    }
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    std::size_t end = 0;
    auto key = value_at(text, i, &end);
    if (!key || !key->is_string()) return std::nullopt;
    i = skip_blanks(text, end);
    const json::Position key_end = position_at(text, i);
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    const bool is_tag = key->as_string() == "type";
    if (is_tag && tagged) return JsonError("duplicate field `type`", key_end);
    auto value = value_at(text, i + 1, &end);
    if (!value) return std::nullopt;
    if (is_tag) {
      auto kind = read_tag(dec, *value);
      if (!kind.ok()) return std::move(kind).error();
      tagged = true;
    }
    i = end;
  }
}
}  // namespace

Result<CommerceEvent, JsonError> parse_commerce_event_json(std::string_view text) {
  auto read = json::parse_leading(text);
  if (!read.ok()) {
    if (auto fault = tag_fault_before_syntax_fault(text)) return Err(std::move(*fault));
    return Err(std::move(read).error());
  }
  json::LeadingValue doc = std::move(read).value();
  const Decoder text_dec(json::DecodeSource::Text);
  Value& root = doc.value;
  std::size_t kind = 0;
  Value body;
  if (root.is_object()) {
    json::Object& members = root.as_object();
    std::size_t tag_at = members.size();
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (members[k].key != "type") continue;
      if (tag_at != members.size()) return Err(JsonError("duplicate field `type`", members[k].key_end));
      KR_ASSIGN(kind, read_tag(text_dec, members[k].value));
      tag_at = k;
    }
    if (tag_at == members.size()) return Err(JsonError("missing field `type`", root.end()));
    // The fields are decoded from the other members, in document order. No
    // kind has a field named "type" and unknown members are skipped, so the
    // tag can stay where it is rather than shifting every member after it.
    body = std::move(root);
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
