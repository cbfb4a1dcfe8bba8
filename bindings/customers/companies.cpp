// Python methods of Companies: companies, their shipping addresses and price
// overrides, and contacts (capability code 12).
#include <string>
#include <type_traits>

#include "bindings/customers/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/commerce/id_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/customers/companies/repository.hpp"

namespace kestrune::py {
namespace {

constexpr auto kCapability = database::BackendCapability::Companies;

constexpr const char* kCreateParams[] = {"name",     "reference",          "email", "phone",
                                         "currency", "payment_terms_days", "tags",  "metadata"};
constexpr Signature kCreateSignature{"Companies.create()", kCreateParams, 1};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetSignature{"Companies.get()", kIdParams, 1};
constexpr Signature kDeleteSignature{"Companies.delete()", kIdParams, 1};
constexpr Signature kAddressesSignature{"Companies.list_addresses()", kIdParams, 1};
constexpr Signature kOverridesSignature{"Companies.list_price_overrides()", kIdParams, 1};
constexpr Signature kGetContactSignature{"Companies.get_contact()", kIdParams, 1};
constexpr const char* kUpdateParams[] = {"id",       "name",   "reference",          "email",
                                         "phone",    "currency", "payment_terms_days", "status",
                                         "tags",     "metadata"};
constexpr Signature kUpdateSignature{"Companies.update()", kUpdateParams, 1};
constexpr const char* kListParams[] = {"status", "search", "limit", "offset"};
constexpr Signature kListSignature{"Companies.list()", kListParams, 0};
constexpr const char* kContactParams[] = {"first_name", "last_name", "email",
                                          "phone",      "title",     "company_ids"};
constexpr Signature kCreateContactSignature{"Companies.create_contact()", kContactParams, 1};
constexpr const char* kCompanyIdParams[] = {"company_id"};
constexpr Signature kListContactsSignature{"Companies.list_contacts()", kCompanyIdParams, 1};

bool parse_status(const std::optional<std::string>& text,
                  std::optional<customers::CompanyStatus>& out) {
  out.reset();
  if (!text) return true;
  out = customers::parse_company_status(*text);
  if (!out) {
    raise_value_error("Invalid company status: " + *text);
    return false;
  }
  return true;
}

bool parse_metadata(const std::optional<std::string>& text, std::optional<json::Value>& out) {
  out.reset();
  if (!text) return true;
  json::Value value;
  if (!parse_json_arg(*text, "metadata", value)) return false;
  out = std::move(value);
  return true;
}

PyObject* companies_list_of(std::vector<customers::Company> rows) {
  std::vector<CompanyPy> out;
  out.reserve(rows.size());
  for (const auto& c : rows) out.push_back(company_to_py(c));
  return create_py_list(cls::Company, std::move(out));
}

// The shape shared by get, delete, list_addresses, list_price_overrides and
// get_contact: one id argument parsed under the lock, one repository call.
template <typename Call, typename Convert>
PyObject* with_id(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  const Signature& signature, const char* prefix, const char* label, Call&& run,
                  Convert&& convert) {
  return call_with_id(
      self, args, nargs, kwnames, signature, prefix, kCapability,
      [](database::Database& db) { return db.companies(); },
      [label](std::string_view text, Uuid& id) { return parse_uuid_arg_detailed(text, label, id); },
      std::forward<Call>(run), std::forward<Convert>(convert));
}

}  // namespace

PyObject* companies_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[8];
  if (!take_fastcall_args(kCreateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::CreateCompany input;
  std::optional<std::string> currency, metadata;
  std::optional<std::vector<std::string>> tags;
  if (!text_arg(slots[0], "name", input.name)) return nullptr;
  if (!optional_text_arg(slots[1], "reference", input.reference)) return nullptr;
  if (!optional_text_arg(slots[2], "email", input.email)) return nullptr;
  if (!optional_text_arg(slots[3], "phone", input.phone)) return nullptr;
  if (!optional_text_arg(slots[4], "currency", currency)) return nullptr;
  if (!optional_i32_arg(slots[5], "payment_terms_days", input.payment_terms_days)) return nullptr;
  if (!optional_text_list_arg(slots[6], "tags", tags)) return nullptr;
  if (!optional_text_arg(slots[7], "metadata", metadata)) return nullptr;

  LockedCall call(receiver, "Failed to create company: ");
  if (!call.ok()) return nullptr;
  if (!parse_optional_currency_code_arg(currency, input.currency)) return nullptr;
  std::optional<json::Value> parsed_metadata;
  if (!parse_metadata(metadata, parsed_metadata)) return nullptr;
  input.metadata = parsed_metadata.value_or(json::Value());
  input.tags = tags.value_or(std::vector<std::string>{});
  if (!call.require(kCapability)) return nullptr;
  customers::Company created;
  if (!call.take(call.database().companies()->create(std::move(input)), created)) return nullptr;
  call.finish();
  return create_py_object(cls::Company, company_to_py(created));
  KPY_GUARD_END(nullptr)
}

PyObject* companies_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kGetSignature, "Failed to get company: ", "company",
      [](const customers::CompanyRepository& r, const Uuid& id) { return r.get(id); },
      [](std::optional<customers::Company> found) -> PyObject* {
        if (!found) Py_RETURN_NONE;
        return create_py_object(cls::Company, company_to_py(*found));
      });
  KPY_GUARD_END(nullptr)
}

PyObject* companies_update(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[10];
  if (!take_fastcall_args(kUpdateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  customers::UpdateCompany changes;
  std::optional<std::string> currency, status, metadata;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  if (!optional_text_arg(slots[1], "name", changes.name)) return nullptr;
  if (!optional_text_arg(slots[2], "reference", changes.reference)) return nullptr;
  if (!optional_text_arg(slots[3], "email", changes.email)) return nullptr;
  if (!optional_text_arg(slots[4], "phone", changes.phone)) return nullptr;
  if (!optional_text_arg(slots[5], "currency", currency)) return nullptr;
  if (!optional_i32_arg(slots[6], "payment_terms_days", changes.payment_terms_days)) return nullptr;
  if (!optional_text_arg(slots[7], "status", status)) return nullptr;
  if (!optional_text_list_arg(slots[8], "tags", changes.tags)) return nullptr;
  if (!optional_text_arg(slots[9], "metadata", metadata)) return nullptr;

  LockedCall call(receiver, "Failed to update company: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!parse_uuid_arg_detailed(id_text, "company", id)) return nullptr;
  if (!parse_metadata(metadata, changes.metadata)) return nullptr;
  if (!parse_optional_currency_code_arg(currency, changes.currency)) return nullptr;
  if (!parse_status(status, changes.status)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  customers::Company updated;
  if (!call.take(call.database().companies()->update(id, std::move(changes)), updated))
    return nullptr;
  call.finish();
  return create_py_object(cls::Company, company_to_py(updated));
  KPY_GUARD_END(nullptr)
}

PyObject* companies_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_fastcall_args(kListSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::CompanyFilter filter;
  std::optional<std::string> status;
  if (!optional_text_arg(slots[0], "status", status)) return nullptr;
  if (!optional_text_arg(slots[1], "search", filter.search)) return nullptr;
  if (!optional_u32_arg(slots[2], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[3], "offset", filter.offset)) return nullptr;
  LockedCall call(receiver, "Failed to list companies: ");
  if (!call.ok()) return nullptr;
  if (!parse_status(status, filter.status)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::vector<customers::Company> rows;
  if (!call.take(call.database().companies()->list(std::move(filter)), rows)) return nullptr;
  call.finish();
  return companies_list_of(std::move(rows));
  KPY_GUARD_END(nullptr)
}

PyObject* companies_delete(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kDeleteSignature, "Failed to delete company: ", "company",
      [](const customers::CompanyRepository& r, const Uuid& id) { return r.delete_company(id); },
      [](Unit) -> PyObject* { Py_RETURN_NONE; });
  KPY_GUARD_END(nullptr)
}

PyObject* companies_list_addresses(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kAddressesSignature, "Failed to list company addresses: ",
      "company",
      [](const customers::CompanyRepository& r, const Uuid& id) { return r.list_addresses(id); },
      [](std::vector<customers::CompanyShippingAddress> rows) {
        std::vector<CompanyShippingAddressPy> out;
        for (const auto& a : rows) out.push_back(company_address_to_py(a));
        return create_py_list(cls::CompanyShippingAddress, std::move(out));
      });
  KPY_GUARD_END(nullptr)
}

PyObject* companies_list_price_overrides(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kOverridesSignature,
      "Failed to list company price overrides: ", "company",
      [](const customers::CompanyRepository& r, const Uuid& id) {
        return r.list_price_overrides(id);
      },
      [](std::vector<customers::CompanyPriceOverride> rows) {
        std::vector<CompanyPriceOverridePy> out;
        for (const auto& o : rows) out.push_back(price_override_to_py(o));
        return create_py_list(cls::CompanyPriceOverride, std::move(out));
      });
  KPY_GUARD_END(nullptr)
}

PyObject* companies_create_contact(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[6];
  if (!take_fastcall_args(kCreateContactSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::CreateContact input;
  std::optional<std::vector<std::string>> company_ids;
  if (!text_arg(slots[0], "first_name", input.first_name)) return nullptr;
  if (!optional_text_arg(slots[1], "last_name", input.last_name)) return nullptr;
  if (!optional_text_arg(slots[2], "email", input.email)) return nullptr;
  if (!optional_text_arg(slots[3], "phone", input.phone)) return nullptr;
  if (!optional_text_arg(slots[4], "title", input.title)) return nullptr;
  if (!optional_text_list_arg(slots[5], "company_ids", company_ids)) return nullptr;
  LockedCall call(receiver, "Failed to create contact: ");
  if (!call.ok()) return nullptr;
  for (const std::string& text : company_ids.value_or(std::vector<std::string>{})) {
    Uuid id;
    if (!parse_uuid_arg_detailed(text, "company_id", id)) return nullptr;
    input.company_ids.push_back(id);
  }
  if (!call.require(kCapability)) return nullptr;
  customers::Contact created;
  if (!call.take(call.database().companies()->create_contact(std::move(input)), created))
    return nullptr;
  call.finish();
  return create_py_object(cls::Contact, contact_to_py(created));
  KPY_GUARD_END(nullptr)
}

PyObject* companies_get_contact(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kGetContactSignature, "Failed to get contact: ", "contact",
      [](const customers::CompanyRepository& r, const Uuid& id) { return r.get_contact(id); },
      [](std::optional<customers::Contact> found) -> PyObject* {
        if (!found) Py_RETURN_NONE;
        return create_py_object(cls::Contact, contact_to_py(*found));
      });
  KPY_GUARD_END(nullptr)
}

PyObject* companies_list_contacts(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kListContactsSignature, "Failed to list contacts: ", "company",
      [](const customers::CompanyRepository& r, const Uuid& id) { return r.list_contacts(id); },
      [](std::vector<customers::Contact> rows) {
        std::vector<ContactPy> out;
        for (const auto& c : rows) out.push_back(contact_to_py(c));
        return create_py_list(cls::Contact, std::move(out));
      });
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
