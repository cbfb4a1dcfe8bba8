// The JSON text of products.attributes, products.seo and
// product_variants.options: compact writers with members in declared order,
// and the readers of those columns (objects or field arrays, see model.hpp).
#include "engine/core/json_decode.hpp"
#include "engine/core/json_write.hpp"
#include "engine/domains/catalog/products/model.hpp"

namespace kestrune::catalog {

namespace {

using json::Decoder;
using json::Field;
using json::JsonError;
using json::Presence;
using json::RecordShape;
using json::Value;

// Keeps an absent text apart from an empty one: no value gives the bare word null, while a present
// empty string gives a pair of quotes.
void write_optional_string(std::string& out, const std::optional<std::string>& s) {
  if (s) json::write_json_string(out, *s);
  else out += "null";
}

// The literals are appended as text because adding the bool itself to the string would append a
// single character with code 0 or 1.
void write_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

// Field readers that store into a target.
auto string_into(const Decoder& dec, std::string& target) {
  // The lambda holds the decoder and the target by reference, so it must not outlive either. The
  // decode functions below build it inside their decode_struct call.
  return [&dec, &target](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(target, dec.string(v));
    return Unit{};
  };
}
auto optional_string_into(const Decoder& dec, std::optional<std::string>& target) {
  // Has no branch for null. The field relies on Presence::Optional to settle a null or missing
  // member before this reader is reached.
  return [&dec, &target](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(target, dec.string(v));
    return Unit{};
  };
}
auto bool_into(const Decoder& dec, bool& target) {
  return [&dec, &target](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(target, dec.boolean(v));
    return Unit{};
  };
}

// Shared by the attribute and option readers: decode_one fills one default-constructed T per array
// item, and input order is kept.
template <typename T, typename DecodeOne>
Result<std::vector<T>, JsonError> read_list(std::string_view text, DecodeOne decode_one) {
  std::vector<T> out;
  // Matches exactly these two characters; an empty text or "[ ]" goes on to the decoder.
  if (text == "[]") return out;  // what the writers store for an empty list
  KR_TRY(json::decode_text(text, [&](const Decoder& dec, const Value& v) -> Status<JsonError> {
    return dec.sequence(v, [&](const Value& item) -> Status<JsonError> {
      // A fresh record for each item keeps a group read for one attribute from carrying over to a
      // later one that has none.
      T record;
      KR_TRY(decode_one(dec, item, record));
      out.push_back(std::move(record));
      return Unit{};
    });
  }));
  return out;
}

}  // namespace

Status<JsonError> decode_product_attribute(const Decoder& dec, const Value& v, ProductAttribute& a) {
  static const RecordShape shape{"struct ProductAttribute"};
  // The order of the fields is part of the format, since the array form is read by position:
  // ["Size","M",null,true,false] gives name Size, value M, no group, visible and not a variation.
  return json::decode_struct(dec, v, shape,
                             {
                                 Field{"name", Presence::Required, string_into(dec, a.name)},
                                 Field{"value", Presence::Required, string_into(dec, a.value)},
                                 Field{"group", Presence::Optional, optional_string_into(dec, a.group)},
                                 Field{"is_visible", Presence::Required, bool_into(dec, a.is_visible)},
                                 Field{"is_variation", Presence::Required, bool_into(dec, a.is_variation)},
                             });
}

// Keywords are appended and nothing here clears the target, so pass a fresh record. After a
// failure it may hold the words read before the bad one.
Status<JsonError> decode_seo_metadata(const Decoder& dec, const Value& v, SeoMetadata& seo) {
  static const RecordShape shape{"struct SeoMetadata"};
  auto keywords = [&dec, &seo](const Value& list) -> Status<JsonError> {
    return dec.sequence(list, [&](const Value& item) -> Status<JsonError> {
      KR_ASSIGN(std::string word, dec.string(item));
      seo.keywords.push_back(std::move(word));
      return Unit{};
    });
  };
  return json::decode_struct(dec, v, shape,
                             {
                                 Field{"title", Presence::Optional, optional_string_into(dec, seo.title)},
                                 Field{"description", Presence::Optional,
                                       optional_string_into(dec, seo.description)},
                                 Field{"keywords", Presence::Required, keywords},
                             });
}

Status<JsonError> decode_variant_option(const Decoder& dec, const Value& v, VariantOption& o) {
  static const RecordShape shape{"struct VariantOption"};
  return json::decode_struct(dec, v, shape,
                             {
                                 Field{"name", Presence::Required, string_into(dec, o.name)},
                                 Field{"value", Presence::Required, string_into(dec, o.value)},
                             });
}


// Without attributes the result is "[]", the text read_list matches first. One visible attribute
// without a group gives
// [{"name":"Size","value":"M","group":null,"is_visible":true,"is_variation":false}].
std::string serialize_product_attributes_json(const std::vector<ProductAttribute>& attributes) {
  std::string out = "[";
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const ProductAttribute& a = attributes[i];
    // The comma goes before each item but the first, so none trails before the closing bracket.
    if (i > 0) out += ',';
    out += "{\"name\":";
    json::write_json_string(out, a.name);
    out += ",\"value\":";
    json::write_json_string(out, a.value);
    out += ",\"group\":";
    write_optional_string(out, a.group);
    out += ",\"is_visible\":";
    write_bool(out, a.is_visible);
    out += ",\"is_variation\":";
    write_bool(out, a.is_variation);
    out += '}';
  }
  out += ']';
  return out;
}

std::string serialize_seo_metadata_json(const SeoMetadata& seo) {
  std::string out = "{\"title\":";
  write_optional_string(out, seo.title);
  out += ",\"description\":";
  write_optional_string(out, seo.description);
  // The array is written even when there are no keywords, because decode_seo_metadata marks that
  // member as required.
  out += ",\"keywords\":[";
  for (std::size_t i = 0; i < seo.keywords.size(); ++i) {
    if (i > 0) out += ',';
    json::write_json_string(out, seo.keywords[i]);
  }
  out += "]}";
  return out;
}

// Options keep the order of the vector; names are neither sorted nor checked for duplicates.
std::string serialize_variant_options_json(const std::vector<VariantOption>& options) {
  std::string out = "[";
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":";
    json::write_json_string(out, options[i].name);
    out += ",\"value\":";
    json::write_json_string(out, options[i].value);
    out += '}';
  }
  out += ']';
  return out;
}

Result<std::vector<ProductAttribute>, JsonError> read_product_attributes_json(std::string_view text) {
  return read_list<ProductAttribute>(text, decode_product_attribute);
}

Result<SeoMetadata, JsonError> read_seo_metadata_json(std::string_view text) {
  // Starts empty, as the appending keyword reader needs, and is returned only once the whole text
  // has decoded.
  SeoMetadata seo;
  KR_TRY(json::decode_text(text, [&](const Decoder& dec, const Value& v) { return decode_seo_metadata(dec, v, seo); }));
  return seo;
}

Result<std::vector<VariantOption>, JsonError> read_variant_options_json(std::string_view text) {
  return read_list<VariantOption>(text, decode_variant_option);
}

}  // namespace kestrune::catalog
