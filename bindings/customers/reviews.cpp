// Python methods of Reviews (capability code 5).
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/customers/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/domains/customers/reviews/repository.hpp"

namespace kestrune::py {
namespace {

// Serves the review calls of Python by turning loose arguments into checked engine input and
// engine results into Python objects. Texts and numbers are read first; ids, ratings and statuses
// are then checked inside the database step, followed by the capability check and the repository
// call. That order matters, because reviews() is dereferenced only after require has accepted the
// backend. Calls that need just one id go through run_id_method, and those that return nothing
// share act_on_review. Results pass through the review converters.
constexpr auto kCapability = database::BackendCapability::Reviews;
// The largest value a std::uint8_t holds, so the later narrowing of min_rating loses nothing.
constexpr std::uint32_t kMaxMinRating = 255;

// verified_purchase defaults to False: an explicit None reaches the bool check.
constexpr Method kCreate{"Reviews.create()", kReviewsCreateParams,
                         "Failed to create review: "};
constexpr Method kGet{"Reviews.get()", kReviewsGetParams, "Failed to get review: "};
constexpr Method kDelete{"Reviews.delete()", kReviewsDeleteParams, "Failed to delete review: "};
constexpr Method kHelpful{"Reviews.mark_helpful()", kReviewsMarkHelpfulParams,
                          "Failed to mark review helpful: "};
constexpr Method kReported{"Reviews.mark_reported()", kReviewsMarkReportedParams,
                           "Failed to mark review reported: "};
constexpr Method kUpdate{"Reviews.update()", kReviewsUpdateParams, "Failed to update review: "};
constexpr Method kList{"Reviews.list()", kReviewsListParams, "Failed to list reviews: "};
constexpr Method kSummary{"Reviews.get_summary()", kReviewsGetSummaryParams,
                          "Failed to get review summary: "};

// Checks the range on the wide integer and narrows only afterwards. In the other order 257 would
// shrink to 1 and pass as a valid rating. On failure out keeps its old value. The message spells
// out 1 and 5, so it has to change together with the two limits.
bool check_rating(std::uint32_t rating, std::uint8_t& out) {
  if (rating < customers::kMinReviewRating || rating > customers::kMaxReviewRating) {
    return fail_value("rating must be between 1 and 5");
  }
  out = static_cast<std::uint8_t>(rating);
  return true;
}

// Leaves out untouched when the text names no status, so callers must return on false before using
// it.
bool parse_status(const std::string& text, customers::ReviewStatus& out) {
  auto status = customers::parse_review_status(text);
  if (!status) return fail_value("Invalid review status");
  out = *status;
  return true;
}

// Has the shape of an id parser, text in and Uuid out, so get_summary can pass it to run_id_method
// and have a bad id reported as a product id.
bool product_id(std::string_view text, Uuid& id) {
  return uuid_arg_or(text, "Invalid product UUID", id);
}

PyObject* review_object(const customers::Review& r) {
  return create_py_object(cls::Review, review_to_py(r));
}

// delete, mark_helpful and mark_reported: one id, one call, None back.
template <typename Run>
PyObject* act_on_review(const Method& method, PyObject* self, PyObject* const* args,
                        Py_ssize_t nargs, PyObject* kwnames, Run&& run) {
  // KPY_ROAD_ARGS stands for self, args, nargs and kwnames, which is why the parameters carry
  // exactly these names.
  return run_id_method(
      method, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        // The repository calls give back no data; Unit only gives take a place to store the
        // success.
        Unit done;
        return c.require(kCapability) && c.take(run(*c.database().reviews(), id), done);
      },
      py_none);
}

}  // namespace

std::vector<std::string> review_status_texts() {
  return enum_texts<customers::ReviewStatus, customers::review_status_text>();
}

KPY_API_METHOD(reviews_create) {
  std::string_view product_text, customer_text;
  // Read as 32 bits, wider than the engine's field, so that check_rating sees the number the
  // caller really passed.
  std::uint32_t rating = 0;
  customers::CreateReview input;
  customers::Review created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["product_id"], product_text) &&
               text_view_arg(s, kCreate["customer_id"], customer_text) &&
               u32_arg(s, kCreate["rating"], rating) &&
               optional_text_arg(s, kCreate["title"], input.title) &&
               optional_text_arg(s, kCreate["body"], input.body) &&
               bool_arg(s, kCreate["verified_purchase"], input.verified_purchase);
      },
      [&](Call& c) {
        // The chain stops at the first failure, so a bad product id is reported before a bad
        // customer id, and either before a bad rating. The input is complete by the time it is
        // moved into create, the last step.
        return product_id(product_text, input.product_id) &&
               uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id) &&
               check_rating(rating, input.rating) && c.require(kCapability) &&
               c.take(c.database().reviews()->create(std::move(input)), created);
      },
      [&] { return review_object(created); });
}

KPY_API_METHOD(reviews_get) {
  std::optional<customers::Review> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        // A review that does not exist is not a failure: found stays empty and optional_record
        // decides what Python gets.
        return c.require(kCapability) && c.take(c.database().reviews()->get(id), found);
      },
      [&] { return optional_record(cls::Review, found, review_to_py); });
}

KPY_API_METHOD(reviews_update) {
  std::string_view id_text;
  // The optionals tell an omitted argument from a given one, so only the given fields end up in
  // the changes.
  std::optional<std::uint32_t> rating;
  std::optional<std::string> title, body, status;
  customers::Review updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) && optional_u32_arg(s, kUpdate["rating"], rating) &&
               optional_text_arg(s, kUpdate["title"], title) && optional_text_arg(s, kUpdate["body"], body) &&
               optional_text_arg(s, kUpdate["status"], status);
      },
      [&](Call& c) {
        customers::UpdateReview changes;
        Uuid id;
        // The id comes first, so with both a bad id and a bad rating the id is the one reported.
        if (!plain_uuid_text(id_text, id)) return false;
        if (rating) {
          std::uint8_t checked = 0;
          // The rating goes through a local, and the change is set only once the check has passed.
          // An omitted rating skips the block and leaves changes.rating empty.
          if (!check_rating(*rating, checked)) return false;
          changes.rating = checked;
        }
        if (status) {
          customers::ReviewStatus parsed;
          if (!parse_status(*status, parsed)) return false;
          changes.status = parsed;
        }
        // None leaves a text as it is: a title or body cannot be cleared from here.
        if (title) changes.title = std::optional<std::string>(*title);
        // The test asks whether a body was given, not whether it has characters, so an empty text
        // that was read as a value is passed on as the new body.
        if (body) changes.body = std::optional<std::string>(*body);
        return c.require(kCapability) &&
               c.take(c.database().reviews()->update(id, std::move(changes)), updated);
      },
      [&] { return review_object(updated); });
}

KPY_API_METHOD(reviews_list) {
  // Arguments that need no further check are read straight into the filter. Ids, status and
  // min_rating wait in locals until the database step has parsed them.
  customers::ReviewFilter filter;
  std::optional<std::string> product_text, customer_text, status;
  std::optional<std::uint32_t> min_rating;
  std::vector<customers::Review> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["product_id"], product_text) &&
               optional_text_arg(s, kList["customer_id"], customer_text) &&
               optional_text_arg(s, kList["status"], status) &&
               optional_u32_arg(s, kList["min_rating"], min_rating) &&
               optional_bool_arg(s, kList["verified_only"], filter.verified_purchase) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // Each optional condition is added only when its argument was given; an omitted one leaves
        // the filter field as the filter was constructed.
        if (product_text) {
          Uuid id;
          if (!product_id(*product_text, id)) return false;
          filter.product_id = id;
        }
        if (customer_text) {
          Uuid id;
          if (!uuid_arg_or(*customer_text, "Invalid customer UUID", id)) return false;
          filter.customer_id = id;
        }
        if (status) {
          customers::ReviewStatus parsed;
          if (!parse_status(*status, parsed)) return false;
          filter.status = parsed;
        }
        if (min_rating) {
          // Only the width of the field is enforced, not the rating scale: 7 is accepted as a
          // minimum, while 256 is refused, since the cast would turn it into 0.
          if (*min_rating > kMaxMinRating) return fail_value("min_rating out of range");
          filter.min_rating = static_cast<std::uint8_t>(*min_rating);
        }
        return c.require(kCapability) &&
               c.take(c.database().reviews()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::Review, rows, review_to_py); });
}

KPY_API_METHOD(reviews_delete) {
  // The lambda supplies the one thing that differs between the three calls; parsing the id, the
  // capability check and the None result come from act_on_review.
  return act_on_review(kDelete, KPY_ROAD_ARGS,
                       [](const customers::ReviewRepository& r, const Uuid& id) {
                         return r.delete_review(id);
                       });
}

KPY_API_METHOD(reviews_get_summary) {
  customers::ReviewSummary summary;
  return run_id_method(
      kSummary, KPY_ROAD_ARGS, product_id,
      [&](Call& c, const Uuid& id) {
        // The summary is a plain value, not an optional as in reviews_get, so a successful call
        // always builds a ReviewSummary object.
        return c.require(kCapability) && c.take(c.database().reviews()->get_summary(id), summary);
      },
      [&] { return create_py_object(cls::ReviewSummary, review_summary_to_py(summary)); });
}

KPY_API_METHOD(reviews_mark_helpful) {
  return act_on_review(kHelpful, KPY_ROAD_ARGS,
                       [](const customers::ReviewRepository& r, const Uuid& id) {
                         return r.mark_helpful(id);
                       });
}

KPY_API_METHOD(reviews_mark_reported) {
  return act_on_review(kReported, KPY_ROAD_ARGS,
                       [](const customers::ReviewRepository& r, const Uuid& id) {
                         return r.mark_reported(id);
                       });
}

}  // namespace kestrune::py
