// products.create: payload and result forms, the run and its apply body.
#include "engine/kernel/commands/products_create.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/unicode_case.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

namespace {

using catalog::CreateProduct;
using catalog::CreateProductVariant;
using catalog::Product;
using catalog::ProductAttribute;
using catalog::SeoMetadata;
using catalog::VariantOption;
using json::Field;
using json::Presence;
using json::RecordShape;
using storage::SqliteAccessError;

// Turns a product request into rows, an outbox event and a receipt. The run function first judges
// the envelope and payload, then derives the slug and column texts, and last hands the apply body
// to run_governed_unit. The apply body looks for slug and SKU conflicts, stops there in a preview,
// and otherwise inserts the product, its variants and one event on the unit's connection. The JSON
// writers and readers around it come in pairs: a stored result is read with read_product and
// written again with product_json, so a field changed in one has to change in the other.
constexpr std::string_view kAggregateType = "product";
// Both tables are indexed by the enum's numeric value when writing, and read_enum gets the same
// tables for reading. Their order therefore has to follow the enum declarations in catalog; a
// value inserted in the middle of an enum without its text here would shift the names after it.
constexpr std::array<std::string_view, 4> kProductTypeNames = {"simple", "variable", "bundle", "digital"};
constexpr std::array<std::string_view, 3> kProductStatusNames = {"draft", "active", "archived"};

// The shape shared by the catalog decoders and read_variant: the record is filled through the last
// parameter, and the status says whether that worked. record_list and record below turn it into
// the value-returning form that a field reader needs.
template <typename T>
using RecordDecoder = Status<JsonError> (*)(const Decoder&, const json::Value&, T&);

// A list of records, each an object or an array of its fields.
template <typename T>
auto record_list(RecordDecoder<T> decode_one) {
  // The decoder is captured by value, as a plain function pointer, so the returned reader stays
  // usable after record_list has returned.
  return [decode_one](const Decoder& dec, const json::Value& v) -> Result<std::vector<T>, JsonError> {
    std::vector<T> out;
    KR_TRY(dec.sequence(v, [&](const json::Value& item) -> Status<JsonError> {
      // A fresh record per element keeps optional fields of one element from showing up in the
      // next. The first element that fails ends the whole read with its error, and the records
      // gathered so far are dropped.
      T record;
      KR_TRY(decode_one(dec, item, record));
      out.push_back(std::move(record));
      return Unit{};
    }));
    return out;
  };
}

// The single-record counterpart of record_list, used for the SEO block, which is one nested record
// and not a list.
template <typename T>
auto record(RecordDecoder<T> decode_one) {
  return [decode_one](const Decoder& dec, const json::Value& v) -> Result<T, JsonError> {
    T out;
    KR_TRY(decode_one(dec, v, out));
    return out;
  };
}

Result<catalog::ProductType, JsonError> read_product_type(const Decoder& dec, const json::Value& v) {
  return read_enum<catalog::ProductType>(dec, v, kProductTypeNames);
}

Result<catalog::ProductStatus, JsonError> read_product_status(const Decoder& dec, const json::Value& v) {
  return read_enum<catalog::ProductStatus>(dec, v, kProductStatusNames);
}

Status<JsonError> read_variant(const Decoder& dec, const json::Value& v, CreateProductVariant& out) {
  static const RecordShape shape{"struct CreateProductVariant"};
  // A variant may also arrive as an array of its fields, where position takes the place of the
  // name. The order of this list is thus part of the input format, and it matches the order
  // variant_payload_json writes.
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "sku", Presence::Required, out.sku),
          into<read_text>(dec, "name", Presence::Optional, out.name),
          into<read_decimal>(dec, "price", Presence::Required, out.price),
          into<read_decimal>(dec, "compare_at_price", Presence::Optional, out.compare_at_price),
          into<read_decimal>(dec, "cost", Presence::Optional, out.cost),
          into<read_text>(dec, "barcode", Presence::Optional, out.barcode),
          into<read_decimal>(dec, "weight", Presence::Optional, out.weight),
          into<read_text>(dec, "weight_unit", Presence::Optional, out.weight_unit),
          into(dec, "options", Presence::Optional, out.options, record_list(&catalog::decode_variant_option)),
          into<read_bool>(dec, "is_default", Presence::Optional, out.is_default),
      });
}

json::Value attribute_json(const ProductAttribute& a) {
  json::Value out = json::Value::object();
  out.add("name", text_json(a.name));
  out.add("value", text_json(a.value));
  out.add("group", opt_text_json(a.group));
  out.add("is_visible", json::Value(a.is_visible));
  out.add("is_variation", json::Value(a.is_variation));
  return out;
}

json::Value attributes_json(const std::vector<ProductAttribute>& attributes) {
  json::Value out = json::Value::array();
  for (const ProductAttribute& a : attributes) out.push_back(attribute_json(a));
  return out;
}

json::Value seo_json(const SeoMetadata& seo) {
  json::Value out = json::Value::object();
  out.add("title", opt_text_json(seo.title));
  out.add("description", opt_text_json(seo.description));
  out.add("keywords", text_list_json(seo.keywords));
  return out;
}

// Writes all ten fields whether or not the caller gave them, an absent one as null. The SKU goes
// in as sent, untrimmed: " ABC" and "ABC" give different payload forms even though both would be
// stored as "ABC".
json::Value variant_payload_json(const CreateProductVariant& v) {
  json::Value out = json::Value::object();
  out.as_object().reserve(10);
  out.add("sku", text_json(v.sku));
  out.add("name", opt_text_json(v.name));
  out.add("price", decimal_json(v.price));
  out.add("compare_at_price", opt_decimal_json(v.compare_at_price));
  out.add("cost", opt_decimal_json(v.cost));
  out.add("barcode", opt_text_json(v.barcode));
  out.add("weight", opt_decimal_json(v.weight));
  out.add("weight_unit", opt_text_json(v.weight_unit));
  // Keeps an absent list apart from an empty one: no options gives null, an empty list gives an
  // empty array. In the stored row the two become the same, because the insert falls back to an
  // empty list.
  if (v.options) {
    json::Value options = json::Value::array();
    for (const VariantOption& o : *v.options) {
      json::Value option = json::Value::object();
      option.add("name", text_json(o.name));
      option.add("value", text_json(o.value));
      options.push_back(std::move(option));
    }
    out.add("options", std::move(options));
  } else {
    out.add("options", json::Value());
  }
  out.add("is_default", v.is_default ? json::Value(*v.is_default) : json::Value());
  return out;
}

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

// Binds NULL explicitly instead of leaving the index alone. SQLite keeps parameter values when a
// statement is reset, so a cached statement reused for the next variant could otherwise carry over
// the previous variant's cost or weight. Amounts are bound as decimal text, not as floating point.
void bind_optional_decimal(storage::Statement& s, int index, const std::optional<Decimal>& d) {
  if (d)
    s.bind_text(index, d->to_string());
  else
    s.bind_null(index);
}

// Runs a query of the form SELECT EXISTS(...) with one text key. Such a query yields one row
// holding 0 or 1, so the answer is in the value and not in whether a row came back. A storage
// failure is returned as an error and is never taken for "not found".
Result<bool, SqliteAccessError> exists(storage::Connection& connection, std::string_view sql, std::string_view key) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(sql));
  statement.bind_text(1, key);
  KR_ASSIGN(bool row, statement.step());
  if (!row) return false;
  KR_ASSIGN(std::int64_t flag, statement.get_i64(0));
  return flag != 0;
}

// What the run prepares before its write unit.
struct PreparedProduct {
  // The final slug, used alike for the conflict lookup, the row, the event and the result, so that
  // what was checked is what is stored.
  std::string slug;
  // The serialized attribute list; an absent list is serialized as an empty one, so the column
  // gets a text in both cases.
  std::string attributes_text;
  // Stays empty when the payload has no SEO block, and the column is then bound as NULL.
  std::optional<std::string> seo_text;
};

// Runs inside the governed unit, with the payload already judged. A conflict comes back as a
// rejected receipt through apply.reject, while a failed statement comes back as a
// SqliteAccessError. The reads have to stay ahead of the preview exit and the inserts after it.
Result<ExecutionReceipt, SqliteAccessError> apply_products_create(GovernedApply& apply, const CreateProduct& payload,
                                                                  const PreparedProduct& prepared) {
  storage::Connection& connection = apply.connection();
  // The slug answer is kept and not acted on yet. The SKU lookups run first, so a storage error in
  // them is reported ahead of any conflict.
  KR_ASSIGN(bool slug_taken,
            exists(connection, "SELECT EXISTS(SELECT 1 FROM products WHERE slug = ?)", prepared.slug));
  std::optional<std::string> taken_sku;
  if (payload.variants) {
    for (const CreateProductVariant& variant : *payload.variants) {
      const std::string sku = trimmed(variant.sku);
      KR_ASSIGN(bool taken,
                exists(connection, "SELECT EXISTS(SELECT 1 FROM product_variants WHERE sku = ?)", sku));
      if (taken) {
        // The first taken SKU in payload order is the one named. With variants A, B and C where B
        // and C are already stored, the loop stops at B and the message names B.
        taken_sku = sku;
        break;
      }
    }
  }
  // The slug conflict goes first: when both the slug and a SKU are taken, the receipt carries the
  // slug code alone.
  if (slug_taken)
    return apply.reject("commerce.product.slug_conflict", "product slug '" + prepared.slug + "' already exists");
  if (taken_sku)
    return apply.reject("commerce.product.sku_conflict", "product SKU '" + *taken_sku + "' already exists");
  // A preview has passed the same conflict checks as a real run by now, and leaves before an id is
  // generated or a row is inserted.
  if (apply.preview()) return apply.previewed();

  Product product;
  product.id = Uuid::new_v4();
  product.name = payload.name;
  product.slug = prepared.slug;
  product.description = payload.description.value_or("");
  // The status is fixed here and does not come from the payload, which has no field for it.
  product.status = catalog::ProductStatus::Draft;
  product.product_type = payload.product_type.value_or(catalog::ProductType::Simple);
  product.attributes = payload.attributes.value_or(std::vector<ProductAttribute>{});
  product.seo = payload.seo;
  product.created_at = Instant::now();
  // Copied instead of read from the clock again, so both times are equal on a new product. The
  // variant rows use the same instant through at_text.
  product.updated_at = product.created_at;
  const std::string id_text = product.id.to_string();
  const std::string at_text = product.created_at.to_rfc3339();

  {
    // The braces end this statement's life before the variants are inserted. Columns 7 and 8 take
    // the texts prepared before the unit, which come from the same payload fields as
    // product.attributes and product.seo, so row and receipt describe the same data.
    KR_ASSIGN(storage::Statement insert,
              connection.prepare_cached("INSERT INTO products (id, name, slug, description, status, product_type, "
                                        "attributes, seo, created_at, updated_at) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.bind_text(1, id_text)
        .bind_text(2, product.name)
        .bind_text(3, product.slug)
        .bind_text(4, product.description)
        .bind_text(5, catalog::product_status_text(product.status))
        .bind_text(6, catalog::product_type_text(product.product_type))
        .bind_text(7, prepared.attributes_text)
        .bind_optional_text(8, prepared.seo_text)
        .bind_text(9, at_text)
        .bind_text(10, at_text);
    KR_TRY(insert.execute());
  }

  // Filled in the same loop that inserts the variants, so the event lists them in payload order
  // with the trimmed SKU that was stored. It stays an empty array for a product without variants.
  json::Value outbox_variants = json::Value::array();
  if (payload.variants) {
    bool first = true;
    for (const CreateProductVariant& v : *payload.variants) {
      const std::string sku = trimmed(v.sku);
      // There are fifteen columns but fourteen parameters, because is_active is the literal 1. The
      // bind numbers after it are therefore one lower than the column positions: created_at is the
      // fourteenth column and parameter 13.
      KR_ASSIGN(storage::Statement insert,
                connection.prepare_cached(
                    "INSERT INTO product_variants (id, product_id, sku, name, price, compare_at_price, cost, "
                    "barcode, weight, weight_unit, options, is_default, is_active, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"));
      // Each variant gets its own new id and points to the product through id_text. A variant
      // without a name takes its trimmed SKU as its name: sku " ABC " with no name is stored with
      // "ABC" in both columns.
      insert.bind_text(1, Uuid::new_v4().to_string())
          .bind_text(2, id_text)
          .bind_text(3, sku)
          .bind_text(4, v.name.value_or(sku))
          .bind_text(5, v.price.to_string());
      bind_optional_decimal(insert, 6, v.compare_at_price);
      bind_optional_decimal(insert, 7, v.cost);
      insert.bind_optional_text(8, v.barcode);
      bind_optional_decimal(insert, 9, v.weight);
      insert.bind_optional_text(10, v.weight_unit)
          .bind_text(11, catalog::serialize_variant_options_json(v.options.value_or(std::vector<VariantOption>{})))
          .bind_int(12, first ? 1 : 0)
          .bind_text(13, at_text)
          .bind_text(14, at_text);
      KR_TRY(insert.execute());
      first = false;
      json::Value entry = json::Value::object();
      entry.add("sku", text_json(sku));
      entry.add("price", decimal_json(v.price));
      outbox_variants.push_back(std::move(entry));
    }
  }

  json::Value event = json::Value::object();
  event.add("product_id", text_json(id_text));
  event.add("name", text_json(product.name));
  event.add("slug", text_json(product.slug));
  event.add("status", text_json(catalog::product_status_text(product.status)));
  event.add("variants", std::move(outbox_variants));
  // Written on the same apply object after the rows, with the product id as the aggregate id. A
  // failure here returns an error in place of the succeeded receipt.
  KR_TRY(apply.write_outbox(events::outbox_type::kProductsCreated, id_text, std::move(event)));
  // The two empty values are the places where returns.transition passes the version before and
  // after; a product record here carries no version.
  return apply.succeeded(product_json(product), id_text, std::nullopt, std::nullopt);
}

}  // namespace

Status<JsonError> read_create_product(const Decoder& dec, const json::Value& v, CreateProduct& out) {
  static const RecordShape shape{"struct CreateProduct"};
  // Only the name is required. The order of the entries is the field order of the array form, so a
  // new field belongs at the end if existing array payloads are to keep their meaning.
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "name", Presence::Required, out.name),
          into<read_text>(dec, "slug", Presence::Optional, out.slug),
          into<read_text>(dec, "description", Presence::Optional, out.description),
          into<read_product_type>(dec, "product_type", Presence::Optional, out.product_type),
          into(dec, "attributes", Presence::Optional, out.attributes,
               record_list(&catalog::decode_product_attribute)),
          into(dec, "seo", Presence::Optional, out.seo, record(&catalog::decode_seo_metadata)),
          into(dec, "variants", Presence::Optional, out.variants, record_list(&read_variant)),
      });
}

// An absent field is written as null, not filled with its default. A request that leaves out
// product_type thus differs from one that says "simple", although both create a simple product.
// Changing a name or a default here changes the payload form that retries are compared by.
json::Value create_product_payload_json(const CreateProduct& p) {
  json::Value out = json::Value::object();
  out.as_object().reserve(7);
  out.add("name", text_json(p.name));
  out.add("slug", opt_text_json(p.slug));
  out.add("description", opt_text_json(p.description));
  out.add("product_type", p.product_type ? text_json(kProductTypeNames[static_cast<std::size_t>(*p.product_type)])
                                         : json::Value());
  out.add("attributes", p.attributes ? attributes_json(*p.attributes) : json::Value());
  out.add("seo", p.seo ? seo_json(*p.seo) : json::Value());
  if (p.variants) {
    json::Value variants = json::Value::array();
    for (const CreateProductVariant& v : *p.variants) variants.push_back(variant_payload_json(v));
    out.add("variants", std::move(variants));
  } else {
    out.add("variants", json::Value());
  }
  return out;
}

json::Value product_json(const Product& p) {
  json::Value out = json::Value::object();
  out.as_object().reserve(10);
  out.add("id", uuid_json(p.id));
  out.add("name", text_json(p.name));
  out.add("slug", text_json(p.slug));
  out.add("description", text_json(p.description));
  // The spelling comes from the table in this file, while the row and the event take theirs from
  // catalog::product_status_text. A renamed status has to change in both places.
  out.add("status", text_json(kProductStatusNames[static_cast<std::size_t>(p.status)]));
  out.add("product_type", text_json(kProductTypeNames[static_cast<std::size_t>(p.product_type)]));
  out.add("attributes", attributes_json(p.attributes));
  out.add("seo", p.seo ? seo_json(*p.seo) : json::Value());
  out.add("created_at", instant_json(p.created_at));
  out.add("updated_at", instant_json(p.updated_at));
  return out;
}

// Reads back what product_json wrote. Everything but the SEO block is required, so a result
// without an attributes list is refused, whereas an empty list is accepted.
Status<JsonError> read_product(const Decoder& dec, const json::Value& v, Product& out) {
  static const RecordShape shape{"struct Product"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "id", Presence::Required, out.id),
          into<read_text>(dec, "name", Presence::Required, out.name),
          into<read_text>(dec, "slug", Presence::Required, out.slug),
          into<read_text>(dec, "description", Presence::Required, out.description),
          into<read_product_status>(dec, "status", Presence::Required, out.status),
          into<read_product_type>(dec, "product_type", Presence::Required, out.product_type),
          into(dec, "attributes", Presence::Required, out.attributes,
               record_list(&catalog::decode_product_attribute)),
          into(dec, "seo", Presence::Optional, out.seo, record(&catalog::decode_seo_metadata)),
          into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
          into<read_instant>(dec, "updated_at", Presence::Required, out.updated_at),
      });
}

Result<ExecutionReceipt, CommerceError> run_products_create_command(const KernelRunContext& context,
                                                                   const CommandEnvelope<CreateProduct>& envelope) {
  // The traits are built once and shared by later runs. The reader decodes a stored result into a
  // Product and writes it again, so a replay returns the current JSON form and a damaged result
  // shows up as a decode error.
  static const CommandTraits traits{kProductsCreate, kAggregateType,
                                [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
                                  Product product;
                                  KR_TRY(read_product(dec, v, product));
                                  return product_json(product);
                                }};
  // A contract failure ends the run with an error, before a judgement exists. The checks further
  // down become rejections instead.
  KR_TRY(check_kernel_contract(envelope));
  const CreateProduct& payload = envelope.payload;
  const json::Value payload_json = create_product_payload_json(payload);
  // The same JSON is passed twice because one form serves both the request hash and the authority
  // message.
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  // Payload validation is handed over as a callback, and its message becomes the text of the
  // rejection. The outcome is only stored in the judgement; the run still goes on to
  // run_governed_unit, which receives it.
  judgement.rejection = shared_rejection(envelope, judgement, true, [&]() -> std::optional<KernelRejection> {
    auto valid = payload.validate();
    if (valid.ok()) return std::nullopt;
    return KernelRejection{"commerce.validation_failed", valid.error().message()};
  });

  PreparedProduct prepared;
  // A given slug is only trimmed, so " red-mug " becomes "red-mug"; an absent one is generated
  // from the name.
  prepared.slug = payload.slug ? trimmed(*payload.slug) : catalog::generate_product_slug(payload.name);
  prepared.attributes_text =
      catalog::serialize_product_attributes_json(payload.attributes.value_or(std::vector<ProductAttribute>{}));
  if (payload.seo) prepared.seo_text = catalog::serialize_seo_metadata_json(*payload.seo);

  // The callback refers to payload and prepared by reference, so it must not be kept beyond this
  // call.
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return apply_products_create(apply, payload, prepared); });
}

}  // namespace kestrune::kernel
