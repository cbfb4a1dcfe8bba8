// Python methods of Companies: companies, their shipping addresses and price
// overrides, and contacts (capability code 12).
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/customers/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/customers/companies/repository.hpp"

namespace kestrune::py {
namespace {

// Each repository call below sits behind c.require(kCapability) in the same && chain, so a failed
// check ends the method before the repository is touched. Arguments that need parsing are parsed
// earlier in that chain, so a malformed id or status fails first, even when the capability is
// missing.
constexpr auto kCapability = database::BackendCapability::Companies;

// Each Method constant ties together the Python-visible name, the parameter table and the prefix
// for failure messages. The bodies look parameters up by name, as in kCreate["name"], so those
// strings have to match the entries of the table given here.
constexpr Method kCreate{"Companies.create()", kCompaniesCreateParams, "Failed to create company: "};
constexpr Method kGet{"Companies.get()", kCompaniesGetParams, "Failed to get company: "};
constexpr Method kDelete{"Companies.delete()", kCompaniesDeleteParams, "Failed to delete company: "};
constexpr Method kAddresses{"Companies.list_addresses()", kCompaniesListAddressesParams,
                            "Failed to list company addresses: "};
constexpr Method kOverrides{"Companies.list_price_overrides()", kCompaniesListPriceOverridesParams,
                            "Failed to list company price overrides: "};
constexpr Method kGetContact{"Companies.get_contact()", kCompaniesGetContactParams,
                             "Failed to get contact: "};
constexpr Method kUpdate{"Companies.update()", kCompaniesUpdateParams, "Failed to update company: "};
constexpr Method kList{"Companies.list()", kCompaniesListParams, "Failed to list companies: "};
constexpr Method kCreateContact{"Companies.create_contact()", kCompaniesCreateContactParams,
                                "Failed to create contact: "};
constexpr Method kListContacts{"Companies.list_contacts()", kCompaniesListContactsParams,
                               "Failed to list contacts: "};

// The word "company" is the label handed to the parser. Having a named function per label lets the
// methods that take a single id pass it to run_id_method as the parsing step.
bool company_id(std::string_view text, Uuid& id) {
  return parse_uuid_arg_detailed(text, "company", id);
}
bool contact_id(std::string_view text, Uuid& id) {
  return parse_uuid_arg_detailed(text, "contact", id);
}

// Separates an omitted status from an unknown one: no text succeeds with out empty, while text the
// engine does not recognize goes to fail_value. An empty string counts as given and is sent to the
// engine parser like any other text.
bool parse_status(const std::optional<std::string>& text,
                  std::optional<customers::CompanyStatus>& out) {
  // Clearing first means a value left from earlier use cannot survive the early return for omitted
  // text.
  out.reset();
  if (!text) return true;
  out = customers::parse_company_status(*text);
  if (!out) return fail_value("Invalid company status: " + *text);
  return true;
}

// Omitted text succeeds and leaves out empty; text that parses always leaves it holding a value.
// companies_update relies on that difference to keep "not passed" apart from "passed".
bool parse_metadata(const std::optional<std::string>& text, std::optional<json::Value>& out) {
  out.reset();
  if (!text) return true;
  // Parsing goes into a local, so out is still empty if the text is rejected.
  json::Value value;
  if (!parse_json_arg(*text, "metadata", value)) return false;
  out = std::move(value);
  return true;
}

}  // namespace

// The statuses are listed by hand and returned in this order, Active then Inactive. A new
// CompanyStatus value appears here only once it is added to the list.
std::vector<std::string> company_status_texts() {
  std::vector<std::string> out;
  for (auto status : {customers::CompanyStatus::Active, customers::CompanyStatus::Inactive})
    out.emplace_back(customers::company_status_text(status));
  return out;
}

// The locals outlive all three lambdas, which share them by reference: the first fills the raw
// arguments, the second converts them and calls the repository, and the third turns created into a
// Python object.
KPY_API_METHOD(companies_create) {
  customers::CreateCompany input;
  std::optional<std::string> currency, metadata;
  std::optional<std::vector<std::string>> tags;
  customers::Company created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that fails, so later slots are not read. Values
        // that need no conversion go straight into input; currency, tags and metadata wait in
        // locals for the next step.
        return text_arg(s, kCreate["name"], input.name) &&
               optional_text_arg(s, kCreate["reference"], input.reference) &&
               optional_text_arg(s, kCreate["email"], input.email) &&
               optional_text_arg(s, kCreate["phone"], input.phone) &&
               optional_text_arg(s, kCreate["currency"], currency) &&
               optional_i32_arg(s, kCreate["payment_terms_days"], input.payment_terms_days) &&
               optional_text_list_arg(s, kCreate["tags"], tags) &&
               optional_text_arg(s, kCreate["metadata"], metadata);
      },
      [&](Call& c) {
        if (!parse_optional_currency_code_arg(currency, input.currency)) return false;
        std::optional<json::Value> parsed_metadata;
        if (!parse_metadata(metadata, parsed_metadata)) return false;
        // A new company has no earlier value to keep, so omitted metadata becomes a default
        // json::Value and omitted tags an empty list.
        input.metadata = parsed_metadata.value_or(json::Value());
        input.tags = tags.value_or(std::vector<std::string>{});
        // input is moved into the repository call and must not be read afterwards; the result is
        // built from created.
        return c.require(kCapability) &&
               c.take(c.database().companies()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Company, company_to_py(created)); });
}

KPY_API_METHOD(companies_get) {
  // An optional result lets a lookup that finds nothing succeed as a call; optional_record then
  // receives the empty value and decides what Python sees.
  std::optional<customers::Company> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, company_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().companies()->get(id), found);
      },
      [&] { return optional_record(cls::Company, found, company_to_py); });
}

// Unlike create, omitted fields stay empty optionals in changes instead of being replaced by
// defaults, so the repository can tell which fields the caller passed.
KPY_API_METHOD(companies_update) {
  // This is a view and does not own its characters, so it is parsed within the same call, while
  // the argument text is still alive.
  std::string_view id_text;
  customers::UpdateCompany changes;
  std::optional<std::string> currency, status, metadata;
  customers::Company updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) &&
               optional_text_arg(s, kUpdate["name"], changes.name) &&
               optional_text_arg(s, kUpdate["reference"], changes.reference) &&
               optional_text_arg(s, kUpdate["email"], changes.email) &&
               optional_text_arg(s, kUpdate["phone"], changes.phone) &&
               optional_text_arg(s, kUpdate["currency"], currency) &&
               optional_i32_arg(s, kUpdate["payment_terms_days"], changes.payment_terms_days) &&
               optional_text_arg(s, kUpdate["status"], status) &&
               optional_text_list_arg(s, kUpdate["tags"], changes.tags) &&
               optional_text_arg(s, kUpdate["metadata"], metadata);
      },
      [&](Call& c) {
        Uuid id;
        // The order decides which error is reported. With both metadata and currency malformed,
        // this method fails on metadata, whereas create fails on currency because it checks that
        // first.
        return company_id(id_text, id) && parse_metadata(metadata, changes.metadata) &&
               parse_optional_currency_code_arg(currency, changes.currency) &&
               parse_status(status, changes.status) && c.require(kCapability) &&
               c.take(c.database().companies()->update(id, std::move(changes)), updated);
      },
      [&] { return create_py_object(cls::Company, company_to_py(updated)); });
}

KPY_API_METHOD(companies_list) {
  customers::CompanyFilter filter;
  std::optional<std::string> status;
  std::vector<customers::Company> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // search, limit and offset go into the filter as given, with no default or cap applied
        // here. Only status needs converting, from text to the enum.
        return optional_text_arg(s, kList["status"], status) &&
               optional_text_arg(s, kList["search"], filter.search) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        return parse_status(status, filter.status) && c.require(kCapability) &&
               c.take(c.database().companies()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::Company, rows, company_to_py); });
}

KPY_API_METHOD(companies_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, company_id,
      [&](Call& c, const Uuid& id) {
        // take needs somewhere to store a result even when there is nothing to return. done is
        // discarded, and py_none supplies the return value.
        Unit done;
        return c.require(kCapability) && c.take(c.database().companies()->delete_company(id), done);
      },
      py_none);
}

KPY_API_METHOD(companies_list_addresses) {
  // The id names the company, while the rows are of another record type, so the class and
  // converter passed to record_list must both match CompanyShippingAddress.
  std::vector<customers::CompanyShippingAddress> rows;
  return run_id_method(
      kAddresses, KPY_ROAD_ARGS, company_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().companies()->list_addresses(id), rows);
      },
      [&] { return record_list(cls::CompanyShippingAddress, rows, company_address_to_py); });
}

KPY_API_METHOD(companies_list_price_overrides) {
  std::vector<customers::CompanyPriceOverride> rows;
  return run_id_method(
      kOverrides, KPY_ROAD_ARGS, company_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) &&
               c.take(c.database().companies()->list_price_overrides(id), rows);
      },
      [&] { return record_list(cls::CompanyPriceOverride, rows, price_override_to_py); });
}

KPY_API_METHOD(companies_create_contact) {
  customers::CreateContact input;
  std::optional<std::vector<std::string>> company_ids;
  customers::Contact created;
  return run_method<kCreateContact>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateContact["first_name"], input.first_name) &&
               optional_text_arg(s, kCreateContact["last_name"], input.last_name) &&
               optional_text_arg(s, kCreateContact["email"], input.email) &&
               optional_text_arg(s, kCreateContact["phone"], input.phone) &&
               optional_text_arg(s, kCreateContact["title"], input.title) &&
               optional_text_list_arg(s, kCreateContact["company_ids"], company_ids);
      },
      [&](Call& c) {
        // An omitted list behaves like an empty one and the contact gets no company ids. Otherwise
        // ids are appended in the caller's order, and duplicates are kept.
        for (const std::string& text : company_ids.value_or(std::vector<std::string>{})) {
          Uuid id;
          // One bad id rejects the whole call. Given three ids with the second malformed, the loop
          // returns after storing the first, and create_contact on the repository is never
          // reached.
          if (!parse_uuid_arg_detailed(text, "company_id", id)) return false;
          input.company_ids.push_back(id);
        }
        return c.require(kCapability) &&
               c.take(c.database().companies()->create_contact(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Contact, contact_to_py(created)); });
}

KPY_API_METHOD(companies_get_contact) {
  std::optional<customers::Contact> found;
  // This lookup takes a contact's own id, so it uses contact_id, and a parse failure is labelled
  // "contact" rather than "company".
  return run_id_method(
      kGetContact, KPY_ROAD_ARGS, contact_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().companies()->get_contact(id), found);
      },
      [&] { return optional_record(cls::Contact, found, contact_to_py); });
}

KPY_API_METHOD(companies_list_contacts) {
  std::vector<customers::Contact> rows;
  // The id here is the company's, not a contact's, hence company_id as the parser although the
  // rows are contacts.
  return run_id_method(
      kListContacts, KPY_ROAD_ARGS, company_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().companies()->list_contacts(id), rows);
      },
      [&] { return record_list(cls::Contact, rows, contact_to_py); });
}

}  // namespace kestrune::py
