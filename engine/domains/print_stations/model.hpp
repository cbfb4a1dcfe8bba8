// Print stations: paired agents (a warehouse PC with printers) that poll for
// the print jobs addressed to them. A station is paired with a one-time
// bearer token of which only the SHA-256 is kept; it can be revoked, after
// which it is refused new jobs and polls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::print_stations {

enum class PrintJobStatus : std::uint8_t { Queued, PickedUp, Printed, Failed };
enum class PrintPayloadKind : std::uint8_t { Zpl, Pdf };

inline constexpr std::string_view kPrintJobStatusTypePath =
    "kestrune_core::models::print_station::PrintJobStatus";
inline constexpr std::string_view kPrintPayloadKindTypePath =
    "kestrune_core::models::print_station::PrintPayloadKind";

// "queued", "picked_up", "printed", "failed".
std::string_view print_job_status_text(PrintJobStatus status);
// "zpl", "pdf".
std::string_view print_payload_kind_text(PrintPayloadKind kind);
// Exact length, ASCII case-insensitive; none for anything else.
std::optional<PrintJobStatus> parse_print_job_status(std::string_view text);
std::optional<PrintPayloadKind> parse_print_payload_kind(std::string_view text);

struct PrintStation {
  Uuid id;
  std::string name;
  std::vector<std::string> printers;
  bool revoked = false;
  std::optional<Instant> last_seen_at;
  Instant created_at;
  Instant updated_at;
  bool operator==(const PrintStation&) const = default;
};

struct PairStation {
  std::string name;
  std::vector<std::string> printers;
};

struct PairStationResult {
  PrintStation station;
  std::string token;  // shown once, stored nowhere
};

struct PrintJob {
  Uuid id;
  Uuid station_id;
  std::optional<std::string> printer_name;
  PrintPayloadKind payload_kind = PrintPayloadKind::Zpl;
  std::string payload;
  PrintJobStatus status = PrintJobStatus::Queued;
  Instant created_at;
  std::optional<Instant> picked_up_at;
  bool operator==(const PrintJob&) const = default;
};

struct EnqueuePrintJob {
  std::string payload;
  std::optional<std::string> printer_name;
  PrintPayloadKind payload_kind = PrintPayloadKind::Zpl;
};

struct PrintJobFilter {
  std::optional<PrintJobStatus> status;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// A fresh pairing token: the 32-digit forms of two random UUIDs (from the
// system's cryptographic generator), 64 lower-case hex characters.
std::string new_pairing_token();
// The stored digest of a token: lower-case hex SHA-256 of its bytes.
std::string pairing_token_hash(std::string_view token);

}  // namespace kestrune::print_stations
