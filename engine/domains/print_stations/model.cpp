// Print job enumerations and pairing tokens.
#include "engine/domains/print_stations/model.hpp"

#include <array>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/enum_table.hpp"

namespace kestrune::print_stations {

namespace {

// Converts the print enumerations to and from their texts through one table each, so writing and
// parsing share the same spellings, and creates and hashes pairing tokens. The texts stand in the
// order of the enumerators: PickedUp has value 1 and "picked_up" index 1.
constexpr std::array<std::string_view, 4> kStatusTexts = {"queued", "picked_up", "printed", "failed"};
constexpr std::array<std::string_view, 2> kKindTexts = {"zpl", "pdf"};
// Read whole with ASCII case folded.
constexpr EnumTable<PrintJobStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<PrintPayloadKind> kKindTable{{.texts = kKindTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view print_job_status_text(PrintJobStatus status) { return kStatusTable.text(status); }

std::string_view print_payload_kind_text(PrintPayloadKind kind) { return kKindTable.text(kind); }

std::optional<PrintJobStatus> parse_print_job_status(std::string_view text) { return kStatusTable.find(text); }

std::optional<PrintPayloadKind> parse_print_payload_kind(std::string_view text) { return kKindTable.find(text); }

std::string new_pairing_token() { return Uuid::new_v4().to_simple_string() + Uuid::new_v4().to_simple_string(); }

// The same token gives the same digest, so a presented token can be compared with the stored one
// without keeping the token.
std::string pairing_token_hash(std::string_view token) { return crypto::sha256_hex(token); }

}  // namespace kestrune::print_stations
