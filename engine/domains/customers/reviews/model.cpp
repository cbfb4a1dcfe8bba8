// Texts of the review status, read whole with ASCII case folded.
#include "engine/domains/customers/reviews/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::customers {

namespace {

constexpr std::array<std::string_view, 4> kStatusTexts = {"pending", "approved", "rejected",
                                                         "flagged"};
constexpr EnumTable<ReviewStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view review_status_text(ReviewStatus status) { return kStatusTable.text(status); }

std::optional<ReviewStatus> parse_review_status(std::string_view text) { return kStatusTable.find(text); }

}  // namespace kestrune::customers
