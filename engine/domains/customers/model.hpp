// Records and rules of customers: the stored customer, its status, the create
// and update requests, the list filter with its keyset cursor, and the
// pre-check that the Python create runs before storage sees the request.
// Addresses live in address.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::customers {

// Longest first and last name, in characters after trimming.
inline constexpr std::size_t kMaxCustomerNameLength = 100;

// Declared beside the other shared statuses: customer events carry it too.
using ::kestrune::CustomerStatus;

// "active", "inactive", "suspended", "deleted".
std::string_view customer_status_text(CustomerStatus status);
// The status whose text has the same length and equals `text` ignoring ASCII
// case; no trimming, no aliases.
std::optional<CustomerStatus> parse_customer_status(std::string_view text);

inline constexpr std::string_view kCustomerStatusTypePath =
    "kestrune_core::models::customer::CustomerStatus";

struct Customer {
  Uuid id;
  std::string email;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> phone;
  CustomerStatus status = CustomerStatus::Active;
  bool accepts_marketing = false;
  bool email_verified = false;
  std::vector<std::string> tags;
  std::optional<json::Value> metadata;
  std::optional<Uuid> default_shipping_address_id;
  std::optional<Uuid> default_billing_address_id;
  Instant created_at;
  Instant updated_at;
  bool operator==(const Customer&) const = default;
};

struct CreateCustomer {
  std::string email;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> phone;
  std::optional<bool> accepts_marketing;  // absent: false
  std::optional<std::vector<std::string>> tags;  // absent: []
  std::optional<json::Value> metadata;

  // The caller-side pre-check: InvalidInput for the first of
  // email "cannot be empty", email "must be a valid email address",
  // first_name / last_name "cannot be empty", phone "cannot be empty if
  // provided". Lengths and the phone format are left to storage.
  Status<CommerceError> validate() const;
};

// A partial update: present fields overwrite their columns.
struct UpdateCustomer {
  std::optional<std::string> email;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> phone;
  std::optional<CustomerStatus> status;
  std::optional<bool> accepts_marketing;
  std::optional<std::vector<std::string>> tags;
  std::optional<json::Value> metadata;
};

// The keyset position after the last customer of a page: its created_at
// column text and id text, exactly as stored.
struct CustomerCursor {
  std::string created_at;
  std::string id;
};

struct CustomerFilter {
  std::optional<std::string> email;  // substring, LIKE semantics
  std::optional<CustomerStatus> status;  // absent: deleted customers hidden
  std::optional<std::string> tag;
  std::optional<bool> accepts_marketing;
  std::optional<CustomerCursor> cursor;  // list only; drops the offset
  std::optional<std::uint32_t> limit;    // list only
  std::optional<std::uint32_t> offset;   // list only
};

}  // namespace kestrune::customers
