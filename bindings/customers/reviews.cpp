// Python methods of Reviews (capability code 5).
#include <string>
#include <type_traits>

#include "bindings/customers/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/commerce/id_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/customers/reviews/repository.hpp"

namespace kestrune::py {
namespace {

constexpr auto kCapability = database::BackendCapability::Reviews;
constexpr std::uint32_t kMaxMinRating = 255;

constexpr const char* kCreateParams[] = {"product_id", "customer_id", "rating",
                                         "title",      "body",        "verified_purchase"};
// verified_purchase defaults to False: an explicit None reaches the bool check.
constexpr Signature kCreateSignature{"Reviews.create()", kCreateParams, 3, 1u << 5};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetSignature{"Reviews.get()", kIdParams, 1};
constexpr Signature kDeleteSignature{"Reviews.delete()", kIdParams, 1};
constexpr Signature kHelpfulSignature{"Reviews.mark_helpful()", kIdParams, 1};
constexpr Signature kReportedSignature{"Reviews.mark_reported()", kIdParams, 1};
constexpr const char* kUpdateParams[] = {"id", "rating", "title", "body", "status"};
constexpr Signature kUpdateSignature{"Reviews.update()", kUpdateParams, 1};
constexpr const char* kListParams[] = {"product_id", "customer_id",   "status", "min_rating",
                                       "verified_only", "limit", "offset"};
constexpr Signature kListSignature{"Reviews.list()", kListParams, 0};
constexpr const char* kSummaryParams[] = {"product_id"};
constexpr Signature kSummarySignature{"Reviews.get_summary()", kSummaryParams, 1};

bool check_rating(std::uint32_t rating, std::uint8_t& out) {
  if (rating < customers::kMinReviewRating || rating > customers::kMaxReviewRating) {
    raise_value_error("rating must be between 1 and 5");
    return false;
  }
  out = static_cast<std::uint8_t>(rating);
  return true;
}

bool parse_status(const std::string& text, customers::ReviewStatus& out) {
  auto status = customers::parse_review_status(text);
  if (!status) {
    raise_value_error("Invalid review status");
    return false;
  }
  out = *status;
  return true;
}

PyObject* review_object(const customers::Review& r) {
  return create_py_object(cls::Review, review_to_py(r));
}

template <typename Call, typename Convert>
PyObject* with_id(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  const Signature& signature, const char* prefix, Call&& run, Convert&& convert) {
  return call_with_id(
      self, args, nargs, kwnames, signature, prefix, kCapability,
      [](database::Database& db) { return db.reviews(); },
      [](std::string_view text, Uuid& id) { return uuid_arg_or(text, "Invalid UUID", id); },
      std::forward<Call>(run), std::forward<Convert>(convert));
}

PyObject* none_result(Unit) { Py_RETURN_NONE; }

}  // namespace

PyObject* reviews_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[6];
  if (!take_fastcall_args(kCreateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string product_text, customer_text;
  std::uint32_t rating = 0;
  customers::CreateReview input;
  if (!text_arg(slots[0], "product_id", product_text)) return nullptr;
  if (!text_arg(slots[1], "customer_id", customer_text)) return nullptr;
  if (!noted(to_u32(slots[2], rating), "rating")) return nullptr;
  if (!optional_text_arg(slots[3], "title", input.title)) return nullptr;
  if (!optional_text_arg(slots[4], "body", input.body)) return nullptr;
  if (slots[5] != nullptr && !noted(to_bool(slots[5], input.verified_purchase), "verified_purchase"))
    return nullptr;

  LockedCall call(receiver, "Failed to create review: ");
  if (!call.ok()) return nullptr;
  if (!uuid_arg_or(product_text, "Invalid product UUID", input.product_id)) return nullptr;
  if (!uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id)) return nullptr;
  if (!check_rating(rating, input.rating)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  customers::Review created;
  if (!call.take(call.database().reviews()->create(std::move(input)), created)) return nullptr;
  call.finish();
  return review_object(created);
  KPY_GUARD_END(nullptr)
}

PyObject* reviews_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kGetSignature, "Failed to get review: ",
      [](const customers::ReviewRepository& r, const Uuid& id) { return r.get(id); },
      [](std::optional<customers::Review> found) -> PyObject* {
        if (!found) Py_RETURN_NONE;
        return review_object(*found);
      });
  KPY_GUARD_END(nullptr)
}

PyObject* reviews_update(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[5];
  if (!take_fastcall_args(kUpdateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  std::optional<std::uint32_t> rating;
  std::optional<std::string> title, body, status;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  if (!optional_u32_arg(slots[1], "rating", rating)) return nullptr;
  if (!optional_text_arg(slots[2], "title", title)) return nullptr;
  if (!optional_text_arg(slots[3], "body", body)) return nullptr;
  if (!optional_text_arg(slots[4], "status", status)) return nullptr;

  LockedCall call(receiver, "Failed to update review: ");
  if (!call.ok()) return nullptr;
  customers::UpdateReview changes;
  Uuid id;
  if (!uuid_arg_or(id_text, "Invalid UUID", id)) return nullptr;
  if (rating) {
    std::uint8_t checked = 0;
    if (!check_rating(*rating, checked)) return nullptr;
    changes.rating = checked;
  }
  if (status) {
    customers::ReviewStatus parsed;
    if (!parse_status(*status, parsed)) return nullptr;
    changes.status = parsed;
  }
  // None leaves a text as it is: a title or body cannot be cleared from here.
  if (title) changes.title = std::optional<std::string>(*title);
  if (body) changes.body = std::optional<std::string>(*body);
  if (!call.require(kCapability)) return nullptr;
  customers::Review updated;
  if (!call.take(call.database().reviews()->update(id, std::move(changes)), updated))
    return nullptr;
  call.finish();
  return review_object(updated);
  KPY_GUARD_END(nullptr)
}

PyObject* reviews_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[7];
  if (!take_fastcall_args(kListSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::ReviewFilter filter;
  std::optional<std::string> product_text, customer_text, status;
  std::optional<std::uint32_t> min_rating;
  if (!optional_text_arg(slots[0], "product_id", product_text)) return nullptr;
  if (!optional_text_arg(slots[1], "customer_id", customer_text)) return nullptr;
  if (!optional_text_arg(slots[2], "status", status)) return nullptr;
  if (!optional_u32_arg(slots[3], "min_rating", min_rating)) return nullptr;
  if (!optional_bool_arg(slots[4], "verified_only", filter.verified_purchase)) return nullptr;
  if (!optional_u32_arg(slots[5], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[6], "offset", filter.offset)) return nullptr;

  LockedCall call(receiver, "Failed to list reviews: ");
  if (!call.ok()) return nullptr;
  if (product_text) {
    Uuid id;
    if (!uuid_arg_or(*product_text, "Invalid product UUID", id)) return nullptr;
    filter.product_id = id;
  }
  if (customer_text) {
    Uuid id;
    if (!uuid_arg_or(*customer_text, "Invalid customer UUID", id)) return nullptr;
    filter.customer_id = id;
  }
  if (status) {
    customers::ReviewStatus parsed;
    if (!parse_status(*status, parsed)) return nullptr;
    filter.status = parsed;
  }
  if (min_rating) {
    if (*min_rating > kMaxMinRating) return raise_value_error("min_rating out of range");
    filter.min_rating = static_cast<std::uint8_t>(*min_rating);
  }
  if (!call.require(kCapability)) return nullptr;
  std::vector<customers::Review> rows;
  if (!call.take(call.database().reviews()->list(std::move(filter)), rows)) return nullptr;
  call.finish();
  std::vector<ReviewPy> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(review_to_py(r));
  return create_py_list(cls::Review, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* reviews_delete(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kDeleteSignature, "Failed to delete review: ",
      [](const customers::ReviewRepository& r, const Uuid& id) { return r.delete_review(id); },
      none_result);
  KPY_GUARD_END(nullptr)
}

PyObject* reviews_get_summary(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kSummarySignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string product_text;
  if (!text_arg(slots[0], "product_id", product_text)) return nullptr;
  LockedCall call(receiver, "Failed to get review summary: ");
  if (!call.ok()) return nullptr;
  Uuid product_id;
  if (!uuid_arg_or(product_text, "Invalid product UUID", product_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  customers::ReviewSummary summary;
  if (!call.take(call.database().reviews()->get_summary(product_id), summary)) return nullptr;
  call.finish();
  return create_py_object(cls::ReviewSummary, review_summary_to_py(summary));
  KPY_GUARD_END(nullptr)
}

PyObject* reviews_mark_helpful(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kHelpfulSignature, "Failed to mark review helpful: ",
      [](const customers::ReviewRepository& r, const Uuid& id) { return r.mark_helpful(id); },
      none_result);
  KPY_GUARD_END(nullptr)
}

PyObject* reviews_mark_reported(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kReportedSignature, "Failed to mark review reported: ",
      [](const customers::ReviewRepository& r, const Uuid& id) { return r.mark_reported(id); },
      none_result);
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
