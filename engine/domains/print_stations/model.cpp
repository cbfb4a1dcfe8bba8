// Print job enumerations and pairing tokens.
#include "engine/domains/print_stations/model.hpp"

#include <array>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/enum_texts.hpp"

namespace kestrune::print_stations {

namespace {

constexpr std::array<std::string_view, 4> kStatusTexts = {"queued", "picked_up", "printed", "failed"};
constexpr std::array<std::string_view, 2> kKindTexts = {"zpl", "pdf"};

}  // namespace

std::string_view print_job_status_text(PrintJobStatus status) {
  return kStatusTexts[static_cast<std::size_t>(status)];
}

std::string_view print_payload_kind_text(PrintPayloadKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)];
}

std::optional<PrintJobStatus> parse_print_job_status(std::string_view text) {
  for (std::size_t i = 0; i < kStatusTexts.size(); ++i)
    if (str_eq_ignore_ascii_case(text, kStatusTexts[i])) return static_cast<PrintJobStatus>(i);
  return std::nullopt;
}

std::optional<PrintPayloadKind> parse_print_payload_kind(std::string_view text) {
  for (std::size_t i = 0; i < kKindTexts.size(); ++i)
    if (str_eq_ignore_ascii_case(text, kKindTexts[i])) return static_cast<PrintPayloadKind>(i);
  return std::nullopt;
}

std::string new_pairing_token() { return Uuid::new_v4().to_simple_string() + Uuid::new_v4().to_simple_string(); }

std::string pairing_token_hash(std::string_view token) { return crypto::sha256_hex(token); }

}  // namespace kestrune::print_stations
