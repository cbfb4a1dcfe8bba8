// Product rules without storage: the slug rule, validation of a new product
// and the JSON forms of attributes, SEO data and variant options.
#include <gtest/gtest.h>

#include "engine/domains/catalog/products/model.hpp"

namespace kestrune::catalog {
namespace {

// Takes value() without a check, so the text must be a valid decimal.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

CreateProductVariant variant(std::string sku, const char* price = "1") {
  CreateProductVariant v;
  v.sku = std::move(sku);
  v.price = dec(price);
  return v;
}

// The variants member is set even when the list is empty, so a test that needs it unset has to
// call reset().
CreateProduct product(std::string name, std::vector<CreateProductVariant> variants = {}) {
  CreateProduct p;
  p.name = std::move(name);
  p.variants = std::move(variants);
  return p;
}

std::string failure(const CreateProduct& p) {
  auto r = p.validate();
  return r.ok() ? "ok" : r.error().message();
}

TEST(ProductSlug, FollowsTheUnicodeRule) {
  struct Case {
    const char* name;
    const char* slug;
  } cases[] = {
      {"Hello, World!", "hello-world"},
      {"  Café  Crème_2 ", "café-crème-2"},
      {"---", ""},
      {"Blue Shirt", "blue-shirt"},
      {"ΟΔΟΣ", "οδος"},              // final capital sigma lower-cases to the final small sigma
      {"ΣΑΣ ΣΑΣ", "σας-σας"},
      {"İstanbul", "i-stanbul"},      // İ lower-cases to i and a combining dot, which is no letter
      {"Straße №5 ½", "straße-5-½"},  // the numero sign is a symbol; ½ is numeric
      {"日本 製品", "日本-製品"},
      {"a\u00a0b\u2003c", "a-b-c"},
      {"x__y", "x-y"},
  };
  // Runs of characters that are neither letters nor numbers become one hyphen, and none is kept at
  // either end: "  Café  Crème_2 " gives "café-crème-2". With nothing left, as for "---", the slug
  // is empty. The no-break and em spaces act as separators like a plain blank.
  for (const Case& c : cases) EXPECT_EQ(generate_product_slug(c.name), c.slug) << c.name;
}

TEST(ProductValidate, NameAndSlugChecks) {
  // The last character is the ideographic space U+3000, so blank means Unicode white space and not
  // just ASCII.
  EXPECT_EQ(failure(product(" \t\u3000")), "Invalid input: name - cannot be empty");
  // The name itself is not blank, but the slug derived from it has no characters left.
  EXPECT_EQ(failure(product("!!!")), "Invalid input: slug - cannot be empty");
  CreateProduct given = product("Valid");
  given.slug = "   ";
  EXPECT_EQ(failure(given), "Invalid input: slug - cannot be empty");
  given.slug = "My Slug";  // a given slug is checked, not normalised
  EXPECT_EQ(failure(given), "ok");
  CreateProduct no_variants = product("Valid");
  // Unset variants and an empty list are both valid; the next check covers the empty one.
  no_variants.variants.reset();
  EXPECT_EQ(failure(no_variants), "ok");
  EXPECT_EQ(failure(product("Valid", {})), "ok");
}

TEST(ProductValidate, VariantIssuesInOrder) {
  // One message covers bad characters, an empty or blank SKU and one that is too long.
  const std::string bad_sku = "Invalid input: sku - must be a valid SKU (alphanumeric, hyphens, underscores)";
  struct Case {
    std::vector<CreateProductVariant> variants;
    std::string expected;
  };
  // Each of these products breaks one optional amount and keeps a valid SKU and price, so no
  // earlier check can answer first.
  CreateProductVariant neg_compare = variant("A");
  neg_compare.compare_at_price = dec("-0.01");
  CreateProductVariant neg_cost = variant("A");
  neg_cost.cost = dec("-1");
  CreateProductVariant neg_weight = variant("A");
  neg_weight.weight = dec("-2");
  // Zero is the boundary: it is allowed for the price and for each optional amount.
  CreateProductVariant zeros = variant("A", "0");
  zeros.compare_at_price = dec("0");
  zeros.cost = dec("0.00");
  zeros.weight = dec("0");
  const Case cases[] = {
      {{variant("bad sku!", "-1")}, bad_sku},  // the SKU issue comes first
      {{variant("")}, bad_sku},
      {{variant("   ")}, bad_sku},
      {{variant("é1")}, bad_sku},  // only ASCII letters for new products
      {{variant(std::string(100, 'a'))}, "ok"},
      {{variant(std::string(101, 'a'))}, bad_sku},
      {{variant(" AB-1 ")}, "ok"},
      {{variant("A", "-1")}, "Invalid input: price - cannot be negative"},
      {{neg_compare}, "Invalid input: compare_at_price - cannot be negative"},
      {{neg_cost}, "Invalid input: cost - cannot be negative"},
      {{neg_weight}, "Invalid input: weight - cannot be negative"},
      {{zeros}, "ok"},
      {{variant("ABC"), variant(" ABC ")}, "Validation error: duplicate product variant SKU:  ABC "},
      {{variant("abc"), variant("ABC")}, "ok"},
  };
  // The SKU is judged without its outer blanks, so " AB-1 " passes. Duplicates are compared the
  // same way, and "ABC" clashes with " ABC ", but the message shows the SKU as given, hence the
  // extra blanks. Case still counts: "abc" and "ABC" are two SKUs.
  for (const Case& c : cases) EXPECT_EQ(failure(product("P", c.variants)), c.expected);
}

TEST(ProductJson, WritersKeepDeclaredOrderAndNulls) {
  ProductAttribute a{"color", "red", std::nullopt, true, false};
  ProductAttribute b{"q\"uote", "line\nbreak\x01", std::string("grp"), false, true};
  EXPECT_EQ(serialize_product_attributes_json({}), "[]");
  EXPECT_EQ(serialize_product_attributes_json({a, b}),
            "[{\"name\":\"color\",\"value\":\"red\",\"group\":null,\"is_visible\":true,\"is_variation\":false},"
            "{\"name\":\"q\\\"uote\",\"value\":\"line\\nbreak\\u0001\",\"group\":\"grp\",\"is_visible\":false,"
            "\"is_variation\":true}]");
  // Unset texts are written as null and no keywords as an empty array, so each member is present
  // in the output.
  EXPECT_EQ(serialize_seo_metadata_json(SeoMetadata{}), "{\"title\":null,\"description\":null,\"keywords\":[]}");
  EXPECT_EQ(serialize_seo_metadata_json(SeoMetadata{"T", "ü", {"a", "b"}}),
            "{\"title\":\"T\",\"description\":\"ü\",\"keywords\":[\"a\",\"b\"]}");
  EXPECT_EQ(serialize_variant_options_json({}), "[]");
  EXPECT_EQ(serialize_variant_options_json({{"size", "M"}}), "[{\"name\":\"size\",\"value\":\"M\"}]");
}

TEST(ProductJson, ReadersAcceptObjectsArraysAndSkipUnknownMembers) {
  // The object has its members out of order and no group, which reads as nullopt. In the array
  // form the places stand for name, value, group, visible and variation.
  auto attrs = read_product_attributes_json(
      " [ {\"value\":\"v\",\"extra\":[1,{}],\"name\":\"n\",\"is_variation\":true,\"is_visible\":false},"
      "[\"n2\",\"v2\",\"g\",true,false] ] ");
  ASSERT_TRUE(attrs.ok()) << attrs.error().message();
  ASSERT_EQ(attrs->size(), 2u);
  EXPECT_EQ((*attrs)[0], (ProductAttribute{"n", "v", std::nullopt, false, true}));
  EXPECT_EQ((*attrs)[1], (ProductAttribute{"n2", "v2", std::string("g"), true, false}));

  // A missing description reads the same as a null one, so the result equals a default
  // SeoMetadata.
  auto seo = read_seo_metadata_json("{\"keywords\":[],\"title\":null}");
  ASSERT_TRUE(seo.ok());
  EXPECT_EQ(*seo, SeoMetadata{});

  // Both forms may be mixed within one array.
  auto options = read_variant_options_json("[[\"size\",\"M\"],{\"name\":\"c\",\"value\":\"r\",\"x\":1}]");
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(*options, (std::vector<VariantOption>{{"size", "M"}, {"c", "r"}}));

  // Refusals: missing required members, repeated members, wrong types and
  // shapes, anything after the value.
  const char* bad_attributes[] = {
      "",
      "[{\"name\":\"n\",\"value\":\"v\",\"is_variation\":true}]",
      "[{\"name\":\"n\",\"name\":\"m\",\"value\":\"v\",\"is_visible\":true,\"is_variation\":true}]",
      "[{\"name\":1,\"value\":\"v\",\"is_visible\":true,\"is_variation\":true}]",
      "[[\"n\",\"v\",null,true]]",
      "[] x",
      "null",
  };
  // The flags are required, and an array needs all five places, so dropping the group shifts
  // nothing but is refused. A null is not read as an empty list.
  for (const char* text : bad_attributes) EXPECT_FALSE(read_product_attributes_json(text).ok()) << text;
  // Keywords must be present, while the description, also absent here, may be left out as shown
  // above.
  EXPECT_FALSE(read_seo_metadata_json("{\"title\":\"t\"}").ok());
  const char* bad_options[] = {"", "null", "{}", "[1]", "[[\"a\"]]", "[[\"a\",\"b\",\"c\"]]", "[]]"};
  // An option in array form needs exactly two places: one and three are both refused.
  for (const char* text : bad_options) EXPECT_FALSE(read_variant_options_json(text).ok()) << text;
}

}  // namespace
}  // namespace kestrune::catalog
